/*
 * Ties the state history and the demo streams into the race. At the start of a tick, replayed
 * riders are placed from their history; each tick is handed to the demo recorder. rider_hidden
 * decides visibility from the slot kind, network freshness and off-course checks. playback_seek
 * moves a played demo either by simulating forward tick by tick or by jumping the reading
 * position. A backward jump also trims later marks and refreshes the race, since the order and
 * results were built from those marks.
 */
#include "race/race_replay.h"

#include <algorithm>
#include <cmath>

#include "demo/demo_playback.h"
#include "demo/demo_record.h"
#include "demo/state_history.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/timing.h"
#include "sim/rider.h"

namespace {

constexpr int32_t k_warm_up_delay = 127; // ticks network riders are shown in the past in warm-up

// Online, a local server slot outside the slot range, such as k_no_server_slot, means the player
// has no rider of its own.
bool spectating() {
    return g_race.online && (g_race.local_server_slot < 0 || g_race.local_server_slot >= k_max_riders);
}

// Finished, without a mark, or off the course at one of its last four marks.
bool exempt(const Rider& rider) {
    const RiderTiming& t = rider.timing;
    if (t.finished || t.marks_passed == 0) return true;
    // Checks marks max(1, passed - 3) through passed. With 5 marks passed, that is marks 2 to 5.
    // The lower bound keeps race_off_course from reading mark -1.
    for (int m = std::max(1, t.marks_passed - 3); m <= t.marks_passed; ++m)
        if (race_off_course(rider, m)) return true;
    return false;
}

// Drops every mark stamped after `tick` (and the ones after it): the rider is back where it was then.
void forget_marks_after(RiderTiming& timing, int32_t tick) {
    // The first mark stamped later than tick cuts the count there, dropping that mark and every
    // one after it. Unstamped marks read -1 and never cut.
    for (int m = 0; m < timing.marks_passed; ++m)
        if (timing_mark_tick(timing, m) > tick) {
            timing_set_marks_passed(timing, m);
            return;
        }
}

} // namespace

void race_replay_riders() {
    if (demo_playing()) demo_read_ahead(g_world.clock);
    // In online warm-up, replayed riders are placed k_warm_up_delay ticks behind the clock;
    // otherwise they are placed at the clock itself.
    int32_t tick = g_world.clock - (g_race.online && race_warm_up() ? k_warm_up_delay : 0);
    for (int slot = 0; slot < k_max_riders; ++slot) {
        const RiderSlot& s = g_slots[size_t(slot)];
        if (s.rider && s.kind == Replayed) history_apply(slot, tick);
    }
}

void race_record_tick(bool force) {
    demo_record_tick(g_world.clock, force);
}

bool rider_hidden(int slot) {
    if (slot < 0 || slot >= k_max_riders) return true;
    const RiderSlot& s = g_slots[size_t(slot)];
    if (!s.rider) return true;
    if (spectating() && s.kind == Local && slot != g_viewed_slot) return true;
    if (s.kind == Local || s.kind == Robot) return false;
    if (!history_covers(slot, g_world.clock)) return true;
    if (!g_race.online || spectating()) return false;
    // Reaching here means online and not spectating, so local_server_slot is a valid slot index.
    const Rider* own = g_slots[size_t(g_race.local_server_slot)].rider;
    if (!own || slot == g_race.local_server_slot) return false;
    // The difference is taken in 64 bits because the stored tick is unsigned and the clock is
    // signed.
    if (int64_t(g_world.clock) - int64_t(g_race.newest_state_tick[slot]) >= k_ticks_per_second) return true;
    // Off-course hiding applies only with at least two riders in the order and once the race has
    // run for the off-course bias in seconds.
    bool judged = g_race.order_count > 1 &&
                  (g_world.clock - g_world.gate_drop_tick) * k_tick_length >= g_race.off_course_bias;
    if (!judged || exempt(*own)) return false;
    return exempt(*s.rider);
}

bool playback_seek(double seconds, void (*run_tick)(), bool exact_old) {
    if (!demo_playing() || demo_recording()) return false;
    for (const RiderSlot& s : g_slots)
        if (s.rider && s.kind != Replayed) return false;
    int32_t ticks = int32_t(std::lround(seconds * k_ticks_per_second));
    // Forward stepping runs ticks until the clock reaches the target. A tick that leaves the clock
    // unchanged stops the loop, so it cannot spin.
    if (ticks > 0 && (demo_playback_version() == 6 || exact_old)) {
        int32_t target = g_world.clock + ticks;
        while (run_tick && g_world.clock < target) {
            int32_t before = g_world.clock;
            run_tick();
            if (g_world.clock == before) break; // a tick that does not advance the clock
        }
        return true;
    }
    // Aims one tick short of the destination, never below 0, because the tick run at the end moves
    // the clock on.
    int32_t target = std::max<int32_t>(0, g_world.clock + ticks - 1);
    demo_playback_seek(target);
    // Only a backward jump trims marks and refreshes the race; a forward jump keeps them.
    if (target < g_world.clock) {
        for (const RiderSlot& s : g_slots)
            if (s.rider) forget_marks_after(s.rider->timing, target);
        race_refresh();
    }
    g_world.clock = target;
    history_reset();
    demo_read_ahead(g_world.clock);
    if (run_tick) run_tick();
    return true;
}
