/*
 * Reads and writes demo files: a text header (a version line, a track line and, for each rider, a
 * block of lines ended by a blank line) followed by binary chunks whose heads store integers
 * little-endian. A chunk head stores its length XORed with the previous chunk's length, so readers
 * must track lengths in chunk order. Also builds the data-relative names of per-track demos,
 * rotates numbered default backups through stream_rename, and copies a demo from one stream to
 * another.
 */
#include "demo/demo_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/stream.h"

namespace {

// Caps the rotation at the names default00 to default99, which keeps the "%02d" numbers at two
// digits.
constexpr int k_max_backups = 100;

// Little-endian: 0x01020304 is stored as 04 03 02 01.
void put_u32(uint8_t* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// One header line without its "\n"; false when the line is missing or has no "\n" within the buffer.
bool read_line(DataStream* s, char* line) {
    // line must hold k_demo_line bytes. A longer line arrives without its "\n" and is refused, as
    // is a final line with no "\n".
    if (!stream_gets(s, line, k_demo_line)) return false;
    size_t n = strlen(line);
    if (n == 0 || line[n - 1] != '\n') return false;
    line[n - 1] = 0;
    return true;
}

void fail(char* error, int size, const char* text) {
    // The text goes through "%s", so it is never read as a format. A null buffer or a size of zero
    // or less writes nothing.
    if (error && size > 0) snprintf(error, size_t(size), "%s", text);
}

} // namespace

// Copies at most size-1 characters and maps line breaks, and also '|' when separator is set, to
// spaces so a field cannot break the header's line structure. For example, "a|b\n" with separator
// set becomes "a b ". Null text gives an empty field.
void demo_field_set(char* field, int size, const char* text, bool separator) {
    if (size <= 0) return;
    int n = 0;
    for (const char* p = text ? text : ""; *p && n < size - 1; ++p) {
        char c = *p;
        if (c == '\n' || c == '\r' || (separator && c == '|')) c = ' ';
        field[n++] = c;
    }
    field[n] = 0;
}

bool demo_header_write(DataStream* s, const DemoHeader& h) {
    // The version is written with two digits, so version 6 gives "KV06".
    bool ok = stream_printf(s, "KV%02d %d %d %d %d\n", k_demo_version, h.rider_count, h.minutes, h.laps,
                            h.gate_drop_tick) >= 0;
    char track[k_demo_line];
    demo_field_set(track, sizeof track, h.track, false);
    ok = ok && stream_printf(s, "%s\n", track) >= 0;
    // ok is tested in the loop condition, so writing stops after the first failed rider.
    for (int i = 0; i < h.rider_count && i < k_demo_max_riders && ok; ++i) {
        const DemoRider& r = h.riders[i];
        // Every field is cleaned again here: the header is only as sound as its worst name.
        DemoRider c;
        demo_field_set(c.bike, sizeof c.bike, r.bike, true);
        demo_field_set(c.body, sizeof c.body, r.body, true);
        demo_field_set(c.bike_graphics, sizeof c.bike_graphics, r.bike_graphics, true);
        demo_field_set(c.wheels, sizeof c.wheels, r.wheels, true);
        demo_field_set(c.head, sizeof c.head, r.head, true);
        demo_field_set(c.plate, sizeof c.plate, r.plate, false);
        demo_field_set(c.name, sizeof c.name, r.name, false);
        // Each rider takes five '|'-joined fields, then the plate line, the name line and the
        // blank line that ends the block.
        ok = stream_printf(s, "%s|%s|%s|%s|%s\n%s\n%s\n\n", c.bike, c.body, c.bike_graphics, c.wheels, c.head,
                           c.plate, c.name) >= 0;
    }
    return ok;
}

bool demo_header_read(DataStream* s, DemoHeader& h, char* error, int error_size) {
    // Static, so this buffer is shared by every call.
    static char line[k_demo_line];
    if (!read_line(s, line)) {
        fail(error, error_size, "Demo has no header");
        return false;
    }
    int version = 0, count = 0, minutes = 0, laps = 0, gate = k_demo_default_gate_drop;
    int n = sscanf(line, "KV%d %d %d %d %d", &version, &count, &minutes, &laps, &gate);
    // The version, the count and the minutes must all parse. A header with fewer numbers is not
    // accepted as a demo.
    if (n < 3) {
        fail(error, error_size, "Not a demo file");
        return false;
    }
    if (version < 4 || version > 6) {
        fail(error, error_size, "Unknown demo version");
        return false;
    }
    if (count < 0 || count > k_demo_max_riders) {
        fail(error, error_size, "Demo names too many riders");
        return false;
    }
    h.version = version;
    h.rider_count = count;
    h.minutes = n >= 4 ? minutes : 0;
    h.laps = n >= 4 ? laps : 0;
    // When the gate-drop number is missing, the default is used.
    h.gate_drop_tick = n >= 5 ? gate : k_demo_default_gate_drop;
    if (!read_line(s, line)) {
        fail(error, error_size, "Demo header is cut short");
        return false;
    }
    snprintf(h.track, sizeof h.track, "%s", line);
    for (int i = 0; i < count; ++i) {
        DemoRider& r = h.riders[i];
        // Zeroing leaves fields that the line does not supply empty, such as the name in versions
        // 4 and 5.
        memset(&r, 0, sizeof r);
        if (!read_line(s, line)) {
            fail(error, error_size, "Demo header is cut short");
            return false;
        }
        char* fields[5] = {r.bike, r.body, r.bike_graphics, r.wheels, r.head};
        const int sizes[5] = {int(sizeof r.bike), int(sizeof r.body), int(sizeof r.bike_graphics),
                              int(sizeof r.wheels), int(sizeof r.head)};
        char* p = line;
        for (int f = 0; f < 5 && p; ++f) {
            char* bar = strchr(p, '|');
            // The fifth field is also cut at its '|', so text after a fifth bar is dropped.
            if (bar) *bar = 0;
            demo_field_set(fields[f], sizes[f], p, true);
            p = bar ? bar + 1 : nullptr;
        }
        if (!read_line(s, line)) {
            fail(error, error_size, "Demo header is cut short");
            return false;
        }
        demo_field_set(r.plate, sizeof r.plate, line, false);
        // Only version 6 and later carry a name line.
        if (version >= 6) {
            if (!read_line(s, line)) {
                fail(error, error_size, "Demo header is cut short");
                return false;
            }
            demo_field_set(r.name, sizeof r.name, line, false);
        }
        // Skips any further lines up to the blank line, so extra rider lines are passed over.
        for (;;) {
            if (!read_line(s, line)) {
                fail(error, error_size, "Demo header is cut short");
                return false;
            }
            if (line[0] == 0) break;
        }
    }
    return true;
}

bool demo_chunk_write(DataStream* s, int32_t tick, int type, const void* payload, uint32_t length,
                      uint32_t& previous_length) {
    uint8_t head[k_demo_chunk_head];
    // Example: with lengths 12 and then 12, the second head stores 0. A reader recovers each
    // length by XORing the stored word with the length it decoded just before.
    put_u32(head, length ^ previous_length);
    put_u32(head + 4, uint32_t(tick));
    head[8] = uint8_t(type);
    bool ok = stream_write(s, head, sizeof head) == sizeof head;
    // A zero-length chunk writes only its head.
    ok = ok && (length == 0 || stream_write(s, payload, length) == length);
    // Updated even when a write fails.
    previous_length = length;
    return ok;
}

bool demo_chunk_head_read(DataStream* s, DemoChunkHead& head) {
    uint8_t b[k_demo_chunk_head];
    if (stream_read(s, b, sizeof b) != sizeof b) return false;
    // The raw XORed word; the caller applies the previous length.
    head.word = get_u32(b);
    head.tick = int32_t(get_u32(b + 4));
    head.type = b[8];
    return true;
}

// Layout: byte 0 is the ordinal, cut to 8 bits; bytes 1 to 4 hold the tick, little-endian; then
// the packed state. out needs 5 + k_packed_state_size bytes.
void demo_record_encode(uint8_t* out, int ordinal, int32_t tick, const PackedRiderState& state) {
    out[0] = uint8_t(ordinal);
    put_u32(out + 1, uint32_t(tick));
    memcpy(out + 5, state.bytes, k_packed_state_size);
}

void demo_record_decode(const uint8_t* in, int& ordinal, int32_t& tick, PackedRiderState& state) {
    ordinal = in[0];
    tick = int32_t(get_u32(in + 1));
    memcpy(state.bytes, in + 5, k_packed_state_size);
}

bool demo_track_name_safe(const char* track) {
    // Refuses a name starting with '/' or '@', so the name always stays relative once "@" is
    // prefixed.
    if (!track || !*track || *track == '/' || *track == '@') return false;
    const char* part = track;
    for (const char* p = track;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == ':' || (c != 0 && c < 32) || c == 127) return false;
        if (c == '/' || c == 0) {
            size_t n = size_t(p - part);
            // Empty, "." and ".." components are refused, so "a//b", a trailing "/" and "mx/../x"
            // all fail, while "mx/sand" passes.
            if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.'))
                return false;
            if (c == 0) break;
            part = p + 1;
        }
    }
    // The name must be shorter than k_demo_line - 32 bytes.
    return strlen(track) < k_demo_line - 32;
}

void demo_last_lap_name(const char* track, char* out, int size) {
    // A null track gives "@/lastlap.kvdemo"; snprintf cuts the result to size.
    snprintf(out, size_t(size), "@%s/lastlap.kvdemo", track ? track : "");
}

void demo_fast_lap_name(const char* track, char* out, int size) {
    snprintf(out, size_t(size), "@%s/fastlap.kvdemo", track ? track : "");
}

void demo_rotate_backups(int backups) {
    int k = std::clamp(backups, 0, k_max_backups);
    char from[64], to[64];
    // Renames from the highest number down so each move lands in a slot just emptied. Example:
    // backups 3 moves default01 to 02, then 00 to 01, then the current demo to 00. stream_rename
    // replaces an existing destination, so the oldest copy is overwritten. Zero or negative
    // backups do nothing.
    for (int i = k - 2; i >= 0; --i) {
        snprintf(from, sizeof from, "@demos/default%02d.kvdemo", i);
        snprintf(to, sizeof to, "@demos/default%02d.kvdemo", i + 1);
        stream_rename(from, to);
    }
    if (k > 0) stream_rename(k_demo_default_name, "@demos/default00.kvdemo");
}

bool demo_copy_file(const char* from, const char* to) {
    DataStream* in = stream_open(from, "rb");
    if (!in) return false;
    DataStream* out = stream_open(to, "wb");
    if (!out) {
        stream_close(in);
        return false;
    }
    char block[1024];
    bool ok = true;
    for (;;) {
        size_t n = stream_read(in, block, sizeof block);
        if (n == 0) break;
        if (stream_write(out, block, n) != n) {
            ok = false;
            break;
        }
    }
    // A read fault on the input makes the copy fail even when every write succeeded.
    ok = !stream_error(in) && ok;
    stream_close(in);
    // Closing the output is always done, and its result counts, because a failed final flush means
    // the copy is incomplete.
    return stream_close(out) && ok;
}
