/*
 * Loads, places and saves the track's billboards. Each record line of the "billboards" file goes
 * through add_billboard, which removes an optional "#rrggbb#" colour prefix from the name, sets
 * the billboard's height from the terrain and loads its texture. write_billboards turns the same
 * records back into text, beginning at file_billboards_from, so billboards added by other code
 * after the file stay out of it. The y_offset kept on each billboard is what gets written, so a
 * reloaded track places it again from the terrain.
 */
#include "track/billboards.h"

#include "base/messages.h"
#include "data/scan.h"
#include "data/stream.h"
#include "track/terrain.h"
#include "track/track_names.h"
#include "track/track_objects.h"
#include "track/track_text.h"

#include <cmath>
#include <cstring>

namespace {

// Returns the value 0 to 15 of one hex character, or -1 for any other character, which the prefix
// check uses as a rejection.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool billboard_colour_prefix(const char* name, uint8_t colour[3], const char** texture) {
    // The length must be above 7 so that name[7] exists; the texture part after the second '#' may
    // still be empty.
    if (!name || strlen(name) <= 7 || name[0] != '#' || name[7] != '#') return false;
    for (int i = 1; i < 7; ++i)
        if (hex_digit(name[i]) < 0) return false;
    // Each colour byte comes from two digits, so "#ff8000#tree" gives 255, 128, 0 and the texture
    // "tree".
    for (int c = 0; c < 3; ++c)
        colour[c] = uint8_t(hex_digit(name[1 + 2 * c]) * 16 + hex_digit(name[2 + 2 * c]));
    *texture = name + 8;
    return true;
}

int add_billboard(TrackObjects& objects, const Terrain& terrain, float x, float y_offset, float z, float size,
                  float aspect, const char* name, const char* source) {
    // The sort scratch array grows along with the billboards so the two stay the same length and
    // share indices.
    Billboard& b = track_array_push(objects.billboards);
    track_array_push(objects.billboard_sort);
    b.x = x;
    b.z = z;
    b.y_offset = y_offset;
    // The absolute y is taken once, here, from the ground under (x, z); y_offset is kept for
    // saving and moving.
    b.y = terrain_height_at(terrain, x, z) + y_offset;
    b.size = size;
    b.aspect = aspect;
    // Alpha is always 255 and white is the default; a prefix replaces only r, g and b.
    b.colour[0] = b.colour[1] = b.colour[2] = b.colour[3] = 255;
    const char* texture = name;
    uint8_t colour[3];
    if (billboard_colour_prefix(name, colour, &texture)) memcpy(b.colour, colour, sizeof colour);
    // An empty texture name, or a file name the data rules refuse, leaves the billboard without a
    // texture.
    if (texture && *texture && (!source || track_name_usable(texture, source)))
        track_texture_set(b.texture, texture);
    return objects.billboards.count - 1;
}

void read_billboards_stream(DataStream* stream, TrackObjects& objects, const Terrain& terrain) {
    // One record per line, so a record missing its name never takes the next line's first word.
    char line[k_track_line_size];
    // A blank line is skipped. A line that does not scan into all six fields, or that holds a
    // non-finite number, ends the read, and the billboards before it are kept.
    while (track_read_line(stream, line, sizeof line)) {
        if (track_text_blank(line)) continue;
        DataStream* s = track_text_stream(line);
        if (!s) return;
        float x = 0, y = 0, z = 0, size = 0, aspect = 0;
        char name[1024];
        int n = stream_scan(s, " [ %f %f %f ] %f %f %1023s", &x, &y, &z, &size, &aspect, name);
        stream_close(s);
        if (n != 6 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(size) ||
            !std::isfinite(aspect))
            return;
        add_billboard(objects, terrain, x, y, z, size, aspect, name, "billboards");
        show_progress_with_spinner("Loading billboards");
    }
}

void read_billboards(const char* path, TrackObjects& objects, const Terrain& terrain) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return;
    show_progress_and_log("Loading billboards");
    read_billboards_stream(s, objects, terrain);
    stream_close(s);
    show_progress_done("Loading billboards");
}

int write_billboards(const TrackObjects& objects, const std::string& folder) {
    TrackWriter w;
    if (!track_write_begin(w, folder, "billboards")) return 0;
    for (int i = objects.file_billboards_from; i < objects.billboards.count; ++i) {
        const Billboard& b = objects.billboards[i];
        if (!b.texture.name) continue;
        track_write(w, "[");
        track_write_float(w, b.x);
        track_write(w, " ");
        track_write_float(w, b.y_offset);
        track_write(w, " ");
        track_write_float(w, b.z);
        track_write(w, "] ");
        track_write_float(w, b.size);
        track_write(w, " ");
        track_write_float(w, b.aspect);
        // A white billboard is written with its bare name, unless that name would read as a prefix.
        uint8_t unused[3];
        const char* rest = nullptr;
        if (b.colour[0] == 255 && b.colour[1] == 255 && b.colour[2] == 255 &&
            !billboard_colour_prefix(b.texture.name, unused, &rest))
            track_write(w, " %s\n", b.texture.name);
        else
            track_write(w, " #%02x%02x%02x#%s\n", b.colour[0], b.colour[1], b.colour[2], b.texture.name);
    }
    // When the write fails, 0 is returned and nothing from this pass takes the file's place.
    return track_write_finish(w) ? 1 : 0;
}
