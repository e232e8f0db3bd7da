// The race set-up on the shipped tarnwick: a full line-up of 160 riders stands behind its 40-slot gate
// in four rows, none touching another and none in the ground, and the gate drops 13 to 15 s after the
// set-up; the first seconds of the world tick keep them standing there with the gate up.
#include "race/identity.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "race/start_gate.h"

#include "data/search_paths.h"
#include "sim/contact.h"
#include "sim/control.h"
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

namespace {

struct RaceOnTarnwick : testing::Test {
    TestHome home;
    ScopedEnv data{"KV_HOME", build_dir().c_str()};
    RaceSetupContext context;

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
        context.wanted_track = "tracks/tarnwick";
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
    int reset(const Lineup& l) {
        RaceResetRequest request;
        request.lineup = &l;
        request.laps = 5;
        return race_reset(request, context);
    }
};

TEST_F(RaceOnTarnwick, AFullLineUpStandsBehindTheGateApartAndOnTheGround) {
    Lineup l{};
    l.codes[0] = LineupPlayer;
    for (int i = 1; i < k_max_riders; ++i)
        l.codes[i] = i % 7 == 0 ? LineupRobot125 : i % 5 == 0 ? LineupRobot250 : LineupRobot;
    context.player.bike = "450sxf(2016)";
    context.player.plate = "1";
    ASSERT_EQ(reset(l), 1);
    ASSERT_EQ(g_track_objects.gates.slot_count, 40);
    int riders = 0;
    double lowest = 1e9, highest = -1e9;
    for (int i = 0; i < k_max_riders; ++i) {
        Rider* r = g_slots[size_t(i)].rider;
        ASSERT_NE(r, nullptr) << i;
        ++riders;
        EXPECT_FALSE(rider_touches_terrain(*r, g_terrain)) << i;
        EXPECT_EQ(rider_track_object_touches(*r, g_track_objects, g_terrain.extent, -1, false), 0) << i;
        for (const WheelRecord* w : {&r->front_wheel, &r->rear_wheel}) {
            const dReal* c = dBodyGetPosition(w->body);
            double clearance = c[1] - w->ring_radius - w->tube_radius -
                               terrain_height_at(g_terrain, float(c[0]), float(c[2]));
            lowest = std::min(lowest, clearance);
            highest = std::max(highest, clearance);
        }
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(riders_touch(*r, *g_slots[size_t(j)].rider)) << i << " and " << j;
    }
    EXPECT_EQ(riders, 160);
    // Settled: the tyres stand on the ground, never far above it.
    EXPECT_GT(lowest, -0.05);
    EXPECT_LT(highest, 0.6);
    // Robots beyond the 80th take the roster again: plates repeat, every one a roster plate.
    for (int i = 1; i < k_max_riders; ++i) {
        int plate = atoi(g_identities[i].plate);
        EXPECT_GE(plate, 20) << i;
        EXPECT_LE(plate, 99) << i;
    }
    // The gate stands up until the drop, 13 to 15 s in, and the riders wait behind it.
    EXPECT_GE(g_world.gate_drop_tick, 13 * 128);
    EXPECT_LT(g_world.gate_drop_tick, 15 * 128);
    for (int i = 0; i < g_start_gate.count; ++i)
        EXPECT_EQ(g_start_gate.pieces[i].raised, 1);
}

TEST_F(RaceOnTarnwick, TheGateDropsThirteenToFifteenSecondsAfterTheSetUp) {
    Lineup l{};
    l.codes[0] = LineupRobot;
    int32_t earliest = 1 << 30, latest = 0;
    for (int32_t clock = 0; clock < 24; ++clock) {
        g_world.clock = clock * 977;
        ASSERT_EQ(reset(l), 1);
        earliest = std::min(earliest, g_world.gate_drop_tick);
        latest = std::max(latest, g_world.gate_drop_tick);
    }
    EXPECT_GE(earliest, 13 * 128);
    EXPECT_LT(latest, 15 * 128);
    EXPECT_GT(latest - earliest, 128) << "spread over the two seconds";
}

TEST_F(RaceOnTarnwick, RidersWaitBehindTheRaisedGateUntilItDrops) {
    // Two seconds of world ticks with the whole first row held on the brakes, foot down: nobody
    // moves off, and the gate still stands; after the drop it lies flat within half a second.
    Lineup l{};
    for (int i = 0; i < 40; ++i)
        l.codes[i] = LineupRobot;
    ASSERT_EQ(reset(l), 1);
    float start[40][3];
    for (int i = 0; i < 40; ++i) {
        const dReal* p = dBodyGetPosition(g_slots[size_t(i)].rider->bodies[BodyFrame]);
        for (int a = 0; a < 3; ++a)
            start[i][a] = float(p[a]);
    }
    float hold[ControlCount] = {};
    hold[FrontBrake] = hold[RearBrake] = hold[SitDab] = 1;
    auto tick = [&] {
        for (int i = 0; i < 40; ++i)
            rider_apply_inputs(*g_slots[size_t(i)].rider, hold);
        world_contacts(nullptr, 0);
        world_step();
        for (int i = 0; i < 40; ++i) {
            rider_step(*g_slots[size_t(i)].rider);
            race_update_timing(*g_slots[size_t(i)].rider);
        }
        race_animate_gate();
        race_clock_advance();
    };
    for (int t = 0; t < 256; ++t)
        tick();
    for (int i = 0; i < 40; ++i) {
        const dReal* p = dBodyGetPosition(g_slots[size_t(i)].rider->bodies[BodyFrame]);
        EXPECT_LT(std::hypot(p[0] - start[i][0], p[2] - start[i][2]), 0.5) << i;
        EXPECT_EQ(g_slots[size_t(i)].rider->crash_counter, 0) << i;
        EXPECT_EQ(g_slots[size_t(i)].rider->timing.marks_passed, 0) << i;
    }
    for (int i = 0; i < g_start_gate.count; ++i)
        EXPECT_EQ(g_start_gate.pieces[i].raised, 1);
    g_world.clock = g_world.gate_drop_tick;
    for (int t = 0; t < 64; ++t)
        tick();
    for (int i = 0; i < g_start_gate.count; ++i)
        EXPECT_EQ(g_start_gate.pieces[i].raised, 0) << i;
}

} // namespace
