/*
 * Runs a race headless and reports it as one JSON object per line on stdout. After the race is
 * reset with a line-up, the loop steps the game's world tick offline for the requested number of
 * ticks. Riders take either one set of scripted inputs shared by all, or, when a centre-line
 * listing is given, a Follower per rider that steers along it. A second listing, the course, only
 * measures progress: distance along, offset from the centre and the longest stall. Output goes
 * placement, then periodic rider and order lines with mark events, then the final order or the
 * per-rider summaries; g_progress_of is file-wide state cleared at the start of each run.
 */
#include "sim_race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/tick.h"
#include "race/identity.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "race/results.h"
#include "race/timing.h"
#include "robots/robot_race.h"
#include "sim/contact.h"
#include "sim/control.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr int k_look_ahead = 3;        // centre-line points (10 ft apart) the steering aims ahead
constexpr int32_t k_launch_delay = 40; // ticks after the drop: the gate pieces are down by then
constexpr double k_corner_grip = 0.6;  // g the pace allows sideways in the turns
constexpr double k_feature_pace = 15;  // ft/s over the jumps and whoops: rolled, not jumped
constexpr int k_feature_look = 6;      // centre-line points ahead checked for a feature

struct CentrePoint {
    double s, x, z, dx, dz;
    double feature; // height of a jump or whoop above the track bed
};

// The course listing the data builder writes beside its previews: "s x z dx dz half_width height"
// lines after "#" comments.
bool centre_line_read(const std::string& path, std::vector<CentrePoint>& line) {
    // Lines starting with '#' are skipped, and any line that does not parse to seven numbers is
    // dropped silently; half_width is read only to be discarded.
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return false;
    char text[256];
    while (fgets(text, sizeof text, f)) {
        if (text[0] == '#') continue;
        CentrePoint p{};
        double half_width = 0;
        if (sscanf(text, "%lf %lf %lf %lf %lf %lf %lf", &p.s, &p.x, &p.z, &p.dx, &p.dz, &half_width,
                   &p.feature) == 7)
            line.push_back(p);
    }
    fclose(f);
    // At least seven points (2 × k_look_ahead + 1) are required, so line[1] exists for the spacing
    // and the six-point look ahead in follow lands on a different point.
    return line.size() > 2 * k_look_ahead;
}

constexpr double k_lane_merge = 300; // ft after the start over which a rider moves into the middle

// A rider that steers along the centre line: its nearest point, followed tick by tick, and its lane:
// where it started across the course (positive to the right), left gradually over the first 300 ft.
struct Follower {
    int slot;
    // Index of the nearest point; follow only ever moves it forward.
    size_t along;
    // Index at set-up, from which the distance ridden is counted for the lane merge.
    size_t start;
    // Signed offset from the centre line at the start, positive to the right.
    double lane;
};

// Linear scan by squared distance; ties keep the earlier point, and an empty line returns 0.
size_t nearest_point(const std::vector<CentrePoint>& line, double x, double z) {
    size_t best = 0;
    double best_d = 1e300;
    for (size_t i = 0; i < line.size(); ++i) {
        double d = (line[i].x - x) * (line[i].x - x) + (line[i].z - z) * (line[i].z - z);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// The controls of one tick: held on the brakes with a foot down until just after the gate drops;
// then throttle and brakes towards the pace (slower where the course turns, and rolling over the
// jumps and whoops), and a roll-rate command towards the lean that points the bike at the centre
// line a little ahead, written into the rider as an auto pilot writes it.
void follow(Follower& f, const std::vector<CentrePoint>& line, double pace) {
    Rider& r = *g_slots[size_t(f.slot)].rider;
    float in[ControlCount] = {};
    // Until 40 ticks after the drop, both brakes are full on and the foot is down, and steer is
    // left untouched.
    if (g_world.clock < g_world.gate_drop_tick + k_launch_delay) {
        in[FrontBrake] = in[RearBrake] = 1;
        in[SitDab] = 1; // a foot down while waiting
        rider_apply_inputs(r, in);
        return;
    }
    size_t n = line.size();
    const dReal* at = dBodyGetPosition(r.bodies[BodyFrame]);
    auto distance2 = [&](size_t k) {
        const CentrePoint& p = line[k % n];
        return (p.x - at[0]) * (p.x - at[0]) + (p.z - at[2]) * (p.z - at[2]);
    };
    // The index moves forward at most four points per tick, and only while the next point is
    // nearer, so riding backwards leaves it where it is.
    for (int look = 0; look < 4 && distance2(f.along + 1) < distance2(f.along); ++look)
        f.along = (f.along + 1) % n;
    const CentrePoint& aim = line[(f.along + k_look_ahead) % n];
    // Points passed since the start, times the spacing taken from the first two points. For
    // example, 20 points at 10 ft gives 200 ft, which leaves the lane at 1 − 200/300, a third of
    // the starting offset.
    double ridden = double((f.along + n - f.start) % n) * (line[1].s - line[0].s);
    double lane = f.lane * std::max(0.0, 1 - ridden / k_lane_merge);
    dVector3 forward;
    dBodyVectorToWorld(r.bodies[BodyFrame], 0, 0, -1, forward);
    // Vector from the bike to the aim point, shifted sideways by the lane along the right-hand
    // normal (−dz, dx).
    double ax = aim.x - aim.dz * lane - at[0], az = aim.z + aim.dx * lane - at[2];
    double left = ax * forward[2] - az * forward[0];
    double ahead = ax * forward[0] + az * forward[2];
    // The signed heading error is atan2 of the cross and dot products of that vector with the
    // frame's forward axis (its local −z in world space).
    double error = std::atan2(left, ahead);
    ControlState state;
    control_state(r, state);
    // Slow, the bike cannot lean far without falling in.
    double lean_limit = std::min(0.6, 0.05 + 0.04 * state.v);
    double lean_wanted = std::clamp(0.8 * error, -lean_limit, lean_limit);
    // The roll rate wanted is four times the lean gap, capped at ±π.
    double rate = std::clamp(4 * (lean_wanted - state.lean), -k_pi, k_pi);
    double slack = std::clamp(rate - state.roll, -0.125, 0.125);
    // The slack keeps the rate the steer chases within 0.125 of the current roll. With roll 0 and
    // rate 0.5, slack is 0.125 and steer is (0 − 0.375) × 4 = −1.5, clamped to −1.
    float steer = float(std::clamp((state.roll - (rate - slack)) * 4, -1.0, 1.0));
    const CentrePoint& here = line[f.along];
    const CentrePoint& further = line[(f.along + 2 * k_look_ahead) % n];
    // The cross product of the directions six points apart (60 ft at 10 ft spacing) approximates
    // 1/radius. A 60 ft radius gives sqrt(0.6 × 32 × 60) ≈ 33.9 ft/s; nearly straight track is
    // floored at 1e-6 and so capped only by pace.
    double turn = std::fabs(here.dx * further.dz - here.dz * further.dx) / (20.0 * k_look_ahead);
    double speed = rider_speed(r);
    double target = std::min(pace, std::sqrt(k_corner_grip * 32 / std::max(turn, 1e-6)));
    // Any feature higher than 0.05 from one point behind to six ahead drops the target to the
    // rolling pace.
    for (int k = -1; k <= k_feature_look; ++k)
        if (line[(f.along + n + size_t(int64_t(k))) % n].feature > 0.05)
            target = std::min(target, k_feature_pace);
    // Throttle rises 0.15 per ft/s below the target, capped at 0.8, so 5 ft/s short gives 0.75.
    // The brakes come on only beyond 3 ft/s over the target, so 8 over gives 0.5, with neither in
    // between.
    in[Throttle] = float(std::clamp((target - speed) * 0.15, 0.0, 0.8));
    in[FrontBrake] = in[RearBrake] = float(std::clamp((speed - target - 3) * 0.1, 0.0, 0.6));
    rider_apply_inputs(r, in);
    // Written after rider_apply_inputs, the way an auto pilot writes its steer.
    r.steer = steer;
}

// Progress along the course: each rider's nearest centre-line point followed tick by tick, the
// distance ridden along the course (laps included), how far off the centre line it is, and the
// longest stretch of race time it went without getting on.
struct Progress {
    // Set on the first update, which seeds along and distance from the nearest point.
    bool started = false;
    size_t along = 0;
    // Distance starts at the course's s of the first nearest point, not at 0, and falls again if
    // the rider goes backwards. best is the furthest distance reached, and off is the signed
    // offset, positive right.
    double distance = 0, best = 0, off = 0;
    // Clock tick at which best last advanced.
    int32_t best_tick = 0;
    double longest_stall = 0; // seconds
};
// Indexed by slot.
Progress g_progress_of[k_max_riders];

void progress_update(int slot, const Rider& r, const std::vector<CentrePoint>& line) {
    // With no course listing, progress is never started, so the along, off_centre and stall fields
    // are left out of the output.
    if (line.empty()) return;
    Progress& p = g_progress_of[slot];
    size_t n = line.size();
    double step = line[1].s - line[0].s;
    const dReal* at = dBodyGetPosition(r.bodies[BodyFrame]);
    auto d2 = [&](size_t k) {
        const CentrePoint& c = line[k % n];
        return (c.x - at[0]) * (c.x - at[0]) + (c.z - at[2]) * (c.z - at[2]);
    };
    if (!p.started) {
        p.started = true;
        p.along = nearest_point(line, at[0], at[2]);
        p.distance = line[p.along].s;
        p.best = p.distance;
        p.best_tick = g_world.clock;
    }
    // The index walks up to eight points a call in either direction, and distance changes by one
    // spacing per point.
    for (int look = 0; look < 8; ++look) {
        if (d2(p.along + 1) < d2(p.along)) {
            p.along = (p.along + 1) % n;
            p.distance += step;
        } else if (d2(p.along + n - 1) < d2(p.along)) {
            p.along = (p.along + n - 1) % n;
            p.distance -= step;
        } else {
            break;
        }
    }
    const CentrePoint& c = line[p.along];
    p.off = -(at[0] - c.x) * c.dz + (at[2] - c.z) * c.dx;
    bool racing = g_world.clock > g_world.gate_drop_tick && !r.timing.finished;
    // Before the drop and after the finish, best follows distance every tick, so no stall builds
    // up. While racing, only a gain of more than 5 ft past best resets the stall clock, which
    // means one whole point at 10 ft spacing.
    if (p.distance > p.best + 5 || !racing) {
        p.best = std::max(p.best, p.distance);
        p.best_tick = g_world.clock;
    }
    if (racing) p.longest_stall = std::max(p.longest_stall, (g_world.clock - p.best_tick) * k_tick_length);
}

double frame_pitch(const Rider& r) {
    dVector3 forward;
    dBodyVectorToWorld(r.bodies[BodyFrame], 0, 0, -1, forward);
    // asin of the world height component of the forward axis: positive with the nose above level.
    return std::asin(std::clamp(double(forward[1]), -1.0, 1.0));
}

// Non-finite values are written as null, because printf would give nan or inf, which JSON cannot
// hold.
void add_number(std::string& out, double v, const char* format = "%.4f") {
    char text[64];
    if (std::isfinite(v))
        snprintf(text, sizeof text, format, v);
    else
        snprintf(text, sizeof text, "null");
    out += text;
}

// How the line-up stands after the set-up: pairs of riders that touch, riders touching the ground
// with more than their tyres' bottoms (any part inside it), and the lowest tyre clearance.
void print_placement(const SimRaceOptions& o) {
    // Pairs are counted once by checking only earlier slots. Clearance is the wheel centre height
    // minus the ring and tube radii minus the ground beneath the centre, so a negative value is a
    // tyre below the ground.
    int riders = 0, touching = 0, in_ground = 0;
    double lowest = 1e300;
    for (int i = 0; i < k_max_riders; ++i) {
        Rider* a = g_slots[size_t(i)].rider;
        if (!a) continue;
        ++riders;
        if (rider_touches_terrain(*a, g_terrain)) ++in_ground;
        for (const WheelRecord* w : {&a->front_wheel, &a->rear_wheel}) {
            const dReal* c = dBodyGetPosition(w->body);
            double ground = terrain_height_at(g_terrain, float(c[0]), float(c[2]));
            lowest = std::min(lowest, c[1] - w->ring_radius - w->tube_radius - ground);
        }
        for (int j = 0; j < i; ++j)
            if (g_slots[size_t(j)].rider && riders_touch(*a, *g_slots[size_t(j)].rider)) ++touching;
    }
    std::string line = "{\"reset\":1,\"track\":\"" + g_track.name +
                       "\",\"riders\":" + std::to_string(riders) +
                       ",\"gate_drop_tick\":" + std::to_string(g_world.gate_drop_tick) +
                       ",\"clock\":" + std::to_string(g_world.clock) +
                       ",\"lap_target\":" + std::to_string(g_race.lap_target) +
                       ",\"touching_pairs\":" + std::to_string(touching) +
                       ",\"in_ground\":" + std::to_string(in_ground) + ",\"lowest_clearance\":";
    // With no riders, 0 is printed instead of the 1e300 start value.
    add_number(line, riders ? lowest : 0);
    line += ",\"gate_slots\":" + std::to_string(g_track_objects.gates.slot_count) +
            ",\"first_lap\":" + std::to_string(g_track_objects.gates.first_lap.count) +
            ",\"normal_lap\":" + std::to_string(g_track_objects.gates.normal_lap.count) + "}\n";
    (void)o;
    fputs(line.c_str(), stdout);
}

void print_rider(long tick, int slot) {
    const Rider& r = *g_slots[size_t(slot)].rider;
    LapLayout layout = lap_layout(g_track_objects.gates);
    std::string line = "{\"tick\":" + std::to_string(tick) + ",\"slot\":" + std::to_string(slot) +
                       ",\"plate\":\"" + g_identities[slot].plate + "\",\"model\":\"" + r.bike.name +
                       "\",\"position\":[";
    const dReal* p = dBodyGetPosition(r.bodies[BodyFrame]);
    for (int i = 0; i < 3; ++i) {
        if (i) line += ",";
        add_number(line, p[i]);
    }
    line += "],\"speed\":";
    add_number(line, rider_speed(r));
    // Both crashed and on_bike come from crash_counter, so they are always opposite; airborne
    // means neither wheel is touching.
    line += ",\"marks\":" + std::to_string(r.timing.marks_passed) +
            ",\"laps\":" + std::to_string(timing_laps(r.timing, layout)) +
            ",\"position_in_race\":" + std::to_string(race_position_of(slot)) +
            ",\"finished\":" + (r.timing.finished ? "true" : "false") +
            ",\"crashed\":" + (r.crash_counter > 0 ? "true" : "false") +
            ",\"crashes\":" + std::to_string(r.crash_count) +
            ",\"on_bike\":" + (r.crash_counter > 0 ? "false" : "true") + ",\"airborne\":" +
            (!rider_wheel_touching(r.front_wheel) && !rider_wheel_touching(r.rear_wheel) ? "true" : "false") +
            ",\"pitch\":";
    add_number(line, frame_pitch(r));
    const Progress& pr = g_progress_of[slot];
    if (pr.started) {
        line += ",\"along\":";
        add_number(line, pr.distance, "%.1f");
        line += ",\"off_centre\":";
        add_number(line, pr.off, "%.2f");
    }
    line += "}\n";
    fputs(line.c_str(), stdout);
}

void print_order(long tick) {
    std::string line = "{\"tick\":" + std::to_string(tick) + ",\"clock\":" + std::to_string(g_world.clock) +
                       ",\"lap_target\":" + std::to_string(g_race.lap_target) + ",\"order\":[";
    // Each entry is [slot, marks, last_tick] in current race order.
    for (int i = 0; i < g_race.order_count; ++i) {
        const RaceOrderEntry& e = g_race.order[i];
        if (i) line += ",";
        line += "[" + std::to_string(e.slot) + "," + std::to_string(e.marks) + "," +
                std::to_string(e.last_tick) + "]";
    }
    line += "]}\n";
    fputs(line.c_str(), stdout);
}

void print_summary(int slot) {
    const Rider& r = *g_slots[size_t(slot)].rider;
    LapLayout layout = lap_layout(g_track_objects.gates);
    int laps = timing_laps(r.timing, layout);
    std::string line = "{\"summary\":" + std::to_string(slot) +
                       ",\"marks\":" + std::to_string(r.timing.marks_passed) +
                       ",\"laps\":" + std::to_string(laps) + ",\"mark_ticks\":[";
    for (int m = 0; m < r.timing.mark_count; ++m) {
        if (m) line += ",";
        line += std::to_string(r.timing.mark_ticks[m]);
    }
    line += "],\"lap_times\":[";
    // One time per lap counted by timing_laps.
    for (int lap = 1; lap <= laps; ++lap) {
        if (lap > 1) line += ",";
        add_number(line, timing_lap_time(r.timing, layout, g_world.gate_drop_tick, lap));
    }
    line += "],\"best_lap\":" + std::to_string(timing_best_lap(r.timing, layout, g_world.gate_drop_tick)) +
            ",\"finished\":" + (r.timing.finished ? "true" : "false") +
            ",\"crashes\":" + std::to_string(r.crash_count) +
            ",\"place\":" + std::to_string(race_position_of(slot));
    if (g_progress_of[slot].started) {
        line += ",\"longest_stall\":";
        add_number(line, g_progress_of[slot].longest_stall, "%.2f");
    }
    line += "}\n";
    fputs(line.c_str(), stdout);
}

// The final order once the results are final: [slot, marks, tick with the penalty, penalty ticks, laps
// taken away], and whether the results file was written.
void print_final(long tick) {
    std::string line = "{\"final\":" + std::to_string(tick) + ",\"clock\":" + std::to_string(g_world.clock) +
                       ",\"results_written\":" + (g_results.written ? "true" : "false") + ",\"order\":[";
    for (int i = 0; i < g_results.count; ++i) {
        const FinalEntry& f = g_results.order[i];
        if (i) line += ",";
        line += "[" + std::to_string(f.entry.slot) + "," + std::to_string(f.entry.marks) + "," +
                std::to_string(f.entry.last_tick) + "," + std::to_string(f.penalty) + "," +
                std::to_string(f.laps_taken) + "]";
    }
    line += "]}\n";
    fputs(line.c_str(), stdout);
}

// Also true when no slot holds a rider.
bool everyone_finished() {
    for (const RiderSlot& s : g_slots)
        if (s.rider && !s.rider->timing.finished) return false;
    return true;
}

} // namespace

// Parses comma-separated decimal codes from 0 to 1999, at most k_max_riders of them; "0,5,12"
// gives {0,5,12}. An empty text, a trailing or doubled comma, or any other character fails.
bool sim_race_parse_lineup(const char* text, std::vector<int>& codes) {
    codes.clear();
    const char* at = text;
    while (*at) {
        char* end = nullptr;
        long code = strtol(at, &end, 10);
        if (end == at || code < 0 || code > 1999 || codes.size() >= size_t(k_max_riders)) return false;
        codes.push_back(int(code));
        at = end;
        if (*at == ',') {
            ++at;
            if (!*at) return false;
        } else if (*at) {
            return false;
        }
    }
    return !codes.empty();
}

// Returns 2 for an unreadable listing, 1 when the physics or track fails to start, and 0
// otherwise.
int sim_race_run(const SimRaceOptions& o, void (*script_inputs)(double seconds, float inputs[9])) {
    std::vector<CentrePoint> line, course;
    if (!o.follow.empty() && !centre_line_read(o.follow, line)) {
        fprintf(stderr, "korvane-sim: can't read the centre line '%s'\n", o.follow.c_str());
        return 2;
    }
    if (!o.course.empty() && !centre_line_read(o.course, course)) {
        fprintf(stderr, "korvane-sim: can't read the centre line '%s'\n", o.course.c_str());
        return 2;
    }
    // The progress table outlives a call, so it is cleared before each run.
    for (Progress& p : g_progress_of)
        p = Progress{};
    if (!world_create()) {
        fprintf(stderr, "korvane-sim: the physics library could not start\n");
        return 1;
    }
    sim_install_track_hooks();
    race_state_reset();
    race_setup_state_reset();
    Lineup lineup{};
    // Without codes, the first o.riders slots become robots; otherwise codes fill slots by
    // position, and the parser has capped their count at k_max_riders.
    if (o.codes.empty()) {
        for (int i = 0; i < o.riders && i < k_max_riders; ++i)
            lineup.codes[i] = LineupRobot;
    } else {
        for (size_t i = 0; i < o.codes.size(); ++i)
            lineup.codes[i] = o.codes[i];
    }
    std::string folder = "tracks/" + o.track;
    RaceSetupContext context;
    context.wanted_track = folder.c_str();
    context.player.plate = "1";
    context.player.bike = "450sxf(2016)";
    context.player.name = "Harness";
    RaceResetRequest request;
    request.lineup = &lineup;
    // Race minutes converted to ticks.
    request.minutes = int32_t(o.minutes * 60 / k_tick_length);
    request.laps = o.laps;
    request.skill = o.skill;
    context.learn = o.learn;
    context.practice = o.practice;
    g_world.clock = o.clock;
    messages_clear();
    if (!race_reset(request, context)) {
        fprintf(stderr, "korvane-sim: can't load the track '%s': %s\n", folder.c_str(), message_line(0));
        world_destroy();
        return 1;
    }
    print_placement(o);

    std::vector<Follower> followers;
    // Every rider gets a follower starting at its nearest point, with the signed offset there as
    // its lane.
    if (!line.empty())
        for (int slot = 0; slot < k_max_riders; ++slot)
            if (Rider* r = g_slots[size_t(slot)].rider) {
                // Shifting, the foot down when stopped and standing a fallen bike up are left to the
                // aids, as a robot's bike has them.
                setup_set_flag(*r, AutoShift, true);
                setup_set_flag(*r, DabWhenStopped, true);
                setup_set_flag(*r, RealignAfterFall, true);
                const dReal* p = dBodyGetPosition(r->bodies[BodyFrame]);
                size_t along = nearest_point(line, p[0], p[2]);
                const CentrePoint& c = line[along];
                double lane = -(p[0] - c.x) * c.dz + (p[2] - c.z) * c.dx;
                followers.push_back(Follower{slot, along, along, lane});
            }

    float inputs[ControlCount] = {};
    // Tick 0 prints the state before any step, and reaching o.ticks prints and then stops, so
    // o.ticks steps run in all.
    for (long tick = 0; tick <= o.ticks; ++tick) {
        bool done = o.until_done && tick > 0 && everyone_finished();
        if (tick % o.every == 0 || done) {
            for (int slot = 0; slot < k_max_riders; ++slot)
                if (g_slots[size_t(slot)].rider) print_rider(tick, slot);
            print_order(tick);
        }
        if (tick == o.ticks || done) break;
        // The final check comes after that tick's printing and before stepping.
        if (o.until_final && g_race.results_final) {
            print_final(tick);
            break;
        }
        // One input array, kept across ticks, is applied to every rider; the script receives the
        // race clock in seconds, and followers replace it entirely.
        if (followers.empty()) {
            if (script_inputs) script_inputs(g_world.clock * k_tick_length, inputs);
            for (const RiderSlot& s : g_slots)
                if (s.rider) rider_apply_inputs(*s.rider, inputs);
        } else {
            for (Follower& f : followers)
                follow(f, line, o.pace);
        }
        // The game's world tick, offline.
        world_contacts(nullptr, 0);
        world_step();
        for (int slot = 0; slot < k_max_riders; ++slot) {
            Rider* r = g_slots[size_t(slot)].rider;
            if (!r) continue;
            race_robot_step(slot);
            rider_step(*r);
            const dReal* p = dBodyGetPosition(r->bodies[BodyFrame]);
            // The count from before the update is handed to robot_after_timing so it can see what
            // this tick changed.
            int before = r->timing.marks_passed;
            int mark = timing_update(r->timing, g_track_objects.gates, p[0], p[2], g_world.clock);
            robot_after_timing(*r, g_track_objects.gates, mark, before);
            progress_update(slot, *r, course);
            // A mark of zero or more is one passed this tick.
            if (mark >= 0 && o.events)
                printf("{\"tick\":%ld,\"clock\":%d,\"slot\":%d,\"mark\":%d,\"checkpoint\":%d,\"marks\":%d}\n",
                       tick, g_world.clock, slot, mark, lap_mark_checkpoint(g_track_objects.gates, mark),
                       r->timing.marks_passed);
        }
        // The gate and clock advance once per tick, after every rider has been stepped.
        race_animate_gate();
        race_clock_advance();
    }
    // Summaries are printed at the end whichever way the loop stopped.
    for (int slot = 0; slot < k_max_riders; ++slot)
        if (g_slots[size_t(slot)].rider) print_summary(slot);
    fflush(stdout);
    robot_lines_remember(o.learn);
    race_free_riders(false);
    unload_track();
    race_state_reset();
    world_destroy();
    return 0;
}
