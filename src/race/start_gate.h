#pragma once
// The starting gate's pieces: each stands raised (tilted up towards its riders) until the gate drops,
// then falls flat, speeding up as it goes, and stops falling for as long as a rider leans on it (its
// statue was touched in this tick). The race set-up raises every piece; the world tick animates them
// for the first 10 s after the drop.
//
// A piece lies flat in its model, hinged across its middle on the model's x axis; its +z half lies
// towards the riders behind it. Raised by an amount a (1 up, 0 down) it is turned about that axis by
// a x 3pi/16 so that the +z edge rises: the raised half stands just ahead of the front wheels.
#include <cstdint>

#include "track/timing_gates.h"

struct Terrain;
struct TrackObjects;

constexpr double k_gate_raised_angle = 0.5890486225480862; // 3pi/16
constexpr double k_gate_fall_acceleration = 32;            // per second, per second
constexpr double k_gate_fall_speed_limit = 8;              // per second
constexpr int32_t k_gate_animation_ticks = 10 * 128;       // animated this long after the drop

struct GatePiece {
    float raised;     // 1 up, 0 down
    float fall_speed; // raised amount per second
    float base[9];    // the statue's orientation lying flat (row by row)
};

// The pieces of the loaded track, by gate slot.
struct StartGate {
    GatePiece pieces[k_max_gate_slots];
    int count;
};
extern StartGate g_start_gate;

// Every piece raised (amount 1, not falling), its statue turned up. The flat orientation is taken
// from the statue's placement on the terrain, so raising twice turns nothing twice. A race whose clock
// is already past the gate's animation (a time trial starts 300 s in) has its gate down instead.
void start_gate_raise(StartGate& gate, TrackObjects& objects, const Terrain& terrain, int32_t clock,
                      int32_t drop);
// One tick at race clock `clock` for a gate that drops at `drop` (online in warm-up the caller passes
// the drop 127 ticks later): before the drop every piece is held up; after it each piece falls unless
// its statue was touched in this very tick. Runs only until 10 s after the drop.
void start_gate_animate(StartGate& gate, TrackObjects& objects, int32_t clock, int32_t drop);
// The orientation of a piece raised by `raised` from its flat orientation.
void start_gate_orientation(const float base[9], float raised, float out[9]);
void start_gate_reset();
