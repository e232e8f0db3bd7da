/*
 * Parses the "timing_gates" text into the objects' TimingGates one line at a time. A section
 * variable moves forward through the headings: startinggate, checkpoints, firstlap, normallap.
 * Within a section, a line it cannot read sets `ended`, and the section's remaining lines are
 * skipped until the next heading. Gate lines also create their gate-piece statues on the terrain.
 * Lap values are clamped against the checkpoints read before them. write_timing_gates emits the
 * same layout, leaving out names that equal the defaults, so that the reader fills them back in.
 */
#include "track/timing_gates.h"

#include "base/debug.h"
#include "data/scan.h"
#include "data/stream.h"
#include "platform/log.h"
#include "track/track_objects.h"
#include "track/track_text.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The reader supplies these for a gate line with fewer than seven fields, and the writer leaves
// out a slot's names when all three match them.
const char* const k_gate_model = "@startgate.jm";
const char* const k_gate_texture = "@startgate.ppm";
const char* const k_gate_shape = "@startgate.shp";

namespace {

constexpr double k_pi = 3.14159265358979323846;

// The file's headings in the order they must appear; reading only ever moves forward through them.
enum class Section { Start, Gates, Checkpoints, FirstLap, NormalLap };

// A scan can accept NaN or infinity as a float, so such a line ends its section just like an
// unreadable one.
bool finite_all(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The first word of a line, after blanks, compared with a section heading; `rest` is what follows it.
bool starts_section(const char* line, const char* heading, const char** rest) {
    // Tabs and the other blanks are skipped, but the heading is matched only as a prefix, so
    // anything after it on the same line is returned in `rest`.
    line += strspn(line, " \t\f\v");
    size_t n = strlen(heading);
    if (strncmp(line, heading, n) != 0) return false;
    *rest = line + n;
    return true;
}

// Expects "[x y z] angle" optionally followed by model, texture and shape, and needs fewer than
// four fields to end the section. The caller guarantees a free slot.
void add_gate_line(TrackObjects& objects, const Terrain& terrain, const char* line, bool& ended) {
    DataStream* s = track_text_stream(line);
    if (!s) return;
    float v[4];
    // The buffers are 1024 bytes to match the %1023s widths, leaving room for the terminator.
    char model[1024] = "", texture[1024] = "", shape[1024] = "";
    int n = stream_scan(s, " [ %f %f %f ] %f %1023s %1023s %1023s", &v[0], &v[1], &v[2], &v[3], model,
                        texture, shape);
    stream_close(s);
    if (n < 4 || !finite_all(v, 4)) {
        ended = true;
        return;
    }
    // Names not given take the gate piece's defaults; "null" given means none.
    if (n < 5) snprintf(model, sizeof model, "%s", k_gate_model);
    if (n < 6) snprintf(texture, sizeof texture, "%s", k_gate_texture);
    if (n < 7) snprintf(shape, sizeof shape, "%s", k_gate_shape);
    TimingGates& g = objects.gates;
    GateSlot& slot = g.slots[g.slot_count++];
    slot.x = v[0];
    slot.y = v[1];
    slot.z = v[2];
    // The angle is wrapped before sin and cos are taken, so the stored angle and the piece's
    // heading agree.
    slot.angle = gate_angle_wrap(v[3]);
    // The piece stands k_gate_piece_offset behind the slot: for angle 0, sin is 0 and cos is 1, so
    // a slot at z = 10 gets its piece at z = 7 with the same x.
    float sx = std::sin(slot.angle), cz = std::cos(slot.angle);
    slot.statue =
        add_statue(objects, terrain, slot.x - k_gate_piece_offset * sx, slot.y,
                   slot.z - k_gate_piece_offset * cz, slot.angle, model, texture, shape, "timing_gates");
    objects.statues[slot.statue].gate_piece = 1;
}

// Needs exactly seven numbers, "radius [px py pz] [dx dy dz]"; any other count ends the checkpoint
// section.
void add_checkpoint_line(TimingGates& g, const char* line, bool& ended) {
    DataStream* s = track_text_stream(line);
    if (!s) return;
    float v[7];
    int n = stream_scan(s, " %f [ %f %f %f ] [ %f %f %f ] ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    stream_close(s);
    if (n != 7 || !finite_all(v, 7)) {
        ended = true;
        return;
    }
    Checkpoint& c = g.checkpoints[g.checkpoint_count++];
    // The record is cleared first, so fields the line does not set, such as rider_down, start at
    // zero.
    c = Checkpoint{};
    c.radius = v[0];
    memcpy(c.position, v + 1, sizeof c.position);
    memcpy(c.direction, v + 4, sizeof c.direction);
}

// Whole-token integers of a lap list; the first token that is not one ends the list.
void add_lap_tokens(LapList& list, const char* text, int checkpoint_count, bool& ended) {
    while (!ended) {
        text += strspn(text, " \t\r\f\v");
        if (!*text) return;
        size_t length = strcspn(text, " \t\r\f\v");
        char token[32];
        // A token of 32 characters or more cannot be a lap value and ends the list.
        if (length >= sizeof token) {
            ended = true;
            return;
        }
        memcpy(token, text, length);
        token[length] = 0;
        text += length;
        char* end = nullptr;
        errno = 0;
        long long value = strtoll(token, &end, 10);
        // The whole token must be a decimal number, so "12a" ends the list rather than reading as
        // 12.
        if (end == token || *end) {
            ended = true;
            return;
        }
        // Tokens past the table are still parsed, so a bad one still ends the list, but their
        // values are dropped.
        if (list.count >= k_max_lap_entries) continue; // beyond the table: ignored
        int entry = lap_entry_from_file(value, checkpoint_count);
        list.entries[list.count++] = entry;
        // Only unmarked entries count toward the acceptance test in read_timing_gates_stream.
        if (entry < k_lap_marker) ++list.unmarked;
    }
}

// Writes all entries on the line after the heading, each followed by a space; an empty list writes
// nothing, not even its heading.
void write_lap_list(TrackWriter& w, const char* heading, const LapList& list) {
    if (list.count <= 0) return;
    track_write(w, "%s\n", heading);
    for (int i = 0; i < list.count; ++i)
        track_write(w, "%d ", list.entries[i]);
    track_write(w, "\n");
}

// A null name never matches, so a piece without a name forces its names to be written out as
// "null".
bool is_default(const char* name, const char* fallback) {
    return name && !strcmp(name, fallback);
}

} // namespace

// The value is shifted by pi and wrapped in double with a floored modulo. For example, 4.0 becomes
// 7.1416, floor(7.1416 / 6.2832) is 1, the remainder is 0.8584, and subtracting pi gives -2.2832.
float gate_angle_wrap(float angle) {
    if (!std::isfinite(angle)) return 0.0f;
    double shifted = double(angle) + k_pi;
    double wrapped = shifted - 2 * k_pi * std::floor(shifted / (2 * k_pi));
    return float(wrapped - k_pi);
}

// With 5 checkpoints: 100003 stays 100003; 250007 keeps the marker but index 50007 is lowered to
// 4, giving 100004; -2 gives 0; 9 gives 4. With no checkpoints every index becomes 0.
int lap_entry_from_file(long long value, int checkpoint_count) {
    bool marked = value >= k_lap_marker;
    long long index = marked ? value % k_lap_marker : value < 0 ? 0 : value;
    int last = checkpoint_count > 0 ? checkpoint_count - 1 : 0;
    if (index > last) index = last;
    return int(index) + (marked ? k_lap_marker : 0);
}

// Slots are appended after slot_count as it stands. load_track passes objects fresh from
// track_objects_init.
void read_timing_gates_stream(DataStream* stream, TrackObjects& objects, const Terrain& terrain) {
    TimingGates& g = objects.gates;
    g.checkpoint_count = 0;
    g.first_lap = LapList{};
    g.normal_lap = LapList{};
    g.enabled = 0;
    Section section = Section::Start;
    bool ended = false; // the current section has met a line it cannot read
    char line[k_track_line_size];
    while (track_read_line(stream, line, sizeof line)) {
        if (track_text_blank(line)) continue;
        const char* rest = nullptr;
        // The first non-blank line must be a heading; any other line drops the whole file.
        if (section == Section::Start) {
            if (starts_section(line, "startinggate:", &rest)) {
                section = Section::Gates;
                continue;
            }
            // A file written without its "startinggate:" line (no slots) starts with its checkpoints.
            if (!starts_section(line, "checkpoints:", &rest)) {
                log_printf("timing_gates: no 'startinggate:' at the start; file ignored\n");
                return;
            }
            section = Section::Checkpoints;
            continue;
        }
        // After an unreadable gate line, or once all slots are used, the remaining gate lines are
        // ignored until "checkpoints:".
        if (section == Section::Gates) {
            if (starts_section(line, "checkpoints:", &rest)) {
                section = Section::Checkpoints;
                ended = false;
            } else if (!ended && g.slot_count < k_max_gate_slots) {
                add_gate_line(objects, terrain, line, ended);
            }
            continue;
        }
        if (section == Section::Checkpoints) {
            // Numbers on the heading line itself are read as the first entries of the list.
            if (starts_section(line, "firstlap:", &rest)) {
                section = Section::FirstLap;
                ended = false;
                add_lap_tokens(g.first_lap, rest, g.checkpoint_count, ended);
            } else if (!ended && g.checkpoint_count < k_max_checkpoints) {
                add_checkpoint_line(g, line, ended);
            }
            continue;
        }
        if (section == Section::FirstLap) {
            if (starts_section(line, "normallap:", &rest)) {
                section = Section::NormalLap;
                ended = false;
                add_lap_tokens(g.normal_lap, rest, g.checkpoint_count, ended);
            } else {
                // Once ended, add_lap_tokens returns at once, so the rest of the list is skipped
                // until "normallap:".
                add_lap_tokens(g.first_lap, line, g.checkpoint_count, ended);
            }
            continue;
        }
        // The last section: an unreadable token here stops reading the file altogether.
        add_lap_tokens(g.normal_lap, line, g.checkpoint_count, ended);
        if (ended) break;
    }
    // Lap lists are clamped against the checkpoints read before them, so a list with only marked
    // entries leaves the file rejected.
    bool accepted = g.checkpoint_count > 0 && g.first_lap.unmarked > 0 && g.normal_lap.unmarked > 0;
    if (!accepted) {
        // Without a complete lap layout nothing but the gate slots is kept.
        g.checkpoint_count = 0;
        g.first_lap = LapList{};
        g.normal_lap = LapList{};
        return;
    }
    g.enabled = 1;
    if (g_debug_level >= 1)
        log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n", g.checkpoint_count,
                   g.first_lap.count, g.normal_lap.count);
}

// When the file cannot be opened, nothing in the gates is reset, not even enabled.
void read_timing_gates(const char* path, TrackObjects& objects, const Terrain& terrain) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return;
    read_timing_gates_stream(s, objects, terrain);
    stream_close(s);
}

int write_timing_gates(const TrackObjects& objects, const std::string& folder) {
    const TimingGates& g = objects.gates;
    TrackWriter w;
    if (!track_write_begin(w, folder, "timing_gates")) return 0;
    // Always written, so that a reader finds the sections after it even without slots.
    track_write(w, "startinggate:\n");
    for (int i = 0; i < g.slot_count; ++i) {
        const GateSlot& slot = g.slots[i];
        track_write(w, "[");
        track_write_float(w, slot.x);
        track_write(w, " ");
        track_write_float(w, slot.y);
        track_write(w, " ");
        track_write_float(w, slot.z);
        track_write(w, "] ");
        track_write_float(w, slot.angle);
        const char* model = nullptr;
        const char* texture = nullptr;
        const char* shape = nullptr;
        // A statue index outside the list leaves all three names null, and the line is written
        // with "null null null".
        if (slot.statue >= 0 && slot.statue < objects.statues.count) {
            const Statue& piece = objects.statues[slot.statue];
            model = piece.model_name;
            texture = piece.texture.name;
            shape = statue_shape_name(objects, piece);
        }
        // With default names the line has four fields, and reading it back supplies the same
        // defaults.
        if (is_default(model, k_gate_model) && is_default(texture, k_gate_texture) &&
            is_default(shape, k_gate_shape))
            track_write(w, "\n");
        else
            track_write(w, " %s %s %s\n", model ? model : "null", texture ? texture : "null",
                        shape ? shape : "null");
    }
    if (g.checkpoint_count > 0) {
        track_write(w, "checkpoints:\n");
        for (int i = 0; i < g.checkpoint_count; ++i) {
            const Checkpoint& c = g.checkpoints[i];
            track_write_float(w, c.radius);
            track_write(w, " [");
            for (int k = 0; k < 3; ++k) {
                if (k) track_write(w, " ");
                track_write_float(w, c.position[k]);
            }
            track_write(w, "] [");
            for (int k = 0; k < 3; ++k) {
                if (k) track_write(w, " ");
                track_write_float(w, c.direction[k]);
            }
            track_write(w, "]\n");
        }
    }
    write_lap_list(w, "firstlap:", g.first_lap);
    write_lap_list(w, "normallap:", g.normal_lap);
    return track_write_finish(w) ? 1 : 0;
}
