#pragma once
// The results of a race: when it is over, the charges for cut track, the final order and the results
// file. The race is over once every rider that still counts has finished; the refresh then builds the
// final order once (the marks and ticks with the penalties in), writes "results.txt" into the home
// folder when the winner has finished, records the series event and sets the results-final flag, after
// which nothing about the order changes until the next race set-up.
//
// Cutting: every run of skipped marks (tick -1) ending at a recorded mark is compared with what the
// field took over the same stretch; a rider that was quicker than the field's average plus a second is
// charged the difference. A charge longer than the rider's best lap takes whole laps away instead.
#include <cstdint>
#include <string>

#include "race/race.h"
#include "track/lap_marks.h"

struct RiderTiming;

// One second of allowance over the field's time through a cut stretch.
constexpr int32_t k_cut_allowance = k_ticks_per_second;
// Replayed riders whose recorded history ends this long before the race clock no longer hold the race
// up (offline).
constexpr int32_t k_replay_stale = 10 * k_ticks_per_second;
// Network riders whose newest state is this old no longer hold the race up (online).
constexpr int32_t k_network_stale = k_ticks_per_second;
constexpr const char* k_results_file = "@results.txt";

// A place in the final order: the race-order entry with the penalty in its marks and tick.
struct FinalEntry {
    RaceOrderEntry entry; // marks passed less the laps taken away; last-mark tick plus the penalty
    int32_t penalty = 0;  // ticks added for cutting (what remains after laps were taken away)
    int laps_taken = 0;   // whole laps taken away for cutting
};

struct ResultsState {
    FinalEntry order[k_max_riders] = {};
    int count = 0;
    bool written = false; // the results file was written for this race
};
extern ResultsState g_results;

// What the results layer asks of the layers that plug in later; a null hook leaves the rider counting.
struct ResultsHooks {
    // The newest tick of a replayed rider's recorded history (-1 when none).
    int32_t (*replay_newest_tick)(int slot) = nullptr;
};
extern ResultsHooks g_results_hooks;

// The average time in ticks the field took from mark a (a < 0: the gate drop) to mark b, over every
// rider of the race order that rode the stretch without a skipped mark (online in warm-up, only the
// replayed riders). From the second lap on the same stretch of every completed lap counts, averaged per
// rider. 0 when nobody rode it.
int32_t results_segment_reference(int a, int b);
// The ticks a rider is charged for cutting: for each run of skipped marks ending at a recorded mark,
// what it saved against the field's time over the stretch plus the allowance. A run that starts at the
// first mark is measured from the gate drop.
int32_t results_cut_penalty(const RiderTiming& timing, const LapLayout& layout, int32_t gate_drop_tick);
// The final-order entry of a rider: its race-order entry with the penalty in (laps taken away while the
// penalty exceeds its best lap and it has more than the first lap's marks).
FinalEntry results_final_entry(const RaceOrderEntry& entry, const RiderTiming& timing,
                               const LapLayout& layout, int32_t gate_drop_tick);

// Whether the race is over: no rider that still counts is unfinished.
bool results_race_over();
// Builds the final order from the race order (sorted as the race order is).
void results_build_final_order();
// The refresh after the race order's: once the race is over, the final order, the results file when the
// winner has finished, then the results-final flag (and the on-final hook). Nothing once final.
void results_refresh();

// The text of the results file for the final order, dated `date` (calendar seconds).
std::string results_file_text(long date);
// Writes "results.txt" through a temporary file renamed into place, so a reader never sees half a file.
// False when it cannot be written (nothing is left behind then).
bool results_write_file(const char* path);

// Writes "@name" into the home folder whole or not at all: into "name.tmp" beside it, then renamed over
// the old file, so a crash or a full disk never leaves half a file for the next run to read. False when
// it could not be written (the old file is then untouched).
bool home_file_write(const char* name, const std::string& bytes);

// The order being shown: the final order once final (with penalties), else the race order.
int results_shown_count();
RaceOrderEntry results_shown_entry(int index);
// The penalty entry of a slot in the final order (null when the results are not final or no entry).
const FinalEntry* results_final_of(int slot);

// Minutes, seconds and milliseconds of a tick count, "%d:%02d.%03d" with the minutes at least `width`
// wide.
void results_time_text(int32_t ticks, int width, char* out, int size);

void results_state_reset();
