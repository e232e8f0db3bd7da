// Tarnwick's whoops ridden in the simulation harness: a bike held straight at race pace skims
// them (mostly on the ground, moderate tyre loads, suspension inside its travel) instead of being
// thrown into the air.
#include "sim/harness_support.h"
#include "test_support.h"
#include "tools/track_files_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The whoops' start along the lap, from the builder's report.
double whoops_start() {
    std::string report = read_file(build_dir() + "/previews/tarnwick.txt");
    size_t at = report.find("feature whoops at ");
    if (at == std::string::npos) return -1;
    return strtod(report.c_str() + at + 18, nullptr);
}

struct RideFigures {
    double airborne;    // share of ticks with neither tyre loaded
    double peak_load;   // highest tyre load, in weights
    double fork, shock; // most compression seen, ft
    bool crashed;
    int ticks;
};

// Rides the bike straight along the course from 40 ft before the whoops to their end.
RideFigures ride_whoops(double speed, int gear, double weight) {
    CentreLine centre;
    EXPECT_TRUE(centre_line_read(read_file(build_dir() + "/previews/tarnwick-centre.txt"), centre));
    double start = whoops_start();
    EXPECT_GT(start, 0);
    CentrePoint from = centre.at(start - 40), to = centre.at(start + 165);
    double heading = std::atan2(-from.dx, -from.dz) * 180 / 3.14159265358979323846;
    std::string script = "0 throttle=0.45";
    for (int g = 1; g < gear; ++g)
        script += ";" + std::to_string(0.06 * (g - 1)) + " shift=1;" + std::to_string(0.06 * (g - 1) + 0.03) +
                  " shift=0";
    char args[512];
    snprintf(args, sizeof args,
             "--terrain track:tarnwick --at %.2f,%.2f --heading %.3f --speed %.1f --ticks %d --every 1 "
             "--inputs '%s'",
             from.x, from.z, heading, speed, int(220 / speed * 128), script.c_str());
    SimRun run = run_sim(args);
    EXPECT_EQ(run.status, 0) << run.err;
    RideFigures f{0, 0, 0, 0, false, 0};
    int air = 0;
    for (const std::string& line : run.lines) {
        double x = sim_field(line, "position", 0), z = sim_field(line, "position", 2);
        double along = (x - from.x) * from.dx + (z - from.z) * from.dz;
        if (along > 205) break; // past the whoops
        if (line.find("\"crashed\":true") != std::string::npos) f.crashed = true;
        if (along < 40) continue;
        double front = sim_field(line, "tyre_loads", 0), rear = sim_field(line, "tyre_loads", 1);
        ++f.ticks;
        air += front == 0 && rear == 0;
        f.peak_load = std::max({f.peak_load, front / weight, rear / weight});
        f.fork = std::max(f.fork, sim_field(line, "fork_travel"));
        f.shock = std::max(f.shock, sim_field(line, "shock_travel"));
    }
    (void)to;
    f.airborne = f.ticks ? double(air) / f.ticks : 1;
    return f;
}

TEST(TarnwickRide, WhoopsCanBeSkimmedAtRacePace) {
    // The bike's weight: the tyre loads of the bike standing still on flat ground.
    SimRun rest = run_sim("--terrain flat --ticks 384 --every 384");
    ASSERT_EQ(rest.status, 0) << rest.err;
    ASSERT_FALSE(rest.lines.empty());
    double weight =
        sim_field(rest.lines.back(), "tyre_loads", 0) + sim_field(rest.lines.back(), "tyre_loads", 1);
    ASSERT_GT(weight, 300);
    struct Case {
        double speed;
        int gear;
    };
    for (const Case& c : {Case{30, 3}, Case{40, 4}, Case{50, 5}}) {
        SCOPED_TRACE("at " + std::to_string(int(c.speed)) + " ft/s");
        RideFigures f = ride_whoops(c.speed, c.gear, weight);
        ASSERT_GT(f.ticks, 100);
        EXPECT_FALSE(f.crashed);
        EXPECT_LT(f.airborne, 0.35);
        EXPECT_LT(f.peak_load, 9.0);
        EXPECT_LT(f.fork, 0.9) << "the fork keeps travel in hand";
        EXPECT_LT(f.shock, 0.4) << "the shock keeps stroke in hand";
    }
}

} // namespace
