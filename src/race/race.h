#pragma once
// The race record: race length, the lap target, the race order and what the race set-up decided. The
// rider slots and the race clock are world state (sim/world.h); each rider's marks are in its record
// (RiderTiming, sim/rider.h).
//
// There is no single race-state variable: the state follows from the clock, the gate-drop tick, the
// lap target and the riders' finished flags (race_phase).
#include <cstdint>

#include "sim/world.h"

// The lap target and the half-race lap while the race has not decided them yet.
constexpr int32_t k_lap_unknown = 1000000;
// Five seconds in ticks: the robots' launch and the starter's boards are timed from it.
constexpr int32_t k_five_second_mark = 5 * k_ticks_per_second;
// The server start assignment (and the local player's server slot) meaning "none": online this is
// warm-up, before the server has given the player a place on the gate.
constexpr int k_no_server_slot = k_max_riders;

// One place in the race order.
struct RaceOrderEntry {
    int32_t slot;
    int32_t marks;     // marks passed
    int32_t last_tick; // race clock at the last mark passed, 0 when none
};

struct Race {
    int32_t minutes = 0; // ticks of the timed part of the race; 0 for a race by laps only
    int32_t laps = 0;    // the laps setting
    int32_t lap_target = k_lap_unknown;
    int32_t half_race_lap = k_lap_unknown;
    int32_t five_second_mark = k_five_second_mark;
    bool results_final = false;
    bool time_trial = false;
    RaceOrderEntry order[k_max_riders] = {};
    int order_count = 0;
    int32_t false_start_penalty = 0; // online: ticks the local rider is still held
    float local_start[3] = {};       // the local rider's frame position right after the set-up

    // Online: the race set-up takes the flag from its caller; the network client fills the rest
    // (offline they keep their defaults).
    bool online = false;
    int server_start_assignment = k_no_server_slot; // the player's gate position from the server
    int local_server_slot = k_no_server_slot;       // the slot the server gave the local player
    uint32_t newest_state_tick[k_max_riders] = {};  // newest tick with network state, per slot
    float off_course_bias = 10.0f;                  // seconds
    float off_course_scale = 1.5f;
};

extern Race g_race;

enum RacePhase {
    RaceCountdown,    // before the gate drops
    RaceRacing,       // the gate has dropped and nobody has finished the race
    RaceFinishing,    // the leader has passed the final finish line; riders finish one by one
    RaceResultsFinal, // the results are written and the order no longer changes
    RaceWarmUp,       // online, before the server has given the player a place: no rider contact
};

// Whether the server is warming up (online, no start assignment for the player yet).
bool race_warm_up();
// The state of the race now.
RacePhase race_phase();

// "%d laps", "%d minutes" or "%d minutes + %d laps" for a race length (minutes in ticks).
void race_length_text(int32_t minutes, int laps, char* out, int size);

// Sets the race record and the world state back to their start values (tests and shutdown). The
// riders in the slots are not destroyed here: that is the race set-up's job (race_free_riders).
void race_state_reset();
