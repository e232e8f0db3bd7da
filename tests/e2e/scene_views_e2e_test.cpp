// The real program on the shipped tarnwick with --record-video: every frame of the race is written,
// in the rider's view, the orbit view and the trackside view alike (Tab goes from one to the next),
// and each view shows the world under its sky, not the title screen.
#include "install.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

struct Frame {
    int width = 0, height = 0;
    const unsigned char* rgb = nullptr; // top row first
};

// The binary PPM frames of a --record-video stream.
std::vector<Frame> frames_of(const std::string& out) {
    std::vector<Frame> frames;
    size_t at = 0;
    while (at < out.size()) {
        Frame f;
        int header = 0;
        if (sscanf(out.c_str() + at, "P6\n%d %d\n255\n%n", &f.width, &f.height, &header) != 2 || header == 0)
            break;
        size_t bytes = size_t(f.width) * size_t(f.height) * 3;
        if (at + size_t(header) + bytes > out.size()) break;
        f.rgb = reinterpret_cast<const unsigned char*>(out.data() + at + header);
        frames.push_back(f);
        at += size_t(header) + bytes;
    }
    return frames;
}

// The share of the top quarter of a frame that looks like sky (blue above red and green).
double sky_share(const Frame& f) {
    size_t n = 0, sky = 0;
    for (int y = 0; y < f.height / 4; ++y)
        for (int x = 0; x < f.width; ++x, ++n) {
            const unsigned char* p = f.rgb + (size_t(y) * f.width + size_t(x)) * 3;
            if (p[2] > p[0] + 10 && p[2] >= p[1]) ++sky;
        }
    return n ? double(sky) / double(n) : 0;
}

// The mean channel difference of two frames of one size.
double difference(const Frame& a, const Frame& b) {
    size_t n = size_t(a.width) * a.height * 3;
    double total = 0;
    for (size_t i = 0; i < n; ++i)
        total += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return total / double(n);
}

TEST(SceneViewsEndToEnd, RecordVideoWritesEveryViewOfTheRace) {
    Install run(DataSet::Shipped);
    write_file(run.root() + "config", "video_mode=Windowed\nxres=160\nyres=120\n");
    std::string script = run.home / "script.txt";
    // At 20 frames a second of game time: the menu closed, then a second in each view.
    write_file(script, "100 tap Esc\n"
                       "1000 tap Tab\n"
                       "2000 tap Tab\n"
                       "3000 tap Tab\n");
    std::vector<std::string> env = run.env();
    env.push_back("KV_INPUT_SCRIPT=" + script);
    RunResult r = run_korvane(
        {"--track", "tarnwick", "--record-video", "--lock-fps", "20", "--quit-after-frames", "80"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Frame> frames = frames_of(r.out);
    ASSERT_EQ(frames.size(), 80u) << "one frame for every frame drawn";
    for (const Frame& f : frames) {
        ASSERT_EQ(f.width, 160);
        ASSERT_EQ(f.height, 120);
    }
    // The last frame of each second: the rider's eyes, the orbit camera, a trackside camera, the
    // rider's eyes again.
    const Frame& rider = frames[18];
    const Frame& orbit = frames[38];
    const Frame& trackside = frames[58];
    const Frame& rider_again = frames[78];
    for (const Frame* f : {&rider, &orbit, &rider_again})
        EXPECT_GT(sky_share(*f), 0.5) << "the world under its sky, frame " << (f - frames.data());
    // Before the first mark the trackside view is the free camera, placed 5 ft over the viewed rider
    // and following it, so it looks down on the rider: less of its top quarter is sky, and how much
    // moves with the rider's pose at the gate (the robot there revs against its brakes, foot down).
    EXPECT_GT(sky_share(trackside), 0.2) << "the world under its sky, frame 58";
    EXPECT_GT(difference(rider, orbit), 8) << "the orbit camera stands away from the rider's eyes";
    EXPECT_GT(difference(orbit, trackside), 8) << "the trackside camera stands elsewhere";
    EXPECT_LT(difference(rider, rider_again), difference(rider, orbit))
        << "Tab came back to the rider's eyes";
}

} // namespace
