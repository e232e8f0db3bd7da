// Fuzz target: the track's "lighting" file reader.
#include "track_fuzz_support.h"

// Seeds for this target come from the shared track seeding, keyed by the track file name.
void fuzz_seeds(FuzzSeeds& seeds) {
    fuzz_track_seed(seeds, "lighting");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_track_reader(data, size, [](DataStream* s, TrackObjects& o, Terrain& t) {
        (void)o;
        (void)t;
        // Only the lighting field is filled.
        read_lighting_stream(s, o.lighting);
    });
}
