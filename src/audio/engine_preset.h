#pragma once
// What an engine sounds like: the recordings to play (a sound table), how many combustion events a
// crankshaft turn makes, how torque maps to load, the exhaust pipe as 16 feedback taps, and the
// per-event sequences of engine-speed bias and scale that make an engine lope. Built-in presets for
// four-strokes, two-strokes and the small two-stroke; ".braap" files adjust a preset:
//
//   pipe A B R FIRST LAST     taps FIRST..LAST of a pipe of lengths A, B (ft) and reflection R
//   minrpm X / lowtorque X / hightorque X
//   bias V... / scale V...    up to 100 values, used one per event in turn
//   soundtable NAME           the recordings (a sound table file)
//   # starts a comment
#include "audio/sound_table.h"

constexpr int k_engine_sample_rate = 44100;
constexpr double k_speed_of_sound = 1140.63; // ft/s
constexpr int k_pipe_taps = 16;
constexpr int k_engine_sequence_max = 100;
// The synthesis history is 32768 samples long, so a tap reaches back at most this far.
constexpr int k_pipe_delay_max = 32767;

struct PipeTap {
    int delay = 0; // samples
    float gain = 0;
};

struct EngineSoundPreset {
    const SoundTable* table = nullptr;
    float events_per_rev = 0.5f;
    float low_torque = -2.5f, high_torque = 2.5f; // lbf ft mapped to load 0 and 1
    float min_rpm = 1000;
    PipeTap taps[k_pipe_taps];
    float bias[k_engine_sequence_max] = {0};
    int bias_count = 1;
    float scale[k_engine_sequence_max] = {1};
    int scale_count = 1;
};

enum EngineSoundKind { FourStroke, TwoStroke, SmallTwoStroke };

// The built-in preset of a kind (its table is built on first use).
EngineSoundPreset engine_preset_builtin(EngineSoundKind kind);

// Sets taps first..last as a pipe of lengths a and b with reflection r. First is clamped to 0..15,
// last to first..15. False, with the taps unchanged, when a tap's delay would fall outside
// 0..k_pipe_delay_max samples or a value is not a finite number.
bool engine_pipe_taps(PipeTap taps[k_pipe_taps], double a, double b, double r, int first, int last);

// Reads a ".braap" file over `preset`. Every value is checked: a bad file (no number where one is
// needed, a value that is not finite, low torque equal to high torque, a pipe whose delays fall
// outside the history) is refused with the message "Bad engine sound '<name>': <reason>" and leaves
// `preset` as it was. A named sound table that can't be loaded gives "Error reading '<table>'" and
// keeps the preset's table.
enum PresetRead { PresetMissing, PresetLoaded, PresetRefused };
PresetRead engine_preset_read(const char* name, EngineSoundPreset& preset);

// The wave of the built-in presets: 1024 samples.
std::vector<float> engine_builtin_wave(EngineSoundKind kind);
