#pragma once
// The state history: for every rider slot a ring of the last 128 packed states with their ticks.
// Riders simulated here add a state every fourth tick; riders of other players and of demos get
// theirs from the network or the demo file. A replayed rider is shown by reading its ring at the
// current tick, between its two bracketing states or at most half a second past the newest.
#include <cstdint>

#include "demo/packed_state.h"
#include "sim/world.h"

constexpr int k_history_length = 128;
constexpr int32_t k_history_empty_tick = -1;
// How far past its newest state a rider is carried on (positions and engine speed).
constexpr int32_t k_history_extrapolation = 64;
// How far from its bracketing states a tick may lie and still be covered.
constexpr int32_t k_history_cover = 128;

struct HistoryEntry {
    int32_t tick = k_history_empty_tick;
    PackedRiderState state{};
};

struct HistoryRing {
    HistoryEntry entries[k_history_length];
    int head = 0;      // the newest entry
    int unwritten = 0; // entries added since the demo writer took them (at most 128)
};

extern HistoryRing g_history[k_max_riders];

// Every ring empty (race set-up, playback jumps, tests).
void history_reset();
void history_clear(int slot);

// Stores a state as the slot's newest. A state whose tick is already in the ring, or older than the
// newest, is dropped so the ring stays ordered by tick. A slot outside 0..159 is reported
// ("add_state_to_history: slot out of range") and nothing is stored. True when stored.
bool add_state_to_history(int slot, const PackedRiderState& state, int32_t tick);

// The two entries that bracket tick T (index into the ring) and their ticks. False for an empty
// ring.
struct HistoryBracket {
    int earlier = 0, later = 0;
    int32_t t0 = 0, t1 = 0;
};
bool history_bracket(int slot, int32_t tick, HistoryBracket& out);

// The state shown at tick T: interpolated between the bracketing states, carried on at most 64
// ticks past the newest, or the earlier state itself before the oldest. `before` and `after` are the
// bracketing states and `span` their distance in ticks. False for an empty ring.
struct HistorySample {
    PackedRiderState before{}, after{}, current{};
    int span = 0;
};
bool history_sample(int slot, int32_t tick, HistorySample& out);

// Whether T is within 128 ticks after the earlier and 128 before the later bracketing state.
bool history_covers(int slot, int32_t tick);
// The newest tick of the slot's ring, or -1 when it is empty.
int32_t history_newest_tick(int slot);

// States from the first demo files are shown without interpolation.
void history_set_interpolation(bool on);

// Places the rider in slot `slot` as it was at `tick` (nothing for an empty ring or slot).
void history_apply(int slot, int32_t tick);

// Who is handed the sample (tests record it); null restores placing the slot's rider.
using HistoryApplier = void (*)(int slot, const HistorySample& sample);
void history_set_applier(HistoryApplier applier);

// Every Local and Robot rider's state packed into its ring at `tick` (the tick's history step).
void history_record_simulated(int32_t tick);

void history_state_reset();
