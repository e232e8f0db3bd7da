// Robots racing from the race set-up with the game's world tick: on tarnwick they hold at the gate
// until it drops, then ride their lines through the timing marks in the lap lists' order; on a
// track without lines they stay at the gate, brakes on and a foot down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "data/search_paths.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "race/timing.h"
#include "robots/line_store.h"
#include "robots/lines_file.h"
#include "robots/robot_race.h"
#include "sim/contact.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/shapes.h"
#include "test_support.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"

namespace {

// KV_HOME is set to the build folder, and the home folder is a temporary one; tests that write
// lines files write them into that home folder.
struct RobotRace : testing::Test {
    TestHome home;
    ScopedEnv data{"KV_HOME", build_dir().c_str()};
    RaceSetupContext context;

    // Every global the race set-up touches is reset first, and the sim's track hooks are installed
    // again after the reset that clears them.
    void SetUp() override {
        search_paths_reset();
        track_state_reset();
        track_hooks_reset();
        shape_cache_reset();
        sim_install_track_hooks();
        race_state_reset();
        race_setup_state_reset();
        ASSERT_TRUE(world_create());
    }
    // Riders are freed while the physics world that holds their bodies still exists.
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
    // Zero-initialising the lineup leaves every slot past `robots` empty; the tests expect
    // race_reset to return 1.
    int reset(const char* track, int robots, int skill) {
        Lineup l{};
        for (int i = 0; i < robots; ++i)
            l.codes[i] = LineupRobot;
        context.wanted_track = track;
        RaceResetRequest request;
        request.lineup = &l;
        request.laps = 3;
        request.skill = skill;
        return race_reset(request, context);
    }
    // The game's world tick offline.
    void tick() {
        world_contacts(nullptr, 0);
        world_step();
        for (int slot = 0; slot < k_max_riders; ++slot) {
            Rider* r = g_slots[size_t(slot)].rider;
            if (!r) continue;
            race_robot_step(slot);
            rider_step(*r);
            race_update_timing(*r);
        }
        race_animate_gate();
        race_clock_advance();
    }
};

TEST_F(RobotRace, ExpertRobotsHoldAtTheGateThenRideThroughTheMarksInOrder) {
    ASSERT_EQ(reset("tracks/tarnwick", 6, 2), 1);
    ASSERT_GT(g_line_store.sections, 0);
    int lines = 0;
    for (int s = 0; s < g_line_store.sections; ++s) {
        EXPECT_GT(section_line_count(g_line_store, s), 0) << "section " << s << " has a line to ride";
        lines += section_line_count(g_line_store, s);
    }
    // Start positions are kept to measure how far each robot moves before the gate drops.
    double start[6][3];
    for (int i = 0; i < 6; ++i) {
        const dReal* p = dBodyGetPosition(g_slots[size_t(i)].rider->bodies[BodyFrame]);
        std::copy(p, p + 3, start[i]);
    }
    while (g_world.clock < g_world.gate_drop_tick)
        tick();
    for (int i = 0; i < 6; ++i) {
        const dReal* p = dBodyGetPosition(g_slots[size_t(i)].rider->bodies[BodyFrame]);
        // Only ground distance in x and z counts, so a bike settling on its suspension in y does
        // not fail the hold.
        EXPECT_LT(std::hypot(p[0] - start[i][0], p[2] - start[i][2]), 1.5)
            << "robot " << i << " held at the gate";
    }
    // 45 seconds after the drop each robot must have passed at least five marks.
    int32_t end = g_world.gate_drop_tick + 45 * k_ticks_per_second;
    while (g_world.clock < end)
        tick();
    for (int i = 0; i < 6; ++i) {
        const RiderTiming& t = g_slots[size_t(i)].rider->timing;
        EXPECT_GE(t.marks_passed, 5) << "robot " << i << " rides on round the lap";
        // Every mark passed must be stamped no earlier than the drop and no earlier than the mark
        // before it, so marks come in order.
        for (int m = 0; m < t.marks_passed; ++m) {
            int32_t tick_m = timing_mark_tick(t, m);
            EXPECT_GE(tick_m, g_world.gate_drop_tick)
                << "robot " << i << " mark " << m << " taken, after the drop";
            if (m > 0) {
                EXPECT_GE(tick_m, timing_mark_tick(t, m - 1)) << "robot " << i << " mark " << m;
            }
        }
    }
}

TEST_F(RobotRace, WithoutLinesRobotsWaitAtTheGateWithTheBrakesOn) {
    // The home folder's lines file, which comes first, is for another track: no lines at all.
    write_file(home.home_root() + "tracks/testbed/lines_novice", "ct03 99\n");
    ASSERT_EQ(reset("tracks/testbed", 3, 0), 1);
    ASSERT_GT(g_line_store.sections, 0) << "the test track's gates make a store";
    for (int s = 0; s < g_line_store.sections; ++s)
        ASSERT_EQ(section_line_count(g_line_store, s), 0);
    double start[3][3];
    for (int i = 0; i < 3; ++i) {
        const dReal* p = dBodyGetPosition(g_slots[size_t(i)].rider->bodies[BodyFrame]);
        std::copy(p, p + 3, start[i]);
    }
    // Ten seconds past the drop without lines: still within 1.5 ft of the start, both brakes on,
    // throttle shut and no mark passed.
    int32_t end = g_world.gate_drop_tick + 10 * k_ticks_per_second;
    while (g_world.clock < end)
        tick();
    for (int i = 0; i < 3; ++i) {
        Rider& r = *g_slots[size_t(i)].rider;
        const dReal* p = dBodyGetPosition(r.bodies[BodyFrame]);
        EXPECT_LT(std::hypot(p[0] - start[i][0], p[2] - start[i][2]), 1.5) << i;
        EXPECT_EQ(r.front_brake, 1) << i;
        EXPECT_EQ(r.rear_brake, 1) << i;
        EXPECT_EQ(r.throttle, 0) << i;
        EXPECT_EQ(r.timing.marks_passed, 0) << i;
    }
}

TEST_F(RobotRace, ALearningRaceWritesLinesThatLoadBackAndRaceAgain) {
    // With learning on, the next race set-up writes the store back to the home folder.
    context.learn = true;
    ASSERT_EQ(reset("tracks/tarnwick", 4, 1), 1);
    int32_t end = g_world.gate_drop_tick + 40 * k_ticks_per_second;
    while (g_world.clock < end)
        tick();
    int first_marks = 0;
    for (int i = 0; i < 4; ++i)
        first_marks += g_slots[size_t(i)].rider->timing.marks_passed;
    // Lines with points are counted, and of those the ones a robot has timed (tested above 0).
    int timed = 0, lines = 0;
    for (const RacingLine& l : g_line_store.lines) {
        if (l.points.empty()) continue;
        ++lines;
        if (l.tested > 0) ++timed;
    }
    EXPECT_GT(timed, 0) << "the robots timed the lines they rode";
    // The next set-up writes the lines into the home folder's copy of the track.
    ASSERT_EQ(reset("tracks/tarnwick", 4, 1), 1);
    std::string written = home.home_root() + "tracks/tarnwick/lines_amateur";
    ASSERT_TRUE(file_exists(written));
    // Read back from the file, as a new session would.
    robot_lines_drop();
    ASSERT_EQ(reset("tracks/tarnwick", 4, 1), 1);
    int timed_back = 0, lines_back = 0;
    for (const RacingLine& l : g_line_store.lines) {
        if (l.points.empty()) continue;
        ++lines_back;
        if (l.tested > 0) ++timed_back;
    }
    // The file must give back as many lines, and as many timed ones, as the learning race left.
    EXPECT_EQ(lines_back, lines);
    EXPECT_EQ(timed_back, timed);
    end = g_world.gate_drop_tick + 40 * k_ticks_per_second;
    while (g_world.clock < end)
        tick();
    int second_marks = 0;
    for (int i = 0; i < 4; ++i)
        second_marks += g_slots[size_t(i)].rider->timing.marks_passed;
    // The second race must reach three quarters of the first one's marks: 40 marks first allow no
    // fewer than 30.
    EXPECT_GE(second_marks, first_marks * 3 / 4) << "the timed lines still race";
}

TEST_F(RobotRace, RobotsLaunchAfterTheDropWithinTheirReactionTime) {
    // Plates 20 (kelvo, 0.2-0.4 s), 80 and 81 (suvel, 0-0.1 s), 40 (pando, 0.2-0.4 s).
    Lineup l{};
    const int plates[] = {20, 80, 81, 40};
    const double earliest[] = {0.2, 0, 0, 0.2}, latest[] = {0.4, 0.1, 0.1, 0.4};
    // Riders are chosen by plate number, so each robot's reaction window is fixed by its plate.
    for (int i = 0; i < 4; ++i)
        l.codes[i] = LineupPlate + plates[i];
    context.wanted_track = "tracks/tarnwick";
    RaceResetRequest request;
    request.lineup = &l;
    request.laps = 3;
    ASSERT_EQ(race_reset(request, context), 1);
    // -1 marks a robot not yet launched; a launch is the first tick with both brakes released.
    int32_t launched[4] = {-1, -1, -1, -1};
    bool blipped[4] = {};
    while (g_world.clock < g_world.gate_drop_tick + k_ticks_per_second) {
        tick();
        for (int i = 0; i < 4; ++i) {
            const Rider& r = *g_slots[size_t(i)].rider;
            // A throttle opened before the five-second mark counts as a blip while waiting at the
            // gate.
            if (g_world.clock < k_five_second_mark && r.throttle > 0) blipped[i] = true;
            if (launched[i] < 0 && r.front_brake == 0 && r.rear_brake == 0) launched[i] = g_world.clock;
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(blipped[i]) << "plate " << plates[i] << " blips the throttle at the gate";
        // Reaction in seconds: ticks from the drop to the launch times the tick length; the upper
        // check allows two ticks beyond the latest time.
        double reaction = (launched[i] - g_world.gate_drop_tick) * k_tick_length;
        EXPECT_GE(reaction, earliest[i]) << "plate " << plates[i];
        EXPECT_LE(reaction, latest[i] + 2 * k_tick_length) << "plate " << plates[i];
    }
}

TEST_F(RobotRace, TheTestTracksLinesLoadAndRace) {
    for (int skill = 0; skill < 3; ++skill) {
        // No lines file is written into the home folder here, so each skill races on the testbed's
        // own lines; every section must hold one, and each robot must pass two marks within 40
        // seconds.
        ASSERT_EQ(reset("tracks/testbed", 3, skill), 1);
        for (int s = 0; s < g_line_store.sections; ++s)
            EXPECT_GT(section_line_count(g_line_store, s), 0) << "skill " << skill << " section " << s;
        int32_t end = g_world.gate_drop_tick + 40 * k_ticks_per_second;
        while (g_world.clock < end)
            tick();
        for (int i = 0; i < 3; ++i)
            EXPECT_GE(g_slots[size_t(i)].rider->timing.marks_passed, 2)
                << "skill " << skill << " robot " << i;
    }
}

} // namespace
