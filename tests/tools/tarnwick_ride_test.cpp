// Tarnwick ridden in the simulation harness: a bike held straight at race pace skims the whoops
// (mostly on the ground, moderate tyre loads, suspension inside its travel) instead of being
// thrown into the air, and lands the jumps on their slopes.
#include "sim/harness_support.h"
#include "test_support.h"
#include "tools/track_files_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Feature {
    std::string kind;
    double start, length;
};

// The jumps and the whoops along the lap, from the builder's report.
std::vector<Feature> features() {
    std::vector<Feature> list;
    for (const std::string& line : lines_of(read_file(build_dir() + "/previews/tarnwick.txt"))) {
        char kind[32];
        double start = 0, length = 0;
        if (sscanf(line.c_str(), "feature %31s at %lf ft, %lf ft long", kind, &start, &length) == 3)
            list.push_back(Feature{kind, start, length});
    }
    return list;
}

struct RideFigures {
    double airborne;    // share of ticks with neither tyre loaded
    double peak_load;   // highest tyre load, in weights
    double fork, shock; // most compression seen, ft
    bool crashed;
    int ticks;
};

// Rides the bike straight along the course from `lead` ft before a feature to 40 ft past its end,
// on full throttle of 0.45 in the given gear; the figures cover the feature and what follows.
RideFigures ride(const Feature& f, double lead, double speed, int gear, double weight) {
    CentreLine centre = tarnwick_centre_line();
    CentrePoint from = centre.at(f.start - lead);
    double heading = std::atan2(-from.dx, -from.dz) * 180 / 3.14159265358979323846;
    std::string script = "0 throttle=0.45";
    for (int g = 1; g < gear; ++g)
        script += ";" + std::to_string(0.06 * (g - 1)) + " shift=1;" + std::to_string(0.06 * (g - 1) + 0.03) +
                  " shift=0";
    double distance = lead + f.length + 40;
    char args[512];
    snprintf(args, sizeof args,
             "--terrain track:tarnwick --at %.2f,%.2f --heading %.3f --speed %.1f --ticks %d --every 1 "
             "--inputs '%s'",
             from.x, from.z, heading, speed, int(distance / speed * 128 * 1.3), script.c_str());
    SimRun run = run_sim(args);
    EXPECT_EQ(run.status, 0) << run.err;
    RideFigures r{0, 0, 0, 0, false, 0};
    int air = 0;
    for (const std::string& line : run.lines) {
        double x = sim_field(line, "position", 0), z = sim_field(line, "position", 2);
        double along = (x - from.x) * from.dx + (z - from.z) * from.dz;
        if (along > distance) break;
        if (line.find("\"crashed\":true") != std::string::npos) r.crashed = true;
        if (along < lead) continue;
        double front = sim_field(line, "tyre_loads", 0), rear = sim_field(line, "tyre_loads", 1);
        ++r.ticks;
        air += front == 0 && rear == 0;
        r.peak_load = std::max({r.peak_load, front / weight, rear / weight});
        r.fork = std::max(r.fork, sim_field(line, "fork_travel"));
        r.shock = std::max(r.shock, sim_field(line, "shock_travel"));
    }
    r.airborne = r.ticks ? double(air) / r.ticks : 1;
    return r;
}

// The bike's weight: the tyre loads of the bike standing still on flat ground.
double bike_weight() {
    SimRun rest = run_sim("--terrain flat --ticks 384 --every 384");
    EXPECT_EQ(rest.status, 0) << rest.err;
    if (rest.lines.empty()) return 0;
    return sim_field(rest.lines.back(), "tyre_loads", 0) + sim_field(rest.lines.back(), "tyre_loads", 1);
}

struct Pace {
    double speed;
    int gear;
};

TEST(TarnwickRide, WhoopsCanBeSkimmedAtRacePace) {
    double weight = bike_weight();
    ASSERT_GT(weight, 300);
    std::vector<Feature> all = features();
    auto whoops = std::find_if(all.begin(), all.end(), [](const Feature& f) { return f.kind == "whoops"; });
    ASSERT_NE(whoops, all.end());
    for (const Pace& p : {Pace{30, 3}, Pace{40, 4}, Pace{50, 5}}) {
        SCOPED_TRACE("at " + std::to_string(int(p.speed)) + " ft/s");
        RideFigures f = ride(*whoops, 40, p.speed, p.gear, weight);
        ASSERT_GT(f.ticks, 100);
        EXPECT_FALSE(f.crashed);
        EXPECT_LT(f.airborne, 0.35);
        EXPECT_LT(f.peak_load, 9.0);
        EXPECT_LT(f.fork, 0.9) << "the fork keeps travel in hand";
        EXPECT_LT(f.shock, 0.4) << "the shock keeps stroke in hand";
    }
}

// Every tabletop and double taken at the speeds its approach gives (about 50 to 57 ft/s at the
// lip) is landed on its slope: the bike stays up and the fork keeps travel in hand.
TEST(TarnwickRide, JumpsAreLandedAtRacePace) {
    double weight = bike_weight();
    ASSERT_GT(weight, 300);
    int jumps = 0;
    for (const Feature& f : features()) {
        if (f.kind != "tabletop" && f.kind != "double") continue;
        ++jumps;
        for (const Pace& p : {Pace{46, 4}, Pace{54, 5}}) {
            SCOPED_TRACE(f.kind + " at " + std::to_string(int(f.start)) + " ft, from " +
                         std::to_string(int(p.speed)) + " ft/s");
            RideFigures r = ride(f, 60, p.speed, p.gear, weight);
            ASSERT_GT(r.ticks, 100);
            EXPECT_FALSE(r.crashed);
            EXPECT_LT(r.peak_load, 10.0);
            EXPECT_LT(r.fork, 0.95);
        }
    }
    EXPECT_EQ(jumps, 5);
}

} // namespace
