/*
 * Reads the ground decals of the terrain from "[ x z ] angle size aspect name" lines and writes
 * them back out. Every decal that is accepted loads either an image or a texture through the track
 * hooks. Under terrain shaders it may also load normal and specular companion textures. Each decal
 * is then appended to terrain.decals and passed to the decal_insert hook by its new index.
 */
#include "track/decals.h"

#include "data/scan.h"
#include "data/stream.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_names.h"
#include "track/track_text.h"

#include <cmath>
#include <cstring>

namespace {

// The first companion of a decal texture that loads: its extension (from the last '.') replaced by
// kind + ".png", else kind + ".ppm".
int companion(const std::string& name, const char* kind) {
    // With no texture loader there are no companions, and the result is 0.
    if (!g_track_hooks.load_texture) return 0;
    size_t dot = name.rfind('.');
    // For "start.png" and kind "_tnorm", the stem is "start", so the candidates are
    // "start_tnorm.png" and then "start_tnorm.ppm".
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    for (const char* ext : {".png", ".ppm"}) {
        std::string candidate = stem + kind + ext;
        if (unsigned t = g_track_hooks.load_texture(candidate.c_str())) return int(t);
    }
    return 0;
}

} // namespace

void read_decals_stream(DataStream* s, Terrain& terrain, int method, bool terrain_shaders) {
    // One record per line, so a record missing its name never takes the next line's first word.
    char line[k_track_line_size];
    while (track_read_line(s, line, sizeof line)) {
        // A blank line is skipped. A line that does not scan, or that has a non-finite value, ends
        // the whole read.
        if (track_text_blank(line)) continue;
        DataStream* text = track_text_stream(line);
        if (!text) return;
        float v[5];
        char name[1024];
        int n = stream_scan(text, " [ %f %f ] %f %f %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4], name);
        stream_close(text);
        if (n != 6) return;
        bool finite = true;
        for (float f : v)
            finite = finite && std::isfinite(f);
        if (!finite) return;
        // A name the data rules refuse only skips this record; reading goes on with the next line.
        if (!track_name_usable(name, "decals")) continue;
        Decal d;
        d.x = v[0];
        d.z = v[1];
        d.angle = v[2];
        d.size = v[3];
        d.aspect = v[4];
        // Sine and cosine are worked out once here, so the ground drawing does not need to compute
        // them again.
        d.sin_angle = std::sin(d.angle);
        d.cos_angle = std::cos(d.angle);
        d.name = name;
        // Method 1 needs an image and every other method needs a texture. A decal the present
        // loader cannot load is dropped, and one with no loader is kept by name.
        if (method == 1 && g_track_hooks.load_image) {
            d.image = g_track_hooks.load_image(name);
            if (!d.image) continue;
        } else if (method != 1 && g_track_hooks.load_texture) {
            d.texture = int(g_track_hooks.load_texture(name));
            if (!d.texture) continue;
            if (terrain_shaders) {
                d.normal_texture = companion(d.name, "_tnorm");
                d.specular_texture = companion(d.name, "_tspec");
            }
        }
        terrain.decals.push_back(std::move(d));
        // The index passed to the hook is that of the decal just pushed, which is the last
        // element.
        if (g_track_hooks.decal_insert) g_track_hooks.decal_insert(terrain, int(terrain.decals.size()) - 1);
    }
}

bool write_decals_stream(DataStream* s, const Terrain& terrain) {
    for (const Decal& d : terrain.decals) {
        char f[5][48];
        const float v[5] = {d.x, d.z, d.angle, d.size, d.aspect};
        for (int i = 0; i < 5; ++i)
            track_format_float(f[i], v[i]);
        // The angle is written in radians as it is stored, so a read followed by a write gives the
        // same values back. The first write that fails stops the loop.
        if (stream_printf(s, "[%s %s] %s %s %s %s\n", f[0], f[1], f[2], f[3], f[4], d.name.c_str()) < 0)
            return false;
    }
    return true;
}
