#pragma once
// Where the game starts races: the menu line-up, the set-up context built from the settings and the
// launch options, the start-up's first race, and the --warp restart at the end of each race.
#include <cstdint>

#include "race/race_reset.h"

// The line-up the menus and the restart use.
extern Lineup g_lineup;

// Every code 0 (the slots' defaults); without a demo to play, slot 0 asks for a robot.
void lineup_reset(bool demo);
// Moves every code one slot on (the last wraps to slot 0).
void lineup_rotate(Lineup& lineup);

// The set-up context from the settings, the launch options and the selected track.
RaceSetupContext race_setup_context();
// A race set-up with the game's context. 1 on success, 0 when the track cannot be loaded.
int game_reset_race(const Lineup* lineup, bool playback, bool record, int32_t minutes, int32_t laps,
                    int skill);
// The race the menus start (and the restart): the menu line-up with the configured minutes, laps,
// demo recording and robot skill.
int game_start_configured_race();

// Starts the next event of a series (race/series.h) with the record-demo setting: entered, its result
// counts for the standings; practised, it does not. 0 when every event is done or the track cannot be
// loaded.
int game_start_series_event(int series, bool entered);

// Start-up: with a start track (or a demo), the first race: all codes 0 but slot 0 a robot (unless a
// demo is played), no time limit, 1000 laps.
void startup_first_race();

// --warp: whether the leader has completed the race's lap target.
bool warp_restart_due();
// Rotates the line-up by one slot and starts the configured race again.
void warp_restart();
