/*
 * Keeps each rider's lap-mark times: a growable array holding the tick at which each mark was
 * crossed, -1 for a skipped one, and marks_passed for how far along the rider is. timing_update
 * moves that position forwards or back from the checkpoint the rider stands in. Lap counts, lap
 * times, the best lap and the finish test are all read back from the recorded ticks through the
 * lap layout of the track's gates.
 */
#include "race/timing.h"

#include "base/alloc.h"
#include "base/tick.h"
#include "sim/rider.h"
#include "track/timing_gates.h"

#include <climits>

namespace {

// Room for `count` mark ticks. The array doubles, so a rider's marks cost an allocation only a few
// times a race (64, 128, 256, ... marks); a race long enough to overflow an int is refused.
bool reserve_marks(RiderTiming& t, int count) {
    // Capacity 0 and count 70 start at 64 and double once to 128; the INT_MAX / 2 limit keeps
    // doubling a value below `count` from overflowing.
    if (count <= t.mark_capacity) return true;
    if (count > INT_MAX / 2) return false;
    int grown = t.mark_capacity > 0 ? t.mark_capacity : 64;
    while (grown < count)
        grown *= 2;
    void* block = kv_realloc(t.mark_ticks, sizeof(int32_t) * size_t(grown));
    if (!block) out_of_memory();
    t.mark_ticks = static_cast<int32_t*>(block);
    t.mark_capacity = grown;
    return true;
}

bool tick_missing(const RiderTiming& t, int mark) {
    return mark >= t.mark_count || t.mark_ticks[mark] == -1;
}

} // namespace

int32_t timing_mark_tick(const RiderTiming& t, int mark) {
    if (mark < 0 || mark >= t.mark_count) return -1;
    return t.mark_ticks[mark];
}

void timing_set_marks_passed(RiderTiming& t, int passed) {
    if (passed < 0) passed = 0;
    // Moving back clears the finished flag and drops ticks of marks no longer passed; moving
    // forward keeps mark_count, leaving the marks between unrecorded.
    if (passed < t.marks_passed) t.finished = false;
    if (passed < t.mark_count) t.mark_count = passed;
    t.marks_passed = passed;
}

void timing_set_mark_tick(RiderTiming& t, int mark, int32_t tick) {
    if (mark < 0 || !reserve_marks(t, mark + 1)) return;
    // Marks skipped between the last recorded one and this one read as -1, never as old data.
    while (t.mark_count <= mark)
        t.mark_ticks[t.mark_count++] = -1;
    t.mark_ticks[mark] = tick;
}

void timing_clear(RiderTiming& t) {
    // The array is freed before the reset, so the timing starts again with no storage and capacity
    // 0.
    kv_free(t.mark_ticks);
    t = RiderTiming{};
}

bool checkpoint_contains(const Checkpoint& c, double x, double z) {
    // A half disc on the ground: within the radius and not behind the direction. Centre (0, 0),
    // radius 5, direction x: (3, 4) is in (9 + 16 = 25, dot 3), (-1, 0) is out (dot -1).
    double dx = x - c.position[0], dz = z - c.position[2];
    double r = c.radius;
    return dx * dx + dz * dz <= r * r && dx * c.direction[0] + dz * c.direction[2] >= 0;
}

int timing_update(RiderTiming& t, const TimingGates& gates, double x, double z, int32_t clock) {
    LapLayout layout = lap_layout(gates);
    if (!lap_layout_valid(layout) || t.finished) return -1;
    int passed = t.marks_passed;
    bool gap = false;
    int crossed = -1;
    for (int offset : k_mark_search) {
        int m = passed + offset;
        if (m < 0) continue;
        // Once a searched mark has no tick, `gap` stays set, letting a later match rewind the
        // rider to that gate.
        if (tick_missing(t, m)) gap = true;
        int checkpoint = lap_mark_checkpoint(gates, m);
        if (checkpoint >= 0 && checkpoint < gates.checkpoint_count &&
            checkpoint_contains(gates.checkpoints[checkpoint], x, z)) {
            // Inside an earlier gate whose mark is recorded: nothing to do there, look further.
            if (gap || offset >= 0) {
                crossed = m;
                break;
            }
            continue;
        }
        // A finish line not yet crossed cannot be jumped over.
        if (lap_mark_is_finish(layout, m) && tick_missing(t, m)) break;
    }
    if (crossed < 0) return -1;
    timing_set_mark_tick(t, crossed, clock);
    // Moving back: what was recorded after this mark belongs to a lap being ridden again.
    if (crossed + 1 < t.mark_count) t.mark_count = crossed + 1;
    t.marks_passed = crossed + 1;
    return crossed;
}

int timing_laps(const RiderTiming& t, const LapLayout& layout) {
    return laps_completed(layout, t.marks_passed);
}

double timing_lap_time(const RiderTiming& t, const LapLayout& layout, int32_t gate_drop_tick, int lap) {
    int laps = timing_laps(t, layout);
    // A negative lap means the latest completed one; lap 1 runs from the gate drop, later laps
    // from the previous finish tick. Seconds, 0 when a tick is missing.
    if (lap < 0) lap = laps;
    if (lap < 1 || lap > laps) return 0;
    int32_t start = lap == 1 ? gate_drop_tick : timing_mark_tick(t, lap_finish_mark(layout, lap - 1));
    int32_t end = timing_mark_tick(t, lap_finish_mark(layout, lap));
    if (start == -1 || end == -1) return 0;
    return double(end - start) * k_tick_length;
}

int timing_best_lap(const RiderTiming& t, const LapLayout& layout, int32_t gate_drop_tick) {
    int laps = timing_laps(t, layout);
    int best = 0;
    double best_time = 0;
    // From lap 2 on: the lap from the gate never counts as best; 0 when no later lap was timed.
    for (int lap = 2; lap <= laps; ++lap) {
        double time = timing_lap_time(t, layout, gate_drop_tick, lap);
        if (time != 0 && (best == 0 || time < best_time)) {
            best = lap;
            best_time = time;
        }
    }
    return best;
}

int timing_final_mark(const LapLayout& layout, int32_t lap_target) {
    if (lap_target < 1 || !lap_layout_valid(layout)) return -1;
    // F + (target - 1) x P - 1 in long long, clamped to INT_MAX: F = 3, P = 5 and 3 laps give mark
    // 12.
    long long mark = layout.first + (long long)(lap_target - 1) * layout.per_lap - 1;
    return mark > INT_MAX ? INT_MAX : int(mark);
}

bool timing_finished(RiderTiming& t, const RiderTiming& leader, const LapLayout& layout, int32_t lap_target) {
    if (t.finished) return true;
    int final_mark = timing_final_mark(layout, lap_target);
    // The leader must have passed and timed that mark; the rider then finishes when its latest
    // finish crossing (mark 0 before any lap) is no earlier, and the flag stays set.
    if (final_mark < 0 || leader.marks_passed <= final_mark) return false;
    int32_t won = timing_mark_tick(leader, final_mark);
    if (won == -1) return false;
    int laps = timing_laps(t, layout);
    int32_t crossed = timing_mark_tick(t, laps > 0 ? lap_finish_mark(layout, laps) : 0);
    if (crossed < won) return false;
    t.finished = true;
    return true;
}
