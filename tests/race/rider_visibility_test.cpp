// Which riders are shown: empty slots, riders simulated here, replayed riders with and without
// states near the clock, and online the stale and off-course rules with synthetic marks.
#include "race_fixture.h"

#include "demo/state_history.h"
#include "race/race_replay.h"

namespace {

struct Visibility : RaceFixture {
    void SetUp() override {
        RaceFixture::SetUp();
        history_state_reset();
        g_world.gate_drop_tick = 0;
        g_world.clock = 30 * k_ticks_per_second;
    }
    void TearDown() override {
        history_state_reset();
        RaceFixture::TearDown();
    }
    // A replayed rider with a state `age` ticks before the clock (none for a negative age).
    Rider& replayed(int slot, int age) {
        Rider& r = rider_in(slot, Replayed);
        if (age >= 0) add_state_to_history(slot, PackedRiderState{}, g_world.clock - age);
        g_race.newest_state_tick[slot] = uint32_t(g_world.clock - std::max(age, 0));
        return r;
    }
};

TEST_F(Visibility, OfflineRiders) {
    rider_in(0, Local);
    rider_in(1, Robot);
    replayed(2, 4);
    replayed(3, 129);
    replayed(4, -1);
    replayed(5, 128);
    struct Case {
        int slot;
        bool hidden;
        const char* what;
    };
    const Case cases[] = {
        {0, false, "the player"},
        {1, false, "a robot"},
        {2, false, "a replayed rider with a fresh state"},
        {3, true, "a replayed rider whose newest state is more than a second old"},
        {4, true, "a replayed rider without states"},
        {5, false, "a replayed rider whose newest state is a second old"},
        {6, true, "an empty slot"},
        {-1, true, "no slot"},
        {160, true, "past the slots"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rider_hidden(c.slot), c.hidden) << c.what;
}

TEST_F(Visibility, OnlineSpectatorSeesOthersButNotUnfollowedLocals) {
    g_race.online = true;
    g_race.local_server_slot = k_no_server_slot;
    rider_in(0, Local);
    rider_in(1, Local);
    replayed(2, 4);
    g_viewed_slot = 1;
    EXPECT_TRUE(rider_hidden(0));
    EXPECT_FALSE(rider_hidden(1));
    EXPECT_FALSE(rider_hidden(2));
}

TEST_F(Visibility, OnlineRemoteRidersByStateAgeAndCourse) {
    g_race.online = true;
    g_race.local_server_slot = 0;
    Rider& own = rider_in(0, Local);
    set_marks(own, {200, 400, 600});
    struct Case {
        const char* what;
        std::vector<int32_t> marks;
        int state_age;
        bool finished;
        bool hidden;
    };
    const Case cases[] = {
        {"on course, fresh", {210, 410, 610}, 4, false, false},
        {"stale state", {210, 410, 610}, 128, false, true},
        {"no mark yet", {}, 4, false, true},
        {"finished", {210, 410, 610}, 4, true, true},
        {"off course on its last segment", {210, 410, 3000}, 4, false, true},
        {"a slow segment within the allowance", {210, 410, 1600}, 4, false, false},
    };
    for (const Case& c : cases) {
        Rider& r = replayed(1, c.state_age);
        set_marks(r, c.marks);
        r.timing.finished = c.finished;
        race_order_rebuild();
        EXPECT_EQ(rider_hidden(1), c.hidden) << c.what;
        // Before the off-course bias has passed since the drop only the state's age counts.
        int32_t clock = g_world.clock;
        g_world.clock = 9 * k_ticks_per_second;
        history_reset();
        add_state_to_history(1, PackedRiderState{}, g_world.clock - c.state_age);
        g_race.newest_state_tick[1] = uint32_t(g_world.clock - c.state_age);
        EXPECT_EQ(rider_hidden(1), c.state_age >= 128) << c.what << ", early in the race";
        g_world.clock = clock;
        history_reset();
    }
    // The own rider without a mark: every remote rider with a state is shown.
    set_marks(own, {});
    Rider& r = replayed(1, 4);
    set_marks(r, {});
    race_order_rebuild();
    EXPECT_FALSE(rider_hidden(1));
}

} // namespace
