// The robot roster and its shuffled order.
#include "race/roster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Each case reads the entry at index plate - 20, so plate 20 is index 0 and plate 99 is index 79;
// only a sample of plates is checked field by field.
TEST(Roster, EightyPlatesWithTheirBikesAndGear) {
    struct Case {
        int plate;
        const char* personality;
        const char* bike;
        const char* body;
        const char* head;
        const char* graphics;
        const char* wheels;
    } cases[] = {
        {20, "kelvo", "kx125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
        {23, "kelvo", "kx125", "@rider_body-alt1.png", nullptr, "@kx125-alt1.png", "@wheels-alt1.png"},
        {39, "kelvo", "rm125", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
        {43, "pando", "crf250", nullptr, nullptr, nullptr, nullptr},
        {53, "pando", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
        {59, "pando", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
        {79, "kelvo", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
        {80, "suvel", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png",
         "@wheels-alt1.png"},
        {86, "suvel", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png",
         "@wheels-alt2.png"},
        {99, "suvel", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png",
         "@wheels-alt1.png"},
    };
    // Two nulls match, and a null against any text fails, so gear an entry lacks is checked as
    // absent rather than skipped.
    auto same = [](const char* a, const char* b) { return (!a && !b) || (a && b && strcmp(a, b) == 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plate);
        const RosterEntry& e = roster_entry(c.plate - 20);
        EXPECT_EQ(std::string(e.plate), std::to_string(c.plate));
        EXPECT_STREQ(e.personality, c.personality);
        EXPECT_STREQ(e.bike, c.bike);
        EXPECT_TRUE(same(e.body, c.body));
        EXPECT_TRUE(same(e.head, c.head));
        EXPECT_TRUE(same(e.bike_graphics, c.graphics));
        EXPECT_TRUE(same(e.wheels, c.wheels));
    }
    int small = 0;
    // Counts entries whose bike name contains "125"; twenty of them are expected.
    for (int i = 0; i < k_roster_size; ++i)
        small += strstr(roster_entry(i).bike, "125") != nullptr;
    EXPECT_EQ(small, 20);
}

// The shuffle depends only on its second argument: the same value gives the same order and a
// different one a different order.
TEST(Roster, TheSameClockShufflesTheSameWay) {
    RosterOrder a, b, c;
    roster_shuffle(a, 0);
    roster_shuffle(b, 0);
    roster_shuffle(c, 12345);
    EXPECT_TRUE(std::equal(a.entries, a.entries + k_roster_size, b.entries));
    EXPECT_FALSE(std::equal(a.entries, a.entries + k_roster_size, c.entries));
    // Sorting the shuffled order and finding 0, 1, 2 … proves each index appears exactly once.
    std::sort(c.entries, c.entries + k_roster_size);
    for (int i = 0; i < k_roster_size; ++i)
        EXPECT_EQ(c.entries[i], i) << "a permutation";
}

// Position i holds entry i, so every pick in the cases below can be predicted from the roster's
// own order.
RosterOrder in_order() {
    RosterOrder order;
    for (int i = 0; i < k_roster_size; ++i)
        order.entries[i] = i;
    return order;
}

// The position is q % k_roster_size, so q 80 lands on position 0 (plate 20) and q 159 on position
// 79 (plate 99).
TEST(Roster, PicksByWish) {
    // In roster order the 125s hold positions 0..19.
    struct Case {
        const char* what;
        int q;
        RosterWish wish;
        int plate;
        int picked_plate;
    } cases[] = {
        {"the next robot takes its position", 5, RosterNext, 0, 25},
        {"a 125 found later is swapped in", 10, Roster125, 0, 39},
        {"only 250s left: the entry at the position", 20, Roster125, 0, 40},
        {"a 250 at a 125's position", 3, Roster250, 0, 99},
        {"a plate found later is swapped in", 2, RosterPlate, 57, 57},
        {"a plate no entry has: the entry at the position", 2, RosterPlate, 12, 22},
        {"the 81st robot takes the first position again", 80, RosterNext, 0, 20},
        {"the 160th robot takes the last position", 159, RosterNext, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RosterOrder order = in_order();
        // A wish may swap a matching entry from later in the order into the robot's position;
        // either way, the returned index must be the one standing there afterwards.
        int index = roster_pick(order, c.q, c.wish, c.plate);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, k_roster_size);
        EXPECT_EQ(std::string(roster_entry(index).plate), std::to_string(c.picked_plate));
        EXPECT_EQ(order.entries[c.q % k_roster_size], index) << "the pick stands at the robot's position";
    }
}

TEST(Roster, ALineUpOfManyRobotsNeverReadsPastTheTable) {
    RosterOrder order;
    roster_shuffle(order, 7);
    int uses[k_roster_size] = {};
    // 159 picks, with wishes cycling through 125, 250 and next over a shuffled order; every index
    // must stay inside the table.
    for (int q = 0; q < 159; ++q) {
        RosterWish wish = q % 3 == 0 ? Roster125 : q % 3 == 1 ? Roster250 : RosterNext;
        int index = roster_pick(order, q, wish, 0);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, k_roster_size);
        ++uses[index];
    }
    // Each entry must be picked at least once across the run.
    for (int i = 0; i < k_roster_size; ++i)
        EXPECT_GE(uses[i], 1) << "the first 80 robots ride every entry once";
}

} // namespace
