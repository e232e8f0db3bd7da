/*
 * Keeps one robot record per rider slot and clears them one at a time or all at once.
 */
#include "robots/robot_rider.h"

#include <algorithm>

#include "sim/rider.h"

RobotRider g_robot_riders[k_max_riders];

RobotRider& robot_of(const Rider& rider) {
    return g_robot_riders[std::clamp(rider.slot - 1, 0, k_max_riders - 1)];
}

// The vectors are swapped out, the record is reset, and the vectors are swapped back emptied, so
// each keeps its capacity for the next rider.
void robot_rider_clear(RobotRider& r) {
    std::vector<LinePoint> path, a, b;
    path.swap(r.path);
    a.swap(r.samples[0]);
    b.swap(r.samples[1]);
    r = RobotRider{};
    path.clear();
    a.clear();
    b.clear();
    r.path.swap(path);
    r.samples[0].swap(a);
    r.samples[1].swap(b);
}

void robot_riders_reset() {
    for (RobotRider& r : g_robot_riders)
        r = RobotRider{};
}
