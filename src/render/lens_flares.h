#pragma once
// Lens flares: glare drawn over the finished picture where a bright light is in view and not hidden.
// Each flare's light is found on screen; the flare shows when the pixel there is bright and nothing
// nearer than the light covers it (read back from the colour and depth buffers), and fades out
// towards the edges of the view.
struct LensFlare;
struct TrackLighting;

// A light counts as visible only on a pixel whose channels are all above this.
constexpr int k_flare_bright_channel = 223;
// A light at infinity is hidden by anything nearer than this fraction of the depth range.
constexpr double k_flare_sky_depth = 0.4;

// Where a flare's light falls: in view or not, its screen position (camera space at depth 1) and its
// depth in front of the camera (0 for a light at infinity).
struct FlareSpot {
    bool in_view = false;
    double screen[2] = {0, 0};
    double depth = 0;
};

// The light of a flare seen from a camera (position, rotation row by row) with the view's
// half-extents at depth 1.
FlareSpot lens_flare_spot(const LensFlare& flare, const double camera[3], const float rotation[9],
                          double half_width, double half_height);

// The depth fraction (0 at the near plane, 1 at the far one) that the depth buffer must reach at the
// light's pixel for the light to be unhidden: the light's own fraction for a light at a point (with
// the planes in use), k_flare_sky_depth for a light at infinity.
double lens_flare_depth_needed(const FlareSpot& spot, bool directional, double near_plane, double far_plane);

// The strength of a visible flare at a screen position: 1 inside the view, falling linearly to 0 over
// the outermost 1/32 of the smaller half-extent.
double lens_flare_edge_fade(const double screen[2], double half_width, double half_height);

// Measures and draws every flare of the lighting over the frame of the current projection: needs the
// scene's colour and depth buffers, the projection (g_projection) and the camera. Leaves the model
// view matrix at identity. Returns the number of flares drawn.
int lens_flares_draw(const TrackLighting& lighting, const double camera[3], const float rotation[9]);
