#include "audio/engine_voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/debug.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "sim/engine.h"
#include "sim/rider.h"
#include "sim/world.h"

namespace {

constexpr int k_ring_mask = k_voice_ring - 1;
constexpr uint32_t k_event_phase = 1u << 24;
// Events per second are kept within these bounds: never fewer than 5, and never more than one per
// four output samples, so one event per sample is all the synthesis ever has to start.
constexpr double k_min_event_rate = 5;
constexpr double k_max_event_rate = k_engine_sample_rate / 4.0;

std::array<std::unique_ptr<EngineVoice>, k_max_riders> g_voices;

// Makes a player start slice q of a cell so that one slice lasts one event.
void player_start(SamplePlayer& player, const SoundTableCell& cell, float gain, uint32_t event_count,
                  double event_rate) {
    player.samples = cell.samples;
    player.sample_count = cell.sample_count;
    player.gain = gain;
    int divisions = std::max(1, cell.divisions);
    int64_t q = cell.remap.empty() ? int64_t(event_count) : cell.remap[event_count % cell.remap.size()];
    double slice = double(cell.sample_count) / divisions;
    player.position = int64_t(std::trunc(slice * double(q % divisions))) * 1024;
    player.step = int64_t(std::trunc(event_rate / k_engine_sample_rate * slice * 1024));
}

// Upper and lower indices around a value in a sorted list, and the fraction between them.
void bracket(const SoundTable& table, bool rows, double value, int& lower, int& upper, double& fraction) {
    int n = rows ? table.rows : table.cols;
    auto at = [&](int i) { return double(rows ? table.cell(i, 0).row_value : table.cell(0, i).col_value); };
    upper = 0;
    while (upper < n && at(upper) <= value)
        ++upper;
    upper = std::clamp(upper, 0, n - 1);
    lower = std::clamp(upper - 1, 0, n - 1);
    if (upper == lower) {
        fraction = 1;
        return;
    }
    double span = at(upper) - at(lower);
    fraction = span != 0 ? std::clamp((value - at(lower)) / span, 0.0, 1.0) : 1.0;
}

// One combustion event: the event rate follows the engine speed and the four players start on the
// cells around speed and load.
void fire_event(EngineVoice& v, double rpm, double load) {
    const EngineSoundPreset& p = v.preset;
    uint32_t e = v.event_count;
    double effective = p.scale[e % uint32_t(p.scale_count)] * (p.bias[e % uint32_t(p.bias_count)] + rpm);
    if (!(effective >= p.min_rpm)) effective = p.min_rpm; // also a speed that is not a number
    v.event_rate = std::clamp(effective * p.events_per_rev / 60, k_min_event_rate, k_max_event_rate);
    if (!std::isfinite(v.event_rate)) v.event_rate = k_min_event_rate;
    ++v.event_count;
    const SoundTable* table = p.table;
    if (!table || table->rows < 1 || table->cols < 1) return;
    int r0, r1, c0, c1;
    double u, t;
    bracket(*table, true, effective, r0, r1, u);
    bracket(*table, false, load, c0, c1, t);
    player_start(v.players[0], table->cell(r1, c1), float(u * t), v.event_count, v.event_rate);
    player_start(v.players[1], table->cell(r0, c0), float((1 - u) * (1 - t)), v.event_count, v.event_rate);
    player_start(v.players[2], table->cell(r1, c0), float(u * (1 - t)), v.event_count, v.event_rate);
    player_start(v.players[3], table->cell(r0, c1), float(t * (1 - u)), v.event_count, v.event_rate);
}

// The shortest tap delay: a block of samples that long depends only on history written before it.
int shortest_delay(const EngineSoundPreset& p) {
    int shortest = k_pipe_delay_max;
    for (const PipeTap& tap : p.taps)
        if (tap.gain != 0) shortest = std::min(shortest, tap.delay);
    return std::max(1, shortest);
}

} // namespace

EngineSoundKind engine_sound_kind(const char* bike_class) {
    if (!bike_class) return FourStroke;
    if (strcmp(bike_class, "50") == 0) return SmallTwoStroke;
    size_t n = strlen(bike_class);
    if (n > 0 && bike_class[n - 1] == 'f') return FourStroke;
    return TwoStroke;
}

void engine_sound_file_names(const char* name, const char* bike_class, char* first, char* second,
                             char* fallback, int size) {
    first[0] = second[0] = fallback[0] = 0;
    if (name && name[0]) {
        const char* slash = strrchr(name, '/');
        const char* base = slash ? slash + 1 : name;
        const char* dot = strrchr(base, '.');
        int stem = dot ? int(dot - name) : int(strlen(name));
        snprintf(first, size_t(size), "%.*s.braap", stem, name);
        const char* dash = strrchr(base, '-');
        if (dash) snprintf(second, size_t(size), "%.*s.braap", int(dash - name), name);
    }
    static const char* const k_defaults[][2] = {{"50", "@default50.braap"},
                                                {"125", "@default125.braap"},
                                                {"250f", "@default250f.braap"},
                                                {"250", "@default250.braap"},
                                                {"450f", "@default450f.braap"}};
    if (bike_class)
        for (const auto& d : k_defaults)
            if (strcmp(bike_class, d[0]) == 0) snprintf(fallback, size_t(size), "%s", d[1]);
}

void engine_voice_init(EngineVoice& voice, const EngineSoundPreset& preset) {
    engine_voice_release(voice);
    voice.preset = preset;
    std::fill(std::begin(voice.history), std::end(voice.history), 0.0f);
    // Writing starts at the play position: the buffer is silent until the first samples arrive, and
    // the writer never runs ahead of the reader by more than the lead.
    voice.write_pos = 0;
    voice.phase = 0;
    voice.event_rate = 10;
    voice.event_count = 0;
    voice.prev_rpm = 1000;
    for (SamplePlayer& p : voice.players)
        p = SamplePlayer{};
    voice.active = true;
}

void engine_voice_create(EngineVoice& voice, const Rider* rider, const char* sound_file) {
    const char* bike_class = rider ? rider->bike.bike_class : nullptr;
    EngineSoundPreset preset = engine_preset_builtin(engine_sound_kind(bike_class));
    const char* name = sound_file && sound_file[0] ? sound_file : rider ? rider->bike.bike_texture : nullptr;
    char first[1100], second[1100], fallback[1100];
    engine_sound_file_names(name, bike_class, first, second, fallback, int(sizeof first));
    // The first file that opens decides; a refused file leaves the built-in preset.
    const char* used = "the built-in preset";
    for (const char* candidate : {first, second, fallback}) {
        PresetRead read = candidate[0] ? engine_preset_read(candidate, preset) : PresetMissing;
        if (read == PresetMissing) continue;
        if (read == PresetLoaded) used = candidate;
        break;
    }
    if (g_debug_level >= 1)
        log_printf("Engine sound of slot %d: %s, %g events per turn\n", rider ? rider->slot - 1 : -1, used,
                   double(preset.events_per_rev));
    engine_voice_init(voice, preset);
    static const std::array<uint8_t, k_voice_ring> silence = [] {
        std::array<uint8_t, k_voice_ring> bytes;
        bytes.fill(128);
        return bytes;
    }();
    // The buffer holds the ring's own samples, byte for byte (no resampling when it is made), so play
    // positions and writes count ring samples; its rate of 44100 a second (times the Doppler factor,
    // set every update) makes the mixer step through it at the synthesis rate whatever the output
    // rate is.
    voice.buffer = sound_create(k_voice_ring, silence.data(), 0);
    if (voice.buffer) {
        sound_set_rate(voice.buffer, k_engine_sample_rate);
        sound_set_looping(voice.buffer, 1);
        sound_set_volume(voice.buffer, 0);
        sound_play(voice.buffer);
    }
}

void engine_voice_release(EngineVoice& voice) {
    if (voice.buffer) sound_destroy(voice.buffer);
    voice.buffer = nullptr;
    voice.active = false;
}

namespace {

// Four floats at a time for the pipe's sums: the tap loop is the bulk of the synthesis.
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
    Float4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, Float4 v) {
    __builtin_memcpy(p, &v, sizeof v);
}

// acc[0..n) += gain * h[0..n)
void add_scaled(float* __restrict acc, const float* __restrict h, float gain, int n) {
    const Float4 g = {gain, gain, gain, gain};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        store4(acc + i, load4(acc + i) + g * load4(h + i));
    for (; i < n; ++i)
        acc[i] += gain * h[i];
}

uint32_t phase_increment(double event_rate) {
    return uint32_t(std::lround(event_rate / k_engine_sample_rate * double(k_event_phase)));
}

// Adds a player's next n samples to acc. A player past the end of its recording adds nothing.
void player_add(SamplePlayer& pl, float* __restrict acc, int n) {
    if (!pl.samples || pl.step < 0) return;
    const int64_t end = int64_t(pl.sample_count) << 10;
    int64_t pos = pl.position;
    int live = 0;
    if (pos < end) live = pl.step > 0 ? int(std::min<int64_t>(n, (end - pos + pl.step - 1) / pl.step)) : n;
    if (pl.gain != 0) {
        const float* __restrict samples = pl.samples;
        const float gain = pl.gain;
        const int64_t step = pl.step;
        for (int k = 0; k < live; ++k) {
            acc[k] += gain * samples[pos >> 10];
            pos += step;
        }
    } else {
        pos += int64_t(live) * pl.step;
    }
    pl.position = pos;
}

} // namespace

void engine_voice_synthesize(EngineVoice& v, int count, double rpm, double torque) {
    if (count <= 0) return;
    count = std::min(count, k_voice_max_per_call);
    const EngineSoundPreset& p = v.preset;
    double span = double(p.high_torque) - p.low_torque;
    double load = span != 0 ? std::clamp((torque - p.low_torque) / span, 0.0, 1.0) : 0.0;
    if (!std::isfinite(load)) load = 0;
    if (!std::isfinite(rpm)) rpm = v.prev_rpm;
    const int block_max = std::min(shortest_delay(p), 256);
    alignas(32) float acc[256];
    int done = 0;
    bool bad = false;
    while (done < count) {
        const int block = std::min(block_max, count - done);
        // The pipe: each tap adds its gain times the history `delay` samples back. Within a block no
        // tap reaches a sample of the same block, so the sums can be formed tap by tap.
        std::fill(acc, acc + block, 0.0f);
        for (const PipeTap& tap : p.taps) {
            if (tap.gain == 0) continue;
            const float gain = tap.gain;
            const int from = (v.write_pos - tap.delay) & k_ring_mask;
            const int first = std::min(block, k_voice_ring - from);
            add_scaled(acc, v.history + from, gain, first);
            if (first < block) add_scaled(acc + first, v.history, gain, block - first);
        }
        // The players, segment by segment between combustion events. An event fires after the
        // sample at which the phase passes a whole event, and the players it starts sound from the
        // next sample on.
        for (int i = 0; i < block;) {
            const uint32_t increment = std::max<uint32_t>(1, phase_increment(v.event_rate));
            const uint32_t to_event =
                (k_event_phase - std::min(v.phase, k_event_phase) + increment - 1) / increment;
            const int seg = int(std::min<uint32_t>(std::max<uint32_t>(to_event, 1), uint32_t(block - i)));
            for (SamplePlayer& pl : v.players)
                player_add(pl, acc + i, seg);
            v.phase += uint32_t(seg) * increment;
            i += seg;
            if (v.phase >= k_event_phase) {
                v.phase -= k_event_phase;
                if (v.phase >= k_event_phase) v.phase = 0;
                const int j = done + i - 1;
                fire_event(v, v.prev_rpm + (double(j) / count) * (rpm - v.prev_rpm), load);
            }
        }
        for (int i = 0; i < block; ++i) {
            float s = acc[i];
            // A value that is not a number would circulate in the pipe for ever: it is dropped, and
            // the pipe starts again from silence after this call.
            if (!(s > -1e30f && s < 1e30f)) {
                bad = true;
                s = 0;
            }
            v.history[(v.write_pos + i) & k_ring_mask] = std::clamp(s, -16.0f, 16.0f);
        }
        v.write_pos = (v.write_pos + block) & k_ring_mask;
        done += block;
    }
    if (bad) {
        // Keep the samples just made (every one finite) and clear the rest of the pipe's memory.
        for (int i = count; i < k_voice_ring; ++i)
            v.history[(v.write_pos - 1 - i) & k_ring_mask] = 0;
    }
    v.prev_rpm = rpm;
}

double engine_doppler(const double lp[3], const double lv[3], const double sp[3], const double sv[3]) {
    double d[3] = {lp[0] - sp[0], lp[1] - sp[1], lp[2] - sp[2]};
    double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(d2 >= 1.0 / 1024)) return 1;
    double dist = std::sqrt(d2);
    double n[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
    double num = 1 - (lv[0] * n[0] + lv[1] * n[1] + lv[2] * n[2]) / k_speed_of_sound;
    double den = 1 - (sv[0] * n[0] + sv[1] * n[1] + sv[2] * n[2]) / k_speed_of_sound;
    // A source closing at the speed of sound or faster, or one whose shift would pass 8, is held at
    // the highest factor rather than dropped three octaves.
    if (!(den > 0) || 8 * den < num) return 8;
    double f = num / den;
    if (!std::isfinite(f)) return 1;
    return std::clamp(f, 0.125, 8.0);
}

int engine_voice_volume(double volume, double distance) {
    double a = std::max(1.0, 1 + (distance - 1) / 48);
    double v = volume * 32767 / a;
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(v, 0.0, 32767.0));
}

int engine_voice_pan(const double lp[3], const double right[3], const double sp[3]) {
    double d[3] = {lp[0] - sp[0], lp[1] - sp[1], lp[2] - sp[2]};
    double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(d2 >= 1.0 / 1024)) return 0;
    double dist = std::sqrt(d2);
    double dot = (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) / dist;
    double pan = -dot * 32767;
    if (!std::isfinite(pan)) return 0;
    return int(std::clamp(pan, -32767.0, 32767.0));
}

void engine_voice_update(EngineVoice& v, const Rider& rider, double volume, const Listener& listener) {
    if (!v.active || !v.buffer) return;
    int play = sound_position(v.buffer);
    int count = (play - v.write_pos + k_voice_lead) & k_ring_mask;
    if (count > 0) {
        count = std::min(count, k_voice_max_per_call);
        double rpm = rider_engine_rpm(rider);
        engine_voice_synthesize(v, count, rpm, engine_torque(rider));
        // The newest samples as bytes, ending at write_pos.
        uint8_t bytes[k_voice_max_per_call];
        int start = (v.write_pos - count) & k_ring_mask;
        for (int i = 0; i < count; ++i) {
            double s = std::nearbyint(double(v.history[(start + i) & k_ring_mask]) * 127 + 127);
            bytes[i] = uint8_t(s > 255 ? 255 : s < 0 ? 0 : s);
        }
        int first = std::min(count, k_voice_ring - start);
        sound_write(v.buffer, start, bytes, first);
        if (first < count) sound_write(v.buffer, 0, bytes + first, count - first);
    }
    dBodyID frame = rider_frame(rider);
    const dReal* pos = dBodyGetPosition(frame);
    const dReal* vel = dBodyGetLinearVel(frame);
    double sp[3] = {pos[0], pos[1], pos[2]}, sv[3] = {vel[0], vel[1], vel[2]};
    double f = engine_doppler(listener.position, listener.velocity, sp, sv);
    sound_set_rate(v.buffer, int(std::clamp(f * k_engine_sample_rate, 100.0, 1000000.0)));
    double d = std::sqrt((listener.position[0] - sp[0]) * (listener.position[0] - sp[0]) +
                         (listener.position[1] - sp[1]) * (listener.position[1] - sp[1]) +
                         (listener.position[2] - sp[2]) * (listener.position[2] - sp[2]));
    sound_set_volume(v.buffer, engine_voice_volume(volume, d));
    sound_set_pan(v.buffer, engine_voice_pan(listener.position, listener.right, sp));
}

EngineVoice* engine_voice_of_slot(int slot) {
    if (slot < 0 || slot >= k_max_riders) return nullptr;
    return g_voices[size_t(slot)].get();
}

void engine_sound_load_slot(int slot, const Rider* rider, const char* sound_file) {
    if (slot < 0 || slot >= k_max_riders) return;
    engine_sound_release_slot(slot);
    // Without an audio device there is nothing to hear: no voice, no synthesis.
    if (!audio_is_open()) return;
    auto voice = std::make_unique<EngineVoice>();
    engine_voice_create(*voice, rider, sound_file);
    g_voices[size_t(slot)] = std::move(voice);
}

void engine_sound_release_slot(int slot) {
    if (slot < 0 || slot >= k_max_riders) return;
    if (g_voices[size_t(slot)]) engine_voice_release(*g_voices[size_t(slot)]);
    g_voices[size_t(slot)].reset();
}

void engine_sound_reset() {
    for (int slot = 0; slot < k_max_riders; ++slot)
        engine_sound_release_slot(slot);
    sound_tables_reset();
}
