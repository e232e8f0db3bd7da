/*
 * Builds the built-in engine sound presets and reads ".braap" files over a preset. Each built-in
 * pairs a synthesized 1024-sample wave, made into a sound table, with fixed torque, event-rate and
 * pipe values. engine_pipe_taps turns two pipe lengths and a reflection into delayed, scaled
 * feedback taps for both the built-ins and the "pipe" keyword. engine_preset_read tokenizes each
 * line with keyword_of, parse_numbers and single_number, edits a copy, and hands the copy back
 * only when no reason to refuse it was found.
 */
#include "audio/engine_preset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "data/stream.h"

namespace {

constexpr double k_pi = 3.14159265358979323846;

// Parses up to `max` numbers from text; false when a word is not a finite number.
bool parse_numbers(const char* text, float* out, int max, int& count) {
    // Numbers past `max` are still parsed and checked but dropped, so "5 6" with max 1 gives count
    // 1 and true.
    count = 0;
    for (;;) {
        while (*text && isspace(static_cast<unsigned char>(*text)))
            ++text;
        if (!*text) return true;
        char* end = nullptr;
        double v = strtod(text, &end);
        // Inputs above 1e30 in magnitude are refused, which keeps every stored value finite as a
        // float.
        if (end == text || !std::isfinite(v) || std::fabs(v) > 1e30) return false;
        if (count < max) out[count++] = float(v);
        text = end;
        // A number must end at whitespace or the end, so "3x" is refused.
        if (*text && !isspace(static_cast<unsigned char>(*text))) return false;
    }
}

// The keyword of a line and where its argument starts; empty for a blank line.
std::string keyword_of(const char* line, const char*& argument) {
    // The argument starts at the whitespace after the keyword; parse_numbers skips it. A blank
    // line gives an empty key that matches no branch.
    while (*line == ' ' || *line == '\t')
        ++line;
    const char* end = line;
    while (*end && !isspace(static_cast<unsigned char>(*end)))
        ++end;
    argument = end;
    return std::string(line, size_t(end - line));
}

bool single_number(const char* argument, float& out) {
    float v[1];
    int count = 0;
    // An empty argument gives count 0 and fails.
    if (!parse_numbers(argument, v, 1, count) || count != 1) return false;
    out = v[0];
    return true;
}

} // namespace

std::vector<float> engine_builtin_wave(EngineSoundKind kind) {
    std::vector<float> wave(1024);
    for (int i = 0; i < 1024; ++i) {
        // x runs from 0 to 1 inclusive; the burst in the first quarter fades linearly to 0 at x =
        // 0.25.
        double x = i / 1023.0;
        double w = 0;
        if (kind == FourStroke) {
            w = (std::fabs(std::sin(3 * k_pi * x + 0.5246)) - 0.5) * 0.5;
            if (x < 0.25) w += std::sin(16 * k_pi * x) * (1 - 4 * x);
        } else if (x < 0.25) {
            w = std::sin(8 * k_pi * x) * (1 - 4 * x);
        }
        wave[size_t(i)] = float(w);
    }
    return wave;
}

bool engine_pipe_taps(PipeTap taps[k_pipe_taps], double a, double b, double r, int first, int last) {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(r)) return false;
    // Example: first 20 and last 3 become 15 and 15, a single tap.
    first = std::clamp(first, 0, k_pipe_taps - 1);
    last = std::clamp(last, first, k_pipe_taps - 1);
    double m = std::min(a, b);
    int n = last - first + 1;
    PipeTap made[k_pipe_taps];
    for (int i = first; i <= last; ++i) {
        int k = i - first;
        double length = a;
        // Tap lengths run from a down to a - m; for a = 5, b = 0.918207 over taps 0..15, tap 15
        // gets 5 - 0.918207 * (15 + 1) / 16 = 4.081793 ft.
        if (last > first) length = a - m * (k + double(k) * k / (double(last - first) * (last - first))) / n;
        // Round trip at 44100 a second: a 5 ft pipe gives trunc(386.6) = 386 samples.
        double delay = std::trunc(2 * length / k_speed_of_sound * k_engine_sample_rate);
        // Written negated so a NaN also fails; lengths below 0 or above about 423.7 ft are
        // refused.
        if (!(delay >= 0 && delay <= k_pipe_delay_max)) return false;
        made[i].delay = int(delay);
        // The taps share the reflection evenly: -0.85 over 16 taps is -0.053125 each.
        made[i].gain = float(r / n);
    }
    // The taps are written only after every tap passed, so a refusal leaves them unchanged.
    for (int i = first; i <= last; ++i)
        taps[i] = made[i];
    return true;
}

EngineSoundPreset engine_preset_builtin(EngineSoundKind kind) {
    EngineSoundPreset p;
    if (kind == FourStroke) {
        p.table = sound_table_from_wave("default_four_stroke", engine_builtin_wave(FourStroke));
        p.events_per_rev = 0.5f;
        p.low_torque = -2.5f;
        p.high_torque = 2.5f;
        engine_pipe_taps(p.taps, 5.0, 0.918207, -0.85, 0, 15);
    } else {
        p.table = sound_table_from_wave("default_two_stroke", engine_builtin_wave(TwoStroke));
        p.events_per_rev = 1;
        p.low_torque = -3.5f;
        p.high_torque = kind == SmallTwoStroke ? 1.5f : 3.5f;
        engine_pipe_taps(p.taps, 1.75, 0.3, -0.75, 0, 15);
    }
    p.min_rpm = 1000;
    return p;
}

PresetRead engine_preset_read(const char* name, EngineSoundPreset& preset) {
    if (!sound_name_acceptable(name)) return PresetMissing;
    DataStream* stream = stream_open(name, "rb");
    if (!stream) return PresetMissing;
    // Work on a copy: a refused file leaves the caller's preset untouched.
    EngineSoundPreset p = preset;
    // A reflection of 0 gives every tap gain 0.
    engine_pipe_taps(p.taps, 1, 1, 0, 0, 15); // a found file starts without pipe echo
    std::string reason;
    char line[1024];
    // A reason ends the loop before the next line, so only the first problem is reported.
    while (reason.empty() && stream_gets(stream, line, sizeof line)) {
        size_t length = strlen(line);
        if (length == sizeof line - 1 && line[length - 1] != '\n') {
            // An over-long line: its tail is not a line of its own.
            int c;
            while ((c = stream_getc(stream)) != -1 && c != '\n') {
            }
        }
        if (char* hash = strchr(line, '#')) *hash = 0;
        const char* arg = nullptr;
        std::string key = keyword_of(line, arg);
        if (key == "pipe") {
            // Missing values keep these defaults: "pipe 3" is a 3 ft pipe with the rest of the
            // four-stroke values.
            float v[5] = {5.0f, 0.918207f, -0.85f, 0, 15};
            int count = 0;
            if (!parse_numbers(arg, v, 5, count)) {
                reason = "bad pipe line";
                break;
            }
            // The tap indices are bounded before int() so the conversion stays in range.
            if (std::fabs(v[3]) > 1e6 || std::fabs(v[4]) > 1e6 || std::fabs(v[2]) > 1 ||
                !engine_pipe_taps(p.taps, v[0], v[1], v[2], int(v[3]), int(v[4])))
                reason = "pipe delays or reflection out of range";
        } else if (key == "minrpm" || key == "lowtorque" || key == "hightorque") {
            float v = 0;
            if (!single_number(arg, v)) {
                reason = "bad " + key + " value";
                break;
            }
            if (key == "minrpm") {
                if (v < 0 || v > 100000) reason = "minrpm out of range";
                p.min_rpm = v;
            } else if (key == "lowtorque") {
                p.low_torque = v;
            } else {
                p.high_torque = v;
            }
        } else if (key == "bias" || key == "scale") {
            // The count is replaced by how many values were given; a list left empty is given its
            // single neutral value after the loop.
            float* values = key == "bias" ? p.bias : p.scale;
            int& count = key == "bias" ? p.bias_count : p.scale_count;
            if (!parse_numbers(arg, values, k_engine_sequence_max, count)) {
                reason = "bad " + key + " list";
                break;
            }
            for (int i = 0; i < count; ++i)
                if (std::fabs(values[i]) > 1e6) reason = key + " value out of range";
        } else if (key == "soundtable") {
            std::string table = arg;
            size_t a = table.find_first_not_of(" \t\r\n");
            size_t b = table.find_last_not_of(" \t\r\n");
            table = a == std::string::npos ? std::string() : table.substr(a, b - a + 1);
            const SoundTable* loaded = sound_table_get(table.c_str());
            // An unloadable table is reported but does not refuse the file.
            if (loaded)
                p.table = loaded;
            else
                add_messagef("Error reading '%.512s'", table.c_str());
        }
    }
    // A read error partway through refuses the file even if every line read was valid.
    bool damaged = stream_error(stream);
    stream_close(stream);
    if (reason.empty() && damaged) reason = "damaged file";
    if (reason.empty() && p.low_torque == p.high_torque) reason = "low torque equals high torque";
    if (!reason.empty()) {
        add_messagef("Bad engine sound '%.512s': %s", name, reason.c_str());
        return PresetRefused;
    }
    // fire_event takes the event count modulo these counts, so each must be at least 1: bias 0 and
    // scale 1 leave the speed as it is.
    if (p.bias_count == 0) {
        p.bias[0] = 0;
        p.bias_count = 1;
    }
    if (p.scale_count == 0) {
        p.scale[0] = 1;
        p.scale_count = 1;
    }
    preset = p;
    return PresetLoaded;
}
