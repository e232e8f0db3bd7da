#pragma once
// The track's statues in the contact step: each rider meets the statues with a collision shape that
// the statue bins hold around it, and every statue touched remembers the race clock of the touch
// (the start gate's pieces stop falling while a rider leans on them).
#include <cstdint>

struct Rider;
struct TrackObjects;

// Half the side of the square around a rider whose statue bins are searched (ft).
constexpr float k_object_search_reach = 6.0f;
// Replayed riders meet the start-gate pieces until this long after the gate drop (ticks).
constexpr int32_t k_replayed_gate_ticks = 10 * 128;

// The rider's parts against the statues near its frame, in joint mode, in increasing statue order;
// with gate_pieces_only just the start-gate pieces. Statues touched get `clock` as their touch tick.
// Returns the flags of the rider's parts that touched. Allocation-free.
int rider_track_object_contacts(Rider& rider, TrackObjects& objects, float extent, int32_t clock,
                                bool gate_pieces_only);

// The same as a test only: nothing is applied. Statues touched get `clock` as their touch tick when it
// is 0 or more. Returns the flags of the rider's parts that touched.
int rider_track_object_touches(Rider& rider, TrackObjects& objects, float extent, int32_t clock,
                               bool gate_pieces_only);

// Fills the track hooks' collision-shape entries: a statue's shape is the simulation's shape file
// (cached for the run), copied for the track.
void sim_install_track_hooks();
