#pragma once
// What the auto pilot and the line learning keep per rider slot beside the simulated rider: the
// robot's personality, its path and where it is on it, its start schedule and throttle state, the
// lines it is riding, and for every rider the samples of the section being ridden. A slot's record
// is cleared whenever the race set-up builds a rider in it.
#include <cstdint>
#include <vector>

#include "robots/line_store.h"
#include "sim/world.h"

struct Rider;

struct RobotRider {
    int personality = 0; // 0: not driven by the auto pilot
    std::vector<LinePoint> path;
    int path_target = 0;
    int plan_section = 0;
    int32_t advance_tick = 0;
    int recovery = 0;
    float launch_time = 0;
    float smooth_throttle = 0;
    int32_t grip_limited_tick = -1000000;
    int32_t ridden_lines[4] = {};
    double recovery_direction[3] = {0, 0, -1}; // the last direction the pushed bike was sent along
    bool finish_slowed = false;                // the path after the finish has been slowed
    // Line learning, every rider.
    std::vector<LinePoint> samples[2];
    int sample_faults = 0;
};

extern RobotRider g_robot_riders[k_max_riders];

// The record of the rider in a slot (rider.slot is 1-based).
RobotRider& robot_of(const Rider& rider);
// A slot's record back to its fresh state (memory kept for the next rider).
void robot_rider_clear(RobotRider& robot);
// Every slot cleared.
void robot_riders_reset();
