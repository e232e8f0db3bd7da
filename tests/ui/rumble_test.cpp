// What the player feels through a pad: a hard landing and a crash, found by watching the rider tick
// by tick; a small drop and riding along are felt as nothing.
#include "sim/drive_fixture.h"
#include "ui/rumble.h"

#include <gtest/gtest.h>

namespace {

struct RumbleTest : DriveTest {
    void SetUp() override {
        DriveTest::SetUp();
        rumble_reset();
        g_world.clock = 1000;
    }
    void TearDown() override {
        rumble_reset();
        DriveTest::TearDown();
    }
    // Ticks the rider, watching it after each tick; the kinds felt, in order.
    std::vector<RumbleKind> watch(Rider& r, int ticks) {
        std::vector<RumbleKind> felt;
        rumble_watch(&r, false);
        for (int i = 0; i < ticks; ++i) {
            run(1);
            RumbleKind k = rumble_watch(&r, false);
            if (k != RumbleKind::None) felt.push_back(k);
        }
        return felt;
    }
};

TEST_F(RumbleTest, DropsAreFeltOnlyWhenHard) {
    struct Case {
        double drop; // ft, wheels above the ground
        size_t landings;
    };
    const Case cases[] = {{0, 0}, {1.5, 0}, {8, 1}};
    for (const Case& c : cases) {
        Rider& r = start("450sxf(2016)");
        rider_translate(r, 0, c.drop, 0);
        std::vector<RumbleKind> felt = watch(r, 3 * 128);
        EXPECT_EQ(std::count(felt.begin(), felt.end(), RumbleKind::Landing), long(c.landings))
            << c.drop << " ft";
        EXPECT_EQ(std::count(felt.begin(), felt.end(), RumbleKind::Crash), 0) << c.drop << " ft";
        discard(r);
        rumble_reset();
    }
}

TEST_F(RumbleTest, CrashIsFeltOnceWhenItStarts) {
    Rider& r = start("450sxf(2016)");
    rumble_watch(&r, false);
    EXPECT_EQ(rumble_watch(&r, false), RumbleKind::None);
    r.crash_counter = 600; // the crash begins
    EXPECT_EQ(rumble_watch(&r, false), RumbleKind::Crash);
    r.crash_counter = 599;
    EXPECT_EQ(rumble_watch(&r, false), RumbleKind::None) << "once, not for the whole crash";
    // Another rider in the player's slot starts afresh rather than feeling the old one's state.
    Rider& other = start("450sxf(2016)");
    EXPECT_EQ(rumble_watch(&other, false), RumbleKind::None);
    EXPECT_EQ(rumble_watch(nullptr, false), RumbleKind::None);
    // Without a pad nothing shakes, but nothing fails either.
    EXPECT_EQ(rumble_pads(1, 1, 100), 0);
}

} // namespace
