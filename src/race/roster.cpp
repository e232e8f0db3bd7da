/*
 * Holds the fixed table of 80 robot riders and picks them for a line-up from a shuffled order.
 * roster_shuffle must run first to fill a RosterOrder with a permutation of the indices.
 * roster_pick then reads that order position by position and may swap a matching entry forward to
 * satisfy a wish, so the order it leaves behind shapes the later picks. roster_entry turns a
 * picked index into its plate, personality, bike and gear texture names.
 */
#include "race/roster.h"

#include "base/random.h"

#include <cstdio>
#include <cstring>

namespace {

// Plates 20 to 99 in order: personality, bike, rider body, helmet, bike graphics, wheels.
const RosterEntry k_roster[k_roster_size] = {
    {"20", "kelvo", "kx125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"21", "kelvo", "kx125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"22", "kelvo", "kx125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"23", "kelvo", "kx125", "@rider_body-alt1.png", nullptr, "@kx125-alt1.png", "@wheels-alt1.png"},
    {"24", "kelvo", "kx125", "@rider_body-alt1.png", nullptr, nullptr, nullptr},
    {"25", "kelvo", "yz125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"26", "kelvo", "yz125", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"27", "kelvo", "yz125", "@rider_body-alt1.png", "@rider_head-alt2.png", "@yz125-alt1.png",
     "@wheels-alt1.png"},
    {"28", "kelvo", "yz125", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"29", "kelvo", "yz125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"30", "kelvo", "cr125", "@rider_body-alt3.png", nullptr, nullptr, nullptr},
    {"31", "kelvo", "cr125", "@rider_body-alt1.png", "@rider_head-alt1.png", "@cr125-alt1.png",
     "@wheels-alt1.png"},
    {"32", "kelvo", "cr125", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"33", "kelvo", "cr125", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"34", "kelvo", "cr125", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"35", "kelvo", "rm125", "@rider_body-alt1.png", nullptr, "@rm125-alt1.png", "@wheels-alt1.png"},
    {"36", "kelvo", "rm125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"37", "kelvo", "rm125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"38", "kelvo", "rm125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"39", "kelvo", "rm125", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"40", "pando", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"41", "pando", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"42", "pando", "crf250", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"43", "pando", "crf250", nullptr, nullptr, nullptr, nullptr},
    {"44", "pando", "crf250", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"45", "pando", "kx250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"46", "pando", "kx250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"47", "pando", "kx250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"48", "pando", "kx250f", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"49", "pando", "kx250f", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"50", "pando", "rmz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"51", "pando", "rmz250", nullptr, nullptr, nullptr, nullptr},
    {"52", "pando", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"53", "pando", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"54", "pando", "yz250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"55", "pando", "yz250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"56", "pando", "yz250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"57", "pando", "yz250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"58", "pando", "yz250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"59", "pando", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"60", "kelvo", "crf250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"61", "kelvo", "crf250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"62", "kelvo", "crf250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"63", "kelvo", "crf250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"64", "kelvo", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"65", "kelvo", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"66", "kelvo", "kx250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"67", "kelvo", "kx250f", nullptr, nullptr, nullptr, nullptr},
    {"68", "kelvo", "kx250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"69", "kelvo", "kx250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"70", "kelvo", "rmz250", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"71", "kelvo", "rmz250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"72", "kelvo", "rmz250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"73", "kelvo", "rmz250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"74", "kelvo", "rmz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"75", "kelvo", "yz250f", nullptr, nullptr, nullptr, nullptr},
    {"76", "kelvo", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"77", "kelvo", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"78", "kelvo", "yz250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"79", "kelvo", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"80", "suvel", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png",
     "@wheels-alt1.png"},
    {"81", "suvel", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@crf250-alt2.png",
     "@wheels-alt2.png"},
    {"82", "suvel", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png",
     "@wheels-alt1.png"},
    {"83", "suvel", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@crf250-alt2.png",
     "@wheels-alt2.png"},
    {"84", "suvel", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png",
     "@wheels-alt1.png"},
    {"85", "suvel", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png",
     "@wheels-alt1.png"},
    {"86", "suvel", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png",
     "@wheels-alt2.png"},
    {"87", "suvel", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png",
     "@wheels-alt1.png"},
    {"88", "suvel", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png",
     "@wheels-alt2.png"},
    {"89", "suvel", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png",
     "@wheels-alt1.png"},
    {"90", "suvel", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png",
     "@wheels-alt1.png"},
    {"91", "suvel", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@yz250f-alt2.png",
     "@wheels-alt2.png"},
    {"92", "suvel", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png",
     "@wheels-alt1.png"},
    {"93", "suvel", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@yz250f-alt2.png",
     "@wheels-alt2.png"},
    {"94", "suvel", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png",
     "@wheels-alt1.png"},
    {"95", "suvel", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png",
     "@wheels-alt1.png"},
    {"96", "suvel", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@rmz250-alt2.png",
     "@wheels-alt2.png"},
    {"97", "suvel", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png",
     "@wheels-alt1.png"},
    {"98", "suvel", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@rmz250-alt2.png",
     "@wheels-alt2.png"},
    {"99", "suvel", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png",
     "@wheels-alt1.png"},
};

// Whether an entry satisfies a wish. Roster125 and Roster250 test whether the bike name contains
// "125" or "250", so "kx125" matches the first and "kx250f" the second. RosterPlate compares the
// plate text with the number printed by "%d": 42 matches plate "42", while 7 or 100 match nothing
// because the plates run from "20" to "99". RosterNext, and any value outside the enum, matches
// nothing.
bool wanted(const RosterEntry& entry, RosterWish wish, int plate) {
    switch (wish) {
    case Roster125:
        return strstr(entry.bike, "125") != nullptr;
    case Roster250:
        return strstr(entry.bike, "250") != nullptr;
    case RosterPlate: {
        // Sixteen bytes hold any int printed in decimal with its terminator.
        char text[16];
        snprintf(text, sizeof text, "%d", plate);
        return strcmp(entry.plate, text) == 0;
    }
    case RosterNext:
        break;
    }
    return false;
}

} // namespace

// The reference points into the static table, so it stays valid for the whole program.
const RosterEntry& roster_entry(int index) {
    // An out-of-range index falls back to the first entry, plate "20", instead of reading past the
    // table.
    if (index < 0 || index >= k_roster_size) index = 0;
    return k_roster[index];
}

void roster_shuffle(RosterOrder& order, int32_t clock) {
    // Starting from the identity makes the shuffle always yield a permutation of 0 .. 79, whatever
    // the order held before.
    for (int i = 0; i < k_roster_size; ++i)
        order.entries[i] = i;
    // Seeding from the clock makes the order repeatable: the same clock value replays the same
    // shuffle. A negative clock converts to its unsigned bit pattern.
    random_seed(uint32_t(clock));
    for (int j = k_roster_size - 1; j >= 1; --j) {
        uint32_t r = random_next();
        // Uses the random number's upper 16 bits: r = 0x00A30000 gives 163, and with j = 79 the
        // index is 163 mod 79 = 5. k is always below j, so an entry is never swapped with itself.
        // The result is a single cycle in which no index stays at its own position.
        int k = int((r / 65536) % uint32_t(j));
        int swap = order.entries[j];
        order.entries[j] = order.entries[k];
        order.entries[k] = swap;
    }
}

int roster_pick(RosterOrder& order, int q, RosterWish wish, int plate) {
    // The 81st robot and later take the shuffled order again from its start.
    int at = (q < 0 ? 0 : q) % k_roster_size;
    // A wish scans from the back towards q's position and stops at the first match, so the match
    // taken is the one latest in the order. Positions before q's are never touched, which keeps
    // earlier picks of this pass in place.
    if (wish != RosterNext)
        for (int j = k_roster_size - 1; j > at; --j)
            if (wanted(k_roster[order.entries[j]], wish, plate)) {
                // Swapping keeps the order a permutation: the entry displaced from q's position
                // moves to the match's old place and can still be picked later.
                int swap = order.entries[at];
                order.entries[at] = order.entries[j];
                order.entries[j] = swap;
                break;
            }
    // Without a match, or for RosterNext, the entry already at q's position is returned.
    return order.entries[at];
}
