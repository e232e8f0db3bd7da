#pragma once
// Race control's part of the world tick: the timing marks after each rider's step, the start gate,
// the race clock and the race order; and online, the contact set of the local rider.
#include <cstdint>

#include "track/flaggers.h"

struct Rider;

// Updates the rider's timing marks from its frame's position at the race clock, through the loaded
// track's timing gates.
void race_update_timing(Rider& rider);
// How far the robot in a slot leads the race: the second rider's tick at its latest mark less this
// rider's tick there, when this rider is first of two or more; else 0.
int32_t race_robot_lead(int slot);
// A robot's controls for this tick (nothing for other kinds of slot).
void race_robot_step(int slot);
// The start gate's pieces for this tick (online in warm-up the drop is taken 127 ticks later).
void race_animate_gate();
// Advances the race clock by one tick and refreshes the race order and, offline, the results; online
// the results only when the new clock ends in nine set bits (every 512th tick).
void race_clock_advance();
// The contact step online: the local rider against the ground, the objects and the eligible network
// riders. Nothing without a local rider.
void race_contacts_online();

// What the flaggers show now: the race clock and start, the leader's completed laps, the lap target and
// the race's marker lap (the half-race lap) for the lap board.
FlaggerRace race_flagger_state();
// Marks every checkpoint that a crashed rider is down at (the checkpoint of the next mark it expects)
// and clears the others; the checkpoint flaggers show their flag there.
void race_mark_riders_down();
// Both, then the flaggers' boards for this frame (the scene calls it before drawing the track).
void race_flaggers_update();
