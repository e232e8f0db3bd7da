// The race order, the race length and the race's state, with riders whose marks are written directly.
#include "race_fixture.h"

#include <string>

namespace {

using RaceOrder = RaceFixture;

TEST_F(RaceOrder, MostMarksThenEarliestLastMarkThenLowestSlot) {
    // slot: ticks of its marks
    struct Entry {
        int slot;
        std::vector<int32_t> ticks;
    } field[] = {
        {7, {10, 20, 30}},     // 3 marks, last at 30
        {2, {10, 20, 31}},     // 3 marks, last at 31
        {5, {10, 20, 30}},     // 3 marks, last at 30: ties with slot 7, lower slot first
        {9, {10, 20, 30, 40}}, // most marks
        {0, {}},               // no mark: last tick 0
        {3, {}},
        {4, {12, -1, 25}}, // a skipped mark counts as passed
    };
    for (const Entry& e : field)
        set_marks(rider_in(e.slot), e.ticks);
    race_order_rebuild();
    std::vector<int> order;
    for (int i = 0; i < g_race.order_count; ++i)
        order.push_back(g_race.order[i].slot);
    EXPECT_EQ(order, (std::vector<int>{9, 4, 5, 7, 2, 0, 3}));
    EXPECT_EQ(g_race.order[0].marks, 4);
    EXPECT_EQ(g_race.order[0].last_tick, 40);
    EXPECT_EQ(g_race.order[5].last_tick, 0);
    EXPECT_EQ(race_position_of(5), 2);
    EXPECT_EQ(race_position_of(6), -1);
}

TEST_F(RaceOrder, LapTargetOfARaceByLaps) {
    struct Case {
        int laps, target, half;
    } cases[] = {{5, 5, 3}, {1, 1, 1}, {4, 4, 2}, {0, 0, 0}};
    for (const Case& c : cases) {
        race_length_reset(0, c.laps);
        EXPECT_EQ(g_race.lap_target, c.target) << c.laps;
        EXPECT_EQ(g_race.half_race_lap, c.half) << c.laps;
    }
    race_length_reset(10 * 60 * 128, 2);
    EXPECT_EQ(g_race.lap_target, k_lap_unknown);
    EXPECT_EQ(g_race.half_race_lap, k_lap_unknown);
}

// A leader whose laps end at the given seconds after the drop (finish lines only recorded).
void ride_laps(Rider& r, const std::vector<double>& lap_ends) {
    LapLayout l{3, 4};
    timing_set_marks_passed(r.timing, 0);
    for (size_t i = 0; i < lap_ends.size(); ++i)
        timing_set_mark_tick(r.timing, lap_finish_mark(l, int(i) + 1),
                             g_world.gate_drop_tick + int32_t(lap_ends[i] * 128));
    timing_set_marks_passed(r.timing, lap_finish_mark(l, int(lap_ends.size())) + 1);
}

TEST_F(RaceOrder, ATimedRaceEndsItsLapsAfterTheFirstLapPastTheMinutes) {
    // Ten minutes plus two laps; the leader crosses the line at 9:50 (lap 7) and 11:05 (lap 8): the
    // race ends after lap 10.
    g_world.gate_drop_tick = 1700;
    race_length_reset(10 * 60 * 128, 2);
    Rider& leader = rider_in(0);
    Rider& second = rider_in(1);
    std::vector<double> laps = {110, 190, 270, 350, 430, 510, 590};
    auto at = [&](double seconds) {
        g_world.clock = g_world.gate_drop_tick + int32_t(seconds * 128);
        race_order_refresh();
    };
    ride_laps(leader, {110, 190, 270, 350});
    ride_laps(second, {115});
    at(299);
    EXPECT_EQ(g_race.half_race_lap, k_lap_unknown);
    at(300);
    EXPECT_EQ(g_race.half_race_lap, 5) << "the leader's laps + 1 at half time";
    ride_laps(leader, laps);
    at(600);
    EXPECT_EQ(g_race.lap_target, k_lap_unknown) << "the minutes are up, no lap completed since";
    laps.push_back(665);
    ride_laps(leader, laps);
    at(665);
    EXPECT_EQ(g_race.lap_target, 10);
    EXPECT_EQ(g_race.half_race_lap, 5);
    at(700);
    EXPECT_EQ(g_race.lap_target, 10) << "stays";
}

TEST_F(RaceOrder, ATimedRaceWithoutLapsEndsWithTheFirstLapPastTheMinutes) {
    g_world.gate_drop_tick = 1664;
    race_length_reset(2 * 60 * 128, 0);
    Rider& leader = rider_in(3);
    ride_laps(leader, {70, 115, 160});
    g_world.clock = g_world.gate_drop_tick + 160 * 128;
    race_order_refresh();
    EXPECT_EQ(g_race.lap_target, 3);
    EXPECT_TRUE(leader.timing.finished) << "the leader completed the target lap";
    EXPECT_EQ(race_phase(), RaceFinishing);
}

TEST_F(RaceOrder, FinishingFollowsTheLeader) {
    g_world.gate_drop_tick = 100;
    race_length_reset(0, 2);
    Rider& a = rider_in(0);
    Rider& b = rider_in(1);
    ride_laps(a, {60, 120});
    ride_laps(b, {65});
    g_world.clock = 100 + 125 * 128;
    EXPECT_EQ(race_phase(), RaceRacing) << "the order is not refreshed yet";
    race_order_refresh();
    EXPECT_EQ(race_phase(), RaceFinishing);
    EXPECT_TRUE(a.timing.finished);
    EXPECT_FALSE(b.timing.finished);
    ride_laps(b, {65, 126});
    race_order_refresh();
    EXPECT_TRUE(b.timing.finished) << "its second lap ended after the leader's";
    g_world.clock = 50;
    EXPECT_EQ(race_phase(), RaceCountdown);
}

TEST_F(RaceOrder, RaceStatesOnline) {
    g_world.gate_drop_tick = 1800;
    g_world.clock = 2000;
    g_race.online = true;
    EXPECT_EQ(race_phase(), RaceWarmUp) << "no start assignment yet";
    g_race.server_start_assignment = 4;
    EXPECT_EQ(race_phase(), RaceRacing);
    g_race.results_final = true;
    EXPECT_EQ(race_phase(), RaceResultsFinal);
}

TEST_F(RaceOrder, FinalResultsFreezeTheOrder) {
    Rider& a = rider_in(0);
    Rider& b = rider_in(1);
    set_marks(a, {10});
    set_marks(b, {10, 20});
    race_order_refresh();
    ASSERT_EQ(g_race.order[0].slot, 1);
    g_race.results_final = true;
    set_marks(a, {10, 20, 30});
    race_order_refresh();
    race_refresh();
    EXPECT_EQ(g_race.order[0].slot, 1);
}

TEST_F(RaceOrder, OffCourseAgainstTheSegmentTimeOfTheRiderAhead) {
    // The rider ahead took 10 s from mark 2 to mark 3; with scale 1.5 and bias 10 s a rider may take
    // 25 s from its mark 2 to its mark 3.
    g_world.gate_drop_tick = 0;
    Rider& ahead = rider_in(0);
    set_marks(ahead, {128, 256, 1280, 2560, 3000});
    Rider& cut = rider_in(1);
    struct Case {
        int32_t mark3;
        bool off;
    } cases[] = {{1280 + 24 * 128, false}, {1280 + 25 * 128, true}, {-1, false}};
    for (const Case& c : cases) {
        set_marks(cut, {100, 200, 1280, c.mark3});
        g_world.clock = 1280 + 20 * 128; // now: 20 s after its mark 2
        race_order_rebuild();
        EXPECT_EQ(race_off_course(cut, 3), c.off) << c.mark3;
    }
    // Still riding towards mark 3, 26 s after mark 2: off course already.
    set_marks(cut, {100, 200, 1280});
    g_world.clock = 1280 + 26 * 128;
    race_order_rebuild();
    EXPECT_TRUE(race_off_course(cut, 3));
    // Nobody ahead has passed beyond mark 3: no reference, not off course.
    set_marks(ahead, {128, 256, 1280});
    race_order_rebuild();
    EXPECT_FALSE(race_off_course(cut, 3));
}

TEST(RaceLengthText, Forms) {
    struct Case {
        int32_t minutes;
        int laps;
        const char* text;
    } cases[] = {{0, 5, "5 laps"},
                 {10 * 60 * 128, 2, "10 minutes + 2 laps"},
                 {10 * 60 * 128, 0, "10 minutes"},
                 {89 * 128, 0, "1 minutes"},
                 {90 * 128, 1, "2 minutes + 1 laps"},
                 {-5, 3, "3 laps"}};
    for (const Case& c : cases) {
        char text[64];
        race_length_text(c.minutes, c.laps, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
