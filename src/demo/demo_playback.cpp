/*
 * Plays a demo back through one global reader. demo_open_playback checks the header. The caller
 * then maps header ordinals to slots with demo_playback_assign. Each tick, demo_read_ahead feeds
 * decoded states into those slots' history rings a little ahead of the clock. Version 6 is walked
 * chunk by chunk along the XOR length chain, which demo_playback_seek follows backwards; versions
 * 4 and 5 are fixed-size per-tick records reached by arithmetic. Damage or the end of data sets
 * one ended flag, which stops reading until a seek clears it.
 */
#include "demo/demo_playback.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/debug.h"
#include "base/messages.h"
#include "data/stream.h"
#include "demo/state_history.h"
#include "platform/log.h"
#include "sim/rider.h"

namespace {

constexpr int32_t k_read_ahead = 64;    // ticks of states kept ahead of the clock (version 6)
constexpr int32_t k_old_read_ahead = 8; // versions 4 and 5
constexpr int k_chunks_per_call = 128;  // chunks read by one call at most
constexpr int k_name_max = 1024;

// For version 6, next_offset is always a chunk start and previous_length is the payload length of
// the chunk before it. The XOR chain needs this pair both forwards and backwards.
struct Playback {
    DataStream* stream = nullptr;
    int64_t data_start = 0;  // first chunk (or record) after the header
    int64_t next_offset = 0; // version 6: the next chunk to read
    uint32_t previous_length = 0;
    int32_t next_tick = 0; // versions 4 and 5: the next tick to read
    bool time_base_set = false;
    bool ghost = false;
    int32_t offset = 0; // added to every state's tick
    bool have_last = false;
    int32_t last_chunk_tick = 0;
    bool ended = false;
    // -1 drops an ordinal's states. Open sets every entry to -1 because the zeroed default would
    // send them all to slot 0.
    int slot_of[k_demo_max_riders] = {};
};

Playback g_play;
DemoHeader g_play_header;
char g_picked[k_name_max];
// Lengths are checked against k_demo_max_chunk before reading, so this one static buffer holds any
// payload.
uint8_t g_payload[k_demo_max_chunk];

// Only the first end counts. A null reason is a clean end of file and is neither shown nor logged.
void end_data(const char* why) {
    if (g_play.ended) return;
    g_play.ended = true;
    if (why) {
        add_messagef("Demo stops here: %s", why);
        log_printf("Demo playback stops at byte %lld: %s\n",
                   static_cast<long long>(g_play.stream ? stream_tell(g_play.stream) : 0), why);
    }
}

int record_size() {
    return g_play_header.version == 4 ? k_packed_state_v4_size : k_packed_state_size;
}

// The offset is added in 64 bits, and states landing outside 0..INT32_MAX are dropped. Records of
// unknown ordinals and unassigned riders are dropped too.
void add_record(int ordinal, int32_t tick, const PackedRiderState& state) {
    if (ordinal < 0 || ordinal >= g_play_header.rider_count) return;
    int slot = g_play.slot_of[ordinal];
    if (slot < 0) return;
    int64_t at = int64_t(tick) + g_play.offset;
    if (at < 0 || at > INT32_MAX) return;
    add_state_to_history(slot, state, int32_t(at));
}

// Stops after 128 chunks, or once the newest chunk read lies more than 64 ticks ahead of the
// clock. With clock 1000 and offset 0, a chunk at tick 1070 ends the call.
void read_ahead_v6(int32_t& clock) {
    for (int n = 0; n < k_chunks_per_call && !g_play.ended; ++n) {
        if (g_play.have_last &&
            int64_t(g_play.last_chunk_tick) + g_play.offset > int64_t(clock) + k_read_ahead)
            return;
        if (stream_tell(g_play.stream) != g_play.next_offset &&
            !stream_seek(g_play.stream, g_play.next_offset)) {
            end_data("the file cannot be read");
            return;
        }
        DemoChunkHead head;
        if (!demo_chunk_head_read(g_play.stream, head)) {
            // A clean end, or a head cut short.
            end_data(stream_tell(g_play.stream) > g_play.next_offset ? "the file is cut short" : nullptr);
            return;
        }
        uint32_t length = head.word ^ g_play.previous_length;
        if (length > k_demo_max_chunk) {
            end_data("a chunk is damaged");
            return;
        }
        size_t got = stream_read(g_play.stream, g_payload, length);
        // Only the first chunk after opening sets the time base; seeks keep it. For a ghost with
        // clock 5000 and a first chunk at tick 1920, the offset becomes 3080; otherwise the clock
        // jumps to 1920.
        if (!g_play.time_base_set) {
            g_play.time_base_set = true;
            if (g_play.ghost)
                g_play.offset = clock - head.tick;
            else
                clock = head.tick;
        }
        // A states chunk that is not a whole number of records is skipped. From a short read, the
        // whole records received are still kept before the data ends below.
        if (head.type == k_demo_chunk_states && length % k_demo_record == 0) {
            for (size_t at = 0; at + k_demo_record <= got; at += k_demo_record) {
                int ordinal;
                int32_t tick;
                PackedRiderState state;
                demo_record_decode(g_payload + at, ordinal, tick, state);
                add_record(ordinal, tick, state);
            }
        } else if (head.type == k_demo_chunk_text && got == length) {
            char text[k_demo_text + 1];
            size_t n = std::min<size_t>(got, k_demo_text);
            memcpy(text, g_payload, n);
            text[n] = 0;
            add_message(text);
        }
        if (got != length) {
            end_data("the file is cut short");
            return;
        }
        // Advancing only after a complete chunk keeps next_offset and previous_length a matching
        // pair.
        g_play.previous_length = length;
        g_play.next_offset += k_demo_chunk_head + int64_t(length);
        g_play.have_last = true;
        g_play.last_chunk_tick = head.tick;
    }
}

// Old files hold one record per rider per tick, in header order. They are read tick by tick until
// next_tick passes the clock by 8.
void read_ahead_old(int32_t clock) {
    int size = record_size();
    uint8_t record[k_packed_state_size];
    while (!g_play.ended && g_play.next_tick <= int64_t(clock) + k_old_read_ahead) {
        for (int ordinal = 0; ordinal < g_play_header.rider_count; ++ordinal) {
            // A short read at the first rider of a tick is the clean end of the file; later in a
            // tick it is a cut record.
            if (stream_read(g_play.stream, record, size_t(size)) != size_t(size)) {
                end_data(ordinal == 0 ? nullptr : "the file is cut short");
                return;
            }
            // Records of unassigned riders are still read, so the position stays on a record
            // boundary.
            int slot = g_play.slot_of[ordinal];
            if (slot < 0) continue;
            PackedRiderState state;
            // A version 4 record is rebuilt from the seat offset of the rider now in the slot, so
            // a slot without a rider is skipped.
            if (size == k_packed_state_v4_size) {
                const Rider* rider = g_slots[size_t(slot)].rider;
                if (!rider) continue;
                float seat[3];
                for (int i = 0; i < 3; ++i)
                    seat[i] = rider->bike.rider_position[i] - rider->bike.frame_position[i];
                state = state_from_v4(record, PackingFrame{}, seat);
            } else {
                memcpy(state.bytes, record, k_packed_state_size);
            }
            add_record(ordinal, g_play.next_tick, state);
        }
        ++g_play.next_tick;
    }
}

} // namespace

// Closes any playback first. The file is the explicit pick, else the track's fastest lap in a time
// trial, else the default recording.
bool demo_open_playback(const DemoOpenRequest& request) {
    demo_playback_close();
    char name[k_name_max];
    if (request.picked && *request.picked)
        snprintf(name, sizeof name, "%s", request.picked);
    else if (request.time_trial)
        demo_fast_lap_name(request.track, name, sizeof name);
    else
        snprintf(name, sizeof name, "%s", k_demo_default_name);
    DataStream* s = stream_open(name, "rb");
    if (!s) {
        log_printf("Can't open demo %s\n", name);
        return false;
    }
    char error[128];
    g_play_header = DemoHeader{};
    if (!demo_header_read(s, g_play_header, error, sizeof error)) {
        add_messagef("%s", error);
        log_printf("%s: %s\n", name, error);
        stream_close(s);
        return false;
    }
    if (!demo_track_name_safe(g_play_header.track) ||
        (request.track_installed && !request.track_installed(g_play_header.track))) {
        add_messagef("Demo track %.200s is not installed", g_play_header.track);
        stream_close(s);
        return false;
    }
    // data_start is where the header ended, which is the first chunk's offset.
    g_play = Playback{};
    g_play.stream = s;
    g_play.data_start = stream_tell(s);
    g_play.next_offset = g_play.data_start;
    g_play.ghost = request.ghost;
    for (int& slot : g_play.slot_of)
        slot = -1;
    history_set_interpolation(g_play_header.version != 4);
    if (g_debug_level >= 1)
        log_printf("Playing demo %s: version %d, %d riders, track %s\n", name, g_play_header.version,
                   g_play_header.rider_count, g_play_header.track);
    return true;
}

const DemoHeader* demo_playback_header() {
    return g_play.stream ? &g_play_header : nullptr;
}

bool demo_playing() {
    return g_play.stream != nullptr;
}

int demo_playback_version() {
    return g_play.stream ? g_play_header.version : 0;
}

void demo_playback_assign(int ordinal, int slot) {
    if (ordinal < 0 || ordinal >= k_demo_max_riders) return;
    g_play.slot_of[ordinal] = slot >= 0 && slot < k_max_riders ? slot : -1;
}

int demo_playback_slot(int ordinal) {
    if (!g_play.stream || ordinal < 0 || ordinal >= g_play_header.rider_count) return -1;
    return g_play.slot_of[ordinal];
}

void demo_read_ahead(int32_t& clock) {
    if (!g_play.stream || g_play.ended) return;
    if (g_play_header.version == 6)
        read_ahead_v6(clock);
    else
        read_ahead_old(clock);
}

bool demo_playback_seek(int32_t target) {
    if (!g_play.stream) return false;
    if (target < 0) target = 0;
    if (g_play_header.version != 6) {
        // For example, 3 riders of version 5 and target 100 give data_start + 100 * 3 * 39 =
        // data_start + 11700.
        int64_t at = g_play.data_start + int64_t(target) * g_play_header.rider_count * int64_t(record_size());
        if (!stream_seek(g_play.stream, at)) {
            // Past the end: nothing more to read from there.
            g_play.next_tick = target;
            g_play.ended = true;
            return true;
        }
        g_play.next_tick = target;
        g_play.ended = false;
        return true;
    }
    // Back through the chain: the chunk before the next one starts (its length + 9) bytes earlier, and
    // its stored word XOR its length is the length before it.
    int64_t at = g_play.next_offset;
    uint32_t length = g_play.previous_length; // of the chunk before `at`
    // The stop tick is in file time. With target 1000 and offset 0, the walk stops at the first
    // chunk, going back, whose tick is at most 936, which leaves 64 ticks of read-ahead before the
    // target.
    int64_t limit = int64_t(target) - k_read_ahead - g_play.offset;
    // Each call steps back at least one chunk, even when seeking forward, unless it is already at
    // the first chunk.
    while (at > g_play.data_start) {
        int64_t start = at - int64_t(length) - k_demo_chunk_head;
        if (start < g_play.data_start || length > k_demo_max_chunk) {
            // A broken chain: start over from the first chunk.
            at = g_play.data_start;
            length = 0;
            break;
        }
        DemoChunkHead head;
        if (!stream_seek(g_play.stream, start) || !demo_chunk_head_read(g_play.stream, head)) return false;
        at = start;
        length = head.word ^ length;
        if (head.tick <= limit) break;
    }
    // The first chunk's predecessor length is 0, matching the writer's starting state.
    if (at == g_play.data_start) length = 0;
    g_play.next_offset = at;
    g_play.previous_length = length;
    // Both flags are cleared so reading resumes at the new position, even after an earlier end.
    g_play.have_last = false;
    g_play.ended = false;
    return stream_seek(g_play.stream, at) || at == g_play.data_start;
}

bool demo_playback_ended() {
    return g_play.ended;
}

void demo_playback_close() {
    if (g_play.stream) stream_close(g_play.stream);
    g_play = Playback{};
    history_set_interpolation(true);
}

void demo_playback_pick(const char* name) {
    snprintf(g_picked, sizeof g_picked, "%s", name ? name : "");
}

const char* demo_playback_picked() {
    return g_picked;
}

void demo_playback_state_reset() {
    demo_playback_close();
    g_picked[0] = 0;
}
