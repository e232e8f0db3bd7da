/*
 * Derives the race phase from the race record and the world clock, formats race lengths as text,
 * and resets the world, race and results state together. The phase checks run in a fixed order, so
 * warm-up outranks final results, and final results outrank the countdown.
 */
#include "race/race.h"

#include "base/tick.h"
#include "race/race_order.h"
#include "race/results.h"

#include <cstdio>

Race g_race{};

bool race_warm_up() {
    return g_race.online && g_race.server_start_assignment == k_no_server_slot;
}

RacePhase race_phase() {
    if (race_warm_up()) return RaceWarmUp;
    if (g_race.results_final) return RaceResultsFinal;
    if (g_world.clock < g_world.gate_drop_tick) return RaceCountdown;
    return race_leader_won() ? RaceFinishing : RaceRacing;
}

void race_length_text(int32_t minutes, int laps, char* out, int size) {
    if (minutes <= 0) {
        snprintf(out, size_t(size), "%d laps", laps);
        return;
    }
    // minutes holds ticks: times seconds per tick, divided by 60, plus 0.5 rounds to whole minutes
    // before the truncating cast.
    int whole = int(minutes * k_tick_length / 60 + 0.5);
    if (laps > 0)
        snprintf(out, size_t(size), "%d minutes + %d laps", whole, laps);
    else
        snprintf(out, size_t(size), "%d minutes", whole);
}

void race_state_reset() {
    world_state_reset();
    g_race = Race{};
    results_state_reset();
}
