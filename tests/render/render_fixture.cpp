/*
 * Shared setup for tests that draw into a window, plus helpers for comparing frames, placing a
 * camera and lighting. RenderTest clears the state of the drawing modules before the window exists
 * and again after it is gone. It frees their GL objects only while a window is still there, before
 * the base fixture tears it down. Frames are tightly packed RGB, bottom row first, and are
 * compared with stored upright PNG references by per-pixel difference.
 */
#include "render/render_fixture.h"

#include "base/messages.h"
#include "data/image.h"
#include "data/search_paths.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/rider_draw.h"
#include "render/shaders.h"
#include "render/texture_manager.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace {

void forget_everything() {
    rider_visuals_reset();
    models_reset();
    model_draw_reset();
    fonts_reset();
    texture_manager_reset();
    programs_reset();
    messages_clear();
}

} // namespace

void RenderTest::SetUp() {
    forget_everything();
    GlWindowTest::SetUp();
    // No window means no context, so the GL calls below must not run.
    if (HasFatalFailure()) return;
    // Texture compression is off for the test's duration and set back to CompressYes in TearDown.
    g_texture_compression = CompressNo;
    glViewport(0, 0, k_width, k_height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderTest::TearDown() {
    if (window) {
        rider_visuals_free_all();
        purge_models(true);
        fonts_free();
        purge_textures(true);
        programs_delete();
    }
    GlWindowTest::TearDown();
    forget_everything();
    g_texture_compression = CompressYes;
}

void RenderTest::use_shipped_data() {
    // The ScopedEnv lives in the fixture, so KV_HOME points at the build directory until the test
    // ends; resetting the search paths makes them be worked out again from it.
    shipped_env = std::make_unique<ScopedEnv>("KV_HOME", build_dir().c_str());
    search_paths_reset();
}

FrameDifference frame_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    FrameDifference d;
    // Mismatched sizes or empty frames give 1e9 for both measures, so any tolerance fails.
    if (a.size() != b.size() || a.empty()) {
        d.mean = d.far_share = 1e9;
        return d;
    }
    size_t pixels = a.size() / 3, far = 0;
    double total = 0;
    for (size_t i = 0; i < pixels; ++i) {
        // A pixel's difference is its largest channel difference: (10,200,30) against (0,250,30)
        // gives 50, above 48, so it counts as far off.
        int m = 0;
        for (int c = 0; c < 3; ++c)
            m = std::max(m, std::abs(int(a[i * 3 + size_t(c)]) - int(b[i * 3 + size_t(c)])));
        total += m;
        if (m > 48) ++far;
    }
    d.mean = total / double(pixels);
    d.far_share = double(far) / double(pixels);
    return d;
}

void write_preview(const std::string& name, const std::vector<uint8_t>& rgb, int width, int height) {
    std::string folder = build_dir() + "/previews";
    mkdir(folder.c_str(), 0755);
    write_png_rgb((folder + "/" + name + ".png").c_str(), rgb.data(), width, height);
}

bool matches_reference(const std::string& name, const std::vector<uint8_t>& rgb, int width, int height,
                       double mean_tolerance, double far_share_tolerance) {
    std::string path = std::string(KV_SOURCE_DIR) + "/tests/render/reference/" + name + ".png";
    Image reference;
    bool update = getenv("KV_UPDATE_REFERENCES") != nullptr;
    // With the variable set, or with no readable reference, the frame is written as the new
    // reference and the test fails, so a new picture cannot pass unseen.
    if (update || !read_png_image(path.c_str(), reference)) {
        mkdir((std::string(KV_SOURCE_DIR) + "/tests/render/reference").c_str(), 0755);
        write_png_rgb(path.c_str(), rgb.data(), width, height);
        ADD_FAILURE() << "wrote a new reference picture " << path << "; look at it and commit it";
        return false;
    }
    if (reference.width != width || reference.height != height || reference.channels != 3) {
        ADD_FAILURE() << "reference " << path << " is " << reference.width << "x" << reference.height;
        return false;
    }
    // The reference is stored upright; the frame is bottom row first.
    std::vector<uint8_t> expected(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        std::copy_n(&reference.pixels[size_t(height - 1 - y) * width * 3], size_t(width) * 3,
                    &expected[size_t(y) * width * 3]);
    FrameDifference d = frame_difference(rgb, expected);
    EXPECT_LE(d.mean, mean_tolerance) << name << ": mean difference";
    EXPECT_LE(d.far_share, far_share_tolerance) << name << ": share of pixels far off";
    return d.mean <= mean_tolerance && d.far_share <= far_share_tolerance;
}

void set_camera(const float eye[3], const float target[3], float fov_y_degrees, int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    double near_plane = 0.5, far_plane = 500;
    // top is near times tan(fov/2): 90 degrees gives 0.5, and at 320 by 240, right is 0.667.
    double top = near_plane * std::tan(fov_y_degrees * 3.14159265358979323846 / 360);
    double right = top * width / height;
    glFrustum(-right, right, -top, top, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
    // The view: z back towards the eye, x to the right, y up.
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f)
        v /= fl;
    float up[3] = {0, 1, 0};
    // x is forward crossed with world up, and y is x crossed with forward; the matrix holds them
    // as rows in column-major order with -forward as the third.
    float x[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    float xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (float& v : x)
        v /= xl;
    float y[3] = {x[1] * f[2] - x[2] * f[1], x[2] * f[0] - x[0] * f[2], x[0] * f[1] - x[1] * f[0]};
    float m[16] = {x[0], y[0], -f[0], 0, x[1], y[1], -f[1], 0, x[2], y[2], -f[2], 0, 0, 0, 0, 1};
    glLoadMatrixf(m);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void set_test_light(float ambient, float diffuse, float specular) {
    // w is 0, so the light is directional from (1, 2, 1.5).
    const float position[4] = {1, 2, 1.5f, 0};
    const float a[4] = {ambient, ambient, ambient, 1}, d[4] = {diffuse, diffuse, diffuse, 1};
    const float s[4] = {specular, specular, specular, 1}, none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, a);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, d);
    glLightfv(GL_LIGHT0, GL_SPECULAR, s);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glEnable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    // The shader programs always fog; no fog here.
    glFogf(GL_FOG_DENSITY, 0);
    // The model shaders' ambient follows the light's, and their global ambient is zeroed like the
    // light model's.
    g_model_lighting.ambient[0] = g_model_lighting.ambient[1] = g_model_lighting.ambient[2] = ambient;
    g_model_lighting.global_ambient[0] = g_model_lighting.global_ambient[1] =
        g_model_lighting.global_ambient[2] = 0;
}

double lit_share(const std::vector<uint8_t>& rgb) {
    size_t lit = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 0) ++lit;
    // A pixel counts as lit if any channel is above zero; an empty frame gives 0.
    return rgb.empty() ? 0 : double(lit) / double(rgb.size() / 3);
}
