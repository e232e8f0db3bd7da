// The projection: the view's extents for window shapes and fields of view, and clip planes that can
// always be projected.
#include "render/projection.h"

#include "render_fixture.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>

namespace {

TEST(Projection, ExtentsKeepTheHeightOfA43View) {
    const double t110 = std::tan(110 * 3.14159265358979323846 / 360);
    struct Case {
        int w, h;
        double fov, half_width, half_height;
    } cases[] = {
        {800, 600, 90, 1, 0.75},
        {1280, 720, 90, 0.75 * 16 / 9, 0.75}, // wider: the same height, wider
        {600, 600, 90, 1, 1},                 // narrower: the same width, taller
        {800, 600, 110, t110, 0.75 * t110},
        {1920, 1080, 110, 0.75 * t110 * 16 / 9, 0.75 * t110}, // 16:9 at 110: the height of 4:3
        {0, 0, 90, 1, 0.75},                                  // no window yet: 4:3
    };
    for (const Case& k : cases) {
        double w = 0, h = 0;
        projection_extents(k.w, k.h, k.fov, w, h);
        EXPECT_NEAR(w, k.half_width, 1e-9) << k.w << "x" << k.h << " fov " << k.fov;
        EXPECT_NEAR(h, k.half_height, 1e-9) << k.w << "x" << k.h << " fov " << k.fov;
    }
}

TEST(Projection, ClipPlanesAlwaysLeaveDepthToProject) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double near_in, far_in, near_out, far_out;
    } cases[] = {
        {0.25, 5000, 0.25, 5000},             // the defaults pass unchanged
        {0.5, 0.5, 0.5, 1.5},                 // far equal to near
        {0.5, 0.1, 0.5, 1.5},                 // far below near
        {0.5, 1.2, 0.5, 1.5},                 // far too close behind near
        {0, 100, k_default_near_plane, 100},  // no near plane
        {-1, 100, k_default_near_plane, 100}, //
        {1e-9, 100, k_min_near_plane, 100},   // a near plane too close to the eye
        {nan, nan, k_default_near_plane, k_default_near_plane + 1},
        {0.25, inf, 0.25, 1.25},
    };
    for (const Case& k : cases) {
        double n = 0, f = 0;
        projection_clip_planes(k.near_in, k.far_in, n, f);
        EXPECT_DOUBLE_EQ(n, k.near_out) << k.near_in << " " << k.far_in;
        EXPECT_DOUBLE_EQ(f, k.far_out) << k.near_in << " " << k.far_in;
        EXPECT_GE(f - n, k_min_clip_depth);
    }
}

TEST(Projection, LinearDepthRunsFromNearToFar) {
    EXPECT_NEAR(projection_linear_depth(0, 0.25, 5000), 0, 1e-12);
    EXPECT_NEAR(projection_linear_depth(1, 0.25, 5000), 1, 1e-12);
    // A point half way: its depth value, from the projection's own formula, reads back as 0.5.
    double n = 2, f = 10, z = 6;
    double d = (f / (f - n)) * (1 - n / z);
    EXPECT_NEAR(projection_linear_depth(d, n, f), 0.5, 1e-12);
}

struct ProjectionGl : RenderTest {};

TEST_F(ProjectionGl, TheMatrixIsAFrustumOfTheUsablePlanes) {
    struct Case {
        double near_plane, far_plane;
    } cases[] = {{0.25, 5000}, {0.5, 0.5}, {0.5, 0.25}};
    for (const Case& k : cases) {
        set_projection(k_width, k_height, 90, k.near_plane, k.far_plane);
        double m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        for (double v : m)
            EXPECT_TRUE(std::isfinite(v)) << k.near_plane << " " << k.far_plane;
        double n = g_projection.near_plane, f = g_projection.far_plane;
        EXPECT_GT(f, n);
        // glFrustum's depth terms: -(f + n) / (f - n) and -2fn / (f - n).
        // (The driver keeps single precision.)
        EXPECT_NEAR(m[10], -(f + n) / (f - n), 1e-6);
        EXPECT_NEAR(m[14], -2 * f * n / (f - n), 1e-6 * f);
        // 320 x 240 at 90 degrees: half-extents 1 and 0.75 at depth 1.
        EXPECT_NEAR(m[0], 1.0, 1e-6);
        EXPECT_NEAR(m[5], 1 / 0.75, 1e-6);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], k_width);
        EXPECT_EQ(viewport[3], k_height);
    }
}

} // namespace
