#pragma once
// The process-wide random generator: the standard 32-bit Mersenne Twister (MT19937, 624-word state,
// the standard seeding from one 32-bit seed and the standard tempering). The race set-up seeds it
// from the race clock, so a race set up at the same clock draws the same numbers (the roster order,
// the start time); the roost particles draw from it too.
#include <cstdint>

// Seeds the generator.
void random_seed(uint32_t seed);
// The next 32-bit output.
uint32_t random_next();
// A uniform number in [0, 1): the next output with its top bit cleared, times 2^-31.
double random_uniform();
// The generator as freshly seeded with the standard default seed (tests).
void random_state_reset();
