#pragma once
// The robot roster: 80 riders with plates "20" to "99", each with an auto-pilot personality, a bike and
// riding gear, and the shuffled order the race set-up takes them in. Line-ups with more robots than
// the roster holds go round the shuffled order again from its start.
#include <cstdint>

constexpr int k_roster_size = 80;

struct RosterEntry {
    char plate[4];
    const char* personality; // the auto pilot's personality
    const char* bike;
    const char* body;          // rider body texture, null for the bike's default
    const char* head;          // helmet texture, null for the default
    const char* bike_graphics; // null for the default
    const char* wheels;        // null for the default
};

// The entry of a roster index (0 .. 79).
const RosterEntry& roster_entry(int index);

// The shuffled order: a permutation of 0 .. 79.
struct RosterOrder {
    int entries[k_roster_size];
};
// Seeds the random generator with the race clock and shuffles 0 .. 79: for j from 79 down to 1 the
// entry j is swapped with entry (r div 65536) mod j for the next random number r. The same clock gives
// the same order.
void roster_shuffle(RosterOrder& order, int32_t clock);

// What a robot line-up code asks of the roster.
enum RosterWish { RosterNext, Roster125, Roster250, RosterPlate };
// The roster index of the q-th robot of the line-up (q from 0): the shuffled order's position q,
// wrapping round after the 80th robot. A wish for a 125, a 250 or a plate (plate n printed with "%d")
// first looks for a match among the later positions (from 79 down to just after q's) and swaps the
// first one found into q's position; without one the entry at q's position is taken as it is.
int roster_pick(RosterOrder& order, int q, RosterWish wish, int plate);
