#pragma once
// How a race uses the robots: the line store's steps of the race set-up (remember, load, analyse,
// forget picks), a robot built in a slot, and each rider's part of the world tick.
#include <string>

#include "robots/autopilot.h"

struct Rider;
struct TimingGates;

// Writes the store back to its lines file when learning is on and the store holds something worth
// keeping (a file was read, or lines or statistics were learned). Nothing without a store.
void robot_lines_remember(bool learn);
// Makes the store ready for a race on `track` (folder) at `skill`: kept as it is when it already
// belongs to that track, skill and gate layout (learned lines survive the reset), else emptied and
// read from the skill's lines file; then thinned and planned. True when the store has any line.
bool robot_lines_load(const std::string& track, int skill, const TimingGates& gates);
// Drops the store (the track is unloaded).
void robot_lines_drop();
// Every line's last-picked tick back to "never" (each race set-up, after the riders are built).
void robot_lines_forget_picks();

// The slot's robot record cleared for the rider just built in it, and the auto pilot's personality
// set (null: not a robot).
void robot_rider_start(Rider& rider, const char* personality);

// A rider's auto pilot before its step (does nothing for riders without a personality).
void robot_before_step(Rider& rider, int32_t lead_ticks);
// A rider's line learning after its timing marks were updated.
void robot_after_timing(Rider& rider, const TimingGates& gates, int mark, int marks_before);

// The realign aid aims fallen riders along the robots' paths and lines from now on.
void robots_install();
// Everything back to the start (tests): store dropped, slot records cleared, realign target reset.
void robots_state_reset();
