#pragma once
// The time trial: the player alone on the track, lap after lap, chasing the track's fastest lap. The
// running attempt is recorded as "lastlap.kvdemo" in the track's folder; a lap faster than the best (or
// the first, when the folder has no "fastlap.kvdemo" yet) is copied over "fastlap.kvdemo", which is
// played back as the ghost of the next laps. Backing up (with the abort setting on) gives up the
// attempt and starts again at the gate before the finish line.
#include <cstdint>
#include <string>

#include "race/race_reset.h"
#include "track/lap_marks.h"

struct RaceSetupContext;
struct RiderTiming;

constexpr const char* k_last_lap_demo = "lastlap.kvdemo";
constexpr const char* k_fast_lap_demo = "fastlap.kvdemo";
constexpr int k_demo_copy_block = 1024; // bytes per read and write while copying a lap's demo

struct TimeTrialState {
    int32_t best_lap = 0;         // ticks; 0 while there is none
    int32_t last_lap = 0;         // ticks; 0 after an aborted attempt or a lap that could not be timed
    int noted_laps[2] = {-1, -1}; // completed laps of the player (slot 0) and the ghost (slot 1) before
                                  // this tick, -1 for an empty slot
};
extern TimeTrialState g_time_trial;

// A full lap's time in ticks: from the first lap's finish line (mark F - 1) to the next (F + P - 1),
// when every mark between was recorded; 0 otherwise.
int32_t time_trial_lap_ticks(const RiderTiming& timing, const LapLayout& layout);
// A ghost's lap: a positive time below the best (or with no best yet) becomes the best.
void time_trial_ghost_lap(const RiderTiming& ghost, const LapLayout& layout);
// The player's lap, its bookkeeping: the last lap time, the best, and whether the attempt's demo
// becomes the fastest lap: when the folder has none, or when the lap was timed and the player was ahead
// of the ghost (`ghost_marks` -1 without one: then when the lap is the best). Returns whether it does.
bool time_trial_player_lap_times(int32_t lap_ticks, bool fast_lap_exists, int player_marks, int ghost_marks);
// Copies the folder's "lastlap.kvdemo" over its "fastlap.kvdemo" (in the home folder) in blocks,
// whole or not at all. `track` is the track's folder ("tracks/tarnwick").
bool time_trial_copy_fast_lap(const std::string& track);
// Whether the folder has a "fastlap.kvdemo".
bool time_trial_fast_lap_exists(const std::string& track);

// World tick, before the riders move: note the completed laps of the player and the ghost.
void time_trial_note_laps();
// World tick, at its end: a lap completed by the ghost or the player (only in a time trial). The game's
// set-up context is asked for only when the player completes a lap (the ghost and the recording start
// through it).
void time_trial_check_laps(RaceSetupContext (*make_context)());
// Gives up the attempt: the player back at the gate before the finish line, the last lap cleared.
void time_trial_abort(const RaceSetupContext& context);
// Best and last lap times cleared (a new time trial).
void time_trial_state_reset();
