/*
 * Tilts the starting gate's statues between standing and lying flat. start_gate_raise sizes the
 * gate from the track's gate slots, stores each statue's flat orientation from the terrain and
 * sets every piece's raised amount. Each tick, start_gate_animate lowers those amounts and
 * rebuilds every statue's orientation from its stored flat one, so it relies on a raise having run
 * first; start_gate_reset empties the gate until the next raise.
 */
#include "race/start_gate.h"

#include "base/tick.h"
#include "track/statues.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

StartGate g_start_gate{};

// Raised 0 gives angle 0, the identity turn, so `out` equals `base`; raised 1 turns by the full
// 3pi/16 and 0.5 by 3pi/32.
void start_gate_orientation(const float base[9], float raised, float out[9]) {
    // A turn about the model's x axis that takes its +z axis up: (0, 0, 1) -> (0, sin, cos).
    double angle = raised * k_gate_raised_angle;
    double c = std::cos(angle), s = std::sin(angle);
    const double turn[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += double(base[r * 3 + k]) * turn[k * 3 + col];
            out[r * 3 + col] = float(sum);
        }
}

namespace {

Statue* piece_statue(TrackObjects& objects, int slot) {
    int index = objects.gates.slots[slot].statue;
    if (index < 0 || index >= objects.statues.count) return nullptr;
    return &objects.statues[index];
}

} // namespace

namespace {

// Compared in seconds, not ticks: true once the clock is more than 10 s past the drop.
bool animation_over(int32_t clock, int32_t drop) {
    return drop * k_tick_length + 10 < clock * k_tick_length;
}

} // namespace

void start_gate_raise(StartGate& gate, TrackObjects& objects, const Terrain& terrain, int32_t clock,
                      int32_t drop) {
    gate.count = std::min(objects.gates.slot_count, k_max_gate_slots);
    // Every piece gets the same amount: all up, or all flat when the animation is already over.
    float raised = animation_over(clock, drop) ? 0.0f : 1.0f;
    for (int i = 0; i < gate.count; ++i) {
        GatePiece& piece = gate.pieces[i];
        piece.raised = raised;
        piece.fall_speed = 0;
        Statue* statue = piece_statue(objects, i);
        if (!statue) continue;
        object_orientation(terrain, statue->x, statue->z, statue->angle, piece.base);
        start_gate_orientation(piece.base, raised, statue->orientation);
    }
}

void start_gate_animate(StartGate& gate, TrackObjects& objects, int32_t clock, int32_t drop) {
    if (animation_over(clock, drop)) return;
    for (int i = 0; i < gate.count; ++i) {
        GatePiece& piece = gate.pieces[i];
        Statue* statue = piece_statue(objects, i);
        // At the drop tick itself neither branch runs, so the piece keeps its amount and is only
        // reoriented.
        if (clock < drop) {
            piece.raised = 1;
            piece.fall_speed = 0;
        } else if (piece.raised > 0 && clock > drop) {
            // A rider leaning on the piece holds it where it is.
            if (statue && statue->touch_tick == clock) {
                piece.fall_speed = 0;
                continue;
            }
            // Each tick adds 32 x tick length to the speed, capped at 8 per second, so top speed
            // comes after 0.25 s of falling; a touch sets it back to 0.
            piece.fall_speed = float(std::min(piece.fall_speed + k_gate_fall_acceleration * k_tick_length,
                                              k_gate_fall_speed_limit));
            piece.raised = float(std::max(piece.raised - piece.fall_speed * k_tick_length, 0.0));
        }
        if (statue) start_gate_orientation(piece.base, piece.raised, statue->orientation);
    }
}

void start_gate_reset() {
    // A zero count makes start_gate_animate walk no pieces until the next raise.
    memset(&g_start_gate, 0, sizeof g_start_gate);
}
