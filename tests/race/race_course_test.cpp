// What the rest of the game reads from the race: the realign aid's target on the course, the flaggers'
// state, and the --warp restart's line-up and trigger.
#include "game/race_start.h"
#include "race/race_tick.h"
#include "race_fixture.h"
#include "sim/falls.h"

namespace {

using Course = RaceFixture;

TEST_F(Course, TheRealignAidTurnsTowardsTheNextTimingGate) {
    // Under the small layout, marks 0..4 are checkpoints 1, 2, 0, 3 and the marked 1.
    Rider& r = rider_in(0);
    g_world.gate_drop_tick = 1000;
    double target[3];
    struct Case {
        const char* what;
        int32_t clock;
        std::vector<int32_t> marks;
        bool finished;
        int checkpoint; // -1: no target
    } cases[] = {
        {"before the drop", 900, {950}, false, -1},
        {"no mark passed yet", 1100, {}, false, -1},
        {"after mark 0: the gate of mark 1", 1100, {1050}, false, 2},
        {"after the first finish line: the first of the normal lap", 1400, {1050, 1100, 1200}, false, 3},
        {"a marked entry: its checkpoint", 1500, {1050, 1100, 1200, 1300}, false, 1},
        {"finished", 1500, {1050, 1100, 1200, 1300}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_world.clock = c.clock;
        set_marks(r, c.marks);
        r.timing.finished = c.finished;
        bool found = realign_target_from_course(r, target);
        EXPECT_EQ(found, c.checkpoint >= 0);
        if (found && c.checkpoint >= 0) {
            // Only x and z are compared.
            EXPECT_FLOAT_EQ(target[0], g_track_objects.gates.checkpoints[c.checkpoint].position[0]);
            EXPECT_FLOAT_EQ(target[2], g_track_objects.gates.checkpoints[c.checkpoint].position[2]);
        }
    }
}

TEST_F(Course, FlaggersSeeTheRaceAndTheRidersDown) {
    g_world.gate_drop_tick = 1700;
    g_world.clock = 5000;
    race_length_reset(0, 5);
    Rider& leader = rider_in(0);
    Rider& down = rider_in(3);
    Rider& riding = rider_in(5);
    set_marks(leader, {1800, 1900, 2000, 2100, 2200, 2300, 2400});
    set_marks(down, {1850, 1950});
    set_marks(riding, {1860});
    // A nonzero crash counter counts as down.
    down.crash_counter = 300;
    race_order_refresh();
    FlaggerRace state = race_flagger_state();
    EXPECT_EQ(state.clock, 5000);
    EXPECT_EQ(state.gate_drop_tick, 1700);
    EXPECT_EQ(state.leader_laps, 2);
    EXPECT_EQ(state.lap_target, 5);
    // For a five-lap race the half-race lap is 3.
    EXPECT_EQ(state.marker_lap, 3) << "the half-race lap";
    race_mark_riders_down();
    // The crashed rider has passed marks 0 and 1 and is down before mark 2: the finish line, 0.
    for (int i = 0; i < g_track_objects.gates.checkpoint_count; ++i)
        EXPECT_EQ(g_track_objects.gates.checkpoints[i].rider_down, i == 0 ? 1 : 0) << i;
    // With the crash counter back at zero, no checkpoint keeps a rider down.
    down.crash_counter = 0;
    race_mark_riders_down();
    for (int i = 0; i < g_track_objects.gates.checkpoint_count; ++i)
        EXPECT_EQ(g_track_objects.gates.checkpoints[i].rider_down, 0) << i;
}

TEST(Warp, TheLineUpMovesOneSlotOn) {
    Lineup l{};
    l.codes[0] = LineupPlayer;
    l.codes[1] = LineupRobot;
    l.codes[k_max_riders - 1] = LineupRobot125;
    // Every code moves one slot up and the last one wraps to slot 0, leaving an empty code at the
    // end.
    lineup_rotate(l);
    EXPECT_EQ(l.codes[0], LineupRobot125);
    EXPECT_EQ(l.codes[1], LineupPlayer);
    EXPECT_EQ(l.codes[2], LineupRobot);
    EXPECT_EQ(l.codes[k_max_riders - 1], LineupEmpty);
}

TEST_F(Course, WarpRestartsOnceTheLeaderHasRiddenTheLapTarget) {
    Rider& r = rider_in(2);
    race_length_reset(0, 1);
    // Mark 2, the first finish line, is not yet passed: no lap is complete.
    set_marks(r, {10, 20});
    race_order_refresh();
    EXPECT_FALSE(warp_restart_due());
    // The third mark is the first finish line, so the one-lap target is met.
    set_marks(r, {10, 20, 30});
    race_order_refresh();
    EXPECT_TRUE(warp_restart_due()) << "one lap ridden";
    // A race of no laps never ends: restarting every frame would be no race at all.
    race_length_reset(0, 0);
    race_order_refresh();
    EXPECT_FALSE(warp_restart_due());
    // A one-minute timed race has its lap target unknown until the minutes are up, and without a
    // known target there is no restart.
    race_length_reset(60 * 128, 0);
    EXPECT_FALSE(warp_restart_due()) << "a timed race before its lap target is known";
}

} // namespace
