// The real program started with a demo file: the demo's track is loaded and its riders ride in the
// slots as replayed riders; a demo naming a track that is not installed (or a damaged one) starts the
// program without a race.
#include "install.h"

#include "demo/demo_file.h"

#include <gtest/gtest.h>

namespace {

// Adds SDL's offscreen video and dummy audio drivers to the install's environment, so the program
// runs without a display or a sound device.
std::vector<std::string> headless(const Install& install) {
    std::vector<std::string> env = install.env();
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    return env;
}

// A demo on `track` with two riders standing in the middle of the terrain for ten seconds.
std::string two_rider_demo(const std::string& track) {
    // The log reads this header back as version 6 with 2 riders. Each rider block is a bike line,
    // a plate number, a name and a blank line.
    std::string b = "KV06 2 0 3 1700\n" + track + "\n";
    b += "450sxf(2016)||||\n7\nAlice\n\n";
    b += "kx125||||\n8\nBob\n\n";
    PackedRiderState p{};
    for (int i = 0; i < 9; ++i)
        p.bytes[i] = i % 3 == 2 ? 0x7f : 0xff; // each position at about half its range
    const uint8_t quat[8] = {0xff, 0xff, 0xff, 0x7f, 0xff, 0x7f, 0xff, 0x7f};
    memcpy(p.bytes + 9, quat, 8);
    memcpy(p.bytes + 26, quat, 8);
    // Each packet's length word is stored XORed with the previous payload's length. The first
    // packet XORs with 0, so it stores its plain length.
    uint32_t previous = 0;
    // Packets go at ticks 0, 16, … 1280, which makes 81 in all. Each packet holds, for each rider,
    // records at tick-12, tick-8, tick-4 and tick: tick 16 gives 4, 8, 12 and 16. Tick 0 keeps
    // only t=0, because negative times are skipped.
    for (int32_t tick = 0; tick <= 1280; tick += 16) {
        std::string payload;
        for (int rider = 0; rider < 2; ++rider)
            for (int32_t t = tick - 12; t <= tick; t += 4) {
                if (t < 0) continue;
                uint8_t record[k_demo_record];
                demo_record_encode(record, rider, t, p);
                payload.append(reinterpret_cast<const char*>(record), sizeof record);
            }
        uint32_t length = uint32_t(payload.size());
        // The head is 9 bytes: the length word in little-endian order, then the tick in the same
        // order, then the value 1.
        uint8_t head[9];
        uint32_t word = length ^ previous;
        for (int i = 0; i < 4; ++i) {
            head[i] = uint8_t(word >> (8 * i));
            head[4 + i] = uint8_t(uint32_t(tick) >> (8 * i));
        }
        head[8] = 1;
        b.append(reinterpret_cast<const char*>(head), 9);
        b += payload;
        previous = length;
    }
    return b;
}

TEST(DemoStart, ADemoOnTheCommandLinePlaysOnItsTrack) {
    Install install(DataSet::Shipped);
    std::string demo = install.home / "race.kvdemo";
    write_file(demo, two_rider_demo("tracks/tarnwick"));
    RunResult r =
        run_korvane({"--debug", "--width", "320", "--height", "240", "--quit-after-ticks", "200", demo},
                    headless(install));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log = install.log();
    EXPECT_NE(log.find("Playing demo " + demo + ": version 6, 2 riders, track tracks/tarnwick"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Loading '@tracks/tarnwick'"), std::string::npos);
    EXPECT_NE(log.find("Slot 0: replayed rider \"Alice\" on 450sxf(2016), plate 7"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Slot 1: replayed rider \"Bob\" on kx125, plate 8"), std::string::npos) << log;
    // The demo has two riders, so no third slot is filled.
    EXPECT_EQ(log.find("Slot 2:"), std::string::npos);
}

TEST(DemoStart, ADemoThatCannotPlayStartsWithoutARace) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a track that is not installed", two_rider_demo("tracks/nowhere")},
        {"a track outside the data", two_rider_demo("../../etc")},
        {"a header cut short", two_rider_demo("tracks/tarnwick").substr(0, 40)},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh install, so one case's log cannot satisfy another's check.
        Install install(DataSet::Shipped);
        std::string demo = install.home / "bad.kvdemo";
        write_file(demo, c.bytes);
        RunResult r = run_korvane({"--width", "320", "--height", "240", "--quit-after-frames", "2", demo},
                                  headless(install));
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        // The absence of this line is taken to mean that no race was started.
        EXPECT_EQ(install.log().find("Resetting\n"), std::string::npos) << c.what;
    }
}

} // namespace
