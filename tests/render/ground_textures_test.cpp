// Ground textures: the composition methods agree, the ring follows the camera composing one texture
// a frame, edits refresh what they touch, memory stays within the budget, and small terrains work.
#include "render/ground_textures.h"

#include "render/ground_decals.h"

#include "ground_gl_fixture.h"
#include "render/texture.h"

#include <cstdio>

namespace {

// ---- Sizes and memory (no OpenGL)

TEST(GroundPlan, TarnwickStaysWithinTheBudgetAtEverySetting) {
    int v = 10; // tarnwick
    std::printf("%-22s %6s %6s %8s %8s %8s %8s\n", "method/shaders/dim/lv", "P", "R", "ring MB", "region",
                "shading", "total");
    for (int method : {GroundSoftware, GroundCopy, GroundFramebuffer})
        for (bool shaders : {false, true}) {
            if (shaders && method == GroundSoftware) continue;
            for (int dim : {32, 128, 256, 512, 1024})
                for (int dropped : {0, 1, 5, 10})
                    for (bool mipmaps : {false, true}) {
                        GroundTextureOptions o{dim, dropped, mipmaps};
                        GroundPlan plan = ground_texture_plan(v, o, method, shaders, 0);
                        EXPECT_LE(plan.total_bytes(), k_ground_texture_budget)
                            << method << " " << shaders << " " << dim << " " << dropped;
                        EXPECT_GE(plan.size, 32);
                        EXPECT_LE(plan.region_size, std::max(plan.size, 64));
                        EXPECT_GE(plan.region_size, 64); // at least a texel per tile
                        if (mipmaps && (dropped == 0 || dropped == 1) && (dim == 256 || dim == 1024))
                            std::printf("%d/%d/%4d/%-2d %14d %6d %8.1f %8.1f %8.1f %8.1f\n", method, shaders,
                                        dim, 6 - std::min(dropped, 6), plan.size, plan.region_size,
                                        plan.ring_bytes / 1048576.0, plan.region_bytes / 1048576.0,
                                        plan.shading_bytes / 1048576.0, plan.total_bytes() / 1048576.0);
                    }
        }
}

TEST(GroundPlan, SizesFollowTheMethodUntilTheBudgetBinds) {
    GroundTextureOptions o{1024, 4, false};
    // Copy and software compose at most 256; the framebuffer the size asked for.
    EXPECT_EQ(ground_texture_plan(10, o, GroundSoftware, false, 0).size, 256);
    EXPECT_EQ(ground_texture_plan(10, o, GroundCopy, false, 0).size, 256);
    EXPECT_EQ(ground_texture_plan(10, o, GroundFramebuffer, false, 0).size, 1024);
    // The back buffer of method 2 must hold the square.
    EXPECT_EQ(ground_texture_plan(10, o, GroundCopy, false, 240).size, 128);
    // Every ring level at 1024 with companions is far over the budget: halved until it fits.
    GroundTextureOptions all{1024, 0, true};
    GroundPlan plan = ground_texture_plan(10, all, GroundFramebuffer, true, 0);
    EXPECT_TRUE(plan.reduced);
    EXPECT_LT(plan.size, 1024);
    // Small terrains: one region of their own size.
    GroundPlan small = ground_texture_plan(3, o, GroundSoftware, false, 0);
    EXPECT_EQ(small.region_bytes, ground_texture_bytes(small.region_size, false));
}

TEST(GroundPlan, RingOriginKeepsFourBlocksOnTheGrid) {
    // Level o blocks are 2^(o+1) cells; the window starts a block and a half before the camera's.
    EXPECT_EQ(ground_ring_origin(10, 0, 1000), ((1000 - 1) >> 1) - 1);
    EXPECT_EQ(ground_ring_origin(10, 0, -50), 0);
    EXPECT_EQ(ground_ring_origin(10, 0, 1 << 20), 1024 - 4);
    // Fewer than four blocks per side: the window starts at 0.
    EXPECT_EQ(ground_ring_origin(3, 2, 5), 0);
    EXPECT_EQ(ground_ring_origin(1, 1, 3), 0);
}

// ---- Composition

struct Compose : GroundGl {
    void SetUp() override {
        GroundGl::SetUp();
        load_tarnwick();
        g_terrain_render_options.ground = GroundTextureOptions{128, 0, false};
    }
};

// Largest difference of one channel between two images.
int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

TEST_F(Compose, TheMethodsAgreeWithinOneUnitPerChannel) {
    struct Block {
        int tx, tz, tiles;
    };
    std::vector<Block> blocks = {
        {256, 820, 1},  // one tile over the whole texture: the tile texture magnified
        {320, 1016, 8}, // the start straight, 8 tiles
        {288, 992, 32}, // a level-5 block
        {256, 960, 64}, // a region
    };
    // The start line and the finish line's first chequer, in a block of one tile and of eight.
    ASSERT_FALSE(terrain.decals.empty()) << "tarnwick has start and finish decals";
    for (const Decal* d : {&terrain.decals.front(), &terrain.decals.back()}) {
        int col = int(d->x / terrain.tile_size), row = int(d->z / terrain.tile_size);
        blocks.push_back({col, row, 1});
        blocks.push_back({col & ~7, row & ~7, 8});
    }
    int methods[] = {GroundSoftware, GroundCopy, GroundFramebuffer};
    std::vector<std::vector<uint8_t>> results[3];
    for (int m = 0; m < 3; ++m) {
        ASSERT_TRUE(terrain_renderer_build(terrain, methods[m], false));
        TerrainRenderer& r = *terrain.renderer;
        if (methods[m] == GroundFramebuffer && r.ground.method != GroundFramebuffer) {
            std::printf("no framebuffer objects here: method 3 not compared\n");
            continue;
        }
        ASSERT_EQ(r.ground.method, methods[m]);
        ASSERT_EQ(r.ground.plan.size, 128);
        for (const Block& b : blocks) {
            GroundSlot& slot = r.ground.ring[0];
            compose_ground_texture(terrain, r, b.tx, b.tz, b.tiles, 128, slot);
            results[m].push_back(texture_texels(slot.colour, 128));
        }
        terrain_renderer_free(terrain);
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
        // The composed ground is not flat: tiles, shading and decals show.
        int spread = 0;
        for (size_t i = 0; i < results[0][b].size(); i += 3)
            spread = std::max(spread, std::abs(int(results[0][b][i]) - int(results[0][b][0])));
        EXPECT_GT(spread, 10) << "block " << b;
        for (int m = 1; m < 3; ++m) {
            if (results[m].size() <= b) continue;
            int most = largest_difference(results[0][b], results[m][b]);
            EXPECT_LE(most, 1) << "block " << b << " method " << methods[m];
            std::printf("block %zu (%d tiles): method %d differs from software by at most %d\n", b,
                        blocks[b].tiles, methods[m], most);
        }
    }
}

TEST_F(Compose, SoftwareShadingMultipliesByTwiceTheStoredFactor) {
    // One untextured (white) tile type, shading bytes 64 (factor 0.5) and 200 (factor 1.57, limited).
    for (TileType& type : terrain.tiles) {
        type.texture = 0;
        type.image = nullptr;
        type.texture_name.clear();
    }
    terrain.decals.clear();
    GroundTextures g;
    std::vector<uint8_t> out;
    for (int value : {0, 64, 127, 128, 200, 255}) {
        terrain.shading.assign(terrain.shading.size(), uint8_t(value));
        compose_ground_software(terrain, g, 0, 0, 8, 32, out);
        int expected = std::min(255, int(std::lround(255.0 * 2 * value / 255)));
        EXPECT_NEAR(out[0], expected, 1) << value;
        EXPECT_EQ(out[0], out[out.size() - 1]);
    }
}

TEST_F(Compose, MipLevelOfATileIsTheNearestMipmapChoice) {
    // 128-texel tiles, inner 112 texels: 2 texels a tile take level 6 (2 x 2), 16 level 3, 128 level 0.
    EXPECT_EQ(ground_tile_mip_level(128, 128, 2), 6);
    EXPECT_EQ(ground_tile_mip_level(128, 128, 16), 3);
    EXPECT_EQ(ground_tile_mip_level(128, 128, 128), 0);
    EXPECT_EQ(ground_tile_mip_level(128, 128, 1), 7);
    EXPECT_EQ(ground_tile_mip_level(64, 64, 1024), 0);
}

// ---- Decals

TEST_F(Compose, DecalsAreFoundThroughTheirBinsEachOnce) {
    ASSERT_TRUE(terrain_renderer_build(terrain, GroundSoftware, false));
    const GroundTextures& g = terrain.renderer->ground;
    // A long decal across the boundary of the first two bins (one eighth of the extent).
    Decal across;
    across.x = terrain.extent / 8;
    across.z = 300;
    across.size = 40;
    across.aspect = 0.1f;
    across.angle = 1.5707963f; // its length along x
    terrain.decals.push_back(across);
    ground_decal_insert(terrain, int(terrain.decals.size()) - 1);
    std::vector<int> list;
    for (int i = 0; i < int(terrain.decals.size()); ++i) {
        const Decal& d = terrain.decals[size_t(i)];
        int col = int(d.x / terrain.tile_size), row = int(d.z / terrain.tile_size);
        ground_decals_in_block(terrain, g, col - 1, row - 1, 2, list);
        EXPECT_EQ(std::count(list.begin(), list.end(), i), 1) << "decal " << i;
    }
    // Both ends of the long one, in different bins.
    int row = int(300 / terrain.tile_size);
    for (float x : {terrain.extent / 8 - 15, terrain.extent / 8 + 15}) {
        ground_decals_in_block(terrain, g, int(x / terrain.tile_size), row, 1, list);
        ASSERT_EQ(list.size(), 1u) << x;
        EXPECT_EQ(list[0], int(terrain.decals.size()) - 1);
    }
    // Far from every decal: none.
    ground_decals_in_block(terrain, g, 1000, 10, 4, list);
    EXPECT_TRUE(list.empty());
}

// Under the terrain shaders a decal's normal map tilts the composed normals and its specular map
// shows in the specular texture, only under the decal.
TEST_F(Compose, DecalNormalAndSpecularMapsComposeUnderTheShaders) {
    ASSERT_TRUE(build_programs()) << "shader programs on this OpenGL";
    auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        Image image;
        image.width = image.height = 16;
        image.channels = 4;
        image.pixels.assign(16 * 16 * 4, 255);
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            image.pixels[i] = r;
            image.pixels[i + 1] = g;
            image.pixels[i + 2] = b;
        }
        return create_texture(image, TextureSingleLevel);
    };
    terrain.decals.clear();
    Decal d;
    d.x = 1286.25f; // the middle of tile (514, 512)
    d.z = 1281.25f;
    d.size = 1.25f;
    d.aspect = 1;
    d.texture = int(solid(200, 200, 200));
    d.normal_texture = int(solid(255, 128, 180)); // leaning along x
    d.specular_texture = int(solid(200, 100, 0));
    terrain.decals.push_back(d);
    ASSERT_TRUE(terrain_renderer_build(terrain, GroundFramebuffer, true));
    TerrainRenderer& r = *terrain.renderer;
    ASSERT_TRUE(r.ground.shaders);
    GroundSlot& slot = r.ground.ring[0];
    compose_ground_texture(terrain, r, 514, 512, 1, 128, slot);
    std::vector<uint8_t> normals = texture_texels(slot.normal, 128),
                         shine = texture_texels(slot.specular, 128);
    auto at = [](const std::vector<uint8_t>& t, int x, int y, int c) {
        return int(t[(size_t(y) * 128 + x) * 3 + c]);
    };
    // The decal covers the middle half of the tile.
    EXPECT_GT(std::abs(at(normals, 64, 64, 0) - at(normals, 5, 5, 0)), 40);
    EXPECT_NEAR(at(normals, 64, 64, 1), at(normals, 5, 5, 1), 2); // the light amount is kept
    EXPECT_NEAR(at(shine, 64, 64, 0), 200, 2);
    EXPECT_NEAR(at(shine, 64, 64, 1), 100, 2);
    EXPECT_EQ(at(shine, 5, 5, 0), 0);
    EXPECT_EQ(at(shine, 5, 5, 1), 255);
    for (int* name : {&d.texture, &d.normal_texture, &d.specular_texture}) {
        GLuint n = GLuint(*name);
        glDeleteTextures(1, &n);
    }
}

// ---- The ring and the per-frame budget

struct Ring : GroundGl {
    void SetUp() override {
        GroundGl::SetUp();
        load_tarnwick();
        g_terrain_render_options.ground = GroundTextureOptions{32, 0, true};
        ASSERT_TRUE(terrain_renderer_build(terrain, GroundSoftware, false));
    }
    int ready_slots(int level) {
        int n = 0;
        for (int i = 0; i < 16; ++i)
            n += terrain.renderer->ground.ring[level * 16 + i].ready;
        return n;
    }
};

TEST_F(Ring, CoarseLevelsFirstOneTextureAFrameAllReadyAfterSixTimesSixteen) {
    GroundCamera c{{1280, 30, 1280}, {0, -1, 0}};
    terrain_set_camera(terrain, c.position, c.direction);
    GroundTextures& g = terrain.renderer->ground;
    // The first update composes every region once, and one ring slot.
    update_ground_textures(terrain, *terrain.renderer);
    EXPECT_EQ(g.textures_composed, int(g.regions.size()) + 1);
    EXPECT_EQ(ready_slots(5), 1);
    EXPECT_EQ(ready_slots(0), 0);
    for (int frame = 1; frame < 6 * 16; ++frame) {
        int before = g.textures_composed;
        update_ground_textures(terrain, *terrain.renderer);
        EXPECT_EQ(g.textures_composed, before + 1);
        int level = 5 - frame / 16;
        EXPECT_EQ(ready_slots(level), frame % 16 + 1) << frame;
    }
    for (int level = 0; level < 6; ++level)
        EXPECT_EQ(ready_slots(level), 16);
    // Nothing left: no more composition.
    int before = g.textures_composed;
    update_ground_textures(terrain, *terrain.renderer);
    EXPECT_EQ(g.textures_composed, before);
}

TEST_F(Ring, DebugCountersShowFanVerticesAndQuadsComposedPerView) {
    GroundCamera c{{1280, 30, 1280}, {0.6f, -0.8f, 0}};
    const float black[3] = {0, 0, 0};
    draw(c, black); // composes every region and one slot: 256 regions of 64 x 64 tiles
    TerrainDrawStats& s = terrain.renderer->stats;
    EXPECT_GE(s.quads_composed, 256 * 64 * 64);
    EXPECT_GT(s.fan_vertices, 100);
    int first = s.quads_composed;
    compose_all(c);
    draw(c, black); // the slots composed since
    EXPECT_GT(s.quads_composed, 0);
    draw(c, black); // nothing left to compose
    EXPECT_EQ(s.quads_composed, 0);
    EXPECT_GE(s.max_quads_composed, first);
    EXPECT_GE(s.max_fan_vertices, s.fan_vertices);
}

TEST_F(Ring, OneBlockStepRecomposesFourSlotsOverFourFrames) {
    // A camera cell from which a step of one level-0 block (two cells) moves no coarser window.
    int cell = 1000;
    auto moves = [](int from, int o) {
        return ((from - (1 << o)) >> (o + 1)) != ((from + 2 - (1 << o)) >> (o + 1));
    };
    while (!moves(cell, 0) || moves(cell, 1) || moves(cell, 2) || moves(cell, 3) || moves(cell, 4) ||
           moves(cell, 5))
        ++cell;
    GroundCamera c{{(cell + 0.5f) * 1.25f, 30, 1280}, {0, -1, 0}};
    compose_all(c);
    GroundTextures& g = terrain.renderer->ground;
    int wx = g.window_x[0];
    // Level 0 blocks are one tile (2.5 ft): step one block along x.
    c.position[0] += 2.5f;
    terrain_set_camera(terrain, c.position, c.direction);
    int before = g.textures_composed;
    for (int frame = 0; frame < 6; ++frame)
        update_ground_textures(terrain, *terrain.renderer);
    EXPECT_EQ(g.window_x[0], wx + 1);
    EXPECT_EQ(g.textures_composed - before, 4);
    EXPECT_EQ(ready_slots(0), 16);
}

TEST_F(Ring, NodesUseTheFinestReadySlotThenTheRegion) {
    GroundCamera c{{1280, 30, 1280}, {0, -1, 0}};
    terrain_set_camera(terrain, c.position, c.direction);
    update_ground_textures(terrain, *terrain.renderer);
    unsigned colour = 0, normal = 0, specular = 0;
    int tile = int(1280 / 2.5);
    // Only one level-5 slot is composed: the camera's level-0 block falls back to level 5 or 6.
    EXPECT_FALSE(ground_texture_for(terrain, *terrain.renderer, tile, tile, 0, colour, normal, specular));
    EXPECT_TRUE(ground_texture_for(terrain, *terrain.renderer, tile, tile, 6, colour, normal, specular));
    EXPECT_NE(colour, 0u);
    compose_all(c);
    EXPECT_TRUE(ground_texture_for(terrain, *terrain.renderer, tile, tile, 0, colour, normal, specular));
    // Outside the level-0 window.
    EXPECT_FALSE(
        ground_texture_for(terrain, *terrain.renderer, tile + 20, tile, 0, colour, normal, specular));
}

// ---- Edits

TEST_F(Ring, AnEditRefreshesTheTexturesOverItOldestFirstOneAFrame) {
    GroundCamera c{{1280, 30, 1280}, {0, -1, 0}};
    compose_all(c);
    GroundTextures& g = terrain.renderer->ground;
    // A dip in the camera's tile: shading changes there.
    int col = int(1280 / 1.25), row = col;
    for (int r = row - 3; r <= row + 3; ++r)
        for (int k = col - 3; k <= col + 3; ++k)
            terrain.heights[size_t(r) * terrain.samples_per_side + k] -= 1.5f;
    std::vector<uint8_t> before(terrain.shading.begin(), terrain.shading.end());
    terrain_region_changed(terrain, col - 3, row - 3, col + 3, row + 3);
    EXPECT_NE(before, terrain.shading);
    // Level 0 to 5 slots over the dip, and its region.
    int pending = 0;
    for (const GroundSlot& s : g.ring)
        pending += s.stamp > 0;
    for (const GroundSlot& s : g.regions)
        pending += s.stamp > 0;
    EXPECT_GE(pending, 7);
    int composed = g.textures_composed;
    for (int frame = 0; frame < pending; ++frame)
        update_ground_textures(terrain, *terrain.renderer);
    EXPECT_EQ(g.textures_composed - composed, pending);
    for (const GroundSlot& s : g.ring)
        EXPECT_LE(s.stamp, 0);
    // The level-of-detail values over the dip are queued too.
    EXPECT_FALSE(terrain_lod_current(terrain.renderer->lod));
    EXPECT_TRUE(refresh_terrain_lod(terrain, k_lod_unlimited));
}

TEST_F(Compose, UnderTheCopyMethodAnEditWaitsForItsShadingBlock) {
    ASSERT_TRUE(terrain_renderer_build(terrain, GroundCopy, false));
    TerrainRenderer& r = *terrain.renderer;
    GroundCamera c{{1280, 30, 1280}, {0, -1, 0}};
    compose_all(c);
    int col = 1024, row = 1024;
    terrain_region_changed(terrain, col - 2, row - 2, col + 2, row + 2);
    int dirty = 0;
    for (uint8_t d : r.ground.shading_dirty)
        dirty += d;
    EXPECT_EQ(dirty, 1);
    for (const GroundSlot& s : r.ground.ring)
        EXPECT_LE(s.stamp, 0);
    refresh_shading_blocks(terrain, r, 1);
    int pending = 0;
    for (const GroundSlot& s : r.ground.ring)
        pending += s.stamp > 0;
    EXPECT_GT(pending, 0);
    dirty = 0;
    for (uint8_t d : r.ground.shading_dirty)
        dirty += d;
    EXPECT_EQ(dirty, 0);
}

// ---- Small terrains

TEST_F(Compose, TerrainsSmallerThanARegionDrawWithEveryMethod) {
    for (int v : {0, 1, 3, 5}) {
        Terrain small;
        terrain_generate(small, v, 1.25f,
                         [](double x, double z) { return std::sin(x * 0.3) + std::cos(z * 0.2); });
        small.shading.assign(size_t(small.samples_per_side) * small.samples_per_side * 3, 128);
        for (int method : {GroundSoftware, GroundCopy, GroundFramebuffer}) {
            ASSERT_TRUE(terrain_renderer_build(small, method, false)) << v;
            TerrainRenderer& r = *small.renderer;
            EXPECT_EQ(r.ground.regions.size(), 1u);
            EXPECT_EQ(r.ground.region_tiles, 1 << v);
            float centre = small.extent / 2;
            float position[3] = {centre, 20, centre}, down[3] = {0, -1, 0};
            terrain_set_camera(small, position, down);
            for (int i = 0; i < 100; ++i)
                update_ground_textures(small, r);
            glViewport(0, 0, width, height);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            GroundCamera c{{centre, 20, centre}, {0, -1, 0}};
            ground_apply_camera(c, width, height);
            draw_terrain(small);
            EXPECT_GT(r.stats.fans, 0);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            terrain_renderer_free(small);
        }
    }
}

} // namespace
