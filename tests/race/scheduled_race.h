#pragma once
// Races without riding: every rider of the set-up is taken through the loaded track's checkpoints on a
// schedule (placed just through the gate of its next mark when that mark is due), while the world
// tick's race control runs as in the game: timing marks, the clock, the order and the results. It ends
// when the results are final or after a number of ticks a test would rather fail at.
#include "race/race.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "race/timing.h"
#include "sim/rider.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <cmath>
#include <functional>
#include <vector>

// Places a rider's frame just through the gate of a mark (the gate's direction need not be a unit
// vector).
inline void place_through_gate(Rider& rider, int mark) {
    const TimingGates& gates = g_track_objects.gates;
    const Checkpoint& c = gates.checkpoints[lap_mark_checkpoint(gates, mark)];
    double length = std::hypot(double(c.direction[0]), double(c.direction[2]));
    double x = c.position[0] + c.direction[0] / length * 1.5;
    double z = c.position[2] + c.direction[2] / length * 1.5;
    race_place_rider(rider, x, terrain_height_at(g_terrain, float(x), float(z)) + 1, z, 0);
    const dReal* frame = dBodyGetPosition(rider.bodies[BodyFrame]);
    rider_translate(rider, x - frame[0], 0, z - frame[2]); // the frame is what the timing sees
}

// `gap(slot, mark)`: ticks from the slot's previous mark (the gate drop for mark 0) to this one; a
// negative gap leaves the mark out (the rider cuts past that gate). Every rider rides one lap beyond
// the race's last finish line, so all of them finish. Returns whether the results became final.
inline bool run_scheduled_race(const std::function<int32_t(int slot, int mark)>& gap, int32_t most_ticks) {
    LapLayout layout = lap_layout(g_track_objects.gates);
    int last = timing_final_mark(layout, g_race.lap_target) + layout.per_lap;
    std::vector<std::vector<int32_t>> due(k_max_riders);
    for (int s = 0; s < k_max_riders; ++s) {
        if (!g_slots[size_t(s)].rider) continue;
        int32_t at = g_world.gate_drop_tick;
        for (int m = 0; m <= last; ++m) {
            int32_t g = gap(s, m);
            at += g < 0 ? -g : g;
            due[size_t(s)].push_back(g < 0 ? -at : at); // negative: due, but left out
        }
    }
    std::vector<size_t> next(k_max_riders, 0);
    int32_t end = g_world.clock + most_ticks;
    while (!g_race.results_final && g_world.clock < end) {
        for (int s = 0; s < k_max_riders; ++s) {
            Rider* r = g_slots[size_t(s)].rider;
            if (!r) continue;
            size_t& m = next[size_t(s)];
            if (m < due[size_t(s)].size()) {
                int32_t when = due[size_t(s)][m];
                if (g_world.clock >= (when < 0 ? -when : when)) {
                    if (when > 0) place_through_gate(*r, int(m));
                    ++m;
                }
            }
            race_update_timing(*r);
        }
        race_clock_advance();
    }
    return g_race.results_final;
}
