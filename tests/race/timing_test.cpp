// Timing marks, laps, lap times and finishing, on the small layout of race_fixture.h (F = 3, P = 4;
// marks 0..7 are checkpoints 1, 2, 0, 3, 1, 2, 0, 3; finish lines at marks 2, 6, 10, ...).
#include "race_fixture.h"

#include <string>

namespace {

// With F = 3 and P = 4, the cases show that lap counting starts at mark F. Below it, laps is 0 and
// the position equals the marks passed. From F on, laps is (passed - F) / P + 1 and the position
// is (passed - F) % P + 1.
TEST(LapMarks, MarkArithmetic) {
    static TimingGates gates;
    timing_layout_small(gates);
    LapLayout l = lap_layout(gates);
    ASSERT_EQ(l.first, 3);
    ASSERT_EQ(l.per_lap, 4);
    // Worked example: passed 6 gives (6 - 3) / 4 + 1 = 1 lap at position 3 % 4 + 1 = 4. Passed 7
    // gives 4 / 4 + 1 = 2 laps at position 4 % 4 + 1 = 1.
    struct Case {
        int passed, laps, position;
    } cases[] = {{0, 0, 0}, {2, 0, 2}, {3, 1, 1}, {6, 1, 4}, {7, 2, 1}, {10, 2, 4}, {11, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passed);
        EXPECT_EQ(laps_completed(l, c.passed), c.laps);
        EXPECT_EQ(lap_position(l, c.passed), c.position);
    }
    // The finish mark of lap n is F - 1 + (n - 1) * P: lap 1 gives 2 and lap 3 gives 2 + 8 = 10.
    EXPECT_EQ(lap_finish_mark(l, 1), 2);
    EXPECT_EQ(lap_finish_mark(l, 3), 10);
    for (int m = 0; m < 16; ++m)
        EXPECT_EQ(lap_mark_is_finish(l, m), m == 2 || m == 6 || m == 10 || m == 14) << m;
    // Checkpoints of the marks, the marked entry without its marker.
    int expected[] = {1, 2, 0, 3, 1, 2, 0, 3, 1};
    for (int m = 0; m < 9; ++m)
        EXPECT_EQ(lap_mark_checkpoint(gates, m), expected[m]) << m;
    // Marks 4 and 8 are flagged, while mark 1, which carries the same checkpoint as mark 4, is
    // not.
    EXPECT_TRUE(lap_mark_flagged(gates, 4));
    EXPECT_TRUE(lap_mark_flagged(gates, 8));
    EXPECT_FALSE(lap_mark_flagged(gates, 1));
    // Without accepted timing there are no marks.
    gates.enabled = 0;
    // The timing is turned off here, so even mark 0 reports no checkpoint.
    EXPECT_EQ(lap_mark_checkpoint(gates, 0), -1);
}

TEST(Timing, CheckpointIsTheHalfDiscBeyondItsLine) {
    // The gate is a disc of radius 10 about (50, 50) in x and z. A point counts only on the side
    // of the line that the direction points to, and the line itself and the rim count as inside.
    Checkpoint c{};
    c.radius = 10;
    c.position[0] = 50;
    c.position[2] = 50;
    c.direction[2] = -1; // through the line towards -z
    // (50, 40) lies exactly on the rim and is inside, while (50, 39.9) is just beyond it. (50, 51)
    // is behind the line. (59, 50) is on the line, 9 away, so it is inside.
    struct Case {
        double x, z;
        bool in;
    } cases[] = {{50, 50, true},  {50, 41, true}, {50, 40, true},  {50, 39.9, false},
                 {50, 51, false}, {59, 50, true}, {61, 50, false}, {55, 45, true}};
    for (const Case& k : cases)
        EXPECT_EQ(checkpoint_contains(c, k.x, k.z), k.in) << k.x << "," << k.z;
}

// Rides through the checkpoints in `visits` (one tick each, at clock 10, 20, ...) and returns the
// marks passed and the ticks recorded.
struct Ride {
    // The value of marks_passed once the ride is over.
    int passed;
    // One entry per recorded mark up to mark_count, with -1 where a mark was skipped.
    std::vector<int32_t> ticks;
};
Ride ride(const std::vector<int>& visits) {
    static TimingGates gates;
    timing_layout_small(gates);
    RiderTiming t{};
    // The clock advances by 10 before each update, so the first visit is stamped 10, the second
    // 20, and so on.
    int32_t clock = 0;
    for (int checkpoint : visits) {
        clock += 10;
        double x, z;
        inside(checkpoint, x, z);
        timing_update(t, gates, x, z, clock);
    }
    Ride r{t.marks_passed, {}};
    for (int m = 0; m < t.mark_count; ++m)
        r.ticks.push_back(t.mark_ticks[m]);
    // The ticks are copied out before the clear, which leaves mark_ticks null.
    timing_clear(t);
    return r;
}

TEST(Timing, CrossingSequences) {
    // Tracing "back through a skipped gate two marks back": the first five visits pass marks 0 to
    // 5, with mark 4 left at -1. Checkpoint 1 again takes mark 4 at 60, and marks_passed falls to
    // 5, so mark 5's tick is dropped. Going back through a gate that was recorded changes nothing.
    struct Case {
        const char* what;
        std::vector<int> visits;
        int passed;
        std::vector<int32_t> ticks;
    } cases[] = {
        {"in order", {1, 2, 0, 3, 1, 2, 0}, 7, {10, 20, 30, 40, 50, 60, 70}},
        {"a skipped checkpoint keeps -1", {1, 2, 0, 3, 2}, 6, {10, 20, 30, 40, -1, 50}},
        {"the finish line is never skipped", {1, 2, 3, 1}, 2, {10, 20}},
        {"the finish line crossed after all", {1, 2, 3, 1, 0}, 3, {10, 20, 50}},
        {"the finish line within reach of the start counts, the marks before it missing",
         {0},
         3,
         {-1, -1, 10}},
        {"the finish line again right after crossing it", {1, 2, 0, 0}, 3, {10, 20, 30}},
        {"reversing through the gate just passed", {1, 2, 2, 1}, 2, {10, 20}},
        {"beyond reach nothing is recorded", {3}, 0, {}},
        {"back through a skipped gate two marks back", {1, 2, 0, 3, 2, 1}, 5, {10, 20, 30, 40, 60}},
        {"and on from there, the cleared mark taken again",
         {1, 2, 0, 3, 2, 1, 2},
         6,
         {10, 20, 30, 40, 60, 70}},
        {"back through a skipped gate three marks back", {1, 2, 0, 3, 2, 0, 1}, 5, {10, 20, 30, 40, 70}},
        {"back through a recorded gate two marks back", {1, 2, 0, 3, 1, 2, 1}, 6, {10, 20, 30, 40, 50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ride r = ride(c.visits);
        EXPECT_EQ(r.passed, c.passed);
        EXPECT_EQ(r.ticks, c.ticks);
    }
}

TEST(Timing, MovingBackClearsTheTicksRecordedAfterTheMark) {
    // Marks 0..5 with mark 4 skipped; back through mark 4's gate: the tick of mark 5 is gone, so the
    // lap being ridden again cannot reuse it.
    static TimingGates gates;
    timing_layout_small(gates);
    RiderTiming t{};
    int32_t clock = 0;
    for (int checkpoint : {1, 2, 0, 3, 2}) {
        double x, z;
        inside(checkpoint, x, z);
        timing_update(t, gates, x, z, clock += 10);
    }
    ASSERT_EQ(timing_mark_tick(t, 5), 50);
    double x, z;
    inside(1, x, z);
    // timing_update returns the index of the mark it recorded. Here that is mark 4, ridden back
    // through.
    EXPECT_EQ(timing_update(t, gates, x, z, 60), 4);
    EXPECT_EQ(t.marks_passed, 5);
    EXPECT_EQ(timing_mark_tick(t, 4), 60);
    EXPECT_EQ(timing_mark_tick(t, 5), -1);
    // Riding on to the finish line skips mark 5 now, and it stays missing.
    inside(0, x, z);
    // Checkpoint 0 is mark 6, the finish line, so the update returns 6 and mark 5 is passed over.
    EXPECT_EQ(timing_update(t, gates, x, z, 70), 6);
    EXPECT_EQ(timing_mark_tick(t, 5), -1);
    timing_clear(t);
}

TEST(Timing, SettingMarksPassedTruncatesAndClearsFinished) {
    RiderTiming t{};
    for (int m = 0; m < 5; ++m)
        timing_set_mark_tick(t, m, 100 + m);
    // Setting marks_passed upward leaves the ticks as they are.
    timing_set_marks_passed(t, 5);
    t.finished = true;
    timing_set_marks_passed(t, 6);
    EXPECT_TRUE(t.finished) << "going up keeps the flag";
    // Lowering marks_passed cuts mark_count down to match and clears finished, so mark 2's tick of
    // 102 is gone.
    timing_set_marks_passed(t, 2);
    EXPECT_FALSE(t.finished);
    EXPECT_EQ(t.mark_count, 2);
    EXPECT_EQ(timing_mark_tick(t, 2), -1);
    // Setting a tick past mark_count grows it to m + 1 and fills the gap with -1.
    timing_set_mark_tick(t, 6, 900);
    EXPECT_EQ(t.mark_count, 7);
    EXPECT_EQ(timing_mark_tick(t, 4), -1);
    EXPECT_EQ(timing_mark_tick(t, 6), 900);
    // Indices outside 0 .. mark_count - 1 read as -1.
    EXPECT_EQ(timing_mark_tick(t, -1), -1);
    EXPECT_EQ(timing_mark_tick(t, 7), -1);
    timing_clear(t);
    EXPECT_EQ(t.mark_ticks, nullptr);
}

TEST(Timing, LapTimesAndBestLap) {
    // This is the same layout as timing_layout_small: F = 3 and P = 4.
    LapLayout l{3, 4};
    // Lap 1 is timed from the drop; each later lap is timed from the previous lap's finish tick.
    // Times are in ticks of 1/128 s: lap 1 takes (2000 - 1000) / 128.
    const int32_t drop = 1000;
    RiderTiming t{};
    // Finish lines: lap 1 at 2000, lap 2 at 2800 (800), lap 3 at 3500 (700), lap 4 at 4200 (700),
    // lap 5 missing its tick, lap 6 at 5500.
    int32_t finish[] = {2000, 2800, 3500, 4200, -1, 5500};
    for (int lap = 1; lap <= 6; ++lap)
        timing_set_mark_tick(t, lap_finish_mark(l, lap), finish[lap - 1]);
    // Finish mark of lap 6 is 2 + 5 * 4 = 22, so passed 23 gives (23 - 3) / 4 + 1 = 6 laps.
    timing_set_marks_passed(t, lap_finish_mark(l, 6) + 1);
    ASSERT_EQ(timing_laps(t, l), 6);
    // Lap 5 has no tick, so both lap 5 and lap 6, which would start from it, time as 0. Laps
    // outside 1 .. laps also give 0. Lap -1 means the last completed lap, which is lap 6 here, so
    // it gives 0.
    struct Case {
        int lap;
        double seconds;
    } cases[] = {{1, 1000 / 128.0},
                 {2, 800 / 128.0},
                 {3, 700 / 128.0},
                 {4, 700 / 128.0},
                 {5, 0},
                 {6, 0},
                 {0, 0},
                 {7, 0},
                 {-1, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(timing_lap_time(t, l, drop, c.lap), c.seconds) << c.lap;
    // Laps 3 and 4 are equally fast: the earlier is the best; lap 1 never is.
    EXPECT_EQ(timing_best_lap(t, l, drop), 3);
    // The last completed lap when n < 0.
    timing_set_marks_passed(t, lap_finish_mark(l, 4) + 1);
    EXPECT_DOUBLE_EQ(timing_lap_time(t, l, drop, -1), 700 / 128.0);
    timing_set_marks_passed(t, lap_finish_mark(l, 1) + 1);
    EXPECT_EQ(timing_best_lap(t, l, drop), 0) << "one lap: no best lap";
    timing_clear(t);
}

TEST(Timing, FinishedOnceTheLeaderHasWon) {
    LapLayout l{3, 4};
    // Builds a RiderTiming from (mark, tick) pairs and a marks_passed count. The caller must clear
    // it.
    auto with = [&](std::vector<std::pair<int, int32_t>> marks, int passed) {
        RiderTiming t{};
        for (auto [m, tick] : marks)
            timing_set_mark_tick(t, m, tick);
        timing_set_marks_passed(t, passed);
        return t;
    };
    // Two laps: the final mark is 6, passed by the leader at 700.
    RiderTiming leader = with({{0, 100}, {2, 300}, {6, 700}}, 7);
    // As the cases show, a rider is finished when the tick of its last passed mark is at or after
    // the leader's tick at the final mark. 650 against 700 is not finished; 710 or 720 is. The
    // result is also stored in t.finished.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> marks;
        int passed;
        int32_t target;
        bool finished;
    } cases[] = {
        {"the leader itself", {{0, 100}, {2, 300}, {6, 700}}, 7, 2, true},
        {"a lap down, crossed the line before the leader won", {{2, 650}}, 3, 2, false},
        {"a lap down, crossed the line after the leader won", {{2, 650}, {6, 720}}, 7, 2, true},
        {"no lap yet, mark 0 after the win", {{0, 710}}, 1, 2, true},
        {"no mark at all", {}, 0, 2, false},
        {"the leader has not passed the final mark", {{2, 650}, {6, 720}}, 7, 3, false},
        {"a race of no laps is never finished", {{0, 710}, {2, 720}}, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RiderTiming t = with(c.marks, c.passed);
        EXPECT_EQ(timing_finished(t, leader, l, c.target), c.finished);
        EXPECT_EQ(t.finished, c.finished);
        timing_clear(t);
    }
    // With no laps there is no final mark. Otherwise it is the finish mark of the last lap: 2 for
    // one lap, 10 for three.
    EXPECT_EQ(timing_final_mark(l, 0), -1);
    EXPECT_EQ(timing_final_mark(l, 1), 2);
    EXPECT_EQ(timing_final_mark(l, 3), 10);
    timing_clear(leader);
}

TEST(Timing, AFinishedRiderRecordsNoMoreMarks) {
    static TimingGates gates;
    timing_layout_small(gates);
    RiderTiming t{};
    double x, z;
    inside(1, x, z);
    // Checkpoint 1 is mark 0, so marks_passed becomes 1 before the rider is flagged finished.
    timing_update(t, gates, x, z, 10);
    t.finished = true;
    inside(2, x, z);
    // Once finished, the update records nothing and returns -1, even for the next mark in order.
    EXPECT_EQ(timing_update(t, gates, x, z, 20), -1);
    EXPECT_EQ(t.marks_passed, 1);
    timing_clear(t);
}

} // namespace
