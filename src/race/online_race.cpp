/*
 * Online race rules applied each tick: the local rider's false-start check and penalty, and the
 * choice of network riders it is tested against. All state lives in the shared g_race, g_world and
 * g_slots records. The penalty in g_race counts down by one tick per call to race_false_start.
 */
#include "race/online_race.h"

#include "base/messages.h"
#include "base/tick.h"
#include "race/race.h"
#include "race/race_order.h"
#include "sim/rider.h"

#include <algorithm>

namespace {

// The distance is compared squared, so no square root is needed.
constexpr double k_false_start_distance2 = 9; // 3 ft, squared
constexpr double k_false_start_hold = 15;     // seconds after the drop

bool state_stale(int slot) {
    // The difference is taken in signed 64-bit, so a state newer than the clock gives a negative
    // age instead of wrapping.
    return int64_t(g_world.clock) - int64_t(g_race.newest_state_tick[slot]) >= k_ticks_per_second;
}

// Finished, without a mark, or off the course at one of its last four marks.
bool exempt(const Rider& rider) {
    const RiderTiming& t = rider.timing;
    if (t.finished || t.marks_passed == 0) return true;
    // For example, 10 marks passed checks marks 7 to 10, and 2 marks passed checks marks 1 and 2.
    for (int m = std::max(1, t.marks_passed - 3); m <= t.marks_passed; ++m)
        if (race_off_course(rider, m)) return true;
    return false;
}

} // namespace

void race_hold_rider(Rider& rider) {
    rider_set_input(rider, FrontBrake, 1);
    rider_set_input(rider, RearBrake, 1);
    rider_set_input(rider, BackUp, 0);
    rider_set_input(rider, Clutch, 1);
    rider_set_input(rider, Throttle, 0);
    rider_set_input(rider, SitDab, 1);
}

bool race_false_start(Rider& rider) {
    if (g_race.false_start_penalty > 0) {
        --g_race.false_start_penalty;
        race_hold_rider(rider);
        return true;
    }
    // After the drop, with no penalty left, the rider rides free.
    if (g_world.clock > g_world.gate_drop_tick) return false;
    rider_set_input(rider, SitDab, 1);
    const dReal* p = dBodyGetPosition(rider.bodies[BodyFrame]);
    double dx = p[0] - g_race.local_start[0], dy = p[1] - g_race.local_start[1],
           dz = p[2] - g_race.local_start[2];
    if (dx * dx + dy * dy + dz * dz >= k_false_start_distance2) {
        g_race.false_start_penalty =
            int32_t(k_false_start_hold / k_tick_length) + (g_world.gate_drop_tick - g_world.clock);
        add_message("15 second false start penalty");
    }
    return false;
}

Rider* race_local_rider() {
    int slot = g_race.local_server_slot;
    if (slot < 0 || slot >= k_max_riders) return nullptr;
    return g_slots[size_t(slot)].rider;
}

int race_eligible_riders(Rider** out) {
    Rider* local = race_local_rider();
    if (!local || race_warm_up()) return 0;
    bool judged = g_race.order_count > 1 &&
                  (g_world.clock - g_world.gate_drop_tick) * k_tick_length >= g_race.off_course_bias;
    bool local_exempt = judged && exempt(*local);
    int count = 0;
    for (int slot = 0; slot < k_max_riders; ++slot) {
        const RiderSlot& s = g_slots[size_t(slot)];
        if (!s.rider || s.kind != Replayed || s.rider == local) continue;
        if (slot != g_race.local_server_slot && state_stale(slot)) continue;
        // When the local rider is exempt itself, exempt riders are still tested against it.
        if (judged && !local_exempt && exempt(*s.rider)) continue;
        out[count++] = s.rider;
    }
    return count;
}
