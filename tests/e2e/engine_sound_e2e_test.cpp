// A race in the real program recorded with --record-audio: the sound the player hears carries the
// combustion events of the viewed rider's engine, at the rate its engine speed gives, from idling
// behind the gate to revving off the line.
#include "audio/signal_analysis.h"
#include "install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

constexpr int k_record_rate = 88320;
constexpr int k_samples_per_tick = k_record_rate / 128;

struct RpmTrace {
    int tick;
    double rpm;
};

std::vector<RpmTrace> rpm_traces(const std::string& log) {
    std::vector<RpmTrace> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("Player rider: time ");
        if (at == std::string::npos) continue;
        double time, x, y, z, heading, speed, rpm;
        int tick, gear;
        if (sscanf(line.c_str() + at,
                   "Player rider: time %lf tick %d position (%lf, %lf, %lf) heading %lf speed %lf gear %d rpm %lf",
                   &time, &tick, &x, &y, &z, &heading, &speed, &gear, &rpm) == 9)
            out.push_back(RpmTrace{tick, rpm});
    }
    return out;
}

TEST(EngineSoundEndToEnd, RecordedRaceSoundsAtTheViewedRidersEngineSpeed) {
    Install run(DataSet::Shipped);
    std::string script = run.home / "script.txt";
    std::string recording = run.home / "race.raw";
    // Times on the game's clock. From the main menu: New Race, tarnwick, Gate 1 the player and no
    // one else, Start. Behind the gate the engine idles, then revs against the limiter with the clutch
    // pulled in, then idles again; the run ends before the gate drops.
    write_file(script, "1000 tap Enter\n"
                       "1200 tap Down\n"
                       "1300 tap Down\n"
                       "1400 text tarn\n"
                       "1500 tap Down\n"
                       "1600 tap Down\n"
                       "1700 tap Down\n"
                       "1800 tap Down\n"
                       "1900 tap Down\n"
                       "2000 text h\n"
                       "2100 tap Up\n"
                       "2200 tap Up\n"
                       "2300 tap Up\n"
                       "2400 tap Up\n"
                       "2500 tap Up\n"
                       "2600 tap Up\n"
                       "2700 tap Enter\n"
                       "7000 down z\n"
                       "7100 down x\n"
                       "11000 up x\n"
                       "11100 up z\n"
                       "14000 down Close\n");
    std::vector<std::string> env = run.env();
    env.push_back("KV_INPUT_SCRIPT=" + script);
    RunResult r = run_korvane({"--lock-fps", "30", "--width", "320", "--height", "240", "--super-debug",
                               "--record-audio", recording},
                              env, 600);
    std::string log = run.log();
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(log.find("Slot 0: local rider"), std::string::npos) << log;

    // The player's engine: how many combustion events a turn of the crankshaft makes.
    size_t at = log.find("Engine sound of slot 0: ");
    ASSERT_NE(at, std::string::npos) << log;
    double events_per_turn = 0;
    ASSERT_EQ(sscanf(log.c_str() + log.find(", ", at), ", %lf events per turn", &events_per_turn), 1);
    ASSERT_GT(events_per_turn, 0);

    // The recording: unsigned 8-bit stereo, one fragment of 690 frames per world tick. The race's
    // world ticks start at clock 0 with the set-up (behind the menus no ticks run), so a tick's sound
    // ends at tick x 690 frames.
    std::string bytes = read_file(recording);
    size_t frames = bytes.size() / 2;
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i)
        mono[i] = (float(uint8_t(bytes[2 * i])) + float(uint8_t(bytes[2 * i + 1])) - 256.0f) / 256.0f;
    // The engine is heard all along: once its sound has begun, it never falls silent (the mixer's
    // exact silence, 128 on both sides) for more than 50 ms.
    size_t longest_silence = 0, run_length = 0;
    bool begun = false;
    for (size_t i = 0; i < frames; ++i) {
        bool silent = bytes[2 * i] == char(128) && bytes[2 * i + 1] == char(128);
        begun = begun || !silent;
        run_length = silent && begun ? run_length + 1 : 0;
        longest_silence = std::max(longest_silence, run_length);
    }
    EXPECT_LT(longest_silence, size_t(k_record_rate / 20));
    std::vector<RpmTrace> traces = rpm_traces(log);
    ASSERT_GE(traces.size(), 8u) << log;
    ASSERT_NEAR(double(frames) / k_samples_per_tick, traces.back().tick, 3 * 128.0)
        << "a fragment per world tick from the set-up on";

    // Where the engine speed held steady for two seconds, half a second of sound around the middle
    // trace repeats at the event period of that speed.
    int compared = 0;
    double slowest = 1e9, fastest = 0;
    for (size_t i = 1; i + 1 < traces.size(); ++i) {
        double rpm = traces[i].rpm;
        if (std::fabs(traces[i - 1].rpm - rpm) > 0.03 * rpm || std::fabs(traces[i + 1].rpm - rpm) > 0.03 * rpm)
            continue;
        double period = 60.0 / (rpm * events_per_turn) * k_record_rate;
        size_t middle = size_t(traces[i].tick) * k_samples_per_tick;
        size_t half = k_record_rate / 4;
        if (middle < half || middle + half + size_t(2 * period) + 2 > frames) continue;
        std::vector<float> stretch(mono.begin() + long(middle - half),
                                   mono.begin() + long(middle + half + size_t(2 * period) + 2));
        double found = autocorrelation_peak(envelope(stretch, k_record_rate), 0, int(period * 0.6),
                                            int(period * 1.6));
        EXPECT_NEAR(found / period, 1.0, 0.05) << "at tick " << traces[i].tick << ", " << rpm << " rpm";
        ++compared;
        slowest = std::min(slowest, rpm);
        fastest = std::max(fastest, rpm);
    }
    EXPECT_GE(compared, 3);
    EXPECT_GT(fastest, 4 * slowest) << "heard idling and revving";
}

} // namespace
