// Terrain deformation: the smooth bump the ruts are made of, with the lock, the modified mark, the
// height range and the notices to the renderer.
#include "track/terrain_edit.h"

#include "track/terrain.h"
#include "track/track_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Notices {
    int regions = 0, versions = 0;
    int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
};
Notices g_notices;

struct TerrainBump : ::testing::Test {
    Terrain t;
    void SetUp() override {
        track_hooks_reset();
        g_notices = Notices{};
        g_track_hooks.terrain_region_changed = [](Terrain&, int c0, int r0, int c1, int r1) {
            ++g_notices.regions;
            g_notices.col0 = c0;
            g_notices.row0 = r0;
            g_notices.col1 = c1;
            g_notices.row1 = r1;
        };
        g_track_hooks.terrain_heights_changed = [](Terrain&) { ++g_notices.versions; };
        // 17 x 17 samples 1 ft apart, flat at 5.
        terrain_generate(t, 3, 1.0f, [](double, double) { return 5.0; });
    }
    void TearDown() override { track_hooks_reset(); }
    float at(int col, int row) const { return t.heights[size_t(row) * t.samples_per_side + col]; }
    int changed() const {
        int n = 0;
        for (float h : t.heights)
            n += h != 5.0f;
        return n;
    }
};

TEST_F(TerrainBump, ShapeAtASampleAndItsNeighbours) {
    // Radius 2 at sample (8, 8): the centre drops by the whole amount, samples at r/2 by a half
    // (2u^3 - 3u^2 + 1 at u = 1/2), samples at r not at all.
    EXPECT_GT(terrain_bump(t, 8, 8, 2, -0.5f), 0);
    EXPECT_FLOAT_EQ(at(8, 8), 4.5f);
    EXPECT_FLOAT_EQ(at(9, 8), 4.75f);
    EXPECT_FLOAT_EQ(at(8, 7), 4.75f);
    EXPECT_FLOAT_EQ(at(10, 8), 5.0f);
    float diagonal = 5.0f - 0.5f * float(2 * std::pow(std::sqrt(2.0) / 2, 3) - 3 * 0.5 + 1);
    EXPECT_NEAR(at(9, 9), diagonal, 1e-6);
    EXPECT_FLOAT_EQ(t.min_height, 4.5f);
    EXPECT_FLOAT_EQ(t.max_height, 5.0f);
    EXPECT_EQ(t.terrain_modified, 3);
    // The changed rectangle, columns w - m + 1 ... w + m, is refreshed, and the version moves on.
    EXPECT_EQ(g_notices.regions, 1);
    EXPECT_EQ(g_notices.col0, 7);
    EXPECT_EQ(g_notices.col1, 10);
    EXPECT_EQ(g_notices.row0, 7);
    EXPECT_EQ(g_notices.row1, 10);
    EXPECT_EQ(g_notices.versions, 1);
    EXPECT_EQ(t.heights_version, 2);
}

TEST_F(TerrainBump, Cases) {
    struct Case {
        const char* what;
        float x, z, radius, amount;
        bool locked;
        int written; // samples changed
        float max_height;
    } cases[] = {
        // Smaller than a cell: a 2 x 2 block is visited, only the sample within r changes.
        {"small radius", 4, 4, 0.5f, 1, false, 1, 6},
        {"corner", 0, 0, 2.5f, 1, false, 8, 6}, // (0..2)^2 but (2, 2), 2.83 away
        {"far corner", 16, 16, 1, 1, false, 1, 6},
        {"off the grid", -50, 3, 2, 1, false, 0, 5},
        {"locked", 8, 8, 3, 1, true, 0, 5},
        {"no amount", 8, 8, 3, 0, false, 0, 5},
        {"no radius", 8, 8, 0, 1, false, 0, 5},
        {"not a number", NAN, 8, 3, 1, false, 0, 5},
        {"huge radius", 8, 8, 1e30f, 1, false, 17 * 17, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        t.terrain_locked = c.locked ? 1 : 0;
        int written = terrain_bump(t, c.x, c.z, c.radius, c.amount);
        EXPECT_EQ(written, changed());
        EXPECT_EQ(written, c.written);
        EXPECT_FLOAT_EQ(t.max_height, c.max_height);
        EXPECT_FLOAT_EQ(t.min_height, 5.0f);
        // Nothing written: nothing marked and nothing refreshed (a locked online race must not
        // rebuild its ground for every rut).
        EXPECT_EQ(t.terrain_modified, written ? 3 : 0);
        EXPECT_EQ(g_notices.regions, written ? 1 : 0);
        EXPECT_EQ(t.heights_version, written ? 2 : 1);
    }
    // The corner: (2, 2) lies 2.83 ft away, beyond the radius; the refreshed rectangle, columns and
    // rows -2 ... 3, is the part inside the grid.
    SetUp();
    EXPECT_EQ(terrain_bump(t, 0, 0, 2.5f, 1), 8);
    EXPECT_FLOAT_EQ(at(2, 2), 5.0f);
    EXPECT_EQ(g_notices.col0, 0);
    EXPECT_EQ(g_notices.row0, 0);
    EXPECT_EQ(g_notices.col1, 3);
    EXPECT_EQ(g_notices.row1, 3);
}

} // namespace
