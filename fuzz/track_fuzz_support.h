#pragma once
// What the track object readers' fuzz targets share: the bytes as a stream, a small sloped terrain to
// place objects on, a fresh object record released after every input, and seeds from tarnwick's own
// files. Built and run by scripts/fuzz.sh (fuzz/README.md).
#include "fuzz_support.h"

#include "data/stream.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline const Terrain& fuzz_terrain() {
    static const Terrain terrain = [] {
        Terrain t;
        terrain_generate(t, 3, 4.0f, [](double x, double z) { return 0.01 * x * z - 0.2 * x; });
        return t;
    }();
    return terrain;
}

// Runs a reader over the input with a fresh record, then releases everything it made.
template <typename Reader> int fuzz_track_reader(const uint8_t* data, size_t size, Reader reader) {
    TrackObjects objects;
    track_objects_init(objects);
    Terrain terrain = fuzz_terrain();
    if (DataStream* s = stream_open_memory(data, size)) {
        reader(s, objects, terrain);
        stream_close(s);
    }
    track_objects_free(objects);
    return 0;
}

// Seeds: the shipped track's file of this kind, cut to 16 KB to keep runs quick.
inline void fuzz_track_seed(FuzzSeeds& seeds, const char* file) {
    std::string bytes = fuzz_data_file((std::string("@tracks/tarnwick/") + file).c_str());
    if (bytes.size() > 16384) bytes.resize(16384);
    if (!bytes.empty()) seeds.add(file, bytes);
}
