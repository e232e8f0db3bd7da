// The auto pilot's pure pieces: turn radii (straight when upright or standing), the circle through a
// target, where a bike is along its path (also at the path's start and past its end), footprints
// crossing, the speed kept behind a slower rider, personalities, and line choice's guards.
#include <gtest/gtest.h>

#include <cmath>

#include "race/timing.h"
#include "robots/autopilot.h"
#include "robots/line_pick.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

#include <cstring>

namespace {

// Each case must give a finite radius that reaches k_straight_radius in size exactly when the bike
// counts as straight: no lean, no speed, a lean of 1e-12 or a NaN speed. The later expected
// magnitude of 64 agrees with 32² / (32 × 0.5), speed squared over 32 times the lean's tangent.
TEST(TurnRadius, UprightOrStandingIsStraight) {
    struct Case {
        double v, load, lean;
        bool straight;
    } cases[] = {
        {30, 1, 0, true},    {0, 1, 0.3, true},    {0, 1, 0, true},     {30, 1, 1e-12, true},
        {30, 1, 0.3, false}, {30, 2, -0.3, false}, {NAN, 1, 0.3, true},
    };
    for (const Case& c : cases) {
        double r = turn_radius(c.v, c.load, c.lean);
        EXPECT_TRUE(std::isfinite(r)) << c.v << " " << c.lean;
        EXPECT_EQ(std::fabs(r) >= k_straight_radius, c.straight) << c.v << " " << c.lean;
    }
    // Leaning left (positive) turns left: the centre on the left, a negative radius.
    EXPECT_NEAR(turn_radius(32, 1, std::atan(0.5)), -64, 1e-9);
}

TEST(TurnRadiusTo, CircleThroughTheTarget) {
    double v[3] = {0, 0, -30}; // riding towards -z
    VelocityFrame f = velocity_frame(v);
    double at[3] = {0, 0, 0};
    struct Case {
        const char* what;
        double r0, x, z, expected;
    } cases[] = {
        {"behind on the right", k_straight_radius, 5, 10, 10},
        {"behind on the left", k_straight_radius, -5, 10, -10},
        {"ahead, straight on, to the right", k_straight_radius, 10, -30, (900 + 900) / 60.0},
        {"ahead, in a right turn through it", 50, 10, -30, 0},
    };
    // Forward is -z and right is +x; cases with an expected 0 are only checked for a finite
    // result.
    for (const Case& c : cases) {
        double target[3] = {c.x, 0, c.z};
        double r = turn_radius_to(c.r0, f, at, target);
        EXPECT_TRUE(std::isfinite(r)) << c.what;
        if (c.expected != 0) {
            EXPECT_NEAR(r, c.expected, 1e-6) << c.what;
        }
    }
    // A target lying on the current turn's circle gives that circle back.
    double on[3] = {50 - 50 * std::cos(0.5), 0, -50 * std::sin(0.5)};
    EXPECT_NEAR(turn_radius_to(50, f, at, on), 50, 1e-6);
    double dead_ahead[3] = {0, 0, -40};
    EXPECT_TRUE(std::isfinite(turn_radius_to(k_straight_radius, f, at, dead_ahead)));
}

// Point i lies at z = -10 i with speed 20 + i, so along -z one index step is 10 ft.
RobotRider straight_path(int n) {
    RobotRider r;
    for (int i = 0; i < n; ++i) {
        LinePoint p;
        p.z = -10.0f * float(i);
        p.speed = float(20 + i);
        r.path.push_back(p);
    }
    return r;
}

// Expected values are fractional indices. z = -15 lies halfway between points 1 and 2, giving 1.5,
// and far past the last point the result is 6, the point count. Behind the start, or with target
// 0, it is 0, and an empty path gives 0.
TEST(PathPosition, BetweenThePointsAroundTheBikeAndBoundedAtBothEnds) {
    RobotRider r = straight_path(6);
    double forward[3] = {0, 0, -1};
    struct Case {
        int target;
        double z, expected;
    } cases[] = {
        {3, -15, 1.5}, {3, -20, 2}, {0, -15, 0}, {1, 5, 0}, {6, -45, 4.5}, {9, -100, 6}, {3, 5, 0},
    };
    for (const Case& c : cases) {
        r.path_target = c.target;
        double at[3] = {0, 0, c.z};
        EXPECT_NEAR(path_position(r, at, forward), c.expected, 1e-9) << "target " << c.target << " z " << c.z;
    }
    RobotRider empty;
    double at[3] = {0, 0, 0};
    EXPECT_EQ(path_position(empty, at, forward), 0);
}

// Index 1.5 blends points 1 and 2 into z = -15 and speed 21.5. An index past the end reads the
// last point, and a negative or NaN index reads the first.
TEST(PathAt, InterpolatesAndStaysOnThePath) {
    RobotRider r = straight_path(4);
    struct Case {
        double index, z, speed;
    } cases[] = {{0, 0, 20}, {1.5, -15, 21.5}, {3, -30, 23}, {7.25, -30, 23}, {-2, 0, 20}, {NAN, 0, 20}};
    for (const Case& c : cases) {
        LinePoint p = path_at(r, c.index);
        EXPECT_FLOAT_EQ(p.z, float(c.z)) << c.index;
        EXPECT_FLOAT_EQ(p.speed, float(c.speed)) << c.index;
    }
}

TEST(Footprints, CrossWhenOneReachesTheOther) {
    double p[3] = {0, 0, 0}, v[3] = {0, 0, -20}; // 4 ft wide, from 4 ft behind to 24 ft ahead
    struct Case {
        const char* what;
        double q[3], w[3];
        bool cross;
    } cases[] = {
        {"20 ft ahead, same way, 1 ft aside", {1, 0, -20}, {0, 0, -10}, true},
        {"40 ft ahead, same way", {0, 0, -40}, {0, 0, -10}, false},
        {"alongside 3 ft off", {3, 0, -5}, {0, 0, -20}, true},
        {"10 ft to the side", {10, 0, -10}, {0, 0, -20}, false},
        {"crossing ahead", {0, 0, -15}, {-20, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(footprints_cross(p, v, c.q, c.w), c.cross) << c.what;
}

// Each case bounds the result between at_least and at_most, and free cases expect exactly 40, the
// speed passed in. At 10 ft with t = 20 the cap is 15, 3/4 of the other's 20, while at t = 1 the
// speed is held at exactly 20.
TEST(TrafficSpeed, SlowsTowardsASlowerRiderAheadAndHoldsBackClose) {
    double position[3] = {0, 0, 0}, v[3] = {0, 0, -40};
    VelocityFrame f = velocity_frame(v);
    struct Case {
        const char* what;
        double t, ahead, other_speed;
        double at_most, at_least;
    } cases[] = {
        {"far ahead and slower: free", 20, 200, 20, 40, 40},
        {"20 ft ahead and slower: slowed to about its speed", 20, 20, 20, 21, 19},
        {"10 ft ahead, racing: at most 3/4 of its speed", 20, 10, 20, 15, 0},
        {"10 ft ahead right after the drop: held to its speed only", 1, 10, 20, 20, 20},
        {"20 ft ahead and faster: free", 20, 20, 45, 40, 40},
    };
    for (const Case& c : cases) {
        RobotRider robot;
        robot.ridden_lines[1] = 7;
        TrafficOther o{};
        o.position[2] = -c.ahead;
        o.velocity[2] = -c.other_speed;
        double V = traffic_speed(robot, k_straight_radius, f, position, 40, 40, o, c.t);
        EXPECT_LE(V, c.at_most) << c.what;
        EXPECT_GE(V, c.at_least) << c.what;
    }
}

TEST(Personality, TableAndUnknownNames) {
    struct Case {
        const char* name;
        int near, far;
        float lead, min, max;
    } cases[] = {
        {"pando", 0, 0, 1, 0.2f, 0.4f},
        {"kelvo", 2, 1, 10, 0.2f, 0.4f},
        {"suvel", 1, 0, 10, 0, 0.1f},
        {"tester", 3, 3, 1, 0.2f, 0.4f},
    };
    // Entry 0 is not checked; cases[i - 1] covers entries 1 to 4 in table order.
    for (int i = 1; i < k_personality_count; ++i) {
        const Case& c = cases[i - 1];
        const Personality& p = k_personalities[i];
        EXPECT_STREQ(p.name, c.name);
        EXPECT_EQ(p.near_mode, c.near);
        EXPECT_EQ(p.far_mode, c.far);
        EXPECT_FLOAT_EQ(p.lead_seconds, c.lead);
        EXPECT_FLOAT_EQ(p.reaction_min, c.min);
        EXPECT_FLOAT_EQ(p.reaction_max, c.max);
    }
}

TEST(LineChoice, MatchAndSpliceGuards) {
    double at[3] = {0, 0, 0}, forward[3] = {0, 0, -1};
    RacingLine one;
    one.points.push_back(LinePoint{0, 0, -20, 30, 0});
    RacingLine empty;
    std::vector<LinePoint> short_path;
    // Scores are only checked as above 5 or exactly 0; the one-point line lies 20 ft ahead along
    // -z.
    EXPECT_GT(line_match(short_path, one, at), 5) << "a line starting by the bike";
    EXPECT_EQ(line_match(short_path, empty, at), 0);
    RobotRider r = straight_path(5);
    EXPECT_EQ(line_match(r.path, one, at), 0) << "a one-point line gives no direction";
    // Splicing a one-point line reads nothing past it, and an empty line changes nothing.
    r.path_target = 2;
    splice_line(r, one, at, forward);
    ASSERT_EQ(r.path.size(), 6u);
    for (const LinePoint& p : r.path)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z) && std::isfinite(p.speed));
    splice_line(r, empty, at, forward);
    EXPECT_EQ(r.path.size(), 6u);
    // On an empty path the line's start is put in five times and blended from the bike.
    RobotRider fresh;
    RacingLine line;
    for (int i = 0; i < 4; ++i)
        line.points.push_back(LinePoint{20, 0, -40 - 10.0f * float(i), 30, 0});
    splice_line(fresh, line, at, forward);
    // Nine points: five blended copies of the line's start, then the four line points. Point 5 is
    // therefore the line's first point, at x = 20.
    ASSERT_EQ(fresh.path.size(), 9u);
    EXPECT_LT(std::fabs(fresh.path[1].x), std::fabs(fresh.path[4].x))
        << "the join bends from the bike to the line";
    EXPECT_FLOAT_EQ(fresh.path[5].x, 20);
    // A long path keeps 30 points behind its target.
    RobotRider long_path = straight_path(50);
    long_path.path_target = 45;
    splice_line(long_path, line, at, forward);
    // Keeping 30 points before target 45 drops the first 15 of 50, which leaves 35 points with the
    // target at index 30; the four line points make 39.
    EXPECT_EQ(long_path.path_target, 30);
    EXPECT_EQ(long_path.path.size(), 35u + 4u);
}

TEST(Recovery, PushDirectionKeepsTheLastOneOnTheTarget) {
    RobotRider r;
    double from[3] = {10, 0, 10}, out[3];
    struct Case {
        float x, z;
        double dx, dz;
    } cases[] = {{20, 10, 1, 0}, {10, 10, 1, 0}, {10, 0, 0, -1}, {10, 10, 0, -1}};
    // r is shared by the cases in order. A target on the bike's own position (second and fourth
    // case) keeps the previous direction: +x after (20, 10) and -z after (10, 0).
    for (const Case& c : cases) {
        LinePoint target{c.x, 0, c.z, 0, 0};
        recovery_push_direction(r, from, target, out);
        EXPECT_DOUBLE_EQ(out[0], c.dx) << c.x << " " << c.z;
        EXPECT_DOUBLE_EQ(out[2], c.dz) << c.x << " " << c.z;
        EXPECT_EQ(out[1], 0);
    }
}

TEST(LineChoice, AnEmptySlotWinningPicksNothing) {
    TimingGates g;
    memset(&g, 0, sizeof g);
    g.checkpoint_count = 1;
    g.first_lap.entries[g.first_lap.count++] = 0;
    g.normal_lap.entries[g.normal_lap.count++] = 0;
    g.enabled = 1;
    line_store_create(g_line_store, g);
    g_world.clock = 10000;
    // Slot 5 of section 0 holds the only line, placed far from the bike around (500, 500).
    RacingLine& only = section_lines(g_line_store, 0)[5];
    for (int i = 0; i < 4; ++i)
        only.points.push_back(LinePoint{500, 0, 500 + 10.0f * float(i), 30, 0});
    only.serial = 1;
    only.picked_tick = g_world.clock; // just picked by another robot, and far from this one
    Rider rider{};
    RobotRider robot;
    double at[3] = {0, 0, 0}, forward[3] = {0, 0, -1};
    // While the line counts as just picked, pick_line fails and leaves the robot untouched. Once
    // it is marked never picked, the line is taken: the plan moves to section 1, the line's serial
    // 1 is recorded, and the path gets the nine points a splice onto an empty path makes.
    EXPECT_FALSE(pick_line(rider, robot, at, forward, 0));
    EXPECT_TRUE(robot.path.empty());
    EXPECT_EQ(robot.plan_section, 0);
    only.picked_tick = k_picked_never;
    EXPECT_TRUE(pick_line(rider, robot, at, forward, 0));
    EXPECT_EQ(robot.plan_section, 1);
    EXPECT_EQ(robot.ridden_lines[0], 1);
    EXPECT_EQ(robot.path.size(), 9u);
    // The line store and clock are globals, so both are reset for the tests after this one.
    line_store_reset(g_line_store);
    g_world.clock = 0;
}

TEST(RealignTarget, RobotsAimAtTheirPathOthersAlongTheBestLine) {
    TimingGates g;
    memset(&g, 0, sizeof g);
    g.checkpoint_count = 2;
    g.checkpoints[1].position[0] = 777;
    g.first_lap.entries[g.first_lap.count++] = 0;
    g.first_lap.entries[g.first_lap.count++] = 1;
    g.normal_lap.entries[g.normal_lap.count++] = 0;
    g.normal_lap.entries[g.normal_lap.count++] = 1;
    g.enabled = 1;
    // The gates and the world clock are globals; both are saved here and put back at the end.
    TimingGates saved = g_track_objects.gates;
    g_track_objects.gates = g;
    line_store_create(g_line_store, g);
    WorldClock clock = g_world;
    g_world.clock = 5000;
    g_world.gate_drop_tick = 1000;

    ASSERT_TRUE(world_create());
    Rider* rider = rider_create("450sxf(2016)", 3, "3", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(rider, nullptr);
    dBodySetPosition(rider->bodies[BodyFrame], 0, 2, 0);
    timing_set_mark_tick(rider->timing, 0, 2000);
    // Clock 5000 is past the drop at 1000, and one mark passed puts the rider in section 1.
    rider->timing.marks_passed = 1; // riding section 1
    RobotRider& robot = robot_of(*rider);
    robot_rider_clear(robot);
    double target[3];

    // No line in the section: the next timing gate.
    ASSERT_TRUE(robot_realign_target(*rider, target));
    // With no line in section 1, the target is checkpoint 1, placed at x = 777.
    EXPECT_EQ(target[0], 777);
    // The best line of the section (least time1): four points on from the nearest.
    RacingLine* lines = section_lines(g_line_store, 1);
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 10; ++i)
            lines[k].points.push_back(LinePoint{float(i * 10), 2, float(k * 5), 30, 0});
        lines[k].time1 = k == 0 ? 900 : 800;
    }
    ASSERT_TRUE(robot_realign_target(*rider, target));
    EXPECT_EQ(target[0], 40);
    EXPECT_EQ(target[2], 5);
    // Near the line's end it goes on into the next section's best line.
    dBodySetPosition(rider->bodies[BodyFrame], 70, 2, 5);
    RacingLine& next = section_lines(g_line_store, 2)[0];
    for (int i = 0; i < 5; ++i)
        next.points.push_back(LinePoint{100 + float(i * 10), 2, 9, 30, 0});
    // At (70, 2, 5) the nearest point is index 7, and four on is index 11 on a ten-point line. The
    // target lands on index 11 - 10 = 1 of section 2's line: x = 110, z = 9.
    ASSERT_TRUE(robot_realign_target(*rider, target));
    EXPECT_EQ(target[0], 110);
    EXPECT_EQ(target[2], 9);
    // A robot aims at its path target.
    robot.personality = 1;
    robot.path.assign(3, LinePoint{-50, 1, -60, 20, 0});
    robot.path_target = 1;
    ASSERT_TRUE(robot_realign_target(*rider, target));
    EXPECT_EQ(target[0], -50);
    EXPECT_EQ(target[2], -60);
    // Before the drop nobody is turned.
    g_world.clock = 500;
    EXPECT_FALSE(robot_realign_target(*rider, target));

    // Clean-up undoes the setup in reverse: the robot and timing state, then the rider, the world,
    // and finally the globals saved above.
    robot_rider_clear(robot);
    timing_clear(rider->timing);
    rider_destroy(rider);
    world_destroy();
    line_store_reset(g_line_store);
    g_track_objects.gates = saved;
    g_world = clock;
}

} // namespace
