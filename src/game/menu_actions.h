#pragma once
// What the menus start: a new race from the gate choices, a time trial, and the line-up rotation
// applied after a new race.
#include <cstdint>

struct Lineup;
struct MenuContext;

// The rotation count for --rotate-lineup, clamped to one turn of the slots either way.
int lineup_rotation_clamped(int64_t count);
// Where the request of slot i goes when the line-up is rotated by `count`: (i + count) mod 160,
// always a slot index, whatever the sign of count.
int lineup_rotated_slot(int slot, int count);
// Moves the request of every slot i to slot (i + count) mod 160.
void lineup_rotate_by(Lineup& lineup, int count);

// The New Race page's Start: the 40 gate choices become the line-up (the other slots empty), the
// menu closes and the race is set up with the configured minutes, laps and demo recording; then the
// line-up is rotated by --rotate-lineup and its first 40 requests written back into the gate
// choices. False when the race could not be set up (the track did not load).
bool menu_start_new_race(MenuContext& context);
// The Time Trial page's Start: the menu closes and a time trial is set up (the player alone, 1000
// laps, no recording).
bool menu_start_time_trial(MenuContext& context);
