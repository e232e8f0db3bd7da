/*
 * Keeps the time trial's lap bookkeeping from the world tick. time_trial_note_laps stores the lap
 * counts of slot 0 (the player) and slot 1 (the ghost) before the riders move, and
 * time_trial_check_laps compares them afterwards. A ghost lap can only lower the best time. A
 * player lap goes through player_lap, which settles the times, may keep the attempt's demo as the
 * fastest lap, reloads the ghost and restarts timing and recording from the finish line.
 */
#include "race/time_trial.h"

#include "data/search_paths.h"
#include "data/stream.h"
#include "demo/demo_playback.h"
#include "demo/demo_record.h"
#include "platform/log.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "race/timing.h"
#include "sim/rider.h"
#include "track/track_load.h"
#include "track/track_objects.h"

#include <cstdio>

TimeTrialState g_time_trial{};

namespace {

// -1 for an empty slot, the same value noted_laps uses, so an empty slot never counts a lap.
int laps_of_slot(int slot) {
    const Rider* r = g_slots[size_t(slot)].rider;
    return r ? timing_laps(r->timing, lap_layout(g_track_objects.gates)) : -1;
}

std::string demo_name(const std::string& track, const char* file) {
    return "@" + track + "/" + file;
}

// The player's lap: the ghost's stream and the attempt's recording closed, every other rider removed,
// the times kept, the fastest lap's demo replaced when this lap is it and played as the new ghost, and
// the next lap begun at the finish line just crossed, recorded anew.
void player_lap(const RaceSetupContext& context) {
    Rider* player = g_slots[0].rider;
    const Rider* ghost = g_slots[1].rider;
    // Both mark counts are read first: race_free_riders_from(1) below removes the ghost rider.
    int player_marks = player->timing.marks_passed;
    int ghost_marks = ghost ? ghost->timing.marks_passed : -1;
    demo_playback_close();
    demo_record_stop(); // "lastlap.kvdemo" is complete before it is copied
    race_free_riders_from(1, context.graphics);
    LapLayout layout = lap_layout(g_track_objects.gates);
    // With no valid lap layout nothing is timed or copied; only the recording restarts.
    if (lap_layout_valid(layout)) {
        bool exists = time_trial_fast_lap_exists(g_track.name);
        int32_t lap = time_trial_lap_ticks(player->timing, layout);
        if (time_trial_player_lap_times(lap, exists, player_marks, ghost_marks) &&
            !time_trial_copy_fast_lap(g_track.name))
            log_printf("The fastest lap could not be kept for %s\n", g_track.name.c_str());
        // Mark F - 1 is the first lap's finish line; the ghost and the player's timing both
        // restart there, so each new lap is measured as a first full lap.
        race_load_ghost(context, layout.first - 1);
        timing_set_marks_passed(player->timing, layout.first - 1);
        race_update_timing(*player);
    }
    race_record_start(context);
    race_refresh();
}

} // namespace

int32_t time_trial_lap_ticks(const RiderTiming& t, const LapLayout& layout) {
    if (!lap_layout_valid(layout)) return 0;
    // With F = 3 and P = 5 the lap runs from mark 2 to mark 7; a -1 at any of those marks gives 0,
    // not a partial time.
    int from = layout.first - 1, to = layout.first + layout.per_lap - 1;
    for (int m = from; m <= to; ++m)
        if (timing_mark_tick(t, m) == -1) return 0;
    return timing_mark_tick(t, to) - timing_mark_tick(t, from);
}

void time_trial_ghost_lap(const RiderTiming& ghost, const LapLayout& layout) {
    int32_t lap = time_trial_lap_ticks(ghost, layout);
    if (lap > 0 && (g_time_trial.best_lap == 0 || lap < g_time_trial.best_lap)) g_time_trial.best_lap = lap;
}

bool time_trial_player_lap_times(int32_t lap, bool fast_lap_exists, int player_marks, int ghost_marks) {
    // last_lap takes even an untimed 0. The best is lowered before the comparison below, so a new
    // best passes `lap <= best_lap`: with best 3000, a lap of 2900 makes the best 2900 and returns
    // true.
    g_time_trial.last_lap = lap;
    if (lap > 0 && (g_time_trial.best_lap == 0 || lap < g_time_trial.best_lap)) g_time_trial.best_lap = lap;
    // With no fastest lap yet any lap is kept, even an untimed one.
    if (!fast_lap_exists) return true;
    if (lap <= 0) return false;
    // Ahead of the ghost is quicker than the fastest lap. Without a ghost on the track there is nothing to
    // be ahead of: only a lap at least as quick as the best replaces the fastest lap.
    return ghost_marks >= 0 ? player_marks > ghost_marks : lap <= g_time_trial.best_lap;
}

bool time_trial_fast_lap_exists(const std::string& track) {
    DataStream* s = stream_open(demo_name(track, k_fast_lap_demo).c_str(), "rb");
    if (!s) return false;
    stream_close(s);
    return true;
}

bool time_trial_copy_fast_lap(const std::string& track) {
    const char* home = search_root(0);
    // search_root(0) is the home folder; without it or a track name nothing is written.
    if (!home || track.empty()) return false;
    DataStream* from = stream_open(demo_name(track, k_last_lap_demo).c_str(), "rb");
    if (!from) return false;
    std::string path = std::string(home) + track + "/" + k_fast_lap_demo;
    // The copy goes to a temporary file, renamed over the fastest lap only when every block was
    // written and both streams closed cleanly; any failure removes it and the old fastest lap
    // stays.
    std::string temporary = path + ".tmp";
    make_folders_for(path.c_str());
    DataStream* to = stream_open(temporary.c_str(), "wb");
    bool ok = to != nullptr;
    char block[k_demo_copy_block];
    while (ok) {
        size_t got = stream_read(from, block, sizeof block);
        // A read of 0 bytes ends the copy; stream_error then separates a read fault from the end
        // of the file.
        if (got == 0) break;
        ok = stream_write(to, block, got) == got;
    }
    ok = ok && !stream_error(from);
    stream_close(from);
    if (to) ok = stream_close(to) && ok;
    if (ok && stream_rename(temporary.c_str(), path.c_str())) return true;
    remove(temporary.c_str());
    return false;
}

void time_trial_note_laps() {
    if (!g_race.time_trial) return;
    g_time_trial.noted_laps[0] = laps_of_slot(0);
    g_time_trial.noted_laps[1] = laps_of_slot(1);
}

void time_trial_check_laps(RaceSetupContext (*make_context)()) {
    if (!g_race.time_trial) return;
    LapLayout layout = lap_layout(g_track_objects.gates);
    const Rider* ghost = g_slots[1].rider;
    // A lap counts when the completed laps rose since the count noted before the riders moved; a
    // slot noted as -1 is ignored.
    if (ghost && g_time_trial.noted_laps[1] >= 0 && laps_of_slot(1) > g_time_trial.noted_laps[1])
        time_trial_ghost_lap(ghost->timing, layout);
    if (g_slots[0].rider && g_time_trial.noted_laps[0] >= 0 && laps_of_slot(0) > g_time_trial.noted_laps[0])
        player_lap(make_context ? make_context() : RaceSetupContext{});
}

void time_trial_abort(const RaceSetupContext& context) {
    race_time_trial_restart(context);
}

void time_trial_state_reset() {
    g_time_trial = TimeTrialState{};
}
