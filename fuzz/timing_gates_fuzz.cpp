// Fuzz target: the track's "timing_gates" file reader.
#include "track_fuzz_support.h"

void fuzz_seeds(FuzzSeeds& seeds) {
    fuzz_track_seed(seeds, "timing_gates");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_track_reader(data, size, [](DataStream* s, TrackObjects& o, Terrain& t) {
        (void)o;
        (void)t;
        // The reader's result is not checked; fuzz_track_reader frees whatever gates it added once
        // this returns.
        read_timing_gates_stream(s, o, t);
    });
}
