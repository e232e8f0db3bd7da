// A race recorded as a demo and played back through the same race set-up and world tick: every rider
// stands where it was recorded at every recorded tick; rewinding and skipping land on the recorded
// states; riders without states are hidden.
#include "demo/demo_playback.h"
#include "demo/demo_record.h"
#include "demo/state_history.h"
#include "game/content.h"
#include "game/demo_control.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "race/race.h"
#include "race/race_replay.h"
#include "race/race_reset.h"

#include "base/messages.h"
#include "data/search_paths.h"
#include "sim/control.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "sim/shapes.h"
#include "test_support.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr int k_riders = 10;
constexpr int32_t k_race_ticks = 60 * k_ticks_per_second;

struct Position {
    double p[3];
};

struct RecordReplay : testing::Test {
    TestHome home;
    ScopedEnv data{"KV_HOME", build_dir().c_str()};
    RaceSetupContext context;

    void SetUp() override {
        search_paths_reset();
        track_state_reset();
        track_hooks_reset();
        shape_cache_reset();
        sim_install_track_hooks();
        race_state_reset();
        race_setup_state_reset();
        history_state_reset();
        demo_record_state_reset();
        demo_playback_state_reset();
        messages_clear();
        ASSERT_TRUE(world_create());
        context.wanted_track = "tracks/tarnwick";
    }
    void TearDown() override {
        demo_record_state_reset();
        demo_playback_state_reset();
        race_free_riders(false);
        track_state_reset();
        world_destroy();
        track_hooks_reset();
        shape_cache_reset();
        race_state_reset();
        race_setup_state_reset();
        history_state_reset();
        search_paths_reset();
    }

    // Riders driven by a script of their own: off the gate with throttle rising rider by rider, each
    // weaving with its own period, a few braking hard now and then.
    static void drive(int slot, Rider& r, int32_t clock) {
        float in[ControlCount] = {};
        if (clock < g_world.gate_drop_tick + k_ticks_per_second / 2) {
            in[FrontBrake] = in[RearBrake] = 1;
            in[SitDab] = 1; // a foot down while waiting
        } else {
            double t = (clock - g_world.gate_drop_tick) * k_tick_length;
            in[FrontBrake] = slot % 3 == 0 && std::fmod(t, 7.0) > 6.0 ? 1.0f : 0.0f;
            in[Throttle] = float(std::min(0.8, 0.3 + 0.03 * slot + 0.1 * t));
            in[Steer] = float(0.15 * std::sin(t * (0.7 + 0.13 * slot)));
        }
        rider_apply_inputs(r, in);
    }
};

TEST_F(RecordReplay, PlayedBackEveryRiderStandsWhereItWasRecorded) {
    Lineup lineup{};
    for (int i = 0; i < k_riders; ++i)
        lineup.codes[i] = LineupRobot;
    RaceResetRequest request;
    request.lineup = &lineup;
    request.record = true;
    request.laps = 2;
    ASSERT_EQ(race_reset(request, context), 1);
    ASSERT_TRUE(demo_recording());
    for (int s = 0; s < k_riders; ++s) {
        // Shifting, the foot down when stopped and standing a fallen bike up are left to the aids.
        Rider& r = *g_slots[size_t(s)].rider;
        setup_set_flag(r, AutoShift, true);
        setup_set_flag(r, DabWhenStopped, true);
        setup_set_flag(r, RealignAfterFall, true);
    }
    int32_t gate_drop = g_world.gate_drop_tick;

    // Recorded: each rider's frame at every fourth tick.
    std::vector<std::map<int32_t, Position>> recorded(k_riders);
    auto note = [&](std::vector<std::map<int32_t, Position>>& into) {
        for (int s = 0; s < k_riders; ++s) {
            const dReal* p = dBodyGetPosition(g_slots[size_t(s)].rider->bodies[BodyFrame]);
            into[size_t(s)][g_world.clock] = Position{{p[0], p[1], p[2]}};
        }
    };
    note(recorded);
    double travelled[k_riders] = {};
    while (g_world.clock < k_race_ticks) {
        for (int s = 0; s < k_riders; ++s)
            drive(s, *g_slots[size_t(s)].rider, g_world.clock);
        world_tick();
        if (g_world.clock % 4 == 0) note(recorded);
    }
    for (int s = 0; s < k_riders; ++s) {
        const Position* last = nullptr;
        for (const auto& [tick, at] : recorded[size_t(s)]) {
            if (last) travelled[s] += std::hypot(at.p[0] - last->p[0], at.p[2] - last->p[2]);
            last = &at;
        }
    }
    // The script is crude: some riders fall or stick in the crowd off the gate, but most ride away.
    int rode = 0;
    for (double d : travelled)
        rode += d > 100;
    EXPECT_GE(rode, k_riders / 2);
    demo_record_stop();

    // Played back: the demo's riders in the slots, its start, no recording.
    Lineup empty{};
    RaceResetRequest play;
    play.lineup = &empty;
    play.playback = true;
    demo_playback_pick("@demos/default.kvdemo");
    ASSERT_EQ(race_reset(play, context), 1);
    ASSERT_TRUE(demo_playing());
    EXPECT_FALSE(demo_recording());
    EXPECT_EQ(g_world.gate_drop_tick, gate_drop);
    EXPECT_EQ(g_race.laps, 2);
    for (int s = 0; s < k_riders; ++s) {
        ASSERT_NE(g_slots[size_t(s)].rider, nullptr) << s;
        EXPECT_EQ(g_slots[size_t(s)].kind, Replayed) << s;
    }
    EXPECT_EQ(g_slots[k_riders].rider, nullptr);

    double worst = 0;
    int compared = 0;
    while (g_world.clock < k_race_ticks) {
        int32_t tick = g_world.clock;
        world_tick();
        for (int s = 0; s < k_riders; ++s) {
            auto it = recorded[size_t(s)].find(tick);
            if (it == recorded[size_t(s)].end()) continue;
            const dReal* p = dBodyGetPosition(g_slots[size_t(s)].rider->bodies[BodyFrame]);
            double d = std::sqrt((p[0] - it->second.p[0]) * (p[0] - it->second.p[0]) +
                                 (p[1] - it->second.p[1]) * (p[1] - it->second.p[1]) +
                                 (p[2] - it->second.p[2]) * (p[2] - it->second.p[2]));
            worst = std::max(worst, d);
            ++compared;
            ASSERT_LT(d, 0.01) << "rider " << s << " at tick " << tick;
            EXPECT_FALSE(rider_hidden(s)) << s;
        }
    }
    EXPECT_EQ(compared, k_riders * (k_race_ticks / 4));
    RecordProperty("worst_distance_ft", std::to_string(worst));

    // Rewinding one second and skipping one second land on the recorded states again.
    for (double seconds : {-1.0, -1.0, 1.0, -1.0}) {
        ASSERT_TRUE(playback_seek(seconds, world_tick));
        int32_t tick = g_world.clock - 1; // the tick the seek ran shows the state of the tick before
        tick -= tick % 4;
        for (int guard = 0; guard < 4 && g_world.clock % 4 != 0; ++guard)
            world_tick();
        tick = g_world.clock;
        world_tick();
        for (int s = 0; s < k_riders; ++s) {
            const Position& want = recorded[size_t(s)].at(tick);
            const dReal* p = dBodyGetPosition(g_slots[size_t(s)].rider->bodies[BodyFrame]);
            EXPECT_NEAR(p[0], want.p[0], 0.01) << "after " << seconds << " s, rider " << s;
            EXPECT_NEAR(p[2], want.p[2], 0.01) << "after " << seconds << " s, rider " << s;
        }
    }

    // Past the end of the demo the riders vanish once their last state is a second old.
    while (g_world.clock < k_race_ticks + 2 * k_ticks_per_second)
        world_tick();
    for (int s = 0; s < k_riders; ++s)
        EXPECT_TRUE(rider_hidden(s)) << s;
}

TEST_F(RecordReplay, RacingAgainstTheDefaultDemoDoesNotRecordOverIt) {
    Lineup lineup{};
    for (int i = 0; i < 3; ++i)
        lineup.codes[i] = LineupRobot;
    RaceResetRequest request;
    request.lineup = &lineup;
    request.record = true;
    request.laps = 2;
    ASSERT_EQ(race_reset(request, context), 1);
    while (g_world.clock < 2 * k_ticks_per_second)
        world_tick();
    demo_record_stop();
    std::string recorded = read_file(home.home_root() + "demos/default.kvdemo");

    settings_reset();
    g_settings.record = ChoiceYes;
    g_tracks = {TrackEntry{"tracks/tarnwick", "Tarnwick"}};
    g_track_menu_choice = 0;
    struct Case {
        int mode;
        bool player;
        const char* message;
    };
    const Case cases[] = {
        {RaceAgainst, true, "Can't record and play from same file - recording disabled"},
        {PlaybackOnly, false, nullptr},
    };
    for (const Case& c : cases) {
        messages_clear();
        ASSERT_EQ(playback_start("demos/default.kvdemo", c.mode), 1) << c.mode;
        EXPECT_TRUE(demo_playing()) << c.mode;
        EXPECT_FALSE(demo_recording()) << c.mode;
        bool said = false;
        for (int i = 0; i < 50 && message_line(i); ++i)
            said = said || (c.message && strcmp(message_line(i), c.message) == 0);
        EXPECT_EQ(said, c.message != nullptr) << c.mode;
        int first = c.player ? 1 : 0;
        if (c.player) {
            EXPECT_EQ(g_slots[0].kind, Local);
        }
        for (int s = first; s < first + 3; ++s) {
            ASSERT_NE(g_slots[size_t(s)].rider, nullptr) << c.mode << " slot " << s;
            EXPECT_EQ(g_slots[size_t(s)].kind, Replayed) << c.mode << " slot " << s;
        }
        EXPECT_EQ(g_slots[size_t(first + 3)].rider, nullptr) << c.mode;
        for (int t = 0; t < 200; ++t)
            world_tick();
        // Rewinding only while watching.
        int32_t clock = g_world.clock;
        EXPECT_EQ(playback_seek(-1, world_tick), !c.player) << c.mode;
        EXPECT_EQ(g_world.clock < clock, !c.player) << c.mode;
    }
    EXPECT_EQ(read_file(home.home_root() + "demos/default.kvdemo"), recorded) << "the demo played is intact";
    g_tracks.clear();
    settings_reset();
}

} // namespace
