// The level-of-detail values: equal to a from-scratch computation however the rebuild is cut into
// budgets and whatever edits arrive while it runs, never below their children's, current again soon
// under steady ruts; the camera windows and active nodes.
#include "render/terrain_lod.h"

#include "data/search_paths.h"
#include "kvdata/course.h"
#include "test_support.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr float k_threshold = 0.125f / 50; // the default ground detail

double rolling(double x, double z) {
    return 6 * std::sin(x * 0.031) * std::cos(z * 0.027) + 2 * std::sin(x * 0.17 + z * 0.11) +
           0.4 * std::sin(x * 1.3) * std::sin(z * 0.9);
}

// A smooth circular bump of the heights, as the wheels' ruts make; returns the changed rectangle.
LodRect bump(Terrain& t, double x, double z, double radius, double amount) {
    double r = radius / t.cell_size, o = x / t.cell_size, q = z / t.cell_size;
    int m = int(std::ceil(r)), w = int(std::floor(o)), v = int(std::floor(q));
    int last = t.samples_per_side - 1;
    LodRect rect{std::max(w - m + 1, 0), std::max(v - m + 1, 0), std::min(w + m, last),
                 std::min(v + m, last)};
    for (int i = rect.r0; i <= rect.r1; ++i)
        for (int k = rect.c0; k <= rect.c1; ++k) {
            double d = std::hypot(q - i, o - k);
            if (d >= r) continue;
            double u = d / r;
            float& h = t.heights[size_t(i) * t.samples_per_side + k];
            h = float(h + amount * (2 * u * u * u - 3 * u * u + 1));
            t.max_height = std::max(t.max_height, h);
            t.min_height = std::min(t.min_height, h);
        }
    return rect;
}

void bump_and_notice(Terrain& t, TerrainLod& lod, double x, double z, double radius, double amount) {
    LodRect r = bump(t, x, z, radius, amount);
    terrain_lod_region_changed(lod, t, r.c0, r.r0, r.c1, r.r1);
    terrain_lod_heights_changed(lod, t);
}

std::vector<float> values_in_use(const TerrainLod& lod) {
    return lod.values[lod.in_use];
}

// The first node whose values differ, as text, or "" when equal.
std::string first_difference(const std::vector<float>& a, const std::vector<float>& b, int size_log2) {
    if (a.size() != b.size()) return "sizes differ";
    for (int d = 0; d <= size_log2; ++d)
        for (int y = 0; y < (1 << d); ++y)
            for (int x = 0; x < (1 << d); ++x) {
                size_t i = size_t(lod_node_index(d, x, y));
                if (a[i] != b[i])
                    return "node (" + std::to_string(d) + ", " + std::to_string(x) + ", " +
                           std::to_string(y) + "): " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
            }
    return "";
}

TEST(TerrainLod, ValuesEqualTheDirectComputationAtEverySize) {
    // Below six the terrain is smaller than one ground-texture region; zero is a single tile.
    for (int v : {0, 1, 2, 3, 5, 6, 7}) {
        Terrain t;
        terrain_generate(t, v, 1.25f, rolling);
        TerrainLod lod;
        terrain_lod_init(lod, t, k_threshold);
        EXPECT_FALSE(terrain_lod_current(lod));
        EXPECT_TRUE(terrain_lod_refresh(lod, t, k_lod_unlimited));
        std::vector<float> reference;
        terrain_lod_reference(t, k_threshold, reference);
        EXPECT_EQ(first_difference(values_in_use(lod), reference, v), "") << "size_log2 " << v;
    }
}

TEST(TerrainLod, NodeErrorIsTheLargestDistanceFromTheCornerTriangles) {
    // One tile: corners flat at 0, the centre sample raised by 2, the edge midpoints by 1.
    Terrain t;
    terrain_generate(t, 0, 1.0f, [](double x, double z) {
        if (x == 1 && z == 1) return 2.0;
        if (x == 1 || z == 1) return 1.0;
        return 0.0;
    });
    EXPECT_DOUBLE_EQ(terrain_lod_node_error(t, 0, 0, 0), 2.0);
    // A plane is drawn exactly by either diagonal.
    terrain_generate(t, 3, 1.0f, [](double x, double z) { return 0.5 * x - 0.25 * z; });
    for (int d = 0; d <= 3; ++d)
        EXPECT_NEAR(terrain_lod_node_error(t, d, 0, (1 << d) - 1), 0.0, 1e-9) << d;
}

TEST(TerrainLod, ResumedRebuildEqualsAnUninterruptedOne) {
    Terrain t;
    terrain_generate(t, 7, 1.25f, rolling);
    TerrainLod whole;
    terrain_lod_init(whole, t, k_threshold);
    ASSERT_TRUE(terrain_lod_refresh(whole, t, k_lod_unlimited));
    for (int64_t budget : {1, 7, 97, 1000, 8000}) {
        TerrainLod lod;
        terrain_lod_init(lod, t, k_threshold);
        int calls = 0;
        while (!terrain_lod_refresh(lod, t, budget))
            ++calls;
        EXPECT_GT(calls, budget < 8000 ? 100 : 5) << budget;
        EXPECT_EQ(first_difference(values_in_use(lod), values_in_use(whole), 7), "") << "budget " << budget;
    }
}

TEST(TerrainLod, AValueStaysInUseUntilItsRebuildCompletes) {
    Terrain t;
    terrain_generate(t, 6, 1.25f, rolling);
    TerrainLod lod;
    terrain_lod_init(lod, t, k_threshold);
    ASSERT_TRUE(terrain_lod_refresh(lod, t, k_lod_unlimited));
    std::vector<float> before = values_in_use(lod);
    bump_and_notice(t, lod, 40, 40, 6, 3);
    // A few units of work do not finish it: the drawn values are still the old ones.
    EXPECT_FALSE(terrain_lod_refresh(lod, t, 50));
    EXPECT_EQ(first_difference(values_in_use(lod), before, 6), "");
    EXPECT_TRUE(terrain_lod_refresh(lod, t, k_lod_unlimited));
    std::vector<float> reference;
    terrain_lod_reference(t, k_threshold, reference);
    EXPECT_EQ(first_difference(values_in_use(lod), reference, 6), "");
    EXPECT_NE(first_difference(values_in_use(lod), before, 6), "");
}

// Edits anywhere (inside, on node corners, at the borders, overlapping) while rebuilds run: once the
// queue drains the values are exactly those of the new heights.
TEST(TerrainLod, EditsDuringRebuildsEndInTheValuesOfTheNewHeights) {
    Terrain t;
    terrain_generate(t, 7, 1.25f, rolling);
    TerrainLod lod;
    terrain_lod_init(lod, t, k_threshold);
    ASSERT_TRUE(terrain_lod_refresh(lod, t, k_lod_unlimited));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> where(-10, t.extent + 10), size(0.5, 30), amount(-2, 2);
    for (int round = 0; round < 40; ++round) {
        // Node corners of every depth lie on multiples of a power of two; the middle is a root corner
        // of the depth-1 nodes.
        double x = round % 5 == 0 ? t.extent / 2 : where(random),
               z = round % 7 == 0 ? t.extent / 2 : where(random);
        bump_and_notice(t, lod, x, z, size(random), amount(random));
        terrain_lod_refresh(lod, t, int64_t(1) << (round % 14));
    }
    // An edit that comes without its rectangle rebuilds everything.
    for (float& h : t.heights)
        h += 0.01f * float((&h - t.heights.data()) & 15);
    terrain_lod_heights_changed(lod, t);
    while (!terrain_lod_refresh(lod, t, 5000)) {
    }
    std::vector<float> reference;
    terrain_lod_reference(t, k_threshold, reference);
    EXPECT_EQ(first_difference(values_in_use(lod), reference, 7), "");
}

struct TarnwickLod : ::testing::Test {
    ScopedEnv data{"KV_HOME", build_dir().c_str()};
    Terrain t;
    void SetUp() override {
        search_paths_reset();
        ASSERT_TRUE(file_exists(build_dir() + "/tracks/tarnwick/tilemap")) << "the build ships tarnwick";
        ASSERT_EQ(load_terrain(t, "@tracks/tarnwick", 1), 1);
    }
    void TearDown() override {
        free_terrain(t);
        search_paths_reset();
    }
};

TEST_F(TarnwickLod, NoNodeValueIsBelowItsChildrensOrItsFinerNeighboursMargin) {
    TerrainLod lod;
    terrain_lod_init(lod, t, k_threshold);
    ASSERT_TRUE(terrain_lod_refresh(lod, t, k_lod_unlimited));
    int v = t.size_log2;
    int below = 0, without_margin = 0;
    for (int d = 0; d < v; ++d)
        for (int b = 0; b < (1 << d); ++b)
            for (int a = 0; a < (1 << d); ++a) {
                float value = terrain_lod_value(lod, d, a, b);
                for (int k = 0; k < 4; ++k)
                    below += value < terrain_lod_value(lod, d + 1, 2 * a + (k & 1), 2 * b + (k >> 1));
                // A finer node touching the children from outside is refined at most one child's
                // margin later than this node.
                static const int around[8][2] = {{0, -1}, {1, -1}, {2, 0},  {2, 1},
                                                 {1, 2},  {0, 2},  {-1, 1}, {-1, 0}};
                for (const auto& o : around) {
                    int ca = 2 * a + o[0], cb = 2 * b + o[1];
                    if (ca < 0 || cb < 0 || ca >= (2 << d) || cb >= (2 << d)) continue;
                    double margin = std::ldexp(double(t.extent), -d) * 1.58;
                    double need = std::sqrt(double(terrain_lod_value(lod, d + 1, ca, cb))) + margin;
                    without_margin += std::sqrt(double(value)) < need * (1 - 1e-6);
                }
            }
    EXPECT_EQ(below, 0);
    EXPECT_EQ(without_margin, 0);
}

// Ruts every 4 ticks at about two ticks a frame, the main loop's budget of 8000 units a frame: the
// values never fall more than a few frames behind, and end equal to the new heights'.
TEST_F(TarnwickLod, UnderARutEveryFourTicksTheValuesStayCurrentWithinAFewFrames) {
    TerrainLod lod;
    terrain_lod_init(lod, t, k_threshold);
    ASSERT_TRUE(terrain_lod_refresh(lod, t, k_lod_unlimited));
    int64_t first_build = lod.work_total;
    // Riding round the course: centre-line points every 10 ft.
    std::vector<std::pair<double, double>> line;
    Course course = course_tarnwick();
    for (double s = 0; s < course.length; s += 10) {
        CoursePoint p = course_at(course, s);
        line.push_back({p.x, p.z});
    }
    ASSERT_GT(line.size(), 100u);
    int tick = 0, behind = 0, most_behind = 0, ruts = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        for (int k = 0; k < (frame % 8 == 0 ? 3 : 2); ++k, ++tick) {
            if (tick % 4 != 0) continue;
            // A rut at the wheel and the heap a little further along, 4 ft across as on loose dirt.
            auto p = line[size_t(ruts / 2) % line.size()];
            double along = (ruts % 7) * 1.5;
            bump_and_notice(t, lod, p.first + along, p.second, 4, -0.02);
            bump_and_notice(t, lod, p.first + along + 3, p.second + 0.5, 4, 0.015);
            ++ruts;
        }
        bool current = terrain_lod_refresh(lod, t, 8000);
        behind = current ? 0 : behind + 1;
        most_behind = std::max(most_behind, behind);
    }
    EXPECT_LE(most_behind, 6);
    while (!terrain_lod_refresh(lod, t, 8000)) {
    }
    std::vector<float> reference;
    terrain_lod_reference(t, k_threshold, reference);
    EXPECT_EQ(first_difference(values_in_use(lod), reference, t.size_log2), "");
    std::printf("full build %lld units; %d ruts: most frames behind %d, %lld units a rut\n",
                static_cast<long long>(first_build), ruts, most_behind,
                static_cast<long long>((lod.work_total - first_build) / std::max(ruts, 1)));
}

// ---- Windows and active nodes

TEST(TerrainLodWindows, FourNodesAroundTheCameraEachInsideTheCoarserOne) {
    for (int v : {1, 2, 4, 8, 10})
        for (int cx : {-5000, -1, 0, 3, 77, 1000, 2047, 2048, 5000}) {
            LodWindow w[32];
            terrain_lod_windows(v, cx, cx / 3, w);
            for (int i = 1; i <= v; ++i) {
                int count = 1 << i;
                // Never empty, never off the grid (also for depths with fewer than four nodes).
                EXPECT_GE(w[i].x0, 0);
                EXPECT_LE(w[i].x1, count);
                EXPECT_GE(w[i].x1 - w[i].x0, std::min(count, 4)) << v << " " << cx << " " << i;
                if (i < v) {
                    EXPECT_LE(2 * w[i].x0, w[i + 1].x0);
                    EXPECT_GE(2 * w[i].x1, w[i + 1].x1);
                }
            }
        }
}

TEST(TerrainLodWindows, CameraInsideTheFinestWindow) {
    LodWindow w[32];
    int v = 8, cx = 300, cz = 77;
    terrain_lod_windows(v, cx, cz, w);
    // Finest nodes span two cells.
    EXPECT_LE(w[v].x0 * 2, cx);
    EXPECT_GT(w[v].x1 * 2, cx);
    EXPECT_LE(w[v].z0 * 2, cz);
    EXPECT_GT(w[v].z1 * 2, cz);
}

TEST(TerrainLodActive, OnFlatGroundOnlyTheWindowsAndTheCameraSurroundingsAreFine) {
    Terrain t;
    terrain_generate(t, 8, 1.25f, [](double, double) { return 0.0; });
    TerrainLod lod;
    terrain_lod_init(lod, t, k_threshold);
    ASSERT_TRUE(terrain_lod_refresh(lod, t, k_lod_unlimited));
    double x = 100, z = 400;
    terrain_lod_mark_active(lod, t, x, z);
    LodWindow w[32];
    terrain_lod_windows(8, int(x / 1.25), int(z / 1.25), w);
    int v = 8;
    for (int d = v - 5; d <= v; ++d)
        for (int b = 0; b < (1 << d); ++b)
            for (int a = 0; a < (1 << d); ++a) {
                bool in_window = a >= w[d].x0 && a < w[d].x1 && b >= w[d].z0 && b < w[d].z1;
                if (in_window) {
                    EXPECT_TRUE(terrain_lod_active(lod, d, a, b));
                }
                // Flat ground: a node is refined by distance alone, within 1.58 of its size of the
                // camera; far nodes stay coarse.
                double s = std::ldexp(1.0, v - d) * 1.25;
                double dx = (2 * a + 1) * s - x, dz = (2 * b + 1) * s - z;
                if (!in_window && std::hypot(dx, dz) > 12 * s) {
                    EXPECT_FALSE(terrain_lod_active(lod, d, a, b)) << d;
                }
            }
    for (int d = 0; d <= v - 6; ++d)
        for (int b = 0; b < (1 << d); ++b)
            for (int a = 0; a < (1 << d); ++a)
                EXPECT_TRUE(terrain_lod_active(lod, d, a, b));
}

TEST(TerrainLodActive, CameraOverANodeCentreActivatesEveryPositiveValueOnTheWayDown) {
    Terrain t;
    terrain_generate(t, 6, 1.25f, rolling);
    TerrainLod lod;
    terrain_lod_init(lod, t, k_threshold);
    ASSERT_TRUE(terrain_lod_refresh(lod, t, k_lod_unlimited));
    // Over the centre of the whole terrain: every ancestor of the centre's finest nodes qualifies.
    double c = t.extent / 2;
    terrain_lod_mark_active(lod, t, c, c);
    for (int d = 0; d <= 6; ++d) {
        int half = (1 << d) / 2;
        int a = d == 0 ? 0 : half;
        EXPECT_TRUE(terrain_lod_active(lod, d, a, a)) << d;
    }
}

} // namespace
