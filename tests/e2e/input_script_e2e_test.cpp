// The real program driven by an input script (KV_INPUT_SCRIPT): scripted keys and a virtual pad go
// through the program's own event queue, bad lines are reported, and the script's close request
// ends the run normally.
#include "install.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// An installation with an input script beside it.
struct ScriptedRun : Install {
    std::string script = home / "script.txt";
    explicit ScriptedRun(DataSet set = DataSet::StockAndTrack) : Install(set) {}
    std::vector<std::string> env() const {
        std::vector<std::string> e = Install::env();
        e.push_back("KV_INPUT_SCRIPT=" + script);
        return e;
    }
};

TEST(InputScriptEndToEnd, ScriptPlaysIntoTheProgramAndItsCloseEndsTheRun) {
    ScriptedRun run;
    write_file(run.script, "# plug a pad in, use it, pull it out, then close the window\n"
                           "0 plug Pad1 pad\n"
                           "100 axis Pad1 5 1\n"
                           "200 jump\n"
                           "300 down Pad1 button 0\n"
                           "400 up Pad1 button 0\n"
                           "500 unplug Pad1\n"
                           "600 down Nonsense\n"
                           "700 tap Esc\n"
                           "1000 down Close\n");
    // No other way to end the run is given: the script's close request must end it.
    RunResult r = run_korvane({"--debug"}, run.env());
    std::string log = run.log();
    EXPECT_EQ(r.status, 0) << r.err;
    // In order: the bad line when the script is read, then the lines as their times come.
    const char* lines[] = {
        "Input script line 4: unknown action 'jump'",
        "Input script '",
        "Game pad \"Pad1\" in the standard layout",
        "Joystick \"Pad1\" plugged in",
        "Joystick \"Pad1\" pulled out",
        "Input script line 8: no key or button named 'Nonsense'",
        "Window shutdown complete",
    };
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << log;
        if (found != std::string::npos) at = found;
    }
}

// One "Player rider:" line of the --super-debug log.
struct RiderTrace {
    double time; // the game's clock, as the script counts it
    int tick;
    double x, y, z, heading, speed;
};
std::vector<RiderTrace> rider_traces(const std::string& log) {
    std::vector<RiderTrace> traces;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("Player rider: ");
        if (at == std::string::npos) continue;
        RiderTrace t{};
        int gear = 0;
        if (sscanf(line.c_str() + at,
                   "Player rider: time %lf tick %d position (%lf, %lf, %lf) heading %lf speed %lf gear %d",
                   &t.time, &t.tick, &t.x, &t.y, &t.z, &t.heading, &t.speed, &gear) == 8)
            traces.push_back(t);
    }
    return traces;
}

// From the main menu to the start gate of tarnwick, then riding on the scripted keys.
TEST(InputScriptEndToEnd, PlayersRiderRidesFromScriptedKeysAndTheConfiguredPauseKeyPauses) {
    ScriptedRun run(DataSet::Shipped);
    write_file(run.root() + "config", "pause_key=(k)p\n");
    // Times on the game's clock at exactly 30 frames a second. New Race, tarnwick, Gate 1 the player
    // and no one else, Start. The gate drops 13 to 15 s after the set-up (about 17 s); the rider waits
    // behind it, then rides off and turns left under throttle.
    write_file(run.script, "1000 tap Enter\n"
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
                           "20000 down x\n"    // throttle
                           "21700 down Left\n" // steer left for two seconds
                           "23700 up Left\n"
                           "23800 up x\n"
                           "24500 tap p\n" // the configured pause key
                           "25500 tap p\n"
                           "26500 down Close\n");
    RunResult r = run_korvane({"--lock-fps", "30", "--width", "320", "--height", "240", "--super-debug"},
                              run.env(), 600);
    std::string log = run.log();
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<RiderTrace> traces = rider_traces(log);
    ASSERT_GE(traces.size(), 15u) << log;
    auto at_time = [&](double seconds) {
        const RiderTrace* best = &traces.front();
        for (const RiderTrace& t : traces)
            if (std::fabs(t.time - seconds) < std::fabs(best->time - seconds)) best = &t;
        return *best;
    };
    RiderTrace start = at_time(19.7), before_turn = at_time(21.7), after_turn = at_time(23.7);
    double travel = std::hypot(before_turn.x - start.x, before_turn.z - start.z);
    EXPECT_GT(travel, 10) << "the throttle key moves the rider";
    // Forward is the way the bike points: the travel goes along its heading (0 along -z, positive to
    // the left, towards -x).
    double along = -(before_turn.x - start.x) * std::sin(start.heading) -
                   (before_turn.z - start.z) * std::cos(start.heading);
    EXPECT_GT(along, 0.8 * travel) << "forward, not backward";
    double turned = std::remainder(after_turn.heading - before_turn.heading, 2 * 3.14159265358979);
    EXPECT_GT(turned, 0.3) << "the Left key turns left with the default Reversed Steering";
    size_t paused = log.find("Paused\n"), unpaused = log.find("Unpaused\n");
    ASSERT_NE(paused, std::string::npos) << log;
    ASSERT_NE(unpaused, std::string::npos);
    EXPECT_LT(paused, unpaused);
    // While paused the world stands still: no trace is written between the two.
    std::string between = log.substr(paused, unpaused - paused);
    EXPECT_EQ(between.find("Player rider:"), std::string::npos) << between;
}

} // namespace
