#pragma once
// What the track object readers' fuzz targets share: the bytes as a stream, a small sloped terrain to
// place objects on, and a fresh object record released after every input.
//
// Built with libFuzzer against the program's sources, for example (any target of this kind):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/statues_fuzz.cpp \
//       src/track/*.cpp src/data/*.cpp src/base/*.cpp src/platform/*.cpp \
//       $(pkg-config --cflags --libs sdl2 libpng zlib) -lGL -o build/statues_fuzz
// and run with the shipped track's file as a seed: build/statues_fuzz corpus/ with
// build/tracks/tarnwick/statues copied into corpus/ (KV_HOME=build lets names resolve).
#include "data/stream.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <cstddef>
#include <cstdint>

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
