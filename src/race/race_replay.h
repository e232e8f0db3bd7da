#pragma once
// The state history's part in a race: replayed riders placed from their rings at the start of every
// world tick (with the demo being played read ahead first), every tick's states added to the rings and
// the demo being recorded, which riders are shown, and moving a played demo back and forward in
// time.
#include <cstdint>

// World tick, first step: a playing demo reads ahead, then every Replayed rider is placed from its ring
// at the race clock (online in warm-up, 127 ticks in the past).
void race_replay_riders();
// World tick, after the clock advanced: the riders simulated here enter their rings every fourth tick,
// and the demo being recorded gets its chunk every sixteenth (with force, at once).
void race_record_tick(bool force);

// Whether the rider in the slot is neither drawn nor heard this frame: an empty slot; online as a
// spectator, a Local rider that is not followed; a replayed rider without a state within a second of
// the clock; online, a remote rider whose newest state is a second old; and, once the race has run
// for the off-course bias, a remote rider that has finished, has no mark yet or was off the course
// at one of its last marks while the own rider is none of these.
bool rider_hidden(int slot);
// Moves a played demo by `seconds`. Only while a demo plays, nothing is recorded and every slot is
// empty or replayed (so never while racing against a demo). Forward in a version 6 demo the race is
// simulated on by `run_tick` (without drawing) unless `exact_old` asks the older versions to do the
// same; otherwise the reading position moves to the target, the marks stamped after it are removed,
// the clock is set, the rings are cleared and refilled and one tick is run. False when not allowed.
bool playback_seek(double seconds, void (*run_tick)(), bool exact_old = false);
