#pragma once
// The perspective projection of the 3-D view. The field of view is the horizontal angle of a 4:3
// view: a wider window widens the view at the same height, a narrower one keeps the width. The
// half-extents of the view at depth 1 are kept for whoever places things on screen (lens flares,
// the title screen, the HUD).

// Clip planes used before a track's lighting gives its own, and the limits every pair is held to.
constexpr double k_default_near_plane = 0.25;
constexpr double k_default_far_plane = 5000;
constexpr double k_min_near_plane = 1.0 / 1024;
// The far plane stays at least this far beyond the near one: a frustum of no depth has no
// projection (and a depth buffer over a sliver of depth shows nothing but fighting surfaces).
constexpr double k_min_clip_depth = 1;

struct ViewProjection {
    int width = 0, height = 0;
    double fov = 90; // degrees, horizontal for a 4:3 view
    double near_plane = k_default_near_plane;
    double far_plane = k_default_far_plane;
    double half_width = 1, half_height = 0.75; // the view's half-extents at depth 1
};

// The projection last set.
extern ViewProjection g_projection;

// Half-extents at depth 1 for a window and a field of view (degrees): with t = tan(fov / 2), wider
// than 4:3 gives half-height 0.75 t and half-width aspect x that; otherwise half-width t and
// half-height t / aspect. A window without size counts as 4:3.
void projection_extents(int width, int height, double fov_degrees, double& half_width, double& half_height);

// Clip planes fit to project: a near plane that is not a positive number becomes the default, a far
// plane that is not beyond the near plane by k_min_clip_depth (or is not a number) is moved there.
void projection_clip_planes(double near_plane, double far_plane, double& near_out, double& far_out);

// Sets the viewport (0, 0, width, height) and the projection matrix for the field of view and the
// clip planes (made usable first), and records them in g_projection. Leaves the model view matrix
// current.
void set_projection(int width, int height, double fov_degrees, double near_plane, double far_plane);

// Depth buffer value d (0 near ... 1 far) turned into a linear fraction of the way from the near
// plane to the far plane.
double projection_linear_depth(double d, double near_plane, double far_plane);

void projection_reset();
