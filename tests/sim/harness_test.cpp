// The simulation harness, run as a program: what it prints for simple trials and how it refuses bad
// requests.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "harness_support.h"
#include "sim/setup_menu.h"

namespace {

TEST(Harness, BikeSettlesOnFlatGroundCarryingItsWeight) {
    SimRun run = run_sim("--ticks 640 --every 640");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.lines.size(), 2u);
    const std::string& last = run.lines[1];
    double weight = 13.95875 * 32;
    EXPECT_NEAR(sim_field(last, "tyre_loads", 0) + sim_field(last, "tyre_loads", 1), weight, 0.02 * weight)
        << last;
    EXPECT_GT(sim_field(last, "tyre_loads", 0), 0.3 * weight);
    EXPECT_GT(sim_field(last, "tyre_loads", 1), 0.3 * weight);
    EXPECT_GT(sim_field(last, "fork_travel"), 0.05) << last; // sagged, not topped out or bottomed
    EXPECT_LT(sim_field(last, "fork_travel"), 0.9) << last;
    EXPECT_GT(sim_field(last, "shock_travel"), 0.02) << last;
    EXPECT_LT(sim_field(last, "speed"), 0.05) << last;
    EXPECT_NE(last.find("\"crashed\":false"), std::string::npos);
}

TEST(Harness, FreeFlightFallsUnderGravity) {
    SimRun run = run_sim("--terrain none --ticks 128 --every 128");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 2u);
    // One second of fall: 16 ft, plus a tick's worth from the stepper's velocity-first integration
    // and the rider settling on its springs.
    EXPECT_NEAR(sim_field(run.lines[0], "position", 1) - sim_field(run.lines[1], "position", 1), 16, 0.2);
    EXPECT_NEAR(sim_field(run.lines[1], "speed"), 32, 0.01);
}

TEST(Harness, BikeRollsDownASlope) {
    SimRun run = run_sim("--terrain slope --slope 10 --ticks 256 --every 256");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 2u);
    // It faces uphill (towards -z) with nothing holding it: it rolls back, towards +z.
    EXPECT_GT(sim_field(run.lines[1], "position", 2) - sim_field(run.lines[0], "position", 2), 2)
        << run.lines[1];
}

TEST(Harness, ManyRidersAndAShippedTrack) {
    SimRun run = run_sim("--riders 3 --ticks 128 --every 64 --terrain track:tarnwick --model kx125x");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const std::string& line = run.lines[i];
        EXPECT_EQ(sim_field(line, "rider"), i % 3 + 1);
        EXPECT_NE(line.find("\"model\":\"cr125\""), std::string::npos);
        if (i < 3) continue;
        // Standing on the track: both tyres carry load, the frame stays within a foot of the height
        // it was put at, and nobody falls.
        const std::string& start = run.lines[static_cast<size_t>(i % 3)];
        EXPECT_GT(sim_field(line, "tyre_loads", 0), 50) << line;
        EXPECT_GT(sim_field(line, "tyre_loads", 1), 50) << line;
        EXPECT_NEAR(sim_field(line, "position", 1), sim_field(start, "position", 1), 1.0) << line;
        EXPECT_NE(line.find("\"crashed\":false"), std::string::npos) << line;
    }
    EXPECT_NE(run.err.find("bike info for 'kx125x' not found using 'cr125' instead"), std::string::npos);
}

TEST(Harness, ScriptedLeanMovesTheRider) {
    // Leaning forward then back shifts the rider body, and with it the load between the tyres.
    SimRun forward = run_sim("--ticks 384 --every 384 --inputs '0 lean=-1'");
    SimRun back = run_sim("--ticks 384 --every 384 --inputs '0 lean=1'");
    ASSERT_EQ(forward.status, 0) << forward.err;
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_GT(sim_field(forward.lines[1], "tyre_loads", 0), sim_field(back.lines[1], "tyre_loads", 0) + 5);
}

// Every knob the rider's setup takes is a --setup option, by its configuration key.
TEST(Harness, EveryRiderKnobIsASetupOption) {
    std::string args = "--ticks 0";
    for (const SetupKnob& knob : setup_knobs())
        if (knob.to_rider) args += std::string(" --setup ") + knob.key + "=1";
    SimRun run = run_sim(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines.size(), 1u);
}

TEST(Harness, RepeatedRunsWearARutThatDeepensUnlessTheGroundIsLocked) {
    // The same launch down the same line three times with erosion at 100: the ground the wheels
    // dug keeps getting deeper; with the ground locked nothing changes.
    struct Case {
        const char* args;
        bool locked;
    } cases[] = {{"", false}, {" --lock", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        SimRun run = run_sim(
            std::string("--erode 100 --passes 3 --ticks 640 --every 640 --inputs '0 throttle=1'") + c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<double> depth;
        for (const std::string& line : run.lines)
            if (line.find("\"pass\"") != std::string::npos) {
                depth.push_back(sim_field(line, "deepest_rut"));
                EXPECT_EQ(sim_field(line, "modified"), c.locked ? 0 : 3) << line;
                if (c.locked) {
                    EXPECT_EQ(sim_field(line, "changed_samples"), 0) << line;
                }
            }
        ASSERT_EQ(depth.size(), 3u);
        if (c.locked) {
            for (double d : depth)
                EXPECT_EQ(d, 0);
        } else {
            EXPECT_GT(depth[0], 0.02) << "a rut after the first pass";
            EXPECT_GT(depth[2], depth[0] * 1.2) << "deeper after riding the same line again";
        }
    }
}

TEST(Harness, BadRequestsAreRefused) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--inputs 'soon throttle=1'", "line 1: 'soon' is not a time"},
        {"--inputs '1 throttle=1;0.5 throttle=0'", "line 2: times must not go backwards"},
        {"--inputs '1 gas=1'", "'gas=1' is not control=value"},
        {"--inputs '1 throttle=lots'", "bad value"},
        {"--inputs '2'", "a time without any control"},
        {"--terrain moon", "bad terrain"},
        {"--riders 0", "bad value for --riders"},
        {"--riders 161", "bad value for --riders"},
        {"--erode 101", "bad value for --erode"},
        {"--passes 0", "bad value for --passes"},
        {"--ticks", "needs"},
        {"--setup colour=red", "unknown setting"},
        {"--script /nonexistent/script.txt", "can't read script"},
        {"--wings", "unknown option"},
    };
    for (const Case& c : cases) {
        SimRun run = run_sim(c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
        EXPECT_TRUE(run.lines.empty()) << c.args;
    }
    SimRun missing = run_sim("--terrain track:no_such_track");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("can't load the terrain"), std::string::npos) << missing.err;
}

} // namespace
