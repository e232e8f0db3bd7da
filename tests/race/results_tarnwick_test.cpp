// A whole race on the shipped tarnwick, headless: twenty robots set up through the race set-up behind
// its gate and taken through its checkpoints on a schedule of their own (each rider placed in the gate
// of its next mark at its time), while the world tick's timing, clock and refresh run as in the game.
// The race ends by itself after three laps (the slowest riders lapped) and "results.txt" in the home
// folder lists every finisher in the order their marks give, with the one rider that cut a corner
// charged for it.
#include "race/identity.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "race/results.h"
#include "race/timing.h"

#include "data/search_paths.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/shapes.h"
#include "test_support.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int k_riders = 20;
constexpr int k_laps = 3;
constexpr int k_cutter = 7;             // skips one checkpoint in its second lap
constexpr int32_t k_most_ticks = 60000; // a race that never ends fails instead of running on

struct TarnwickResults : testing::Test {
    TestHome home;
    ScopedEnv data{"KV_HOME", build_dir().c_str()};

    void SetUp() override {
        search_paths_reset();
        track_state_reset();
        track_hooks_reset();
        shape_cache_reset();
        sim_install_track_hooks();
        race_state_reset();
        race_setup_state_reset();
        ASSERT_TRUE(file_exists(build_dir() + "/tracks/tarnwick/timing_gates")) << "the build ships tarnwick";
        ASSERT_TRUE(world_create());
    }
    void TearDown() override {
        race_free_riders(false);
        track_state_reset();
        world_destroy();
        track_hooks_reset();
        shape_cache_reset();
        race_state_reset();
        race_setup_state_reset();
        search_paths_reset();
    }
};

// Rider i needs 90 + 3 i ticks from mark to mark (so slot 0 is the quickest), with a slower stretch for
// every third rider in the last lap; the cutter skips the fourth mark of its second lap.
int32_t mark_gap(int slot, int mark, const LapLayout& layout) {
    int32_t gap = 90 + 3 * slot;
    if (slot % 3 == 2 && laps_completed(layout, mark) == k_laps - 1) gap += 40;
    return gap;
}

TEST_F(TarnwickResults, ThreeLapsOfTwentyRobotsEndWithTheResultsFile) {
    Lineup lineup{};
    for (int i = 0; i < k_riders; ++i)
        lineup.codes[i] = LineupRobot;
    RaceSetupContext context;
    context.wanted_track = "tracks/tarnwick";
    RaceResetRequest request;
    request.lineup = &lineup;
    request.laps = k_laps;
    ASSERT_EQ(race_reset(request, context), 1);
    const TimingGates& gates = g_track_objects.gates;
    LapLayout layout = lap_layout(gates);
    ASSERT_TRUE(lap_layout_valid(layout));
    int final_mark = timing_final_mark(layout, k_laps);
    int cut_mark = layout.first + 3;

    // Each rider's schedule: the tick of every mark it will pass.
    std::vector<std::vector<int32_t>> due(k_riders);
    for (int s = 0; s < k_riders; ++s) {
        int32_t at = g_world.gate_drop_tick;
        // Everyone rides on one lap past the winner's line so every rider finishes.
        for (int m = 0; m <= final_mark + layout.per_lap; ++m) {
            at += mark_gap(s, m, layout);
            due[size_t(s)].push_back(at);
        }
    }
    std::vector<size_t> next(k_riders, 0);
    while (!g_race.results_final && g_world.clock < k_most_ticks) {
        for (int s = 0; s < k_riders; ++s) {
            Rider* r = g_slots[size_t(s)].rider;
            ASSERT_NE(r, nullptr);
            size_t& m = next[size_t(s)];
            if (m < due[size_t(s)].size() && g_world.clock >= due[size_t(s)][m]) {
                if (!(s == k_cutter && int(m) == cut_mark)) {
                    const Checkpoint& c = gates.checkpoints[lap_mark_checkpoint(gates, int(m))];
                    // Just through the gate line (its direction is not a unit vector).
                    double length = std::hypot(double(c.direction[0]), double(c.direction[2]));
                    double x = c.position[0] + c.direction[0] / length * 1.5;
                    double z = c.position[2] + c.direction[2] / length * 1.5;
                    race_place_rider(*r, x, terrain_height_at(g_terrain, float(x), float(z)) + 1, z, 0);
                    const dReal* frame = dBodyGetPosition(r->bodies[BodyFrame]);
                    rider_translate(*r, x - frame[0], 0, z - frame[2]); // the frame is what the timing sees
                }
                ++m;
            }
            race_update_timing(*r);
        }
        race_clock_advance();
    }
    ASSERT_TRUE(g_race.results_final) << "the race did not end by tick " << k_most_ticks;
    ASSERT_TRUE(g_results.written);

    // The cutter is charged for the checkpoint it left out.
    const FinalEntry* cutter = results_final_of(k_cutter);
    ASSERT_NE(cutter, nullptr);
    EXPECT_GT(cutter->penalty, 0);
    EXPECT_EQ(timing_mark_tick(g_slots[k_cutter].rider->timing, cut_mark), -1);

    // The order the marks give: most marks, then the earliest last mark with its charge.
    struct Expected {
        int slot, marks;
        int32_t tick;
    };
    std::vector<Expected> expected;
    for (int s = 0; s < k_riders; ++s) {
        const RiderTiming& t = g_slots[size_t(s)].rider->timing;
        EXPECT_TRUE(t.finished) << s;
        // The slowest are lapped and finish a lap down, at the line after the winner's.
        EXPECT_GE(timing_laps(t, layout), k_laps - 1) << s;
        int32_t last = timing_mark_tick(t, t.marks_passed - 1);
        expected.push_back({s, t.marks_passed, last + (s == k_cutter ? cutter->penalty : 0)});
    }
    std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
        if (a.marks != b.marks) return a.marks > b.marks;
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.slot < b.slot;
    });
    EXPECT_EQ(expected[0].slot, 0) << "the quickest rider wins";
    EXPECT_EQ(laps_completed(layout, expected[0].marks), k_laps);
    EXPECT_EQ(laps_completed(layout, expected.back().marks), k_laps - 1) << "the slowest are lapped";

    std::string text = read_file(home.home_root() + "results.txt");
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find("|Laps=3|Track=tracks/tarnwick|"), std::string::npos) << line;
    std::getline(lines, line); // the heading
    for (const Expected& e : expected) {
        ASSERT_TRUE(std::getline(lines, line));
        std::string plate = line.substr(0, 4);
        plate.erase(0, plate.find_first_not_of(' '));
        EXPECT_EQ(plate, g_identities[e.slot].plate) << line;
        int laps = 0;
        ASSERT_EQ(sscanf(line.c_str() + 22, "%d", &laps), 1) << line;
        EXPECT_EQ(laps, laps_completed(layout, e.marks)) << line;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "\r") << "the mark tables follow the finishers";
}

} // namespace
