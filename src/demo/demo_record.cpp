/*
 * Records a race as a demo through one global recording. demo_record_start opens the file, numbers
 * the recorded slots densely in slot order and writes the header. demo_record_tick then fills the
 * history rings every fourth tick, and every sixteenth tick writes what the rings gained as one
 * states chunk. Messages go out as text chunks in the same XOR chain, so previous_length must
 * follow every chunk written.
 */
#include "demo/demo_record.h"

#include <cstdio>
#include <cstring>

#include "base/debug.h"
#include "data/stream.h"
#include "demo/state_history.h"
#include "platform/log.h"

namespace {

constexpr int32_t k_pack_every = 4;   // ticks between packed states
constexpr int32_t k_write_every = 16; // ticks between chunks
constexpr int k_name_max = 256;

struct Recording {
    DataStream* stream = nullptr;
    uint32_t previous_length = 0;
    DemoRecordWho who;
    int ordinal[k_max_riders] = {}; // -1: the slot is not recorded
    char file[k_name_max] = {};
    char keep_as[k_name_max] = {};
};

Recording g_recording;
DemoHeader g_header;
// One chunk of every rider's whole ring: written every sixteenth tick without allocating.
uint8_t g_chunk[k_demo_max_chunk];

bool ends_with(const char* s, const char* suffix) {
    size_t n = strlen(s), m = strlen(suffix);
    return n >= m && strcmp(s + n - m, suffix) == 0;
}

// For each recorded slot, the unwritten newest entries are written oldest first. k counts back
// from head, so with unwritten 3 and head 10, entries 8, 9 and 10 follow each other.
void write_states(int32_t tick) {
    uint32_t length = 0;
    for (int slot = 0; slot < k_max_riders; ++slot) {
        HistoryRing& r = g_history[slot];
        int ordinal = g_recording.ordinal[slot];
        if (ordinal < 0 || !g_slots[size_t(slot)].rider ||
            !demo_rider_recorded(g_slots[size_t(slot)].kind, g_recording.who)) {
            // Unrecorded slots are cleared too, so their entries never pile up.
            r.unwritten = 0;
            continue;
        }
        for (int k = r.unwritten - 1; k >= 0; --k) {
            const HistoryEntry& e = r.entries[(r.head - k + k_history_length) % k_history_length];
            if (e.tick == k_history_empty_tick) continue;
            demo_record_encode(g_chunk + length, ordinal, e.tick, e.state);
            length += k_demo_record;
        }
        r.unwritten = 0;
    }
    // A tick with no new state writes no chunk.
    if (length == 0) return;
    demo_chunk_write(g_recording.stream, tick, k_demo_chunk_states, g_chunk, length,
                     g_recording.previous_length);
    // A write error is not reported: the recording simply lacks what could not be written.
    stream_flush(g_recording.stream);
}

} // namespace

// Offline, Local and Robot riders are recorded; as a spectator, Replayed and Robot riders;
// otherwise every kind.
bool demo_rider_recorded(SlotKind kind, const DemoRecordWho& who) {
    if (!who.connected) return kind == Local || kind == Robot;
    if (who.spectator) return kind == Replayed || kind == Robot;
    return true;
}

bool demo_record_start(const DemoRecordRequest& request) {
    demo_record_stop();
    char file[k_name_max];
    if (request.time_trial) {
        demo_last_lap_name(request.track, file, sizeof file);
    } else {
        // Backups rotate before the default file is opened with "wb", which empties it.
        demo_rotate_backups(request.backups);
        snprintf(file, sizeof file, "%s", k_demo_default_name);
    }
    DataStream* s = stream_open(file, "wb");
    if (!s) {
        log_printf("Can't record demo to %s\n", file);
        return false;
    }
    g_recording.stream = s;
    g_recording.previous_length = 0;
    g_recording.who = request.who;
    snprintf(g_recording.file, sizeof g_recording.file, "%s", file);

    DemoHeader& h = g_header;
    h.version = k_demo_version;
    h.minutes = request.minutes;
    h.laps = request.laps;
    h.gate_drop_tick = request.gate_drop_tick;
    demo_field_set(h.track, sizeof h.track, request.track, false);
    h.rider_count = 0;
    for (int slot = 0; slot < k_max_riders; ++slot) {
        const RiderSlot& rs = g_slots[size_t(slot)];
        g_recording.ordinal[slot] = -1;
        if (!rs.rider || !demo_rider_recorded(rs.kind, request.who)) continue;
        g_recording.ordinal[slot] = h.rider_count;
        if (request.riders)
            h.riders[h.rider_count] = request.riders[slot];
        else
            memset(&h.riders[h.rider_count], 0, sizeof h.riders[0]);
        ++h.rider_count;
    }
    demo_header_write(s, h);
    stream_flush(s);
    // Cleared so the first chunk holds only states gained after the header.
    for (HistoryRing& r : g_history)
        r.unwritten = 0;
    if (g_debug_level >= 1) log_printf("Recording demo %s with %d riders\n", file, h.rider_count);
    return true;
}

void demo_record_tick(int32_t tick, bool force) {
    // The rings fill even without a recording. With tick 48 both steps run; with tick 52 only the
    // packing runs.
    if (force || tick % k_pack_every == 0) history_record_simulated(tick);
    if (!g_recording.stream) return;
    if (force || tick % k_write_every == 0) write_states(tick);
}

void demo_record_stop() {
    if (!g_recording.stream) return;
    stream_close(g_recording.stream);
    g_recording.stream = nullptr;
    // Only the default recording is renamed; a time trial's lastlap file keeps its name.
    if (g_recording.keep_as[0] && strcmp(g_recording.file, k_demo_default_name) == 0) {
        char to[k_name_max + 8];
        snprintf(to, sizeof to, "@demos/%s", g_recording.keep_as);
        if (!stream_rename(k_demo_default_name, to)) log_printf("Can't rename the demo to %s\n", to);
    }
    g_recording.keep_as[0] = 0;
    g_recording.file[0] = 0;
}

void demo_write_message(const char* text) {
    if (!g_recording.stream || !text) return;
    // The message is at most 1023 bytes, stored without a terminator, at the world clock's tick.
    size_t n = strnlen(text, k_demo_text);
    demo_chunk_write(g_recording.stream, g_world.clock, k_demo_chunk_text, text, uint32_t(n),
                     g_recording.previous_length);
    stream_flush(g_recording.stream);
}

bool demo_record_set_name(const char* name) {
    if (!name || !*name || strchr(name, '/') || strchr(name, '\\') || strcmp(name, ".") == 0 ||
        strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32) return false;
    const char* suffix = ends_with(name, ".kvdemo") ? "" : ".kvdemo";
    // The name and suffix must fit in 255 characters, leaving room for the terminator.
    if (strlen(name) + strlen(suffix) >= sizeof g_recording.keep_as) return false;
    snprintf(g_recording.keep_as, sizeof g_recording.keep_as, "%s%s", name, suffix);
    return true;
}

bool demo_recording() {
    return g_recording.stream != nullptr;
}

const char* demo_recording_name() {
    return g_recording.file;
}

void demo_record_state_reset() {
    demo_record_stop();
    g_recording = Recording{};
}
