// Fuzz target for the input script reader (KV_INPUT_SCRIPT): any bytes are parsed into timed lines
// or reported, never a crash, a hang or memory beyond the script's cap.
//
// Built with libFuzzer against the program's sources, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/input_script_fuzz.cpp \
//       src/platform/*.cpp $(pkg-config --cflags --libs sdl2) -lGL -o build/input_script_fuzz
#include "platform/input_script.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ScriptLine> lines;
    input_script_parse(reinterpret_cast<const char*>(data), size, lines);
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].time < lines[i - 1].time) __builtin_trap();
    return 0;
}
