/*
 * Holds one generator for the whole process. Before any seeding it runs from the standard default
 * seed, which random_state_reset also restores.
 */
#include "base/random.h"

#include <random>

namespace {
std::mt19937 g_random;
} // namespace

void random_seed(uint32_t seed) {
    g_random.seed(seed);
}

uint32_t random_next() {
    return static_cast<uint32_t>(g_random());
}

double random_uniform() {
    return static_cast<double>(random_next() & 0x7fffffffu) * (1.0 / 2147483648.0);
}

void random_state_reset() {
    g_random.seed(std::mt19937::default_seed);
}
