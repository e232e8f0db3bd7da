#pragma once
// The race record: race length, the lap target and what the race set-up decided. The rider slots
// and the race clock are world state (sim/world.h).
#include "sim/world.h"

struct Race {
    int minutes = 0;
    int laps = 0;
    bool track_loaded = false; // a track is loaded (the terrain exists)
    bool time_trial = false;
};

extern Race g_race;

// Sets the race record and the world state back to their start values (tests and shutdown).
void race_state_reset();
