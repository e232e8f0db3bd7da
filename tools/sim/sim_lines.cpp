#include "sim_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/messages.h"
#include "base/tick.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "robots/autopilot.h"
#include "robots/line_store.h"
#include "robots/lines_file.h"
#include "robots/robot_race.h"
#include "sim/contact.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_load.h"
#include "track/track_objects.h"

namespace {

constexpr double k_g = 32;

// How a skill level rides: top speed on the straights, the sideways grip it trusts in the turns (in
// g; the berms hold more than the flat), its braking, and the speed it takes the jumps at.
struct Pace {
    const char* name;
    double top, lateral, braking;
    double jump; // ft/s over the tabletops and doubles: enough to clear a double, not to overshoot
};
constexpr Pace k_paces[3] = {
    {"novice", 42, 0.55, 10, 49},
    {"amateur", 52, 0.8, 13, 51},
    {"expert", 64, 1.0, 16, 53},
};

// The rides of one pace: a gate slot to start from and the lane (ft right of the centre line) to
// settle into after the start.
struct Ride {
    int gate;
    double lane;
};
constexpr Ride k_rides[] = {{19, 0}, {4, -2}, {35, 2}, {11, -1}, {27, 1}, {0, 0}, {39, 0}, {23, -2}};
constexpr double k_lane_merge = 300; // ft over which a ride moves from its gate into its lane

struct Centre {
    double s, x, z, dx, dz, half_width, feature;
};

bool read_centre(const std::string& path, std::vector<Centre>& out) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return false;
    char text[256];
    while (fgets(text, sizeof text, f)) {
        if (text[0] == '#') continue;
        Centre c{};
        if (sscanf(text, "%lf %lf %lf %lf %lf %lf %lf", &c.s, &c.x, &c.z, &c.dx, &c.dz, &c.half_width,
                   &c.feature) == 7)
            out.push_back(c);
    }
    fclose(f);
    return out.size() > 16;
}

// Speed along the centre line for a pace: grip-limited in the turns, at jump speed on the jumps'
// approaches, braking and accelerating between.
std::vector<double> speed_profile(const std::vector<Centre>& line, const Pace& pace) {
    size_t n = line.size();
    double step = line[1].s - line[0].s;
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        const Centre& a = line[(i + n - 2) % n];
        const Centre& b = line[(i + 2) % n];
        double turn = std::fabs(a.dx * b.dz - a.dz * b.dx) / (4 * step); // 1 / radius
        v[i] = std::min(pace.top, std::sqrt(pace.lateral * k_g / std::max(turn, 1e-6)));
    }
    // The jumps are taken at their speed from 60 ft before the face to past the landing.
    for (size_t i = 0; i < n; ++i)
        for (int k = -6; k <= 3; ++k) {
            double& at = v[(i + n + size_t(int64_t(k))) % n];
            if (line[i].feature > 2) at = pace.jump;
        }
    for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k < 2 * n; ++k) {
            size_t i = (2 * n - 1 - k) % n, next = (i + 1) % n;
            v[i] = std::min(v[i], std::sqrt(v[next] * v[next] + 2 * pace.braking * step));
        }
    return v;
}

// The path a ride follows: from the rider's place on the gate into its lane, round the centre line
// lap after lap, a point every quarter second at the profile's speed (negative over the jumps, where
// the bike flies).
std::vector<LinePoint> ride_path(const std::vector<Centre>& line, const std::vector<double>& speed, double x0,
                                 double z0, double lane, int laps) {
    size_t n = line.size();
    double step = line[1].s - line[0].s;
    size_t start = 0;
    double best = 1e300;
    for (size_t i = 0; i < n; ++i) {
        double d = (line[i].x - x0) * (line[i].x - x0) + (line[i].z - z0) * (line[i].z - z0);
        if (d < best) {
            best = d;
            start = i;
        }
    }
    const Centre& c0 = line[start];
    double offset0 = -(x0 - c0.x) * c0.dz + (z0 - c0.z) * c0.dx; // right of the centre line
    std::vector<LinePoint> path;
    double s = 0, total = laps * n * step + 400;
    while (s < total) {
        double at = s / step;
        size_t i = (start + size_t(at)) % n, j = (i + 1) % n;
        double f = at - std::floor(at);
        const Centre& a = line[i];
        const Centre& b = line[j];
        double merge = std::min(1.0, s / k_lane_merge);
        double off = offset0 + (lane - offset0) * merge;
        double x = a.x + (b.x - a.x) * f, z = a.z + (b.z - a.z) * f;
        double dx = a.dx + (b.dx - a.dx) * f, dz = a.dz + (b.dz - a.dz) * f;
        double v = speed[i] + (speed[j] - speed[i]) * f;
        LinePoint p;
        p.x = float(x - dz * off);
        p.z = float(z + dx * off);
        p.y = float(terrain_height_at(g_terrain, p.x, p.z) + 2);
        p.speed = float(a.feature > 3 && b.feature > 3 ? -v : v);
        path.push_back(p);
        s += std::max(v, 10.0) * 0.25;
    }
    return path;
}

// A centre line through the normal lap's checkpoints in order, a point every 10 ft, each point the
// average of the polyline over 40 ft around it (so the corners are rounded off).
void gates_centre(const TimingGates& gates, std::vector<Centre>& out) {
    std::vector<double> xs, zs;
    const LapList& lap = gates.normal_lap;
    for (int i = 0; i < lap.count; ++i) {
        int c = lap.entries[i] % k_lap_marker;
        if (c < 0 || c >= gates.checkpoint_count) continue;
        xs.push_back(gates.checkpoints[c].position[0]);
        zs.push_back(gates.checkpoints[c].position[2]);
    }
    if (xs.size() < 3) return;
    std::vector<double> px, pz;
    for (size_t i = 0; i < xs.size(); ++i) {
        size_t j = (i + 1) % xs.size();
        double len = std::hypot(xs[j] - xs[i], zs[j] - zs[i]);
        for (double d = 0; d < len; d += 1) {
            px.push_back(xs[i] + (xs[j] - xs[i]) * d / len);
            pz.push_back(zs[i] + (zs[j] - zs[i]) * d / len);
        }
    }
    size_t n = px.size();
    constexpr int k_round = 20; // ft either side
    std::vector<double> sx(n), sz(n);
    for (size_t i = 0; i < n; ++i) {
        for (int k = -k_round; k <= k_round; ++k) {
            size_t j = (i + n + size_t(int64_t(k))) % n;
            sx[i] += px[j];
            sz[i] += pz[j];
        }
        sx[i] /= 2 * k_round + 1;
        sz[i] /= 2 * k_round + 1;
    }
    double s = 0;
    for (size_t i = 0; i < n; i += 10) {
        size_t j = (i + 10) % n;
        double dx = sx[j] - sx[i], dz = sz[j] - sz[i], len = std::hypot(dx, dz);
        if (len < 1e-9) continue;
        out.push_back(Centre{s, sx[i], sz[i], dx / len, dz / len, 10, 0});
        s += 10;
    }
}

} // namespace

int sim_lines_record(const SimLinesOptions& o) {
    std::vector<Centre> line;
    if (!o.centre.empty() && !read_centre(o.centre, line)) {
        fprintf(stderr, "korvane-sim: can't read the centre line '%s'\n", o.centre.c_str());
        return 2;
    }
    if (!world_create()) {
        fprintf(stderr, "korvane-sim: the physics library could not start\n");
        return 1;
    }
    sim_install_track_hooks();
    race_state_reset();
    race_setup_state_reset();
    std::string folder = "tracks/" + o.track;
    if (line.empty()) {
        // No listing: the course is the lap's checkpoints joined up, corners rounded.
        if (load_track(folder.c_str(), TrackLoadOptions{})) gates_centre(g_track_objects.gates, line);
        if (line.size() < 16) {
            fprintf(stderr, "korvane-sim: the track '%s' has no lap to ride\n", folder.c_str());
            world_destroy();
            return 2;
        }
    }
    int status = 0;
    for (int skill = 0; skill < 3 && status == 0; ++skill) {
        const Pace& pace = k_paces[skill];
        bool first = true;
        int ride_number = 0;
        for (const Ride& ride : k_rides) {
            Lineup lineup{};
            lineup.codes[ride.gate] = LineupPlayer;
            RaceSetupContext context;
            context.wanted_track = folder.c_str();
            context.player.plate = "1";
            context.player.bike = "crf250(2008)";
            context.player.name = "Recorder";
            RaceResetRequest request;
            request.lineup = &lineup;
            request.laps = o.laps;
            request.skill = skill;
            g_world.clock = ride_number++;
            messages_clear();
            if (!race_reset(request, context)) {
                fprintf(stderr, "korvane-sim: can't load the track '%s'\n", folder.c_str());
                status = 1;
                break;
            }
            if (first) {
                line_store_clear(g_line_store); // only what is ridden here goes into the files
                first = false;
            }
            std::vector<double> speed = speed_profile(line, pace);
            Rider* rider = g_slots[size_t(ride.gate)].rider;
            if (!rider) continue;
            const dReal* p = dBodyGetPosition(rider->bodies[BodyFrame]);
            RobotRider driver;
            driver.personality = 1;
            driver.path = ride_path(line, speed, p[0], p[2], ride.lane, o.laps);
            int32_t limit = g_world.gate_drop_tick + (o.laps * 150 + 30) * k_ticks_per_second;
            while (!rider->timing.finished && g_world.clock < limit) {
                world_contacts(nullptr, 0);
                world_step();
                autopilot_drive(*rider, driver, AutopilotRace{}, false);
                rider_step(*rider);
                race_update_timing(*rider);
                race_animate_gate();
                race_clock_advance();
            }
            int lines = 0;
            for (int s = 0; s < g_line_store.sections; ++s)
                lines += section_line_count(g_line_store, s);
            fprintf(stderr, "%s ride from gate %d: %d marks, %d crashes, %.1f s; %d lines\n", pace.name,
                    ride.gate, rider->timing.marks_passed, rider->crash_count,
                    (g_world.clock - g_world.gate_drop_tick) * k_tick_length, lines);
        }
        if (status) break;
        std::string path = o.out + "/" + lines_file_name(skill);
        if (!lines_write_file(g_line_store, path)) {
            fprintf(stderr, "korvane-sim: can't write '%s'\n", path.c_str());
            status = 1;
        }
        robot_lines_drop();
    }
    race_free_riders(false);
    unload_track();
    race_state_reset();
    race_setup_state_reset();
    world_destroy();
    return status;
}
