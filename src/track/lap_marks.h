#pragma once
// Timing marks and laps. A race is a sequence of timing marks: marks 0 .. F-1 are the entries of the
// first-lap list (from the start to the first crossing of the finish line), and every further lap
// repeats the P entries of the normal-lap list. A mark's checkpoint is the list entry at its place in
// the sequence (without the marker of a marked entry). Both lists end with the finish line, so the
// finish line of lap n (n >= 1) is mark F - 1 + (n - 1) * P.
//
// Plain arithmetic over the two list lengths: callers with a track pass its timing gates; a layout
// without accepted timing (`enabled` 0) has no marks at all.
struct TimingGates;

struct LapLayout {
    int first = 0;   // F: entries of the first-lap list
    int per_lap = 0; // P: entries of the normal-lap list
};

// The layout of a track's timing gates; both counts 0 when its timing is not accepted.
LapLayout lap_layout(const TimingGates& gates);
// Whether laps can be counted: both lists have entries.
inline bool lap_layout_valid(const LapLayout& l) {
    return l.first > 0 && l.per_lap > 0;
}

// Place of mark m (m >= 0) in the concatenated lists: m below F, else F + (m - F) mod P.
int lap_sequence_position(const LapLayout& l, int mark);
// The checkpoint of mark m, the marker taken off; -1 without timing or for a negative mark.
int lap_mark_checkpoint(const TimingGates& gates, int mark);
// Whether mark m's list entry carries the marker.
bool lap_mark_flagged(const TimingGates& gates, int mark);
// Whether mark m is a crossing of the finish line.
bool lap_mark_is_finish(const LapLayout& l, int mark);
// Laps completed with `passed` marks passed.
int laps_completed(const LapLayout& l, int passed);
// The position within the current lap with `passed` marks passed.
int lap_position(const LapLayout& l, int passed);
// The finish-line mark of lap n (n >= 1).
int lap_finish_mark(const LapLayout& l, int lap);
