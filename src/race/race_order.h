#pragma once
// The race order and the race length. The order has one entry per occupied slot, by marks passed
// (most first), then by the tick of the last mark (earliest first), then by slot; a rider's position
// in the race is its index there. The world tick refreshes it every tick; once the results are final
// it no longer changes.
//
// The lap target of a race by laps is set by the race set-up. A timed race (minutes, plus laps)
// decides it during the race: it ends the given number of laps after the first lap that the leader
// completes once the minutes are up.
#include <cstdint>

struct Rider;
struct RiderTiming;

// The race length a set-up starts with: a race by laps knows its lap target and half-race lap
// ((laps + 1) div 2) at once; a timed race decides both while it runs.
void race_length_reset(int32_t minutes, int32_t laps);
// Rebuilds the order from the occupied slots (allocation-free).
void race_order_rebuild();
// The half-race lap (once half the minutes are gone) and, once the minutes are up, the lap target.
void race_length_update();
// Every tick: nothing once the results are final; otherwise rebuilds the order, applies the length
// rules and asks every rider whether it has finished (so the flag is current for the riders' own
// steps and the HUD).
void race_order_refresh();
// The refresh the race set-up, the time trial, the rewind, the server's commands and, offline, every
// world tick ask for: the race order, then the results (race/results.h).
void race_refresh();

// The leader's timing (the first entry of the order), or null with an empty order.
const RiderTiming* race_leader_timing();
// Whether the leader has passed the final finish line.
bool race_leader_won();
// The earliest tick at which any rider in the order crossed the finish line of lap n; -1 when none
// has.
int32_t race_earliest_finish(int lap);
// Index of the slot in the race order, or -1.
int race_position_of(int slot);
// Whether the rider in the slot has finished (setting its flag once it has).
bool race_rider_finished(int slot);

// Whether the rider took longer from the marks before m to mark m than the field allows: the time
// from its last recorded mark among m - 1 .. m - 3 (the gate drop when none) to its first recorded
// mark from m on (now when none) against the segment time of the first rider ahead in the order that
// has both m - 1 and m, times the off-course scale plus the off-course bias. Riders ahead that have
// not passed beyond m end the search (not off course).
bool race_off_course(const Rider& rider, int mark);
