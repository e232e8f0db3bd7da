// Fuzz target: the demo reader over arbitrary bytes. The bytes are written to a temporary file that
// is opened as the demo to play; its riders are given the first slots and it is played for a while,
// moving back through the chunk chain now and then, as the rewind key does.
//
// Built with libFuzzer against the program's sources, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DdDOUBLE -Isrc fuzz/demo_fuzz.cpp \
//       src/demo/*.cpp src/sim/*.cpp src/track/*.cpp src/data/*.cpp src/base/*.cpp src/platform/*.cpp \
//       $(pkg-config --cflags --libs sdl2 libpng zlib ode) -lGL -o build/demo_fuzz
// Seed it with recorded demos (a home folder's demos/*.kvdemo).
#include "demo/demo_playback.h"
#include "demo/state_history.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string temporary_path() {
    char path[] = "/tmp/kv_demo_fuzz_XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = temporary_path();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    history_reset();
    DemoOpenRequest request;
    request.picked = path.c_str();
    if (demo_open_playback(request)) {
        const DemoHeader* h = demo_playback_header();
        for (int i = 0; i < h->rider_count; ++i)
            demo_playback_assign(i, i);
        int32_t clock = 0;
        for (int t = 0; t < 400; ++t, ++clock) {
            demo_read_ahead(clock);
            if (t % 97 == 96) {
                history_reset();
                demo_playback_seek(clock - 130);
            }
            HistorySample sample;
            for (int i = 0; i < h->rider_count; ++i)
                history_sample(i, clock, sample);
        }
        demo_playback_close();
    }
    return 0;
}
