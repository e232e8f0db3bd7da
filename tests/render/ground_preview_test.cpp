// Tarnwick's ground as a player sees it, from above and from the start gate: written as previews to
// build/previews/ and compared with the same view drawn at full geometric detail.
#include "ground_gl_fixture.h"

#include <cstdio>

namespace {

struct Preview : GroundGl {
    void SetUp() override {
        open(800, 600);
        load_tarnwick();
    }
    void save(const std::vector<uint8_t>& pixels, const char* name) {
        std::string folder = build_dir() + "/previews";
        std::string path = folder + "/" + name;
        EXPECT_TRUE(write_png_rgb(path.c_str(), pixels.data(), width, height)) << path;
    }
    // Mean absolute difference per channel.
    static double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::abs(int(a[i]) - int(b[i]));
        return sum / double(a.size());
    }
    // Share of pixels that look like dirt (red above green above blue) and like grass (green on top).
    static void surfaces(const std::vector<uint8_t>& p, double& dirt, double& grass) {
        int d = 0, g = 0, n = int(p.size() / 3);
        for (int i = 0; i < n; ++i) {
            int r = p[size_t(i) * 3], gr = p[size_t(i) * 3 + 1], b = p[size_t(i) * 3 + 2];
            d += r > gr + 8 && gr > b + 8;
            g += gr > r + 8 && gr > b + 20;
        }
        dirt = double(d) / n;
        grass = double(g) / n;
    }
    // The view with the level of detail of the configuration, and the reference at full detail.
    void views(const GroundCamera& c, std::vector<uint8_t>& shown, std::vector<uint8_t>& full) {
        const float sky[3] = {0.55f, 0.7f, 0.9f};
        compose_all(c);
        draw(c, sky);
        shown = frame();
        // The reference: eight times the geometric detail.
        TerrainLod& lod = terrain.renderer->lod;
        float threshold = lod.threshold;
        terrain_lod_init(lod, terrain, threshold / 8);
        terrain_lod_refresh(lod, terrain, k_lod_unlimited);
        draw(c, sky);
        full = frame();
        terrain_lod_init(lod, terrain, threshold);
        terrain_lod_refresh(lod, terrain, k_lod_unlimited);
    }
};

TEST_F(Preview, TarnwickFromAboveAndFromTheStartGate) {
    g_terrain_render_options.ground = GroundTextureOptions{256, 0, true};
    ASSERT_TRUE(terrain_renderer_build(terrain, GroundFramebuffer, false));
    struct View {
        const char* file;
        GroundCamera camera;
        double dirt, grass; // least shares expected
    } list[] = {
        // High over the course, looking down.
        {"ground-above.png", {{1280, 1900, 1280}, {0, -1, 0}, 70}, 0.01, 0.5},
        // Over the first corners, looking back along the course towards the hill.
        {"ground-oblique.png", {{700, 160, 2300}, {0.72f, -0.42f, -0.55f}, 60}, 0.05, 0.3},
        // Low beside the whoops, looking along them.
        {"ground-whoops.png", {{1390, 0, 1395}, {1, -0.12f, 0.02f}, 60}, 0.05, 0.02},
        // Eye height behind the start gate, looking down the start straight.
        {"ground-start-gate.png", {{628, 0, 2050}, {1, -0.08f, 0.004f}, 60}, 0.3, 0.02},
    };
    for (View& v : list) {
        if (v.camera.position[1] == 0)
            v.camera.position[1] = terrain_height_at(terrain, v.camera.position[0], v.camera.position[2]) + 6;
        std::vector<uint8_t> shown, full;
        views(v.camera, shown, full);
        save(shown, v.file);
        double dirt = 0, grass = 0;
        surfaces(shown, dirt, grass);
        std::printf(
            "%s: %.0f%% dirt, %.0f%% grass, %d fans, %d binds; mean difference from full detail %.2f\n",
            v.file, dirt * 100, grass * 100, terrain.renderer->stats.fans,
            terrain.renderer->stats.texture_binds, mean_difference(shown, full));
        // A motocross track: dirt and grass both show; the level of detail changes little.
        EXPECT_GT(dirt, v.dirt) << v.file;
        EXPECT_GT(grass, v.grass) << v.file;
        EXPECT_LT(mean_difference(shown, full), 6.0) << v.file;
    }
}

// Under the terrain shaders the ground is lit per pixel from the composed normal textures: with the
// light the shading was baked with (sun along (1, 1, 1), ambient 0.5) the picture matches the baked one.
TEST_F(Preview, TheTerrainShadersLightTheGroundAsTheBakedShadingDoes) {
    ASSERT_TRUE(build_programs()) << "shader programs on this OpenGL";
    g_terrain_render_options.ground = GroundTextureOptions{256, 0, true};
    GroundCamera c{{700, 160, 2300}, {0.72f, -0.42f, -0.55f}, 60};
    const float sky[3] = {0.55f, 0.7f, 0.9f};
    std::vector<uint8_t> baked, lit;
    for (bool shaders : {false, true}) {
        ASSERT_TRUE(terrain_renderer_build(terrain, GroundFramebuffer, shaders));
        ASSERT_EQ(terrain.renderer->ground.shaders, shaders);
        compose_all(c);
        glViewport(0, 0, width, height);
        glClearColor(sky[0], sky[1], sky[2], 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        ground_apply_camera(c, width, height);
        // The sun in eye space through the view, white, with half ambient light; a white material.
        float sun[4] = {1, 1, 1, 0}, white[4] = {1, 1, 1, 1}, half[4] = {0.5f, 0.5f, 0.5f, 1},
              none[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, half);
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
        draw_terrain(terrain);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        (shaders ? lit : baked) = frame();
        if (shaders) {
            // A composed normal texture of flat, lit ground points up: x and z about 0, light 1.
            GroundSlot& slot = terrain.renderer->ground.ring[5 * 16 + 5];
            std::vector<uint8_t> normals = texture_texels(slot.normal, terrain.renderer->ground.plan.size);
            size_t mid = (normals.size() / 6) * 3;
            EXPECT_NEAR(normals[mid], 128, 40);
            EXPECT_NEAR(normals[mid + 2], 128, 40);
        }
        terrain_renderer_free(terrain);
    }
    save(lit, "ground-shaders.png");
    double dirt = 0, grass = 0;
    surfaces(lit, dirt, grass);
    std::printf("shaders: %.0f%% dirt, %.0f%% grass; mean difference from the baked shading %.2f\n",
                dirt * 100, grass * 100, mean_difference(lit, baked));
    EXPECT_GT(grass, 0.3);
    EXPECT_GT(dirt, 0.05);
    EXPECT_LT(mean_difference(lit, baked), 8.0);
}

} // namespace
