/*
 * Reads the track's "lighting" file, one keyword and its argument per line, into a TrackLighting.
 * Vector and colour values are kept as given, and lighting_finish checks them afterwards,
 * replacing non-finite values with defaults and normalising the sun. Lens flares are built from
 * flare_element lines that collect in a draft, which a flare_point or flare_vector line then
 * closes. Sky faces and the environment map that the file leaves out fall back to the "@sky"
 * defaults. Textures are loaded through track_texture_set and released in lighting_free.
 */
#include "track/lighting.h"

#include "base/messages.h"
#include "data/scan.h"
#include "data/stream.h"
#include "platform/log.h"
#include "track/track_hooks.h"
#include "track/track_names.h"
#include "track/track_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The sky defaults and the sky keywords are parallel arrays with one entry per side, in the same
// order.
const char* const k_sky_defaults[SkySides] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm",
                                              "@sky-u.ppm"};
const char* const k_sky_keys[SkySides] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
const char* const k_environment_default = "@sky-env.ppm";

void set3(float out[3], float a, float b, float c) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

bool finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// " [ %f %f %f ] " from an argument; false unless all three are finite numbers.
bool scan_triple(const char* arg, float out[3]) {
    DataStream* s = track_text_stream(arg);
    if (!s) return false;
    float v[3];
    // The values are copied out only when all three are good, so a failed line leaves the target
    // as it was.
    bool ok = stream_scan(s, " [ %f %f %f ] ", &v[0], &v[1], &v[2]) == 3 && finite3(v);
    stream_close(s);
    if (ok) memcpy(out, v, sizeof v);
    return ok;
}

// The first word of an argument (a texture name).
void first_word(const char* arg, char out[1024]) {
    size_t skip = strspn(arg, " \t");
    size_t length = strcspn(arg + skip, " \t\r\n");
    // Longer names are cut to 1023 characters so that they fit the buffer with its terminator.
    if (length > 1023) length = 1023;
    memcpy(out, arg + skip, length);
    out[length] = 0;
}

void bad_argument(const char* keyword, const char* arg) {
    // Keyword and argument are cut short in the log, so a long line cannot flood it.
    log_printf("lighting: ignored '%.40s' with argument '%.200s'\n", keyword, arg);
}

// The flare being built between flare_element lines and the flare_point or flare_vector that ends it.
struct FlareDraft {
    LensFlare flare;
};

void add_flare_element(FlareDraft& draft, const char* arg) {
    DataStream* s = track_text_stream(arg);
    if (!s) return;
    LensFlareElement e{};
    char name[1024] = "";
    int n = stream_scan(s, " [ %f %f ] [ %f %f %f ] %f %1023s", &e.offset[0], &e.offset[1], &e.colour[0],
                        &e.colour[1], &e.colour[2], &e.half_size, name);
    stream_close(s);
    bool ok = n == 7 && std::isfinite(e.offset[0]) && std::isfinite(e.offset[1]) && finite3(e.colour) &&
              std::isfinite(e.half_size);
    if (!ok) {
        bad_argument("flare_element", arg);
        return;
    }
    // Malformed elements are reported even when the flare is full; an extra element that is well
    // formed is dropped quietly.
    if (draft.flare.element_count >= k_flare_elements) return; // a ninth is ignored
    // A refused name becomes empty, so the element is kept but has no texture.
    if (!track_name_usable(name, "lighting")) name[0] = 0;
    track_texture_set(e.texture, name);
    draft.flare.elements[draft.flare.element_count++] = e;
}

void finish_flare(TrackLighting& lighting, FlareDraft& draft, const char* arg, int directional) {
    float at[3];
    // On a bad position the draft is kept, and its elements go into whichever flare_point or
    // flare_vector comes next.
    if (!scan_triple(arg, at)) {
        bad_argument(directional ? "flare_vector" : "flare_point", arg);
        return;
    }
    if (lighting.flares.count >= k_max_lens_flares) {
        // When the table is full, the draft's textures would have no owner, so they are freed
        // here.
        for (int i = 0; i < draft.flare.element_count; ++i)
            track_texture_free(draft.flare.elements[i].texture);
    } else {
        memcpy(draft.flare.source, at, sizeof at);
        draft.flare.directional = directional;
        // The copied flare now owns its element textures and releases them in lighting_free.
        track_array_push(lighting.flares) = draft.flare;
    }
    // The draft is cleared on both paths, so the next element begins a new flare.
    draft = FlareDraft{};
}

} // namespace

TrackLighting lighting_defaults() {
    TrackLighting l{};
    // Each component is 1/sqrt(3), so the default sun direction is the unit diagonal.
    float k = float(1.0 / std::sqrt(3.0));
    set3(l.sun_vector, k, k, k);
    set3(l.sun_color, 1, 1, 1);
    set3(l.ambient, 0.5f, 0.5f, 0.5f);
    set3(l.global_ambient, 0.2f, 0.2f, 0.2f);
    l.near_plane = 0.25f;
    l.far_plane = 5000.0f;
    return l;
}

void track_texture_set(TrackTexture& slot, const char* name) {
    // The old texture is released first, so setting a slot again does not leak it.
    track_texture_free(slot);
    // An empty or null name leaves the slot with no name and no texture.
    slot.name = track_name_copy(name && *name ? name : nullptr);
    if (slot.name && g_track_hooks.load_texture) slot.texture = int(g_track_hooks.load_texture(slot.name));
}

void track_texture_free(TrackTexture& slot) {
    track_name_free(slot.name);
    slot.texture = 0;
}

void lighting_finish(TrackLighting& l) {
    TrackLighting d = lighting_defaults();
    // An infinite or NaN near plane is replaced with the default. For the far plane only NaN is
    // replaced, and an infinite far plane is clamped further down.
    if (!std::isfinite(l.near_plane)) l.near_plane = d.near_plane;
    if (!(l.far_plane == l.far_plane)) l.far_plane = d.far_plane;
    // The near plane is clamped into the range k_near_plane_min .. k_near_plane_max before the far
    // plane is placed relative to it.
    l.near_plane = std::fmin(std::fmax(l.near_plane, k_near_plane_min), k_near_plane_max);
    // A far plane at or below the near one would make a projection without depth.
    if (l.far_plane < l.near_plane + k_clip_min_gap) l.far_plane = l.near_plane + k_clip_min_gap;
    // This cap comes after the gap is enforced, so the cap has the final say over the far plane.
    l.far_plane = std::fmin(l.far_plane, k_far_plane_max);
    double x = l.sun_vector[0], y = l.sun_vector[1], z = l.sun_vector[2];
    double length = std::sqrt(x * x + y * y + z * z);
    // A vector of zero length or infinite length keeps the default direction; any other is scaled
    // to unit length.
    if (length > 0 && std::isfinite(length)) {
        set3(l.sun_vector, float(x / length), float(y / length), float(z / length));
    } else {
        // No direction at all: the sun stands where it does without a lighting file.
        memcpy(l.sun_vector, d.sun_vector, sizeof l.sun_vector);
    }
    if (!finite3(l.sun_color)) memcpy(l.sun_color, d.sun_color, sizeof l.sun_color);
    if (!finite3(l.ambient)) memcpy(l.ambient, d.ambient, sizeof l.ambient);
    if (!finite3(l.global_ambient)) memcpy(l.global_ambient, d.global_ambient, sizeof l.global_ambient);
    // A bad fog colour or density turns fog off altogether, not just the part that was bad.
    if (!finite3(l.fog_colour) || !(std::isfinite(l.fog_density) && l.fog_density >= 0)) {
        set3(l.fog_colour, 0, 0, 0);
        l.fog_density = 0;
    }
}

void read_lighting_stream(DataStream* s, TrackLighting& l) {
    bool sky_given[SkySides] = {};
    bool environment_given = false;
    FlareDraft draft{};
    char line[k_track_line_size];
    while (track_read_line(s, line, sizeof line)) {
        show_progress_with_spinner("Loading lighting");
        // Leading spaces and tabs are skipped. The keyword is then split from its argument by
        // writing a terminator at the first space or tab after it.
        char* p = line + strspn(line, " \t");
        if (track_text_blank(p)) continue;
        char* keyword = p;
        p += strcspn(p, " \t");
        if (*p) *p++ = 0;
        const char* arg = p;
        float v[4];
        char name[1024];
        if (!strcmp(keyword, "sun_vector")) {
            // A vector without length keeps the default direction.
            if (scan_triple(arg, v))
                memcpy(l.sun_vector, v, sizeof l.sun_vector);
            else
                bad_argument(keyword, arg);
        } else if (!strcmp(keyword, "sun_color")) {
            if (scan_triple(arg, v))
                memcpy(l.sun_color, v, sizeof l.sun_color);
            else
                bad_argument(keyword, arg);
        } else if (!strcmp(keyword, "ambient")) {
            if (scan_triple(arg, v))
                memcpy(l.ambient, v, sizeof l.ambient);
            else
                bad_argument(keyword, arg);
        } else if (!strcmp(keyword, "global_ambient")) {
            if (scan_triple(arg, v))
                memcpy(l.global_ambient, v, sizeof l.global_ambient);
            else
                bad_argument(keyword, arg);
        } else if (!strcmp(keyword, "sky_env")) {
            // Only the first word is used as the texture name.
            first_word(arg, name);
            if (track_name_usable(name, "lighting")) track_texture_set(l.environment, name);
            // The side counts as given even when its name is refused, so the default does not
            // replace what the slot already holds.
            environment_given = true;
        } else if (!strcmp(keyword, "flare_element")) {
            add_flare_element(draft, arg);
        } else if (!strcmp(keyword, "flare_point")) {
            finish_flare(l, draft, arg, 0);
        } else if (!strcmp(keyword, "flare_vector")) {
            finish_flare(l, draft, arg, 1);
        } else if (!strcmp(keyword, "fog")) {
            DataStream* a = track_text_stream(arg);
            int n = a ? stream_scan(a, " [ %f %f %f ] %f ", &v[0], &v[1], &v[2], &v[3]) : 0;
            if (a) stream_close(a);
            // The density has to be finite and not negative, or the line is logged and the fog
            // already set stays.
            if (n == 4 && finite3(v) && std::isfinite(v[3]) && v[3] >= 0) {
                memcpy(l.fog_colour, v, sizeof l.fog_colour);
                l.fog_density = v[3];
            } else {
                bad_argument(keyword, arg);
            }
        } else if (!strcmp(keyword, "dynamic_lighting")) {
            DataStream* a = track_text_stream(arg);
            int on = 0;
            // Any positive value turns dynamic lighting on, and zero or a negative value turns it
            // off.
            if (a && stream_scan(a, " %d", &on) == 1)
                l.dynamic_lighting = on > 0 ? 1 : 0;
            else
                bad_argument(keyword, arg);
            if (a) stream_close(a);
        } else if (!strcmp(keyword, "near_plane") || !strcmp(keyword, "far_plane")) {
            DataStream* a = track_text_stream(arg);
            float value = 0;
            // Infinities are accepted here and left to lighting_finish to clamp; only NaN is
            // rejected.
            bool ok = a && stream_scan(a, " %f", &value) == 1 && !std::isnan(value);
            if (a) stream_close(a);
            if (!ok)
                bad_argument(keyword, arg);
            else if (keyword[0] == 'n')
                l.near_plane = value;
            else
                l.far_plane = value;
        } else {
            int side = -1;
            for (int k = 0; k < SkySides; ++k)
                if (!strcmp(keyword, k_sky_keys[k])) side = k;
            // An unknown keyword is reported and reading stops. Everything read before it is still
            // finished and defaulted below.
            if (side < 0) {
                add_messagef("Error reading lighting: Unknown identifier '%.950s'\n", keyword);
                break;
            }
            first_word(arg, name);
            if (track_name_usable(name, "lighting")) track_texture_set(l.sky[side], name);
            sky_given[side] = true;
        }
    }
    // Elements not closed by a flare_point or flare_vector make no flare.
    for (int i = 0; i < draft.flare.element_count; ++i)
        track_texture_free(draft.flare.elements[i].texture);
    // Validation runs after all the lines, so later lines can override earlier ones freely.
    lighting_finish(l);
    for (int k = 0; k < SkySides; ++k)
        if (!sky_given[k]) track_texture_set(l.sky[k], k_sky_defaults[k]);
    if (!environment_given) track_texture_set(l.environment, k_environment_default);
}

void read_lighting(const char* path, TrackLighting& l) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return;
    show_progress_and_log("Loading lighting");
    read_lighting_stream(s, l);
    stream_close(s);
    show_progress_done("Loading lighting");
}

void lighting_free(TrackLighting& l) {
    for (TrackTexture& t : l.sky)
        track_texture_free(t);
    track_texture_free(l.environment);
    // Only element_count elements of each flare hold textures, so only those are freed.
    for (LensFlare& f : l.flares)
        for (int i = 0; i < f.element_count; ++i)
            track_texture_free(f.elements[i].texture);
    track_array_free(l.flares);
}
