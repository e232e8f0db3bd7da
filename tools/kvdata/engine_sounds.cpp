#include "engine_sounds.h"

#include "noise.h"
#include "output.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr double k_rate = 44100;
// Events per recording: enough variety between events that the synthesised engine never sounds like
// one looped event, few enough to keep the archive small.
constexpr int k_events = 4;
constexpr int k_rows = 9;

// The voice of one class: the frequencies its exhaust rings at and how its pulses decay.
struct Timbre {
    bool two_stroke;
    double body_hz;   // the low "thump" of a four-stroke's blowdown; 0 for two-strokes
    double ring_hz;   // the pipe's main resonance
    double ring_rise; // how much the ring rises from idle to the top row (0.3 = 30 %)
    double decay;     // seconds
    double bark;      // share of broadband noise at full load
    double level;     // peak amplitude of a full-load event
};

Timbre timbre_of(const EngineClassSound& e) {
    std::string c = e.bike_class;
    if (c == "450f") return {false, 92, 300, 0.10, 0.022, 0.18, 0.30};
    if (c == "250f") return {false, 120, 380, 0.12, 0.018, 0.18, 0.28};
    if (c == "250") return {true, 0, 560, 0.35, 0.010, 0.22, 0.24};
    if (c == "125") return {true, 0, 780, 0.35, 0.008, 0.22, 0.22};
    return {true, 0, 1050, 0.30, 0.006, 0.20, 0.30}; // "50"
}

// Band-limited noise from hashed values, smoothed over `width` samples.
double smooth_noise(uint32_t seed, double i, double width) {
    return noise_value(seed, i / width, 0.5);
}

std::string row_name(const EngineClassSound& e, int rpm, int col) {
    return format_text("sounds/engine-%s-%d-%d.raw", e.bike_class, rpm, col);
}

int row_rpm(const EngineClassSound& e, int row) {
    double span = e.max_rpm - e.idle_rpm;
    return int(std::lround((e.idle_rpm + span * row / (k_rows - 1)) / 50) * 50);
}

} // namespace

const std::vector<EngineClassSound>& engine_sound_classes() {
    static const std::vector<EngineClassSound> classes = {
        {"450f", 0.5, 1600, 11500, -6, 30}, {"250f", 0.5, 1900, 13500, -4, 18},
        {"250", 1, 1500, 9500, -4, 26},     {"125", 1, 1900, 12500, -3, 13},
        {"50", 1, 2200, 13500, -1, 4},
    };
    return classes;
}

std::vector<int16_t> engine_recording(const EngineClassSound& e, double rpm, double load, int events) {
    const Timbre tb = timbre_of(e);
    const double event_seconds = 60.0 / (rpm * e.events_per_rev);
    const int event_samples = std::max(8, int(std::lround(event_seconds * k_rate)));
    const double speed = std::clamp((rpm - e.idle_rpm) / (e.max_rpm - e.idle_rpm), 0.0, 1.0);
    const double ring = tb.ring_hz * (1 + tb.ring_rise * speed);
    // An event rings for at most a quarter of its time, less when closed: the exhaust of a shut
    // throttle pops and burbles rather than barks, and every event stands out from the next.
    const double decay = std::min(tb.decay * (0.6 + 0.4 * load), event_seconds * 0.25);
    const uint32_t seed = noise_hash(uint32_t(rpm), int32_t(load * 8), tb.two_stroke ? 2 : 4);
    std::vector<int16_t> out(size_t(event_samples) * size_t(events));
    for (int ev = 0; ev < events; ++ev) {
        // Events are alike but not identical: strength and ring vary a little, and a shut two-stroke
        // misses now and then.
        double strength = (0.35 + 0.65 * load) * (0.9 + 0.2 * noise_unit(seed, ev, 1));
        if (tb.two_stroke && load < 0.5 && noise_unit(seed, ev, 2) < 0.3) strength *= 0.35;
        double detune = 1 + 0.03 * (noise_unit(seed, ev, 3) - 0.5);
        double phase = 2 * k_pi * noise_unit(seed, ev, 4);
        for (int i = 0; i < event_samples; ++i) {
            double t = i / k_rate;
            double env = std::exp(-t / decay);
            double attack = std::min(1.0, t / 0.0008); // no click at the pulse front
            double v = 0;
            if (tb.two_stroke) {
                double f = ring * detune;
                v = std::sin(2 * k_pi * f * t + phase) + 0.45 * std::sin(4 * k_pi * f * t + 0.7) +
                    0.2 * std::sin(6 * k_pi * f * t + 1.3) * std::exp(-t / (decay * 0.5));
            } else {
                double body = tb.body_hz * detune;
                v = std::sin(2 * k_pi * body * t) +
                    0.55 * std::sin(2 * k_pi * ring * detune * t + phase) * std::exp(-t / (decay * 0.6)) +
                    0.25 * std::sin(4 * k_pi * ring * t + 0.4) * std::exp(-t / (decay * 0.35));
            }
            double bark = tb.bark * (0.3 + 0.7 * load) * smooth_noise(seed + uint32_t(ev), i, 6) *
                          std::exp(-t / (decay * 0.4));
            double hum = 0.02 * smooth_noise(seed ^ 0x9e37u, i + ev * event_samples, 14); // intake, chain
            // Each slice fades out over its last 6 %, so slices join without a step.
            double tail = std::min(1.0, (event_samples - i) / (0.06 * event_samples));
            double s = tb.level * (strength * attack * env * (v * 0.75 + bark) + hum) * tail;
            out[size_t(ev * event_samples + i)] = int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32767));
        }
    }
    return out;
}

std::vector<ArchiveEntry> engine_sound_entries() {
    std::vector<ArchiveEntry> entries;
    for (const EngineClassSound& e : engine_sound_classes()) {
        std::string table = format_text("SOUNDTABLE %d 2\n", k_rows);
        for (int r = 0; r < k_rows; ++r)
            table += format_text("%d%s", row_rpm(e, r), r + 1 < k_rows ? " " : "\n");
        table += "0 1\n";
        for (int r = 0; r < k_rows; ++r) {
            for (int col = 0; col < 2; ++col) {
                int rpm = row_rpm(e, r);
                std::vector<int16_t> samples = engine_recording(e, rpm, col, k_events);
                Bytes raw;
                raw.reserve(samples.size() * 2);
                for (int16_t s : samples) {
                    raw.push_back(uint8_t(uint16_t(s) & 0xff));
                    raw.push_back(uint8_t(uint16_t(s) >> 8));
                }
                std::string name = row_name(e, rpm, col);
                entries.push_back(ArchiveEntry{name, raw});
                table += format_text("-1 %d @%s\n", k_events, name.c_str());
            }
        }
        std::string table_name = format_text("sounds/engine-%s.table", e.bike_class);
        entries.push_back(ArchiveEntry{table_name, bytes_of(table)});
        bool two = e.events_per_rev == 1;
        std::string braap = format_text("# %s engine: %s\n", e.bike_class,
                                        two ? "two-stroke single, one event a turn"
                                            : "four-stroke single, one event every second turn");
        braap += format_text("soundtable @%s\n", table_name.c_str());
        braap += two ? "pipe 1.75 0.3 -0.75 0 15\n" : "pipe 5.0 0.918207 -0.85 0 15\n";
        braap += format_text("minrpm %.0f\n", e.idle_rpm * 0.8);
        braap += format_text("lowtorque %g\nhightorque %g\n", e.low_torque, e.high_torque);
        // A four-stroke lopes a little at idle: alternate events come slightly early and late.
        braap += two ? "bias 0\n" : "bias 0 60 -40 20\n";
        entries.push_back(ArchiveEntry{format_text("default%s.braap", e.bike_class), bytes_of(braap)});
    }
    return entries;
}
