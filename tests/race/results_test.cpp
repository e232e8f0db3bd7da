// Results: the charges for cut track (including a cut straight after the start), laps taken away for
// large charges, when a race by laps or by minutes is over, the final order with ties and cuts, and the
// results file written whole into the home folder.
#include "race/identity.h"
#include "race/results.h"

#include "data/search_paths.h"
#include "race_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t k_drop = 1000;

// The small layout: F = 3, P = 4; marks 2, 6, 10 are finish lines.
struct Results : RaceFixture {
    LapLayout layout{3, 4};

    void SetUp() override {
        RaceFixture::SetUp();
        identities_clear();
        g_world.gate_drop_tick = k_drop;
    }
    void TearDown() override {
        identities_clear();
        RaceFixture::TearDown();
    }
    Rider& rider(int slot, const std::vector<int32_t>& ticks, const char* plate = nullptr,
                 SlotKind kind = Robot) {
        Rider& r = rider_in(slot, kind);
        r.bike.name = "kx125";
        set_marks(r, ticks);
        identity_set(g_identities[slot].plate, k_identity_plate,
                     plate ? plate : std::to_string(slot + 10).c_str());
        return r;
    }
    // Two clean riders: A every 200 ticks from 200 after the drop, B every 200 from 300 after.
    void field(int marks) {
        std::vector<int32_t> a, b;
        for (int m = 0; m < marks; ++m) {
            a.push_back(k_drop + 200 + 200 * m);
            b.push_back(k_drop + 300 + 200 * m);
        }
        rider(0, a);
        rider(1, b);
    }
    std::vector<int> final_slots() const {
        std::vector<int> slots;
        for (int i = 0; i < g_results.count; ++i)
            slots.push_back(g_results.order[i].entry.slot);
        return slots;
    }
};

TEST_F(Results, CutsAreChargedWhatTheySavedOverTheFieldPlusASecond) {
    struct Case {
        const char* what;
        std::vector<int32_t> ticks; // the cutter's marks
        int32_t penalty;            // ticks
    } cases[] = {
        {"clean ride", {1200, 1400, 1600, 1800}, 0},
        // Field 0 -> 2: 400 ticks; 300 taken: 400 + 128 - 300.
        {"one gate skipped", {1200, -1, 1500, 1700}, 228},
        // Field 0 -> 3: 600 ticks; 3 s (384 ticks) saved: charged 4 s.
        {"two gates skipped, three seconds saved", {1200, -1, -1, 1416}, 512},
        // The field takes 400 and 500 from the drop to mark 1 (450 on average); measured from the drop,
        // not from the start of the clock.
        {"first gate skipped", {-1, 1300, 1500, 1700}, 450 + 128 - 300},
        {"first two gates skipped", {-1, -1, 1300, 1500}, 650 + 128 - 300},
        {"slower through the cut than the field", {1200, -1, 1800, 2000}, 0},
        // The second: field 2 -> 4 takes 400, the cutter 200.
        {"two cuts add up", {1200, -1, 1500, -1, 1700}, 228 + 328},
        // Second lap, field 3 -> 5: 400 ticks.
        {"cut in the second lap", {1200, 1400, 1600, 1800, -1, 2000}, 328},
    };
    field(8);
    for (const Case& c : cases) {
        Rider& cutter = rider(2, c.ticks);
        race_order_rebuild();
        EXPECT_EQ(results_cut_penalty(cutter.timing, layout, k_drop), c.penalty) << c.what;
        timing_clear(cutter.timing);
    }
}

TEST_F(Results, TheFieldTimeAveragesEachRidersLapsFirst) {
    // A rides the stretch 3 -> 4 in 100 and 300 ticks (two laps: 200 on average); B in 500 once.
    rider(0, {1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 2100});
    rider(1, {1100, 1200, 1300, 1400, 1900});
    race_order_rebuild();
    EXPECT_EQ(results_segment_reference(3, 4), (200 + 500) / 2);
    // From the drop to mark 1: 200 each.
    EXPECT_EQ(results_segment_reference(-1, 1), 200);
    // From the second lap on a stretch is the same in every lap: 9 -> 10 is A's 5 -> 6.
    EXPECT_EQ(results_segment_reference(9, 10), 100);
    // A stretch nobody rode.
    EXPECT_EQ(results_segment_reference(0, 9), 0);
}

TEST_F(Results, AChargeLongerThanTheBestLapTakesWholeLapsAway) {
    // The field needs 3000 ticks from the drop to mark 1; the cutter skips mark 0 and is there after 100,
    // so it is charged 3028 ticks. Its laps 2 and 3 take 800 ticks each.
    rider(0, {k_drop + 2000, k_drop + 3000});
    std::vector<int32_t> ticks = {-1, k_drop + 100, k_drop + 200};
    for (int m = 3; m < 11; ++m)
        ticks.push_back(k_drop + 200 + 200 * (m - 2));
    Rider& cutter = rider(1, ticks);
    race_order_rebuild();
    ASSERT_EQ(timing_best_lap(cutter.timing, layout, k_drop), 2);
    FinalEntry f = results_final_entry(g_race.order[0], cutter.timing, layout, k_drop);
    EXPECT_EQ(f.laps_taken, 2);
    EXPECT_EQ(f.entry.marks, 11 - 2 * 4);
    EXPECT_EQ(f.penalty, 3028 - 2 * 800);
    EXPECT_EQ(f.entry.last_tick, k_drop + 1800 + 3028 - 1600);
}

TEST_F(Results, RacesEndWhenEveryCountingRiderHasFinished) {
    struct Rider_ {
        int slot;
        SlotKind kind;
        std::vector<int32_t> ticks;
    };
    struct Case {
        const char* what;
        int32_t minutes, laps, clock;
        std::vector<Rider_> riders;
        bool final;
        std::vector<int> order; // final order by slot
    } cases[] = {
        {"two laps, everyone over the line",
         0,
         2,
         3000,
         {{0, Robot, {1200, 1400, 1600, 1800, 2000, 2200, 2400}},
          {1, Robot, {1250, 1450, 1650, 1850, 2050, 2250, 2450}}},
         true,
         {0, 1}},
        {"a robot still riding keeps the results unofficial",
         0,
         2,
         3000,
         {{0, Robot, {1200, 1400, 1600, 1800, 2000, 2200, 2400}}, {1, Robot, {1250, 1450, 1650, 1850}}},
         false,
         {}},
        {"the player still riding keeps them unofficial too",
         0,
         2,
         3000,
         {{0, Robot, {1200, 1400, 1600, 1800, 2000, 2200, 2400}}, {3, Local, {1250, 1450, 1650}}},
         false,
         {}},
        {"a tie on the line goes to the lower slot",
         0,
         1,
         3000,
         {{4, Robot, {1200, 1400, 1600}}, {2, Robot, {1200, 1400, 1600}}},
         true,
         {2, 4}},
        {"a rider a lap down finishes behind those on the lead lap",
         0,
         2,
         3000,
         {{0, Robot, {1200, 1400, 1600, 1800, 2000, 2200, 2400}}, {1, Robot, {1300, 1500, 2500}}},
         true,
         {0, 1}},
        {"the cutter first over the line is placed behind",
         0,
         1,
         3000,
         {{0, Robot, {1200, -1, 1450}}, {1, Robot, {1250, 1450, 1650}}},
         true,
         {1, 0}},
        {"a first-gate cut is charged too",
         0,
         1,
         3000,
         {{0, Robot, {-1, 1300, 1500}}, {1, Robot, {1300, 1500, 1700}}},
         true,
         {1, 0}},
        // 500 ticks of racing, then laps 0: the leader's first lap over the line after the minutes ends
        // the race (lap target 1).
        {"by minutes: the lap after the time is up",
         500,
         0,
         3000,
         {{0, Robot, {1200, 1400, 1600}}, {1, Robot, {1300, 1500, 1700}}},
         true,
         {0, 1}},
        // Minutes plus one lap: the lap target becomes 2, which nobody has ridden.
        {"by minutes plus a lap: one more lap to go",
         500,
         1,
         3000,
         {{0, Robot, {1200, 1400, 1600}}, {1, Robot, {1300, 1500, 1700}}},
         false,
         {}},
        {"by minutes: the time not yet up",
         5000,
         0,
         3000,
         {{0, Robot, {1200, 1400, 1600}}, {1, Robot, {1300, 1500, 1700}}},
         false,
         {}},
    };
    for (const Case& c : cases) {
        race_state_reset();
        g_world.gate_drop_tick = k_drop;
        g_world.clock = c.clock;
        race_length_reset(c.minutes, c.laps);
        std::vector<Rider*> riders;
        for (const Rider_& r : c.riders)
            rider(r.slot, r.ticks, nullptr, r.kind);
        race_refresh();
        EXPECT_EQ(g_race.results_final, c.final) << c.what;
        if (c.final) {
            EXPECT_EQ(final_slots(), c.order) << c.what;
        }
        for (const Rider_& r : c.riders) {
            timing_clear(g_slots[size_t(r.slot)].rider->timing);
            g_slots[size_t(r.slot)] = RiderSlot{};
        }
    }
}

TEST_F(Results, OnceFinalTheOrderNoLongerChanges) {
    g_world.clock = 3000;
    race_length_reset(0, 1);
    rider(0, {1200, 1400, 1600});
    Rider& second = rider(1, {1300, 1500, 1700});
    race_refresh();
    ASSERT_TRUE(g_race.results_final);
    // Whatever happens to the marks afterwards.
    timing_set_mark_tick(second.timing, 2, 1100);
    race_refresh();
    EXPECT_EQ(final_slots(), (std::vector<int>{0, 1}));
    EXPECT_EQ(results_shown_entry(1).slot, 1);
}

TEST_F(Results, StaleReplayedRidersNoLongerHoldTheRaceUp) {
    struct Case {
        int32_t newest; // the replayed rider's newest recorded tick
        bool final;
    } cases[] = {
        {-1, true}, {3000 - k_replay_stale - 1, true}, {3000 - k_replay_stale, false}, {2990, false}};
    for (const Case& c : cases) {
        static int32_t newest;
        newest = c.newest;
        g_results_hooks.replay_newest_tick = [](int) { return newest; };
        race_state_reset();
        g_world.gate_drop_tick = k_drop;
        g_world.clock = 3000;
        race_length_reset(0, 1);
        rider(0, {1200, 1400, 1600});
        rider(1, {1300}, nullptr, Replayed);
        race_refresh();
        EXPECT_EQ(g_race.results_final, c.final) << c.newest;
        for (int s : {0, 1}) {
            timing_clear(g_slots[size_t(s)].rider->timing);
            g_slots[size_t(s)] = RiderSlot{};
        }
    }
    g_results_hooks = ResultsHooks{};
}

struct ResultsFile : Results {
    TestHome home;
    void SetUp() override {
        Results::SetUp();
        search_paths_reset();
    }
    void TearDown() override {
        search_paths_reset();
        Results::TearDown();
    }
};

TEST_F(ResultsFile, TheFinishersAreWrittenInOrderWithTheirMarks) {
    g_world.clock = 4000;
    race_length_reset(0, 2);
    g_race.laps = 2;
    rider(0, {1200, -1, 1450, 1700, 1900, 2100, 2300}, "7");    // charged for the cut
    rider(1, {1250, 1450, 1650, 1850, 2050, 2250, 2400}, "12"); // clean
    race_refresh();
    ASSERT_TRUE(g_race.results_final);
    ASSERT_TRUE(g_results.written);
    std::string text = read_file(home.home_root() + "results.txt");
    EXPECT_FALSE(file_exists(home.home_root() + "results.txt.tmp"));
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("Time=0.00|Laps=2|Track=|Date=", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], " No. |         Bike | Laps | Total Time | BLap |  Best Time");
    // Slot 1 first: 1400 ticks after the drop (10.937 s); lap 2 from 1650 to 2400.
    EXPECT_EQ(lines[2], "  12 |        kx125 |    2 |   0:10.937 |    2 |   0:05.859");
    // Slot 0: 1300 ticks plus the cut's charge (field 0 -> 2: 400 + 128 - 250 = 278).
    EXPECT_EQ(lines[3], "   7 |        kx125 |    2 |   0:12.328 |    2 |   0:06.640");
    // The mark tables: the marks since the drop, a line per lap.
    std::vector<std::string> expected = {
        "", "7", "   1.953    3.516    5.078", "   6.641    8.203    9.766   10.938",
        "", "7", "   1.562       -1    3.516", "   5.469    7.031    8.594   10.156"};
    ASSERT_EQ(lines.size(), 4 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[4 + i], expected[i]) << i;
}

TEST_F(ResultsFile, UnfinishedRidersAreLeftOutAndNoFileWithoutAWinner) {
    // Only the winner has finished when the results go final (the other is a replayed rider gone
    // quiet).
    static int32_t newest = -1;
    g_results_hooks.replay_newest_tick = [](int) { return newest; };
    g_world.clock = 4000;
    race_length_reset(0, 1);
    rider(0, {1200, 1400, 1600}, "5");
    rider(1, {1300}, "6", Replayed);
    race_refresh();
    ASSERT_TRUE(g_race.results_final);
    std::string text = read_file(home.home_root() + "results.txt");
    EXPECT_NE(text.find("   5 |"), std::string::npos);
    EXPECT_EQ(text.find("   6 |"), std::string::npos);
    g_results_hooks = ResultsHooks{};
}

TEST_F(ResultsFile, AnUnwritableHomeLeavesNoFileAndNoCrash) {
    // A folder where the file would go.
    make_folders_for((home.home_root() + "results.txt.tmp/x").c_str());
    g_world.clock = 4000;
    race_length_reset(0, 1);
    rider(0, {1200, 1400, 1600});
    race_refresh();
    EXPECT_TRUE(g_race.results_final);
    EXPECT_FALSE(g_results.written);
    EXPECT_FALSE(file_exists(home.home_root() + "results.txt"));
}

} // namespace
