/*
 * Reads the track's "cameras" file one line at a time and matches a leading keyword on each line.
 * The lines "fov" and "autofovsize" set values that are waiting for the next "addcamera". That
 * line creates a camera at terrain height plus its y, takes the waiting values and then resets
 * them to the defaults. A "gate" line points checkpoints at the camera that the next "addcamera"
 * will create, so it has to come before that camera.
 */
#include "track/cameras.h"

#include "base/debug.h"
#include "data/scan.h"
#include "data/stream.h"
#include "platform/log.h"
#include "track/terrain.h"
#include "track/track_objects.h"
#include "track/track_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The line's first word against a keyword; `rest` is what follows it.
bool keyword_is(const char* line, const char* keyword, const char** rest) {
    // The keyword must be followed by whitespace or by the end of the line, so "fovx" does not
    // match "fov".
    line += strspn(line, " \t\f\v");
    size_t n = strlen(keyword);
    if (strncmp(line, keyword, n) != 0) return false;
    char after = line[n];
    if (after != 0 && after != ' ' && after != '\t' && after != '\f' && after != '\v') return false;
    *rest = line + n;
    return true;
}

bool scan_floats(const char* text, float* out, int count) {
    DataStream* s = track_text_stream(text);
    if (!s) return false;
    // Only counts 3 and 1 are handled here. Any other count scans a single float and then fails
    // the count check.
    int n =
        count == 3 ? stream_scan(s, " %f %f %f", &out[0], &out[1], &out[2]) : stream_scan(s, " %f", &out[0]);
    stream_close(s);
    if (n != count) return false;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(out[i])) return false;
    return true;
}

// "gate" followed by checkpoint indices: each maps to the camera about to be added. An index outside
// the map is ignored; a word that is not a number ends the line.
void map_gates(TrackObjects& objects, const char* text) {
    // The index of the camera that has not been pushed yet is the current count.
    int camera = objects.cameras.count;
    for (;;) {
        text += strspn(text, " \t\f\v");
        if (!*text) return;
        char* end = nullptr;
        long value = strtol(text, &end, 10);
        // A word such as "12x" ends the line. Numbers that came before it are already mapped.
        if (end == text || (*end && !strchr(" \t\f\v", *end))) return;
        text = end;
        if (value >= 0 && value < k_max_checkpoints) objects.camera_for_checkpoint[value] = camera;
    }
}

} // namespace

void read_cameras_stream(DataStream* stream, TrackObjects& objects, const Terrain& terrain) {
    float fov = k_camera_default_fov, auto_size = 0;
    char line[k_track_line_size];
    while (track_read_line(stream, line, sizeof line)) {
        const char* rest = nullptr;
        float v[3];
        if (keyword_is(line, "addcamera", &rest)) {
            // An addcamera line whose numbers are bad is skipped, and the waiting fov and auto
            // size carry over to the next one.
            if (!scan_floats(rest, v, 3)) continue;
            TrackCamera& c = track_array_push(objects.cameras);
            c.x = v[0];
            c.z = v[2];
            c.y = terrain_height_at(terrain, v[0], v[2]) + v[1];
            c.fov = fov;
            c.auto_fov_size = auto_size;
            // These settings apply to a single camera. Without new lines, the next camera goes
            // back to the defaults.
            fov = k_camera_default_fov;
            auto_size = 0;
        } else if (keyword_is(line, "fov", &rest)) {
            // The sign is dropped, so "fov -60" gives 60.
            if (scan_floats(rest, v, 1)) fov = std::fabs(v[0]);
        } else if (keyword_is(line, "autofovsize", &rest)) {
            if (scan_floats(rest, v, 1)) auto_size = std::fabs(v[0]);
        } else if (keyword_is(line, "gate", &rest)) {
            // A later gate line can map a checkpoint to a different camera; the last mapping wins.
            map_gates(objects, rest);
        }
    }
    if (g_debug_level >= 1) log_printf("%d cameras found\n", objects.cameras.count);
}

void read_cameras(const char* path, TrackObjects& objects, const Terrain& terrain) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return;
    read_cameras_stream(s, objects, terrain);
    stream_close(s);
}
