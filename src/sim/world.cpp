/*
 * Holds the shared rider slots, viewed slot and world clock, and their reset.
 */
#include "sim/world.h"

std::array<RiderSlot, k_max_riders> g_slots{};
int g_viewed_slot = 0;
WorldClock g_world{};

void world_state_reset() {
    g_slots.fill(RiderSlot{});
    g_viewed_slot = 0;
    g_world = WorldClock{};
}
