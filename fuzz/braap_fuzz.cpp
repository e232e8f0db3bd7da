// Fuzz target: the ".braap" engine sound reader over arbitrary bytes, read over a built-in preset as
// the race set-up reads a bike's file. A refused file must leave the preset as it was; an accepted
// one must hold only values the synthesis can use.
//
// Built and run by scripts/fuzz.sh (fuzz/README.md).
#include "fuzz_support.h"

#include "audio/engine_preset.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Seeds: the shipped engine presets.
void fuzz_seeds(FuzzSeeds& seeds) {
    for (const std::string& name : fuzz_data_names()) {
        if (name.size() < 6 || name.compare(name.size() - 6, 6, ".braap") != 0) continue;
        std::string bytes = fuzz_data_file(("@" + name).c_str());
        if (!bytes.empty() && bytes.size() <= 16384) seeds.add(name.substr(name.rfind('/') + 1), bytes);
    }
}

// A sound table a fuzzed preset can name: "@t.table", one cell playing "@t.raw".
void fuzz_setup() {
    fuzz_write("t.raw", std::string(64, '\x10'));
    fuzz_write("t.table", "SOUNDTABLE 1 1\n5000\n0.5\n-1 1 @t.raw\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sound_tables_reset(); // tables named by an earlier input are read again
    fuzz_write("fuzz.braap", data, size);
    EngineSoundPreset preset = engine_preset_builtin(FourStroke);
    EngineSoundPreset before = preset;
    PresetRead read = engine_preset_read("@fuzz.braap", preset);
    if (read != PresetLoaded) {
        if (memcmp(&preset, &before, sizeof preset) != 0) abort(); // refused: untouched
    } else {
        if (!preset.table) abort();
        if (preset.bias_count < 1 || preset.bias_count > k_engine_sequence_max || preset.scale_count < 1 ||
            preset.scale_count > k_engine_sequence_max)
            abort();
        for (const PipeTap& tap : preset.taps)
            if (tap.delay < 0 || tap.delay > k_pipe_delay_max || !std::isfinite(tap.gain)) abort();
        if (!std::isfinite(preset.low_torque) || !std::isfinite(preset.high_torque) ||
            preset.low_torque == preset.high_torque || !std::isfinite(preset.min_rpm))
            abort();
    }
    sound_tables_reset();
    return 0;
}
