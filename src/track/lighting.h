#pragma once
// The track's light and sky: sun, ambient light, sky box, environment map, lens flares, fog and the
// clip planes, read from the track's "lighting" file.
#include "track/track_array.h"

struct DataStream;

constexpr int k_flare_elements = 8;
// Flares are drawn every frame and each reads back a pixel; a sky has a handful. More are ignored.
constexpr int k_max_lens_flares = 64;
// Limits of the clip planes (ft). The far plane keeps at least k_clip_min_gap beyond the near one,
// so the projection never collapses.
constexpr float k_near_plane_min = 1.0f / 1024.0f;
constexpr float k_near_plane_max = 0.875f;
constexpr float k_far_plane_max = 1048576.0f;
constexpr float k_clip_min_gap = 1.0f;

enum SkySide { SkyNorth, SkyEast, SkySouth, SkyWest, SkyUp, SkySides };

struct TrackTexture {
    int texture = 0;      // OpenGL texture, 0 until loaded (or when it cannot be)
    char* name = nullptr; // owned; null for none
};

struct LensFlareElement {
    float offset[2]; // along and across the line from the screen centre to the light
    float colour[3];
    float half_size;
    TrackTexture texture;
};

struct LensFlare {
    float source[3]; // position, or direction towards the light
    float spare[2];
    LensFlareElement elements[k_flare_elements];
    int element_count;
    int directional; // 0 at a point, 1 in a direction (at infinity)
};

struct TrackLighting {
    float sun_vector[3]; // unit, towards the sun
    float sun_color[3];
    float ambient[3];
    float global_ambient[3];
    float near_plane;
    float far_plane;
    int dynamic_lighting; // above 0: on
    TrackTexture sky[SkySides];
    TrackTexture environment;
    float fog_colour[3];
    float fog_density; // 0: no fog
    TrackArray<LensFlare> flares;
};

// The defaults that apply without a lighting file: sun along (1, 1, 1), white sun, ambient 0.5,
// global ambient 0.2, clip planes 0.25 and 5000, no dynamic lighting, no sky, no fog, no flares.
TrackLighting lighting_defaults();
// Reads a lighting file into `lighting` (which starts from the defaults), then applies the limits
// and the default sky. An unknown keyword shows "Error reading lighting: Unknown identifier ..." and
// ends the reading; malformed arguments are ignored (logged). Textures load through the track hooks.
void read_lighting_stream(DataStream* stream, TrackLighting& lighting);
// The same for a file; a missing file leaves the defaults (and no sky).
void read_lighting(const char* path, TrackLighting& lighting);
// The limits applied after reading: clip planes within their range with the minimum gap, a unit
// sun vector (the default direction when it has no length), finite colours.
void lighting_finish(TrackLighting& lighting);
void lighting_free(TrackLighting& lighting);

// Sets a texture slot to a name and loads it through the hooks (the name is kept either way).
void track_texture_set(TrackTexture& slot, const char* name);
void track_texture_free(TrackTexture& slot);
