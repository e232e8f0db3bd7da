// Learning lines from a rider who is not a robot: the samples of a section become a line when the
// gate after the next one is passed, unless the ride went wrong (canceled), repeats a line
// (duplicate), is too slow to take a full section's victim slot, or the rider passed a gate out of
// order. The rider is moved by hand; only its frame's position and speed are sampled.
#include <gtest/gtest.h>

#include "race/race_fixture.h"
#include "robots/line_learning.h"
#include "robots/line_store.h"
#include "robots/robot_race.h"
#include "robots/robot_rider.h"
#include "sim/physics_world.h"
#include "sim/rider.h"

namespace {

struct LineLearning : testing::Test {
    TimingGates gates;
    Rider* rider = nullptr;
    void SetUp() override {
        robots_state_reset();
        timing_layout_small(gates);
        line_store_create(g_line_store, gates);
        ASSERT_TRUE(world_create());
        rider = rider_create("450sxf(2016)", 1, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(rider, nullptr);
        robot_rider_start(*rider, nullptr);
        g_world.clock = 0;
    }
    void TearDown() override {
        rider_destroy(rider);
        world_destroy();
        robots_state_reset();
        g_world.clock = 0;
    }
    // Rides from mark `first` through `count` sections of `ticks` each along x (offset `z`), with a
    // fault in section `fault_section` (-1 none): samples every tick, and each gate passed in order.
    void ride(int first, int count, int32_t ticks, float z, int fault_section = -1) {
        dBodyID frame = rider->bodies[BodyFrame];
        dBodySetLinearVel(frame, 30, 0, 0);
        rider->front_wheel.depth = rider->rear_wheel.depth = 0.1f;
        for (int section = 0; section < count; ++section) {
            for (int32_t t = 0; t < ticks; ++t) {
                ++g_world.clock;
                dBodySetPosition(frame, g_world.clock * 30.0 / 128, 2, z);
                if (section + first == fault_section && t == ticks / 2) rider->lap_fault = 1;
                lines_learn_tick(*rider, gates, -1, rider->timing.marks_passed);
            }
            int mark = first + section;
            timing_set_mark_tick(rider->timing, mark, g_world.clock);
            rider->timing.marks_passed = mark + 1;
            lines_learn_tick(*rider, gates, mark, mark);
        }
    }
    void restart() {
        timing_clear(rider->timing);
        g_world.clock = 0;
        robot_rider_start(*rider, nullptr);
    }
};

TEST_F(LineLearning, ACleanRideOfTwoSectionsGivesTheFirstALine) {
    ride(0, 3, 640, 0);
    // Mark 1 ends section 1: section 0's line; mark 2 ends section 2: section 1's line.
    const RacingLine& s0 = section_lines(g_line_store, 0)[0];
    const RacingLine& s1 = section_lines(g_line_store, 1)[0];
    ASSERT_EQ(s0.points.size(), 20u) << "a sample every quarter second";
    EXPECT_EQ(s0.time1, 640) << "from the clock's start to mark 0";
    EXPECT_EQ(s0.time2, 1280);
    EXPECT_EQ(s1.time1, 640);
    EXPECT_EQ(s1.time2, 1280);
    EXPECT_EQ(s0.tested, 0);
    EXPECT_NE(s0.serial, s1.serial);
    EXPECT_FLOAT_EQ(s1.points[0].speed, 30) << "both tyres down: the speed is positive";
    EXPECT_TRUE(section_lines(g_line_store, 2)[0].points.empty()) << "its gate after next is not passed";
}

TEST_F(LineLearning, WhatStopsARideBecomingALine) {
    struct Case {
        const char* what;
        int fault_section;
        bool again;        // the same ride a second time
        bool full_section; // section 1 full of faster untried lines
        int lines_in_section1;
    } cases[] = {
        {"clean", -1, false, false, 1},
        {"a fault in the section: canceled", 1, false, false, 0},
        {"a fault in the next section does not cancel it", 2, false, false, 1},
        {"the same ride again: duplicate", -1, true, false, 1},
        {"too slow for a full section", -1, false, true, k_lines_per_section},
    };
    for (const Case& c : cases) {
        line_store_clear(g_line_store);
        restart();
        if (c.full_section)
            for (int i = 0; i < k_lines_per_section; ++i) {
                RacingLine& l = section_lines(g_line_store, 1)[i];
                l.points.assign(3, LinePoint{float(i), 0, 100, 30, 0});
                l.time2 = 200;
            }
        ride(0, 3, 640, 0, c.fault_section);
        if (c.again) {
            restart();
            ride(0, 3, 640, 0, c.fault_section);
        }
        EXPECT_EQ(section_line_count(g_line_store, 1), c.lines_in_section1) << c.what;
    }
}

TEST_F(LineLearning, AGatePassedOutOfOrderForgetsTheSamples) {
    ride(0, 1, 640, 0); // mark 0
    dBodyID frame = rider->bodies[BodyFrame];
    for (int32_t t = 0; t < 640; ++t) {
        ++g_world.clock;
        dBodySetPosition(frame, g_world.clock * 30.0 / 128, 2, 0);
        lines_learn_tick(*rider, gates, -1, 1);
    }
    // Mark 2 passed while mark 1 was expected (mark 1 was cut).
    timing_set_mark_tick(rider->timing, 2, g_world.clock);
    rider->timing.marks_passed = 3;
    lines_learn_tick(*rider, gates, 2, 1);
    // Only this tick's sample of the section now ridden is left.
    EXPECT_LE(robot_of(*rider).samples[0].size() + robot_of(*rider).samples[1].size(), 1u);
    EXPECT_EQ(section_line_count(g_line_store, 0) + section_line_count(g_line_store, 1), 0);
}

TEST_F(LineLearning, RobotsTimeTheLinesTheyRideAndFaultThemWhenTheyFall) {
    RacingLine& l = section_lines(g_line_store, 1)[0];
    for (int i = 0; i < 40; ++i)
        l.points.push_back(LinePoint{0, 2, -5.0f * float(i), 40, 0}); // ahead of the bike is -z
    l.serial = 9;
    robot_rider_start(*rider, "pando");
    RobotRider& robot = robot_of(*rider);
    robot.path = l.points;
    robot.path_target = 20;
    robot.ridden_lines[1] = 9;
    dBodyID frame = rider->bodies[BodyFrame];
    dBodySetPosition(frame, 0.5, 2, -90);
    dBodySetLinearVel(frame, 0, 0, -30);
    timing_set_mark_tick(rider->timing, 0, 1000);
    timing_set_mark_tick(rider->timing, 1, 1700);
    timing_set_mark_tick(rider->timing, 2, 2500);
    rider->timing.marks_passed = 2;
    g_world.clock = 2500;
    lines_learn_tick(*rider, gates, 2, 2); // k = 2: the line of section 1 is timed
    EXPECT_EQ(l.tested, 1);
    EXPECT_EQ(l.total_time1, 700);
    EXPECT_EQ(l.total_time2, 1500);
    EXPECT_EQ(l.best_time1, 700);
    EXPECT_EQ(l.faults, 0);
    // A fall charges the line being ridden and forgets the lines ridden.
    rider->timing.marks_passed = 1; // riding section 1 again
    robot.ridden_lines[1] = 9;
    rider->lap_fault = 1;
    lines_learn_tick(*rider, gates, -1, 1);
    EXPECT_EQ(l.faults, 1);
    EXPECT_EQ(rider->lap_fault, 2);
    for (int32_t s : robot.ridden_lines)
        EXPECT_EQ(s, 0);
}

} // namespace
