// Fuzz target for the series readers: any bytes are read as a series file and as the standings of a
// series, refused or kept, never a crash, a hang or memory beyond what the bytes describe.
//
// Built with libFuzzer against the program's sources, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/series_fuzz.cpp \
//       src/race/*.cpp src/*/*.cpp ... -o build/series_fuzz
// (the race layer links most of the program; building it with the tests' object library is easiest).
#include "data/stream.h"
#include "race/series.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

int any_track(const char* folder) {
    return strcmp(folder, "tarnwick") == 0 ? 0 : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Series series;
    if (DataStream* s = stream_open_memory(data, size)) {
        bool ok = series_parse(s, "series/fuzz.series", any_track, series);
        stream_close(s);
        if (ok &&
            (series.competitors < 0 || series.competitors > k_series_competitors || series.events.empty()))
            __builtin_trap();
    }
    // The same bytes as the standings of a small series: every kept place lies within the field.
    Series small;
    small.competitors = 3;
    small.events.resize(4);
    small.events.back().round_points[0] = 1;
    if (DataStream* s = stream_open_memory(data, size)) {
        series_read_standings(s, small);
        stream_close(s);
        if (small.events_done < 0 || small.events_done > 4) __builtin_trap();
        for (int e = 0; e < small.events_done; ++e)
            for (int i = 0; i <= small.competitors; ++i)
                if (small.events[size_t(e)].finishing[i] < 0 || small.events[size_t(e)].finishing[i] > 3)
                    __builtin_trap();
    }
    return 0;
}
