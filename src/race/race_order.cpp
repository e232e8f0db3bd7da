/*
 * Keeps the race order and the lap target current. Each refresh rebuilds the order from the
 * occupied slots, lets a timed race fix its half-race lap and lap target from the leader's laps
 * and the earliest finish ticks, then asks each rider whether it has finished. The leader is
 * always order[0], so the leader-based checks (won, finished, off course) read whatever the last
 * rebuild left. Once the results are final, refreshes change nothing.
 */
#include "race/race_order.h"

#include "base/tick.h"
#include "race/race.h"
#include "race/results.h"
#include "race/timing.h"
#include "sim/rider.h"
#include "track/track_objects.h"

#include <algorithm>

namespace {

LapLayout current_layout() {
    return lap_layout(g_track_objects.gates);
}

// Out-of-range slots and empty slots both give null, so callers skip them alike.
const RiderTiming* timing_of_slot(int slot) {
    if (slot < 0 || slot >= k_max_riders) return nullptr;
    const Rider* rider = g_slots[size_t(slot)].rider;
    return rider ? &rider->timing : nullptr;
}

} // namespace

void race_length_reset(int32_t minutes, int32_t laps) {
    g_race.minutes = minutes;
    g_race.laps = laps;
    if (minutes != 0) {
        g_race.lap_target = k_lap_unknown;
        g_race.half_race_lap = k_lap_unknown;
    } else {
        g_race.lap_target = laps;
        // (laps + 1) / 2 rounds up: 5 laps give half-race lap 3, and 4 laps give 2.
        g_race.half_race_lap = (laps + 1) / 2;
    }
}

void race_order_rebuild() {
    int count = 0;
    for (int slot = 0; slot < k_max_riders; ++slot) {
        const Rider* rider = g_slots[size_t(slot)].rider;
        if (!rider) continue;
        int passed = rider->timing.marks_passed;
        // marks_passed is a count, so the last mark passed has index passed - 1. A rider with no
        // marks gets last tick 0.
        int32_t last = passed > 0 ? timing_mark_tick(rider->timing, passed - 1) : 0;
        g_race.order[count++] = RaceOrderEntry{slot, passed, last};
    }
    // The slot tie-break makes this a strict total order, so the result does not depend on sort
    // stability.
    std::sort(g_race.order, g_race.order + count, [](const RaceOrderEntry& a, const RaceOrderEntry& b) {
        if (a.marks != b.marks) return a.marks > b.marks;
        if (a.last_tick != b.last_tick) return a.last_tick < b.last_tick;
        return a.slot < b.slot;
    });
    g_race.order_count = count;
}

const RiderTiming* race_leader_timing() {
    return g_race.order_count > 0 ? timing_of_slot(g_race.order[0].slot) : nullptr;
}

bool race_leader_won() {
    const RiderTiming* leader = race_leader_timing();
    // A final mark below 0 means nobody has won. The leader must be past the final mark and have a
    // tick stamped for it.
    int final_mark = timing_final_mark(current_layout(), g_race.lap_target);
    return leader && final_mark >= 0 && leader->marks_passed > final_mark &&
           timing_mark_tick(*leader, final_mark) != -1;
}

int32_t race_earliest_finish(int lap) {
    LapLayout layout = current_layout();
    if (!lap_layout_valid(layout) || lap < 1) return -1;
    int mark = lap_finish_mark(layout, lap);
    int32_t earliest = -1;
    for (int i = 0; i < g_race.order_count; ++i) {
        const RiderTiming* t = timing_of_slot(g_race.order[i].slot);
        if (!t) continue;
        int32_t tick = timing_mark_tick(*t, mark);
        if (tick != -1 && (earliest == -1 || tick < earliest)) earliest = tick;
    }
    return earliest;
}

void race_length_update() {
    const RiderTiming* leader = race_leader_timing();
    int leader_laps = leader ? timing_laps(*leader, current_layout()) : 0;
    int32_t clock = g_world.clock, start = g_world.gate_drop_tick;
    // Only a timed race can reach this with the half-race lap still unknown. Once half the minutes
    // are gone, it becomes the lap the leader is on.
    if (g_race.half_race_lap == k_lap_unknown && clock >= start + g_race.minutes / 2)
        g_race.half_race_lap = leader_laps + 1;
    if (g_race.minutes == 0 || clock < start + g_race.minutes) return;
    // The search starts one lap below the leader's lap count, at least lap 1 and at most the
    // current target.
    int h = leader_laps - 1;
    int lap = h < 1 ? 1 : std::min<int>(g_race.lap_target, h);
    // Walks up lap by lap. Example: time ends at tick 6000, laps 1, target still k_lap_unknown.
    // Lap 5 first finished at 5900 leaves the target unchanged, because max keeps the larger
    // unknown value. Lap 6 first finished at 6100 sets the target to min(unknown, 7) = 7. Stops at
    // the first lap nobody has finished.
    for (;;) {
        int32_t crossed = race_earliest_finish(lap);
        if (crossed == -1) return;
        if (crossed >= start + g_race.minutes) {
            g_race.lap_target = std::min<int32_t>(g_race.lap_target, lap + g_race.laps);
            return;
        }
        g_race.lap_target = std::max<int32_t>(g_race.lap_target, lap + g_race.laps + 1);
        ++lap;
    }
}

void race_order_refresh() {
    if (g_race.results_final) return;
    race_order_rebuild();
    race_length_update();
    // The return value is ignored; the call is made for its side effect of setting each finished
    // flag. It runs after the rebuild and the length update because finishing depends on the
    // leader and the lap target.
    for (int i = 0; i < g_race.order_count; ++i)
        race_rider_finished(g_race.order[i].slot);
}

void race_refresh() {
    if (g_race.results_final) return;
    // The order is refreshed before the results, which read it.
    race_order_refresh();
    results_refresh();
}

int race_position_of(int slot) {
    for (int i = 0; i < g_race.order_count; ++i)
        if (g_race.order[i].slot == slot) return i;
    return -1;
}

bool race_rider_finished(int slot) {
    if (slot < 0 || slot >= k_max_riders || !g_slots[size_t(slot)].rider) return false;
    RiderTiming& timing = g_slots[size_t(slot)].rider->timing;
    const RiderTiming* leader = race_leader_timing();
    if (!leader) return timing.finished;
    return timing_finished(timing, *leader, current_layout(), g_race.lap_target);
}

bool race_off_course(const Rider& rider, int mark) {
    const RiderTiming& t = rider.timing;
    int32_t before = g_world.gate_drop_tick;
    // Looks back at most three marks and never below mark 0. Without a stamped mark there, the
    // segment starts at the gate drop.
    for (int m = mark - 1; m >= mark - 3 && m >= 0; --m)
        if (timing_mark_tick(t, m) != -1) {
            before = timing_mark_tick(t, m);
            break;
        }
    int32_t after = g_world.clock;
    // The first stamped tick from mark onward ends the segment. With none, the rider is still on
    // it, so the segment ends now.
    for (int m = mark; m <= t.marks_passed; ++m)
        if (timing_mark_tick(t, m) != -1) {
            after = timing_mark_tick(t, m);
            break;
        }
    // The first rider in the order not yet past mark ends the search with false. Riders missing
    // either stamp are skipped, and the first rider with both stamps decides. Example: before at
    // 100 s, reference segment 20 s, scale 1.5 and bias 10 s: the rider is off course once after
    // reaches 140 s.
    for (int i = 0; i < g_race.order_count; ++i) {
        const RiderTiming* other = timing_of_slot(g_race.order[i].slot);
        if (!other || other->marks_passed <= mark) return false;
        int32_t from = timing_mark_tick(*other, mark - 1), to = timing_mark_tick(*other, mark);
        if (from == -1 || to == -1) continue;
        double allowed = before * k_tick_length + (to - from) * k_tick_length * g_race.off_course_scale +
                         g_race.off_course_bias;
        return after * k_tick_length >= allowed;
    }
    return false;
}
