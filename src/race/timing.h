#pragma once
// A rider's timing marks: which checkpoints it has gone through, in the lap lists' order, and when;
// its laps, lap times and best lap; whether it has finished; and whether it was off the course
// between two marks. The world tick updates every rider's marks once per tick.
//
// The mark ticks are race-clock values; -1 stands for a mark that was skipped (cut), which the
// results charge for.
#include <cstdint>

#include "track/lap_marks.h"

struct Checkpoint;
struct Rider;
struct RiderTiming;
struct TimingGates;

// Where the search for the next crossing looks, relative to the marks passed, in this order. The mark
// just passed (-1) is never looked at, so a rider reversing back through the gate it has just passed
// records nothing.
constexpr int k_mark_search[5] = {-3, -2, 0, 1, 2};

// The race clock at mark m, or -1 when it is missing or out of range.
int32_t timing_mark_tick(const RiderTiming& timing, int mark);
// Sets the marks passed. Going down truncates the mark ticks to that many entries and clears the
// finished flag (the network client, the time trial and the rewind use it).
void timing_set_marks_passed(RiderTiming& timing, int passed);
// Stores the tick of mark m, growing the ticks with -1 entries up to it.
void timing_set_mark_tick(RiderTiming& timing, int mark, int32_t tick);
// Frees the ticks and clears everything (a rider's fresh start).
void timing_clear(RiderTiming& timing);

// Whether (x, z) is inside a checkpoint: within its radius of the centre (height ignored) and on or
// beyond its line along its direction.
bool checkpoint_contains(const Checkpoint& checkpoint, double x, double z);

// One tick of the timing of a rider at (x, z) at race clock `clock` (does nothing without accepted
// timing or once finished). Looks at the marks around the next one expected (k_mark_search); a
// crossing stores the clock at that mark (skipped marks in between keep -1) and sets the marks passed
// to the mark + 1. A finish line whose tick is missing is never skipped: a rider that is not inside
// it stops the search there. A crossing back at a skipped mark two or three behind moves the marks
// passed back to it, and the ticks recorded after it are cleared, so a later lap cannot reuse them.
// Returns the mark crossed, or -1.
int timing_update(RiderTiming& timing, const TimingGates& gates, double x, double z, int32_t clock);

// Laps completed.
int timing_laps(const RiderTiming& timing, const LapLayout& layout);
// Lap n's time in seconds (0 when it cannot be told): lap 1 from the gate drop to the first finish
// line, lap n from the finish line of lap n - 1 to that of lap n. 0 for n < 1, for laps not completed
// and when either tick is missing; n < 0 asks for the last completed lap.
double timing_lap_time(const RiderTiming& timing, const LapLayout& layout, int32_t gate_drop_tick, int lap);
// The lap among 2 .. laps completed with the smallest non-zero time (the earlier on equal times); 0
// with fewer than two laps. Lap 1 starts from the gate and is never a best lap.
int timing_best_lap(const RiderTiming& timing, const LapLayout& layout, int32_t gate_drop_tick);

// The last mark a rider with `lap_target` laps to ride has to pass for the race to be won: the finish
// line of the last lap. -1 for a lap target below 1: such a race is never finished.
int timing_final_mark(const LapLayout& layout, int32_t lap_target);
// Whether a rider has finished, setting its flag when it has: once the leader has passed the final
// mark, a rider is finished when it crosses a finish line (mark 0 before its first lap) at or after
// the leader's tick there. Stays set until the marks passed go down or the rider is reset.
bool timing_finished(RiderTiming& timing, const RiderTiming& leader, const LapLayout& layout,
                     int32_t lap_target);
