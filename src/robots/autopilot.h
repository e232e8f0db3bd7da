#pragma once
// The auto pilot: once per tick, before the rider's step, it writes the controls a player would
// (throttle, clutch, brakes, steering, sit/dab, gear and the steering setup) so that a robot's bike
// follows its path of racing lines at the lines' recorded speeds, leaning as the path curves,
// slowing for riders ahead, lining up before jumps and finding its way back after a stall or a fall.
#include <cstdint>

#include "robots/robot_rider.h"

struct Rider;

struct Personality {
    const char* name;
    int near_mode, far_mode;          // line cost modes
    float lead_seconds;               // lead over the second rider above which the far mode is used
    float reaction_min, reaction_max; // launch delay after the gate drop, seconds
};
constexpr int k_personality_count = 5;
extern const Personality k_personalities[k_personality_count];

// The five-second mark of the race clock: the robots' start schedule turns from blipping the
// throttle to holding it open against the brakes here.
constexpr int32_t k_launch_mark = 5 * k_ticks_per_second;
// A turn radius standing for "straight on" (ft).
constexpr double k_straight_radius = 1e9;

// Sets the personality by name (rows 1..4); an unknown name logs and gives "pando" (1).
void set_personality(Rider& rider, const char* name);

// What the race tells the auto pilot each tick.
struct AutopilotRace {
    int32_t lead_ticks = 0; // how far this robot leads the second rider (0 unless it leads)
};
// The per-tick entry for a robot's rider.
void autopilot_step(Rider& rider, const AutopilotRace& race);
// The same driving on a path record of the caller's (whatever the slot's personality), choosing
// lines from the store only with `pick_lines`: the line recorder rides its own path this way.
void autopilot_drive(Rider& rider, RobotRider& robot, const AutopilotRace& race, bool pick_lines);

// The pieces, for tests and the recorder.
// Radius of the turn the bike is in from its speed, load factor and lean; k_straight_radius when
// upright or standing.
double turn_radius(double v, double load, double lean);
// Horizontal velocity frame: side, up and back rows (back = -v/|v|, or +z standing).
struct VelocityFrame {
    double side[3], up[3], back[3];
};
VelocityFrame velocity_frame(const double velocity[3]);
// Radius of the circle through the bike, tangent to its travel, through the target pushed away from
// the current turn of radius r0; +-10 for a target that is not ahead.
double turn_radius_to(double r0, const VelocityFrame& f, const double position[3], const double target[3]);
// Float index of the bike along its path, from the points just behind and ahead of it.
double path_position(const RobotRider& robot, const double position[3], const double forward[3]);
// Path point at a float index, interpolated, the index clamped to the path.
LinePoint path_at(const RobotRider& robot, double index);
// Speed towards which a robot slows for another rider (its footprint rectangles cross): t is the
// seconds since the gate drop, d the distance between them, D_side.. (see autopilot.cpp).
struct TrafficOther {
    double position[3];
    double velocity[3];
};
double traffic_speed(RobotRider& robot, double r0, const VelocityFrame& f, const double position[3], double v,
                     double target_speed, const TrafficOther& other, double seconds_since_drop);
// The horizontal unit direction a stuck robot is pushed along, from `from` towards the target; when
// the target lies under `from` the robot's last direction is kept.
void recovery_push_direction(RobotRider& robot, const double from[3], const LinePoint& target, double out[3]);
// Whether two footprints cross: each a rectangle 4 ft wide from 4 ft behind to (4 + speed) ft ahead
// of its rider along its travel.
bool footprints_cross(const double p[3], const double v[3], const double q[3], const double w[3]);

// The target the realign aid turns a fallen rider towards: a robot's path target, else a point on
// the best line of the rider's section, else the next timing gate. Installed by robots_install.
bool robot_realign_target(const Rider& rider, double target[3]);
