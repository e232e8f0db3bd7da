// Fuzz target for the input script reader (KV_INPUT_SCRIPT): any bytes are parsed into timed lines
// or reported, never a crash, a hang or memory beyond the script's cap.
//
// Built and run by scripts/fuzz.sh (fuzz/README.md).
#include "fuzz_support.h"

#include "platform/input_script.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Seeds: the data set holds no scripts, so a few lines of every form, as tests write them.
void fuzz_seeds(FuzzSeeds& seeds) {
    seeds.add("keys", "# ride and stop\n100 down x\n250 tap Left\n400 up x\n500 tap Esc\n");
    seeds.add("text", "0 text hello rider\n20 tap Enter\n");
    seeds.add("pads", "10 plug pad0 pad\n20 axis pad0 0 -0.5\n30 axis pad0 5 1\n40 down Pad button 4\n"
                      "60 unplug pad0\n70 plug stick 3 8\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ScriptLine> lines;
    input_script_parse(reinterpret_cast<const char*>(data), size, lines);
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].time < lines[i - 1].time) __builtin_trap();
    return 0;
}
