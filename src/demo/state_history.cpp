/*
 * Keeps one tick-ordered ring of packed states per rider slot and reads back the state a rider
 * shows at a tick. add_state_to_history stores states, and history_record_simulated feeds it for
 * riders that are not replayed. history_bracket finds the entries around a tick, history_sample
 * blends them, and history_apply passes the sample to the registered applier or unpacks it onto
 * the slot's rider. The interpolation switch and the applier are file-wide state that
 * history_state_reset puts back to their defaults.
 */
#include "demo/state_history.h"

#include <algorithm>

#include "base/messages.h"
#include "sim/rider.h"

HistoryRing g_history[k_max_riders];

namespace {

bool g_interpolate = true;
HistoryApplier g_applier = nullptr;

// Maps any index, negative ones included, into 0..127. For example, wrap(-1) is 127, so stepping
// back from entry 0 reaches the last entry.
int wrap(int i) {
    return (i % k_history_length + k_history_length) % k_history_length;
}

bool slot_ok(int slot) {
    return slot >= 0 && slot < k_max_riders;
}

void place_rider(int slot, const HistorySample& s) {
    Rider* rider = g_slots[size_t(slot)].rider;
    if (!rider || !rider->bodies[BodyFrame]) return; // a record without bodies has nothing to place
    // All three states are unpacked against the rider's current frame.
    PackingFrame frame = packing_frame(*rider);
    RiderState before = state_unpack(s.before, frame);
    RiderState after = state_unpack(s.after, frame);
    RiderState current = state_unpack(s.current, frame);
    rider_apply_history(*rider, before, after, s.span, current);
}

} // namespace

void history_clear(int slot) {
    if (!slot_ok(slot)) return;
    HistoryRing& r = g_history[slot];
    for (HistoryEntry& e : r.entries)
        e.tick = k_history_empty_tick;
    // Adding advances head before writing, so the first state after a clear lands in entry 1.
    r.head = 0;
    r.unwritten = 0;
}

void history_reset() {
    for (int slot = 0; slot < k_max_riders; ++slot)
        history_clear(slot);
}

bool add_state_to_history(int slot, const PackedRiderState& state, int32_t tick) {
    if (!slot_ok(slot)) {
        add_message("add_state_to_history: slot out of range");
        return false;
    }
    if (tick < 0) return false; // -1 marks an empty entry; no state is older than the race
    HistoryRing& r = g_history[slot];
    // An empty ring's head reads -1, so any tick of 0 or more is accepted as the first state.
    int32_t newest = r.entries[r.head].tick;
    // Late and repeated states are dropped: the ring is ordered by tick with the head at the newest.
    if (newest != k_history_empty_tick && tick <= newest) return false;
    // Once all 128 entries are filled, this overwrites the oldest.
    r.head = wrap(r.head + 1);
    r.entries[r.head].tick = tick;
    r.entries[r.head].state = state;
    if (r.unwritten < k_history_length) ++r.unwritten;
    return true;
}

bool history_bracket(int slot, int32_t tick, HistoryBracket& out) {
    if (!slot_ok(slot)) return false;
    const HistoryRing& r = g_history[slot];
    // Clamping keeps T above the empty marker -1, so the walk below always stops at an empty
    // entry.
    if (tick < 0) tick = 0;
    if (r.entries[r.head].tick == k_history_empty_tick) return false;
    int i = r.head, steps = 0;
    // Steps back past every entry at or after T. Take ticks 4, 8 and 12 in entries 1 to 3. T = 10
    // gives 8 and 12, and T = 8 gives 4 and 8. T = 2 stops at empty entry 0 and gives 4 and 8. T =
    // 20 takes no step and gives 8 and 12.
    while (steps < k_history_length && r.entries[i].tick >= tick) {
        i = wrap(i - 1);
        ++steps;
    }
    int earlier, later;
    if (steps == 0) {
        // Every state is older than T: the newest two carry the rider on.
        later = r.head;
        earlier = wrap(r.head - 1);
        if (r.entries[earlier].tick == k_history_empty_tick) earlier = r.head;
    } else if (steps == k_history_length || r.entries[i].tick == k_history_empty_tick) {
        // T is before every state: the oldest one shows.
        earlier = wrap(i + 1);
        // Here steps == 1 means only the head is stored.
        later = steps == 1 ? earlier : wrap(earlier + 1);
    } else {
        earlier = i;
        later = wrap(i + 1);
    }
    out.earlier = earlier;
    out.later = later;
    out.t0 = r.entries[earlier].tick;
    out.t1 = r.entries[later].tick;
    return true;
}

bool history_sample(int slot, int32_t tick, HistorySample& out) {
    HistoryBracket b;
    if (!history_bracket(slot, tick, b)) return false;
    if (tick < 0) tick = 0;
    const HistoryRing& r = g_history[slot];
    out.before = r.entries[b.earlier].state;
    out.after = r.entries[b.later].state;
    out.span = b.t1 - b.t0;
    if (b.t0 < tick && b.t0 != b.t1) {
        // T is capped at 64 ticks past t1 and summed in 64 bits. With t0 = 8 and t1 = 12, T = 20
        // gives u = 3, while T = 100 is capped at 76 and gives 17.
        double u = double(std::min<int64_t>(tick, int64_t(b.t1) + k_history_extrapolation) - b.t0) /
                   double(b.t1 - b.t0);
        out.current = g_interpolate ? state_interpolate(out.before, out.after, u) : out.before;
    } else {
        // When T is at or before t0, or the ring holds a single entry, the earlier state shows as
        // it is.
        out.current = out.before;
    }
    return true;
}

bool history_covers(int slot, int32_t tick) {
    HistoryBracket b;
    if (!history_bracket(slot, tick, b)) return false;
    if (tick < 0) tick = 0;
    // Past the newest state, t1 is below T, so only the distance from t0 limits coverage.
    return int64_t(b.t1) - tick <= k_history_cover && int64_t(tick) - b.t0 <= k_history_cover;
}

int32_t history_newest_tick(int slot) {
    if (!slot_ok(slot)) return k_history_empty_tick;
    const HistoryRing& r = g_history[slot];
    return r.entries[r.head].tick;
}

void history_set_interpolation(bool on) {
    g_interpolate = on;
}

void history_apply(int slot, int32_t tick) {
    HistorySample sample;
    if (!history_sample(slot, tick, sample)) return;
    if (g_applier)
        g_applier(slot, sample);
    else
        place_rider(slot, sample);
}

void history_set_applier(HistoryApplier applier) {
    g_applier = applier;
}

void history_record_simulated(int32_t tick) {
    for (int slot = 0; slot < k_max_riders; ++slot) {
        const RiderSlot& s = g_slots[size_t(slot)];
        // A tick at or before the slot's newest is dropped by add_state_to_history.
        if (!s.rider || s.kind == Replayed || !s.rider->bodies[BodyFrame]) continue;
        add_state_to_history(slot, state_pack(rider_capture_state(*s.rider), packing_frame(*s.rider)), tick);
    }
}

void history_state_reset() {
    history_reset();
    g_interpolate = true;
    g_applier = nullptr;
}
