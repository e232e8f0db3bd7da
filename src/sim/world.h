#pragma once
// World state that the simulation, the race control and the drawing all read: the tick length, the
// nine control inputs of a rider, the rider slot table and the world clock. Race control owns the
// meaning of the clock (gate drop, laps); the simulation only reads it.
#include <array>
#include <cstdint>

#include "base/tick.h"

enum ControlInput {
    Steer,
    Throttle,
    FrontBrake,
    RearBrake,
    Shift,
    Clutch,
    SitDab,
    BackUp,
    Lean,
    ControlCount
};

constexpr int k_max_riders = 160;

enum SlotKind { Local = 0, Replayed = 1, Robot = 2 };

struct Rider;

struct RiderSlot {
    Rider* rider = nullptr; // null when the slot is empty
    SlotKind kind = Local;
};

struct WorldClock {
    int32_t clock = 0;          // race clock in ticks
    int32_t gate_drop_tick = 0; // race clock value at which the start gate falls
};

extern std::array<RiderSlot, k_max_riders> g_slots;
extern int g_viewed_slot;
extern WorldClock g_world;

// Empties every slot and sets the clock back to 0 (tests and shutdown).
void world_state_reset();
