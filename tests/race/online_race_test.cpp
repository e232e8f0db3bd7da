// The online parts of race control, driven by a fake network: the record's online fields are written
// by the test as the network client would write them.
#include "race/online_race.h"
#include "race_fixture.h"

#include "base/messages.h"
#include "sim/physics_world.h"
#include "test_support.h"

#include <algorithm>
#include <string>

namespace {

int messages_with(const std::string& text) {
    int n = 0;
    // Only the first 50 message lines are searched; each exact match counts once.
    for (int i = 0; i < 50; ++i)
        n += std::string(message_line(i)) == text;
    return n;
}

struct FalseStart : testing::Test {
    TestHome home;
    Rider* rider = nullptr;
    // A physics world is needed here because the false-start check reads the rider's body
    // position.
    void SetUp() override {
        race_state_reset();
        messages_clear();
        ASSERT_TRUE(world_create());
    }
    void TearDown() override {
        rider_destroy(rider);
        world_destroy();
        race_state_reset();
    }
    // A fresh local rider waiting at its start position, online, 500 ticks before the drop.
    void line_up() {
        rider_destroy(rider);
        rider = rider_create("450sxf(2016)", 1, "7", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(rider, nullptr);
        rider_translate(*rider, 100, 0, 100);
        // The start position is taken from the frame body after the move, so moving that body
        // again measures the distance from the start.
        const dReal* p = dBodyGetPosition(rider->bodies[BodyFrame]);
        for (int a = 0; a < 3; ++a)
            g_race.local_start[a] = float(p[a]);
        g_race.false_start_penalty = 0;
        g_race.online = true;
        g_race.server_start_assignment = 3;
        // The drop is 500 ticks ahead of the clock.
        g_world.gate_drop_tick = 1000;
        g_world.clock = 500;
        messages_clear();
    }
};

TEST_F(FalseStart, MovingThreeFeetBeforeTheDropIsPenalisedOnceUntilFifteenSecondsAfterIt) {
    struct Case {
        double moved;
        bool penalised;
    } cases[] = {{0, false}, {2.99, false}, {3.01, true}, {8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        line_up();
        rider_translate(*rider, 0, 0, -c.moved);
        // Called once before the drop: the rider is set to sit with a foot down.
        race_false_start(*rider);
        EXPECT_FLOAT_EQ(rider->sit_dab, 1) << "foot down before the drop";
        int held = 0;
        int32_t last_held = -1;
        // Ticks run from 501 up to 3999, past the drop and past the penalty's end at 2920.
        for (g_world.clock = 501; g_world.clock < 4000; ++g_world.clock) {
            // Full throttle is asked for on every tick, so any hold must override it.
            rider_set_input(*rider, Throttle, 1);
            if (race_false_start(*rider)) {
                ++held;
                last_held = g_world.clock;
                EXPECT_FLOAT_EQ(rider->throttle, 0);
                EXPECT_FLOAT_EQ(rider->front_brake, 1);
                EXPECT_FLOAT_EQ(rider->rear_brake, 1);
                EXPECT_FLOAT_EQ(rider->clutch, 0) << "disengaged";
            }
        }
        // The penalty message is posted exactly once, however many ticks are held.
        EXPECT_EQ(messages_with("15 second false start penalty"), c.penalised ? 1 : 0);
        if (c.penalised) {
            // 128 ticks per second: 1000 + 15 × 128 = 2920 is the last held tick.
            EXPECT_EQ(last_held, 1000 + 15 * 128) << "held until 15 s after the drop";
        } else {
            EXPECT_EQ(held, 0);
        }
    }
}

struct Eligibility : RaceFixture {
    void SetUp() override {
        RaceFixture::SetUp();
        g_race.online = true;
        g_race.server_start_assignment = 2;
        g_race.local_server_slot = 2;
        g_world.gate_drop_tick = 1000;
        // The clock is 200 ticks after the drop.
        g_world.clock = 1200; // less than the off-course bias after the drop
    }
    std::vector<int> eligible() {
        Rider* out[k_max_riders];
        int n = race_eligible_riders(out);
        std::vector<int> slots;
        for (int i = 0; i < n; ++i)
            slots.push_back(out[i]->slot - 1);
        std::sort(slots.begin(), slots.end());
        return slots;
    }
};

TEST_F(Eligibility, FreshNetworkRidersOnly) {
    rider_in(2, Local);
    rider_in(4, Replayed);
    rider_in(5, Replayed);
    rider_in(6, Robot);
    rider_in(7, Replayed);
    g_race.newest_state_tick[4] = 1199;
    // 128 ticks make a second: this state is too old and slot 5 is left out, while 1 and 100 ticks
    // old pass.
    g_race.newest_state_tick[5] = 1200 - 128; // a second old
    g_race.newest_state_tick[7] = 1100;
    // Slot 2 is the local rider and slot 6 a robot, so only the fresh replayed slots 4 and 7
    // remain.
    EXPECT_EQ(eligible(), (std::vector<int>{4, 7}));
    g_race.server_start_assignment = k_no_server_slot;
    // With no start assignment, no rider is eligible.
    EXPECT_TRUE(eligible().empty()) << "warm-up: nobody";
    g_race.server_start_assignment = 2;
    // Slot 9 holds no rider, so there is no local rider and no rider is eligible.
    g_race.local_server_slot = 9;
    EXPECT_TRUE(eligible().empty()) << "no local rider";
}

TEST_F(Eligibility, OnceRacingRidersOffTheCourseAreLeftOut) {
    Rider& local = rider_in(2, Local);
    Rider& racing = rider_in(4, Replayed);
    Rider& unstarted = rider_in(5, Replayed);
    Rider& done = rider_in(7, Replayed);
    for (int slot : {4, 5, 7})
        g_race.newest_state_tick[slot] = 1000 + 20 * 128;
    g_world.clock = 1000 + 20 * 128;
    set_marks(local, {1100, 1300});
    set_marks(racing, {1100, 1310});
    set_marks(done, {1100, 1320});
    done.timing.finished = true;
    race_order_rebuild();
    // With the local rider holding two marks, slot 5 (no marks) and slot 7 (finished) are left
    // out; slot 4, also on two marks, stays.
    EXPECT_EQ(eligible(), (std::vector<int>{4})) << "no marks, finished: exempt";
    (void)unstarted;
    // The local rider itself exempt (no mark yet): it may touch everybody.
    set_marks(local, {});
    race_order_rebuild();
    EXPECT_EQ(eligible(), (std::vector<int>{4, 5, 7}));
}

} // namespace
