/*
 * Turns the two timing lists of the track into lap arithmetic: lap_layout gives their lengths, and
 * the other functions map marks and counts of passed marks onto those lengths. The examples below
 * use F = 3, P = 4.
 */
#include "track/lap_marks.h"

#include "track/timing_gates.h"

LapLayout lap_layout(const TimingGates& gates) {
    if (!gates.enabled) return LapLayout{};
    return LapLayout{gates.first_lap.count, gates.normal_lap.count};
}

int lap_sequence_position(const LapLayout& l, int mark) {
    // Marks before F, or a layout without laps, map to themselves. Mark 9 gives 3 + (6 mod 4) = 5.
    if (mark < l.first || l.per_lap <= 0) return mark;
    return l.first + (mark - l.first) % l.per_lap;
}

namespace {

// The list entry of mark m, or -1.
int entry_of(const TimingGates& gates, int mark) {
    LapLayout l = lap_layout(gates);
    if (mark < 0 || !lap_layout_valid(l)) return -1;
    int at = lap_sequence_position(l, mark);
    // A marked entry is stored as the checkpoint plus k_lap_marker, so the callers below check for
    // it or subtract it.
    return at < l.first ? gates.first_lap.entries[at] : gates.normal_lap.entries[at - l.first];
}

} // namespace

int lap_mark_checkpoint(const TimingGates& gates, int mark) {
    int entry = entry_of(gates, mark);
    if (entry < 0) return -1;
    return entry >= k_lap_marker ? entry - k_lap_marker : entry;
}

bool lap_mark_flagged(const TimingGates& gates, int mark) {
    return entry_of(gates, mark) >= k_lap_marker;
}

bool lap_mark_is_finish(const LapLayout& l, int mark) {
    if (l.per_lap <= 0) return false;
    int after = mark + 1 - l.first;
    // Mark 2 gives 0 and mark 6 gives 4, so both are finish crossings; mark 5 gives 3, which is
    // not.
    return after >= 0 && after % l.per_lap == 0;
}

int laps_completed(const LapLayout& l, int passed) {
    if (passed < l.first || l.per_lap <= 0) return 0;
    // 3 marks passed gives 1 lap and 7 gives (4 / 4) + 1 = 2.
    return (passed - l.first) / l.per_lap + 1;
}

int lap_position(const LapLayout& l, int passed) {
    if (passed < l.first || l.per_lap <= 0) return passed;
    // 7 marks passed gives 1, the first mark of a new lap.
    return (passed - l.first) % l.per_lap + 1;
}

int lap_finish_mark(const LapLayout& l, int lap) {
    // Lap 2 gives 3 - 1 + 4 = 6, which agrees with lap_mark_is_finish.
    return l.first - 1 + (lap - 1) * l.per_lap;
}
