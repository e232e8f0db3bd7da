#pragma once
// korvane-sim --race: a line-up set up on a shipped track through the game's own race set-up, raced
// with the game's world tick (contacts with the ground, the statues and each other, the start gate,
// the timing marks, the race order), printing the placement, the marks as they are passed, the race
// order and each rider's laps and lap times as JSON lines.
#include <string>
#include <vector>

struct SimRaceOptions {
    std::string track;      // "tarnwick": race on tracks/tarnwick; empty: no race
    std::vector<int> codes; // line-up codes by slot; empty: `riders` robots from slot 0
    int riders = 1;
    double minutes = 0; // race length
    int laps = 5;
    std::string follow; // centre-line listing the riders steer along ("" = scripted controls)
    double pace = 30;   // ft/s on the straights when following
    int32_t clock = 0;  // the race clock before the set-up (it seeds the roster and the start)
    long ticks = 1280;
    long every = 128;
    bool events = true;       // a line for every mark passed
    bool until_final = false; // stop once the results are final
    int skill = 0;      // robot skill: the lines file the robots ride (0 novice, 1 amateur, 2 expert)
    bool learn = false; // learned lines are written back when the race ends
    bool practice = false;
    std::string course;       // centre-line listing to measure progress along ("" = none)
    bool until_done = false;  // stop once every rider has finished (at most `ticks`)
};

// Parses a line-up: comma-separated codes by slot ("1,2,2,1012"). False for anything else.
bool sim_race_parse_lineup(const char* text, std::vector<int>& codes);

// Runs the race; the inputs of `script_inputs` (nine per tick, may be null) drive riders that do not
// follow the centre line. Returns the exit status: 0 after the run, 1 when the track cannot be loaded
// or the physics cannot start, 2 when the centre line cannot be read.
int sim_race_run(const SimRaceOptions& options, void (*script_inputs)(double seconds, float inputs[9]));
