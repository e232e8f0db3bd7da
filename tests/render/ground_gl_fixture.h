#pragma once
// Ground tests with OpenGL: an offscreen window, the shipped data set, tarnwick loaded with the
// terrain renderer's data, a camera, and reading the frame back.
#include "base/messages.h"
#include "data/image.h"
#include "data/search_paths.h"
#include "gl_window_fixture.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/shaders.h"
#include "render/terrain_renderer.h"
#include "render/texture_manager.h"
#include "render/track_hooks_install.h"
#include "test_support.h"
#include "track/terrain.h"
#include "track/track_hooks.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

struct GroundCamera {
    float position[3];
    float direction[3];
    float fov_y = 60; // degrees
};

// Projection and model view of a camera (y up; a view straight down looks with -z up on screen).
inline void ground_apply_camera(const GroundCamera& c, int width, int height, float near_plane = 0.25f,
                                float far_plane = 5000) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    double f = std::tan(c.fov_y * 3.14159265358979 / 360) * near_plane;
    double aspect = double(width) / height;
    glFrustum(-f * aspect, f * aspect, -f, f, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
    double d[3] = {c.direction[0], c.direction[1], c.direction[2]};
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& v : d)
        v /= len;
    double up[3] = {0, 1, 0};
    if (std::fabs(d[1]) > 0.999) up[1] = 0, up[2] = -1;
    // side = d x up, u = side x d
    double s[3] = {d[1] * up[2] - d[2] * up[1], d[2] * up[0] - d[0] * up[2], d[0] * up[1] - d[1] * up[0]};
    double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s)
        v /= sl;
    double u[3] = {s[1] * d[2] - s[2] * d[1], s[2] * d[0] - s[0] * d[2], s[0] * d[1] - s[1] * d[0]};
    double m[16] = {s[0], u[0], -d[0], 0, s[1], u[1], -d[1], 0, s[2], u[2], -d[2], 0, 0, 0, 0, 1};
    glLoadMatrixd(m);
    glTranslated(-c.position[0], -c.position[1], -c.position[2]);
}

struct GroundGl : GlWindowTest {
    ScopedEnv data{"KV_HOME", build_dir().c_str()};
    Terrain terrain;

    GroundGl() : GlWindowTest(320, 240, 24) {}
    void open(int w, int h) {
        search_paths_reset();
        texture_manager_reset();
        messages_clear();
        open_window(w, h);
        if (HasFatalFailure()) return;
        gl_initial_state(false);
        glViewport(0, 0, width, height);
        g_terrain_render_options = TerrainRenderOptions{};
        render_install_track_hooks();
    }
    void SetUp() override { open(320, 240); }
    void TearDown() override {
        terrain_renderer_free(terrain);
        free_terrain(terrain);
        if (window) {
            programs_delete();
            purge_textures(true);
        }
        GlWindowTest::TearDown();
        track_hooks_reset();
        texture_manager_reset();
        programs_reset();
        messages_clear();
        search_paths_reset();
        g_terrain_render_options = TerrainRenderOptions{};
    }
    // Tarnwick's terrain with the tile textures and decals of every method (images and textures), its
    // renderer left for the test to build with the method it tests.
    void load_tarnwick() {
        ASSERT_TRUE(file_exists(build_dir() + "/tracks/tarnwick/tilemap")) << "the build ships tarnwick";
        auto build = g_track_hooks.terrain_build;
        g_track_hooks.terrain_build = nullptr;
        int loaded = load_terrain(terrain, "@tracks/tarnwick", GroundFramebuffer);
        g_track_hooks.terrain_build = build;
        ASSERT_EQ(loaded, 1);
        tile_textures_load(terrain, GroundSoftware);
        for (Decal& d : terrain.decals) {
            d.image = load_image(d.name.c_str());
            if (!d.texture) d.texture = int(load_texture(d.name.c_str()));
        }
    }
    // Draws one frame of the terrain alone for a camera: ground textures updated first (as the scene
    // does), then cleared to `background` and drawn.
    void draw(const GroundCamera& c, const float background[3]) {
        terrain_set_camera(terrain, c.position, c.direction);
        update_ground_textures(terrain, *terrain.renderer);
        glViewport(0, 0, width, height);
        glClearColor(background[0], background[1], background[2], 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        ground_apply_camera(c, width, height);
        draw_terrain(terrain);
    }
    // Composes every ground texture the camera's windows need (one per update).
    void compose_all(const GroundCamera& c) {
        terrain_set_camera(terrain, c.position, c.direction);
        for (int i = 0; i < 6 * 16 + 8; ++i)
            update_ground_textures(terrain, *terrain.renderer);
    }
    std::vector<uint8_t> texture_texels(unsigned texture, int side) const {
        std::vector<uint8_t> texels(size_t(side) * side * 3);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }
};
