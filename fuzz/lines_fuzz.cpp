// Fuzz target: the robot lines file reader over arbitrary bytes, read from memory into a store of the
// six sections of a small timing layout. A file either reads whole or leaves the store empty.
//
// Built with libFuzzer against the program's sources, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DdDOUBLE -Isrc fuzz/lines_fuzz.cpp \
//       src/robots/line_store.cpp src/robots/lines_file.cpp src/data/*.cpp src/base/*.cpp \
//       src/platform/*.cpp $(pkg-config --cflags --libs sdl2 libpng zlib ode) -o build/lines_fuzz
// Seeds: build/tracks/tarnwick/lines_* (75 sections; most inputs then test the count check) and
// small files such as "ct03 6\n1\n2 700 1500 0 0 0 0 0 0\n[1 2 3] 4 0.5\n[2 2 3] 4 0.5\n0\n0\n0\n0\n0\n".
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data/stream.h"
#include "robots/lines_file.h"
#include "track/timing_gates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TimingGates gates;
    memset(&gates, 0, sizeof gates);
    gates.checkpoint_count = 3;
    for (int e : {0, 1, 2})
        gates.first_lap.entries[gates.first_lap.count++] = e;
    for (int e : {0, k_lap_marker + 1, 1, 2})
        gates.normal_lap.entries[gates.normal_lap.count++] = e;
    gates.enabled = 1;
    LineStore store;
    line_store_create(store, gates);
    DataStream* s = stream_open_memory(data, size);
    if (!s) return 0;
    bool read = lines_read_stream(store, s, "fuzz");
    stream_close(s);
    int lines = 0;
    for (int k = 0; k < store.sections; ++k)
        lines += section_line_count(store, k);
    if (!read && lines != 0) abort(); // a refused file must leave nothing behind
    return 0;
}
