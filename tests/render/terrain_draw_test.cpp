// The terrain mesh has no gaps: checked on the mesh itself (every inner edge shared by two triangles)
// and on screen (the ground drawn in one flat colour shows no background from many cameras).
#include "render/terrain_draw.h"

#include "ground_gl_fixture.h"
#include "render/terrain_renderer.h"

#include <algorithm>
#include <random>

namespace {

double rolling(double x, double z) {
    return 6 * std::sin(x * 0.031) * std::cos(z * 0.027) + 2 * std::sin(x * 0.17 + z * 0.11) +
           0.4 * std::sin(x * 1.3) * std::sin(z * 0.9);
}

struct Mesh {
    int side = 0;                // samples per side
    std::vector<uint64_t> edges; // directed edges, from << 32 | to
    double area = 0;             // twice the projected area, in cells
    int clockwise = 0, fans = 0, longest_fan = 0;
};

void collect(const TerrainFan& fan, void* user) {
    Mesh& m = *static_cast<Mesh*>(user);
    ++m.fans;
    m.longest_fan = std::max(m.longest_fan, fan.count);
    for (int i = 1; i + 1 < fan.count; ++i) {
        int c[3] = {fan.col[0], fan.col[i], fan.col[i + 1]}, r[3] = {fan.row[0], fan.row[i], fan.row[i + 1]};
        // Seen from above (x right, z down the screen) counter-clockwise is a negative cross product
        // in (col, row).
        double cross = double(c[1] - c[0]) * (r[2] - r[0]) - double(r[1] - r[0]) * (c[2] - c[0]);
        if (cross >= 0) ++m.clockwise;
        m.area += -cross;
        for (int k = 0; k < 3; ++k) {
            int from = r[k] * m.side + c[k], to = r[(k + 1) % 3] * m.side + c[(k + 1) % 3];
            m.edges.push_back(uint64_t(from) << 32 | uint32_t(to));
        }
    }
}

// An edge used twice in one direction overlaps; an edge whose reverse is missing must lie on the
// terrain's border.
int open_edges(Mesh& m) {
    std::sort(m.edges.begin(), m.edges.end());
    int open = 0, last = m.side - 1;
    for (size_t i = 0; i < m.edges.size(); ++i) {
        uint64_t e = m.edges[i];
        if (i + 1 < m.edges.size() && m.edges[i + 1] == e) {
            ++open;
            continue;
        }
        int from = int(e >> 32), to = int(e & 0xffffffffu);
        if (std::binary_search(m.edges.begin(), m.edges.end(), uint64_t(to) << 32 | uint32_t(from))) continue;
        int c0 = from % m.side, r0 = from / m.side, c1 = to % m.side, r1 = to / m.side;
        bool border = (c0 == c1 && (c0 == 0 || c0 == last)) || (r0 == r1 && (r0 == 0 || r0 == last));
        if (!border) ++open;
    }
    return open;
}

// The renderer's level-of-detail data without ground textures (no OpenGL needed to walk the fans).
struct LodOnly {
    TerrainRenderer renderer;
    explicit LodOnly(Terrain& t) {
        terrain_lod_init(renderer.lod, t, 0.125f / 50);
        terrain_lod_refresh(renderer.lod, t, k_lod_unlimited);
        t.renderer = &renderer;
    }
};

TEST(TerrainMesh, EveryInnerEdgeIsSharedFromManyCameras) {
    for (int v : {0, 1, 2, 3, 4, 6, 8}) {
        Terrain t;
        terrain_generate(t, v, 1.25f, rolling);
        LodOnly lod(t);
        std::mt19937 random(v);
        std::uniform_real_distribution<float> where(-0.2f * t.extent, 1.2f * t.extent);
        for (int k = 0; k < 24; ++k) {
            // Straight down culls nothing below the camera: the whole terrain must be covered.
            float position[3] = {where(random), 300, where(random)}, down[3] = {0, -1, 0};
            if (k == 0) position[0] = position[2] = t.extent / 2; // over the root's centre
            terrain_set_camera(t, position, down);
            Mesh m;
            m.side = t.samples_per_side;
            terrain_walk_fans(t, collect, &m);
            double cells = double(t.samples_per_side - 1);
            EXPECT_EQ(m.area, 2 * cells * cells) << "size_log2 " << v << " camera " << k;
            EXPECT_EQ(m.clockwise, 0);
            EXPECT_EQ(open_edges(m), 0) << "size_log2 " << v << " camera " << k;
            EXPECT_LE(m.longest_fan, 10);
        }
        t.renderer = nullptr;
    }
}

TEST(TerrainMesh, TarnwickHasNoOpenEdgeAlongTheCourse) {
    ScopedEnv data("KV_HOME", build_dir().c_str());
    search_paths_reset();
    Terrain t;
    ASSERT_EQ(load_terrain(t, "@tracks/tarnwick", 1), 1);
    LodOnly lod(t);
    for (auto [x, z] :
         {std::pair<float, float>{640, 2050}, {1280, 1280}, {1790, 880}, {20, 2540}, {2000, 300}}) {
        float position[3] = {x, 50, z}, down[3] = {0, -1, 0};
        terrain_set_camera(t, position, down);
        Mesh m;
        m.side = t.samples_per_side;
        terrain_walk_fans(t, collect, &m);
        double cells = double(t.samples_per_side - 1);
        EXPECT_EQ(m.area, 2 * cells * cells) << x << ", " << z;
        EXPECT_EQ(open_edges(m), 0) << x << ", " << z;
    }
    t.renderer = nullptr;
    free_terrain(t);
    search_paths_reset();
}

TEST(TerrainMesh, NodesBehindTheCameraAreSkipped) {
    Terrain t;
    terrain_generate(t, 6, 1.25f, rolling);
    LodOnly lod(t);
    // At the low-x edge looking towards -x: everything lies behind.
    float position[3] = {-5, 20, t.extent / 2}, away[3] = {-1, 0, 0}, towards[3] = {1, 0, 0};
    terrain_set_camera(t, position, away);
    Mesh behind;
    behind.side = t.samples_per_side;
    terrain_walk_fans(t, collect, &behind);
    EXPECT_EQ(behind.fans, 0);
    terrain_set_camera(t, position, towards);
    Mesh ahead;
    ahead.side = t.samples_per_side;
    terrain_walk_fans(t, collect, &ahead);
    EXPECT_GT(ahead.fans, 0);
    t.renderer = nullptr;
}

// ---- On screen

struct FlatGround : GroundGl {
    // Tarnwick's heights in one flat colour: untextured tiles (white) at unit shading, regions only.
    void SetUp() override {
        GroundGl::SetUp();
        load_tarnwick();
        for (TileType& type : terrain.tiles) {
            type.texture = 0;
            type.image = nullptr;
            type.texture_name.clear();
        }
        terrain.decals.clear();
        terrain.shading.assign(terrain.shading.size(), 128);
        g_terrain_render_options.ground.levels_dropped = 10;
        ASSERT_TRUE(terrain_renderer_build(terrain, GroundSoftware, false));
    }
};

TEST_F(FlatGround, NoBackgroundShowsThroughTheGroundFromManyCameras) {
    std::mt19937 random(22);
    std::uniform_real_distribution<float> where(700, 1860), yaw(0, 6.2831853f), height(2, 220),
        pitch(-1.5f, -0.9f);
    const float black[3] = {0, 0, 0};
    int cameras = 0;
    for (int k = 0; k < 40; ++k) {
        float x = where(random), z = where(random);
        float ground = terrain_height_at(terrain, x, z);
        float a = yaw(random), p = k % 10 == 0 ? -1.5707f : pitch(random);
        GroundCamera c{{x, ground + height(random), z},
                       {std::cos(p) * std::cos(a), std::sin(p), std::cos(p) * std::sin(a)},
                       k % 3 == 0 ? 90.0f : 50.0f};
        // Steep views from inside the middle of the course: every ray meets the ground.
        if (std::sin(p) > -std::sin(c.fov_y * 3.14159265f / 360 + 0.35f)) continue;
        draw(c, black);
        std::vector<uint8_t> pixels = frame();
        int background = 0;
        for (size_t i = 0; i < pixels.size(); i += 3)
            background += pixels[i] < 128;
        EXPECT_EQ(background, 0) << "camera " << k << " at " << c.position[0] << ", " << c.position[1] << ", "
                                 << c.position[2];
        ++cameras;
    }
    EXPECT_GE(cameras, 25);
}

} // namespace
