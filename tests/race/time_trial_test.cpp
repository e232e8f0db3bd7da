// The time trial: lap times from finish line to finish line, the best and last laps, when an attempt's
// demo becomes the fastest lap and the copy that makes it so; and on the shipped tarnwick, an attempt
// started at the gate before the finish line, laps after laps, and an aborted attempt.
#include "race/time_trial.h"

#include "data/search_paths.h"
#include "demo/demo_playback.h"
#include "demo/demo_record.h"
#include "race/race_replay.h"
#include "race/race_reset.h"
#include "race_fixture.h"
#include "scheduled_race.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/shapes.h"
#include "test_support.h"
#include "track/track_hooks.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TimeTrial : RaceFixture {
    LapLayout layout{3, 4}; // laps from mark 2 to mark 6
    void SetUp() override {
        RaceFixture::SetUp();
        time_trial_state_reset();
    }
    void TearDown() override {
        time_trial_state_reset();
        RaceFixture::TearDown();
    }
};

TEST_F(TimeTrial, ALapRunsFromFinishLineToFinishLine) {
    struct Case {
        const char* what;
        std::vector<int32_t> ticks;
        int32_t lap;
    } cases[] = {
        {"a whole lap", {100, 200, 300, 400, 500, 600, 750}, 450},
        {"laps after it do not count", {100, 200, 300, 400, 500, 600, 750, 800, 900, 1000, 1100}, 450},
        {"the lap not yet over", {100, 200, 300, 400, 500}, 0},
        {"a gate missed in the lap", {100, 200, 300, 400, -1, 600, 750}, 0},
        {"the start of the lap missing", {100, 200, -1, 400, 500, 600, 750}, 0},
    };
    for (const Case& c : cases) {
        Rider& r = rider_in(0);
        set_marks(r, c.ticks);
        EXPECT_EQ(time_trial_lap_ticks(r.timing, layout), c.lap) << c.what;
    }
}

TEST_F(TimeTrial, TheBestAndLastLapsAndWhenTheLapBecomesTheFastest) {
    struct Case {
        const char* what;
        int32_t best_before, lap;
        bool fast_exists;
        int player_marks, ghost_marks;
        int32_t best, last;
        bool copy;
    } cases[] = {
        {"the first lap, no fastest lap yet", 0, 900, false, 7, -1, 900, 900, true},
        {"a first lap that could not be timed still becomes the fastest", 0, 0, false, 3, -1, 0, 0, true},
        {"quicker than the best, ahead of the ghost", 900, 800, true, 11, 10, 800, 800, true},
        {"behind the ghost", 900, 950, true, 11, 12, 900, 950, false},
        {"level with the ghost", 900, 950, true, 11, 11, 900, 950, false},
        {"an untimed lap with a fastest lap kept", 900, 0, true, 11, -1, 900, 0, false},
        {"slower with no ghost riding", 900, 950, true, 11, -1, 900, 950, false},
        {"quicker with no ghost riding", 900, 850, true, 11, -1, 850, 850, true},
    };
    for (const Case& c : cases) {
        g_time_trial.best_lap = c.best_before;
        g_time_trial.last_lap = 123;
        EXPECT_EQ(time_trial_player_lap_times(c.lap, c.fast_exists, c.player_marks, c.ghost_marks), c.copy)
            << c.what;
        EXPECT_EQ(g_time_trial.best_lap, c.best) << c.what;
        EXPECT_EQ(g_time_trial.last_lap, c.last) << c.what;
    }
}

TEST_F(TimeTrial, AQuickerGhostLapBecomesTheBest) {
    struct Case {
        int32_t best_before;
        std::vector<int32_t> ticks;
        int32_t best;
    } cases[] = {
        {0, {100, 200, 300, 400, 500, 600, 700}, 400},
        {300, {100, 200, 300, 400, 500, 600, 700}, 300},
        {500, {100, 200, 300, 400, 500, 600, 700}, 400},
        {500, {100, 200, 300, 400, -1, 600, 700}, 500},
    };
    for (const Case& c : cases) {
        g_time_trial.best_lap = c.best_before;
        Rider& ghost = rider_in(1, Replayed);
        set_marks(ghost, c.ticks);
        time_trial_ghost_lap(ghost.timing, layout);
        EXPECT_EQ(g_time_trial.best_lap, c.best);
    }
}

struct TimeTrialFiles : testing::Test {
    TestHome home;
    void SetUp() override { search_paths_reset(); }
    void TearDown() override { search_paths_reset(); }
};

TEST_F(TimeTrialFiles, TheAttemptIsCopiedOverTheFastestLapWhole) {
    std::string folder = home.home_root() + "tracks/fix/";
    EXPECT_FALSE(time_trial_fast_lap_exists("tracks/fix"));
    EXPECT_FALSE(time_trial_copy_fast_lap("tracks/fix")) << "no attempt recorded";
    EXPECT_FALSE(file_exists(folder + "fastlap.kvdemo"));
    std::string demo;
    for (int i = 0; i < 5000; ++i)
        demo.push_back(char(i * 7));
    write_file(folder + "lastlap.kvdemo", demo);
    write_file(folder + "fastlap.kvdemo", "an older lap");
    ASSERT_TRUE(time_trial_copy_fast_lap("tracks/fix"));
    EXPECT_EQ(read_file(folder + "fastlap.kvdemo"), demo);
    EXPECT_FALSE(file_exists(folder + "fastlap.kvdemo.tmp"));
    EXPECT_TRUE(time_trial_fast_lap_exists("tracks/fix"));
}

RaceSetupContext g_tarnwick;

RaceSetupContext tarnwick_context() {
    return g_tarnwick;
}

struct TimeTrialOnTarnwick : testing::Test {
    TestHome home;
    ScopedEnv data{"KV_HOME", build_dir().c_str()};
    RaceSetupContext& context = g_tarnwick;

    void SetUp() override {
        search_paths_reset();
        track_state_reset();
        track_hooks_reset();
        shape_cache_reset();
        sim_install_track_hooks();
        race_state_reset();
        race_setup_state_reset();
        time_trial_state_reset();
        ASSERT_TRUE(world_create());
        context = RaceSetupContext{};
        context.wanted_track = "tracks/tarnwick";
        context.player.bike = "450sxf(2016)";
        context.player.plate = "1";
    }
    void TearDown() override {
        demo_playback_close();
        demo_record_stop();
        race_free_riders(false);
        track_state_reset();
        world_destroy();
        track_hooks_reset();
        shape_cache_reset();
        race_state_reset();
        race_setup_state_reset();
        time_trial_state_reset();
        search_paths_reset();
    }
    // One tick of the world as the game runs it in a time trial, with the player taken through the gate
    // of `mark` when it is not negative.
    void tick(int mark) {
        race_replay_riders();
        time_trial_note_laps();
        Rider& player = *g_slots[0].rider;
        if (mark >= 0) place_through_gate(player, mark);
        race_update_timing(player);
        race_clock_advance();
        race_record_tick(false);
        time_trial_check_laps(tarnwick_context);
    }
};

TEST_F(TimeTrialOnTarnwick, LapsAfterLapsKeepTheBestAndTheFastestLap) {
    RaceResetRequest request;
    request.laps = 1000;
    ASSERT_EQ(race_reset(request, context), 1);
    ASSERT_TRUE(g_race.time_trial);
    LapLayout layout = lap_layout(g_track_objects.gates);
    ASSERT_TRUE(lap_layout_valid(layout));
    EXPECT_EQ(g_world.clock, 300 * 128);
    Rider& player = *g_slots[0].rider;
    EXPECT_EQ(g_slots[0].kind, Local);
    EXPECT_EQ(player.timing.marks_passed, layout.first - 2) << "starts at the gate before the finish line";

    // The attempt is recorded from the gate; with no fastest lap in the folder the first lap becomes it.
    std::string folder = home.home_root() + "tracks/tarnwick/";
    EXPECT_TRUE(file_exists(folder + "lastlap.kvdemo"));
    EXPECT_FALSE(file_exists(folder + "fastlap.kvdemo"));
    int f = layout.first, p = layout.per_lap;
    tick(f - 2);
    for (int i = 0; i < 50; ++i)
        tick(-1);
    tick(f - 1); // the first lap: not a whole lap, so no time, but the folder had no fastest lap
    EXPECT_EQ(g_time_trial.last_lap, 0);
    EXPECT_EQ(g_time_trial.best_lap, 0);
    ASSERT_TRUE(file_exists(folder + "fastlap.kvdemo"));
    EXPECT_EQ(player.timing.marks_passed, f) << "the next lap began at the line just crossed";
    // The fastest lap rides along as a ghost from the finish line.
    ASSERT_NE(g_slots[1].rider, nullptr) << "the ghost";
    EXPECT_EQ(g_slots[1].kind, Replayed);
    EXPECT_EQ(g_slots[1].rider->timing.marks_passed, f - 1);
    EXPECT_EQ(g_slots[2].rider, nullptr);

    int32_t lap_start = timing_mark_tick(player.timing, f - 1);
    for (int m = f; m < f + p; ++m) {
        for (int i = 0; i < 99; ++i)
            tick(-1);
        tick(m);
    }
    // The lap starts when the line is crossed again at once after the clock moved on: one tick later.
    int32_t second = 100 * p - 1;
    EXPECT_EQ(g_time_trial.last_lap, second);
    EXPECT_EQ(g_time_trial.best_lap, second);
    EXPECT_GT(timing_mark_tick(player.timing, f - 1), lap_start);
    ASSERT_NE(g_slots[1].rider, nullptr) << "the new ghost";

    // A slower lap keeps the best.
    for (int m = f; m < f + p; ++m) {
        for (int i = 0; i < 119; ++i)
            tick(-1);
        tick(m);
    }
    EXPECT_EQ(g_time_trial.last_lap, 120 * p - 1);
    EXPECT_EQ(g_time_trial.best_lap, second);

    // Giving up: back at the gate before the line, the last lap gone, the best kept.
    tick(f);
    time_trial_abort(context);
    EXPECT_EQ(player.timing.marks_passed, f - 2);
    EXPECT_EQ(g_time_trial.last_lap, 0);
    EXPECT_EQ(g_time_trial.best_lap, second);
    EXPECT_EQ(g_slots[1].rider, nullptr) << "no ghost until a lap is done";
    const Checkpoint& gate =
        g_track_objects.gates.checkpoints[lap_mark_checkpoint(g_track_objects.gates, f - 2)];
    const dReal* at = dBodyGetPosition(player.bodies[BodyFrame]);
    EXPECT_LT(std::hypot(at[0] - gate.position[0], at[2] - gate.position[2]), 5.0) << "on the gate";
}

} // namespace
