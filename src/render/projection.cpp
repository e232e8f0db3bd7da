/*
 * Computes the perspective frustum of the 3-D view and records it in g_projection. The clip planes
 * are made usable first. The half-extents at depth 1 then come from the field of view and the
 * window's aspect, and set_projection turns them into the viewport and a glFrustum scaled by the
 * near plane. projection_linear_depth inverts the perspective depth mapping for code that reads
 * the depth buffer.
 */
#include "render/projection.h"

#include <GL/gl.h>

#include <cmath>

ViewProjection g_projection{};

void projection_extents(int width, int height, double fov_degrees, double& half_width, double& half_height) {
    // t is the tangent of half the field of view: 90 degrees gives t = 1, so a 4:3 window gets
    // half-extents 1 by 0.75.
    double t = std::tan(fov_degrees * 3.14159265358979323846 / 360);
    if (width <= 0 || height <= 0) {
        half_width = t;
        half_height = 0.75 * t;
        return;
    }
    double aspect = double(width) / height;
    // A 1920 x 1080 window (aspect 1.778) gives half-height 0.75 t and half-width 1.333 t. An 800
    // x 800 window gives t by t.
    if (aspect > 4.0 / 3.0) {
        half_height = 0.75 * t;
        half_width = aspect * half_height;
    } else {
        half_width = t;
        half_height = t * height / width;
    }
}

void projection_clip_planes(double near_plane, double far_plane, double& n, double& f) {
    n = near_plane;
    // NaN fails n > 0, so it also becomes the default.
    if (!(n > 0) || !std::isfinite(n)) n = k_default_near_plane;
    if (n < k_min_near_plane) n = k_min_near_plane;
    f = far_plane;
    if (!(f >= n + k_min_clip_depth) || !std::isfinite(f)) f = n + k_min_clip_depth;
}

void set_projection(int width, int height, double fov_degrees, double near_plane, double far_plane) {
    ViewProjection& p = g_projection;
    p.width = width;
    p.height = height;
    p.fov = fov_degrees;
    projection_clip_planes(near_plane, far_plane, p.near_plane, p.far_plane);
    projection_extents(width, height, fov_degrees, p.half_width, p.half_height);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    double n = p.near_plane;
    // glFrustum takes the extents at the near plane, so the extents at depth 1 are scaled by n.
    glFrustum(-p.half_width * n, p.half_width * n, -p.half_height * n, p.half_height * n, n, p.far_plane);
    glMatrixMode(GL_MODELVIEW);
}

double projection_linear_depth(double d, double n, double f) {
    // d = 0 gives z = n and d = 1 gives z = f. With n = 1, f = 3 and d = 0.5, z = 1.5, which is
    // 0.25 of the way.
    double z = n * f / (f - (f - n) * d); // eye-space distance of the depth value
    return (z - n) / (f - n);
}

void projection_reset() {
    g_projection = ViewProjection{};
}
