// The scene's rules that need no picture: the billboards' depth order and texture batching, the lens
// flares' visibility against the clip planes in use, ghost fading, statue distance and turning, and
// the sky cube inside the far plane.
#include "render/billboard_draw.h"
#include "render/lens_flares.h"
#include "render/scene.h"
#include "render/sky.h"
#include "track/billboards.h"
#include "track/lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

Billboard board(double x, double z, int texture, double size = 4, double aspect = 1) {
    Billboard b{};
    b.x = float(x);
    b.y = 0;
    b.z = float(z);
    b.size = float(size);
    b.aspect = float(aspect);
    b.texture.texture = texture;
    b.colour[0] = b.colour[1] = b.colour[2] = b.colour[3] = 255;
    return b;
}

// The sorted order of a list seen from a camera at `camera` looking along `look` (horizontal).
std::vector<int> sorted(std::vector<Billboard>& list, const double camera[3], const double look[3],
                        int sprites = 0) {
    const float back[3] = {float(-look[0]), float(-look[1]), float(-look[2])};
    BillboardOrder order;
    billboards_sort(list.data(), int(list.size()), sprites, back, camera, order);
    return std::vector<int>(order.order.begin(), order.order.begin() + order.count);
}

TEST(BillboardOrder, FarthestFirstAnywhereOnTheLargestTerrain) {
    // Cameras anywhere on a terrain of 8192 tiles of 8 ft on a side (well beyond the largest
    // accepted) and beyond, looking either way along x or z; billboards 3, 40, 900 and 4000 ft
    // ahead, listed nearest first.
    struct Case {
        double camera[3];
        double look[3];
    } cases[] = {
        {{-16000, 5, 0}, {-1, 0, 0}}, {{-16500, 5, 0}, {-1, 0, 0}},      {{-40000, 5, 100}, {-1, 0, 0}},
        {{-65000, 5, 0}, {1, 0, 0}},  {{65000, 5, -65000}, {0, 0, 1}},   {{0, 5, -60000}, {0, 0, -1}},
        {{10, 5, 10}, {1, 0, 0}},     {{-16384, 0, -16384}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        std::vector<Billboard> list;
        for (double ahead : {3.0, 40.0, 900.0, 4000.0})
            list.push_back(board(c.camera[0] + c.look[0] * ahead, c.camera[2] + c.look[2] * ahead, 1));
        std::vector<int> order = sorted(list, c.camera, c.look);
        EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}))
            << "camera at " << c.camera[0] << ", " << c.camera[2];
    }
}

TEST(BillboardOrder, OnlyWhatLiesInFrontIsKept) {
    const double camera[3] = {100, 5, 100}, look[3] = {0, 0, -1};
    struct Case {
        double ahead; // along the view
        bool kept;
    } cases[] = {{-10, false}, {-0.0001, false}, {0, false}, {0.0004, true}, {0.002, true}, {5, true}};
    for (const Case& c : cases) {
        std::vector<Billboard> list{board(100, 100 - c.ahead, 1)};
        EXPECT_EQ(sorted(list, camera, look).size(), c.kept ? 1u : 0u) << c.ahead;
    }
    // A billboard without texture or with a clear colour takes no part.
    std::vector<Billboard> list{board(100, 50, 0), board(100, 40, 1)};
    list[1].colour[3] = 0;
    EXPECT_TRUE(sorted(list, camera, look).empty());
}

TEST(BillboardOrder, SpritesAreJudgedByTheirFarEdge) {
    // A sprite 10 ft ahead and 8 ft wide counts as 2 ft ahead (its width taken off the depth along
    // the view's back axis), so a billboard 5 ft ahead is drawn before it.
    const double camera[3] = {0, 5, 0}, look[3] = {0, 0, -1};
    std::vector<Billboard> list{board(0, -10, 1, 8, 1), board(0, -5, 2)};
    EXPECT_EQ(sorted(list, camera, look, 1), (std::vector<int>{1, 0}));
    EXPECT_EQ(sorted(list, camera, look, 0), (std::vector<int>{0, 1}));
}

TEST(BillboardBatching, SameTexturesMoveTogetherUnlessTheyWouldPassAnOverlap) {
    // Seen from the origin looking along -z; A at 30 ft, B at 20 ft, A at 10 ft ahead.
    const double camera[3] = {0, 5, 0};
    const double right[3] = {1, 0, 0};
    struct Case {
        const char* name;
        double b_x; // B's place across the view
        std::vector<int> textures;
    } cases[] = {
        {"B beside both A's", 40, {1, 1, 2}},
        {"B in front of the first A", 0, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        std::vector<Billboard> list{board(0, -30, 1), board(c.b_x, -20, 2), board(0, -10, 1)};
        const float back[3] = {0, 0, 1};
        BillboardOrder order;
        billboards_sort(list.data(), 3, 0, back, camera, order);
        billboards_batch(list.data(), order, 8, right, camera);
        std::vector<int> textures;
        for (int i = 0; i < order.count; ++i)
            textures.push_back(list[size_t(order.order[size_t(i)])].texture.texture);
        EXPECT_EQ(textures, c.textures) << c.name;
    }
}

TEST(BillboardBatching, NoLookaheadKeepsTheDepthOrder) {
    const double camera[3] = {0, 5, 0}, right[3] = {1, 0, 0};
    std::vector<Billboard> list{board(0, -30, 1), board(40, -20, 2), board(0, -10, 1)};
    const float back[3] = {0, 0, 1};
    BillboardOrder order;
    billboards_sort(list.data(), 3, 0, back, camera, order);
    billboards_batch(list.data(), order, 1, right, camera);
    EXPECT_EQ(std::vector<int>(order.order.begin(), order.order.begin() + 3), (std::vector<int>{0, 1, 2}));
}

LensFlare point_flare(double x, double y, double z) {
    LensFlare f{};
    f.source[0] = float(x);
    f.source[1] = float(y);
    f.source[2] = float(z);
    f.directional = 0;
    return f;
}

TEST(LensFlare, AHillInFrontHidesAPointLightWhateverThePlanes) {
    // A light some way ahead and a hill in front of it: the depth buffer at the light's pixel holds
    // the hill. Whatever the clip planes, the flare shows only when the buffer reaches the light.
    struct Case {
        double near_plane, far_plane, light, hill;
    } cases[] = {
        {0.25, 5000, 1000, 400}, {1, 500, 250, 100},   {0.5, 20000, 8000, 7000},
        {0.01, 300, 200, 150},   {0.25, 5000, 40, 30},
    };
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // looking along -z
    const double camera[3] = {0, 0, 0};
    for (const Case& c : cases) {
        FlareSpot spot = lens_flare_spot(point_flare(0, 0, -c.light), camera, rotation, 1, 0.75);
        ASSERT_TRUE(spot.in_view);
        double needed = lens_flare_depth_needed(spot, false, c.near_plane, c.far_plane);
        double hill = (c.hill - c.near_plane) / (c.far_plane - c.near_plane);
        double beyond = (c.light * 1.01 - c.near_plane) / (c.far_plane - c.near_plane);
        EXPECT_LT(hill, needed) << "hidden behind the hill with planes " << c.near_plane << ", "
                                << c.far_plane;
        EXPECT_GE(std::fmin(beyond, 1.0), needed) << "seen over open ground";
    }
}

TEST(LensFlare, ASunNeedsTheFarSky) {
    LensFlare sun{};
    sun.source[2] = -1;
    sun.directional = 1;
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double camera[3] = {0, 0, 0};
    FlareSpot spot = lens_flare_spot(sun, camera, rotation, 1, 0.75);
    ASSERT_TRUE(spot.in_view);
    EXPECT_DOUBLE_EQ(lens_flare_depth_needed(spot, true, 0.25, 5000), k_flare_sky_depth);
    EXPECT_DOUBLE_EQ(lens_flare_depth_needed(spot, true, 1, 300), k_flare_sky_depth);
}

TEST(LensFlare, InViewAndFadingAtTheEdges) {
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double camera[3] = {0, 0, 0};
    struct Case {
        double x, y, z;
        bool in_view;
        double strength; // when in view
    } cases[] = {
        {0, 0, -10, true, 1},    {10, 0, -10, true, 0}, {-9.99, 0, -10, true, (1 - 0.999) * 32 / 0.75},
        {0, 7.6, -10, false, 0}, {0, 0, 10, false, 0},  {5, 3, -10, true, 1},
        {11, 0, -10, false, 0},
    };
    for (const Case& c : cases) {
        FlareSpot spot = lens_flare_spot(point_flare(c.x, c.y, c.z), camera, rotation, 1, 0.75);
        EXPECT_EQ(spot.in_view, c.in_view) << c.x << " " << c.y << " " << c.z;
        if (spot.in_view) {
            EXPECT_NEAR(lens_flare_edge_fade(spot.screen, 1, 0.75), c.strength, 1e-6) << c.x << " " << c.y;
        }
    }
}

TEST(SceneRules, GhostsFadeNearTheFollowedRider) {
    struct Case {
        double distance, fade, opacity;
    } cases[] = {{0, 10, 0},  {4, 10, 0},  {5, 10, 0}, {7.5, 10, 0.5}, {10, 10, 1},
                 {12, 10, 1}, {50, 10, 1}, {3, 0, 1},  {30, 40, 0.5}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ghost_opacity(c.distance, c.fade), c.opacity) << c.distance << " of " << c.fade;
}

TEST(SceneRules, FarStatuesAreLeftOutAtLowModelDetail) {
    struct Case {
        double distance, detail;
        bool left_out;
    } cases[] = {{2001, 10, true}, {2000, 10, false}, {2001, 11, false}, {100000, 50, false},
                 {81, 2, true},    {80, 2, false},    {1, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(statue_beyond_detail(c.distance, c.detail), c.left_out) << c.distance << " at " << c.detail;
}

TEST(SceneRules, StatuesTurnToTheViewerFromTheirTurnDistance) {
    struct Case {
        double distance, turn, scale, bias;
        bool turns;
    } cases[] = {{20, 16, 1, 0, true},
                 {10, 16, 1, 0, false},
                 {10, 16, 2, 0, true},
                 {10, 16, 1, 8, true},
                 {7, 16, 1, 8, false}};
    for (const Case& c : cases)
        EXPECT_EQ(statue_turns(c.distance, c.turn, c.scale, c.bias), c.turns) << c.distance;

    // Facing: its z axis points at the camera across the ground, y stays up.
    const float at[3] = {10, 3, 10};
    struct Camera {
        double position[3];
    } cameras[] = {{{10, 50, 30}}, {{0, 0, 10}}, {{-5, 2, -5}}};
    for (const Camera& cam : cameras) {
        float r[9];
        ASSERT_TRUE(statue_facing_rotation(at, cam.position, r));
        double dx = cam.position[0] - at[0], dz = cam.position[2] - at[2], n = std::hypot(dx, dz);
        EXPECT_NEAR(r[2], dx / n, 1e-6);
        EXPECT_NEAR(r[5], 0, 1e-6);
        EXPECT_NEAR(r[8], dz / n, 1e-6);
        EXPECT_NEAR(r[4], 1, 1e-6);
        // x = y cross z: right-handed.
        EXPECT_NEAR(r[0], dz / n, 1e-6);
        EXPECT_NEAR(r[6], -dx / n, 1e-6);
    }
    float r[9] = {};
    const double above[3] = {10, 40, 10};
    EXPECT_FALSE(statue_facing_rotation(at, above, r)) << "straight above there is no way to face";
}

TEST(SceneRules, TheSkyStaysInsideTheFarPlane) {
    struct Case {
        double near_plane, far_plane;
    } cases[] = {{0.25, 5000}, {0.25, 20000}, {0.25, 1000}, {0.875, 1.875}, {1.0 / 1024, 300}};
    for (const Case& c : cases) {
        double s = sky_half_side(c.near_plane, c.far_plane);
        EXPECT_LT(s * std::sqrt(3.0), c.far_plane) << c.far_plane;
        EXPECT_GT(s, c.near_plane) << c.far_plane;
        EXPECT_LE(s, k_sky_half_side);
    }
    EXPECT_DOUBLE_EQ(sky_half_side(0.25, 5000), k_sky_half_side);
}

} // namespace
