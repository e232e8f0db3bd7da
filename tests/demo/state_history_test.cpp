// The state history rings, read through a recording fake that keeps what each reading hands on.
#include "demo/state_history.h"

#include "base/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Frame for these tests: a 4096 ft x range from 0, so the tick values used as x stay inside it.
PackingFrame frame() {
    PackingFrame f;
    f.extent = 4096;
    f.min_height = 0;
    return f;
}

// A state whose frame x is `x` feet.
PackedRiderState at_x(double x) {
    RiderState s{};
    s.frame_position[0] = x;
    s.frame_rotation[0] = 1;
    s.rider_rotation[0] = 1;
    return state_pack(s, frame());
}

// Reads frame x back; the checks allow 0.01 ft for the packing step.
double x_of(const PackedRiderState& p) {
    return state_unpack(p, frame()).frame_position[0];
}

// One call to the applier: the slot and the sample history_apply handed it.
struct Handed {
    int slot;
    HistorySample sample;
};
std::vector<Handed> g_handed;
// Installed as the applier in SetUp, so history_apply hands its sample here instead of to a rider;
// the tests count calls by g_handed's size.
void record(int slot, const HistorySample& sample) {
    g_handed.push_back({slot, sample});
}

struct HistoryRings : testing::Test {
    void SetUp() override {
        history_state_reset();
        messages_clear();
        history_set_applier(record);
        g_handed.clear();
    }
    void TearDown() override { history_state_reset(); }
    // States at the given ticks with x = tick.
    static void fill(int slot, const std::vector<int32_t>& ticks) {
        for (int32_t t : ticks)
            add_state_to_history(slot, at_x(t), t);
    }
};

// A tick already in the ring and a tick older than the newest are both refused and leave the ring
// as it was; unwritten counts only the three accepted states.
TEST_F(HistoryRings, AddingStates) {
    fill(3, {0, 4, 8});
    EXPECT_FALSE(add_state_to_history(3, at_x(999), 8)) << "a tick already in the ring";
    EXPECT_FALSE(add_state_to_history(3, at_x(999), 2)) << "older than the newest";
    EXPECT_EQ(g_history[3].unwritten, 3);
    EXPECT_EQ(history_newest_tick(3), 8);
    HistorySample s;
    ASSERT_TRUE(history_sample(3, 8, s));
    EXPECT_NEAR(x_of(s.current), 8, 0.01) << "the repeated tick kept its first state";

    // Ticks 0..128 are 129 states. The ring keeps 128, so unwritten stops at 128 and tick 0 is
    // dropped.
    for (int32_t t = 0; t < 129; ++t)
        add_state_to_history(7, at_x(t), t);
    EXPECT_EQ(g_history[7].unwritten, 128);
    int32_t oldest = INT32_MAX;
    for (const HistoryEntry& e : g_history[7].entries)
        oldest = std::min(oldest, e.tick);
    EXPECT_EQ(oldest, 1) << "129 states leave the newest 128";

    // Slots 160 and -1 are refused and report through the message lines.
    EXPECT_FALSE(add_state_to_history(160, at_x(1), 1));
    EXPECT_FALSE(add_state_to_history(-1, at_x(1), 1));
    EXPECT_STREQ(message_line(0), "add_state_to_history: slot out of range");
}

TEST_F(HistoryRings, ReadingAtATick) {
    struct Case {
        const char* what;
        std::vector<int32_t> ticks;
        int32_t at;
        double x; // the frame x shown
        int span;
    };
    // Between ticks 4 and 8, reading at 6 blends to x = 6, with span 4, the gap between them; a
    // lone state gives span 0. Past the newest, the last two states are carried on: 0 and 4 reach
    // x = 30 at tick 30. At 104 the reading goes no more than 64 ticks ahead: 4 + 64 = 68. A
    // negative tick reads as 0.
    const Case cases[] = {
        {"between two states", {0, 4, 8, 12}, 6, 6, 4},
        {"on a state", {0, 4, 8, 12}, 8, 8, 4},
        {"a lone state", {40}, 50, 40, 0},
        {"before the oldest: the oldest, unchanged", {100, 104}, 20, 100, 4},
        {"past the newest: carried on", {0, 4}, 30, 30, 4},
        {"100 past the newest: only 64 ahead", {0, 4}, 104, 68, 4},
        {"a negative tick reads at 0", {0, 10}, -20, 0, 10},
    };
    // Each case starts with empty rings and records, and one history_apply must hand on exactly
    // one sample.
    for (const Case& c : cases) {
        history_reset();
        g_handed.clear();
        fill(0, c.ticks);
        history_apply(0, c.at);
        ASSERT_EQ(g_handed.size(), 1u) << c.what;
        EXPECT_EQ(g_handed[0].slot, 0) << c.what;
        EXPECT_NEAR(x_of(g_handed[0].sample.current), c.x, 0.01) << c.what;
        EXPECT_EQ(g_handed[0].sample.span, c.span) << c.what;
    }
}

// Ticks 0, 2, ..., 398: the ring keeps the last 128, the oldest being 2 × (200 - 128) = 144, and
// reading at 10 shows that oldest state.
TEST_F(HistoryRings, AFullRingReadBeforeItsOldestShowsTheOldest) {
    for (int32_t t = 0; t < 200; ++t)
        add_state_to_history(2, at_x(t * 2), t * 2);
    history_apply(2, 10);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_NEAR(x_of(g_handed[0].sample.current), 2 * (200 - 128), 0.01);
}

// With no states the applier is never called and no tick is covered.
TEST_F(HistoryRings, AnEmptyRingShowsNothing) {
    history_apply(5, 100);
    EXPECT_TRUE(g_handed.empty());
    EXPECT_FALSE(history_covers(5, 100));
}

// At 6, between 0 and 8, the earlier state shows as it is: x = 0.
TEST_F(HistoryRings, WithoutInterpolationTheEarlierStateShows) {
    fill(0, {0, 8});
    history_set_interpolation(false);
    history_apply(0, 6);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_NEAR(x_of(g_handed[0].sample.current), 0, 0.01);
}

TEST_F(HistoryRings, Coverage) {
    struct Case {
        std::vector<int32_t> ticks;
        int32_t at;
        bool covered;
    };
    // {0, 4} is covered up to 0 + 128. In the gap of {0, 200}, 71 is 129 before 200 and 129 is 129
    // after 0, so only 100 passes; {0, 300} at 150 is 150 from each side. Before {200, 204}, 204 -
    // 128 = 76 is the last covered tick. A lone state at 50 covers up to 178.
    const Case cases[] = {
        // Past the newest: 128 ticks after the earlier of the newest two.
        {{0, 4}, 128, true},
        {{0, 4}, 129, false},
        // In a gap: within 128 of both sides.
        {{0, 200}, 100, true},
        {{0, 200}, 71, false},
        {{0, 200}, 129, false},
        {{0, 300}, 150, false},
        // Before the oldest: 128 before the second oldest.
        {{200, 204}, 76, true},
        {{200, 204}, 75, false},
        // A lone state: a second either way.
        {{50}, 178, true},
        {{50}, 179, false},
    };
    for (const Case& c : cases) {
        history_reset();
        fill(1, c.ticks);
        EXPECT_EQ(history_covers(1, c.at), c.covered)
            << "at " << c.at << " with " << c.ticks.size() << " states from " << c.ticks[0];
    }
}

} // namespace
