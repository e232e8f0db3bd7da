// Fuzz target: the track's "statues" file reader.
#include "track_fuzz_support.h"

// Seeds come from tarnwick's own "statues" file, cut to 16 KB.
void fuzz_seeds(FuzzSeeds& seeds) {
    fuzz_track_seed(seeds, "statues");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_track_reader(data, size, [](DataStream* s, TrackObjects& o, Terrain& t) {
        (void)o;
        (void)t;
        // The reader's result is not checked, so the bins are built over whatever statues it kept.
        read_statues_stream(s, o, t);
        statue_bins_build(o, t);
    });
}
