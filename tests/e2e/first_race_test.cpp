// A newcomer's first race in the real program, started with no options but a steady frame rate: the
// menus are worked with the keyboard from the main menu to a new race against robots on tarnwick,
// the gate drops, the player rides off the line and passes the first timing mark.
#include "install.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

struct Trace {
    double time;
    int tick;
    double x, z, speed;
};

std::vector<Trace> traces_of(const std::string& log) {
    std::vector<Trace> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("Player rider: time ");
        if (at == std::string::npos) continue;
        Trace t{};
        double y = 0, heading = 0;
        if (sscanf(line.c_str() + at,
                   "Player rider: time %lf tick %d position (%lf, %lf, %lf) heading %lf speed %lf", &t.time,
                   &t.tick, &t.x, &y, &t.z, &heading, &t.speed) == 7)
            out.push_back(t);
    }
    return out;
}

TEST(FirstRace, FromTheMainMenuToTheFirstTimingMarkAgainstRobots) {
    Install run(DataSet::Shipped);
    std::string script = run.home / "script.txt";
    // Times on the game's clock (30 frames a second). The program starts at the main menu with no
    // track: New Race, the track found by typing, Gate 1 the player and Gates 2-4 robots, then back
    // up to Start. The gate drops 13 to 15 s after the set-up; the throttle waits until it is down.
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
                       "2100 tap Down\n"
                       "2200 text r\n"
                       "2300 tap Down\n"
                       "2400 text r\n"
                       "2500 tap Down\n"
                       "2600 text r\n"
                       "2700 tap Up\n"
                       "2800 tap Up\n"
                       "2900 tap Up\n"
                       "3000 tap Up\n"
                       "3100 tap Up\n"
                       "3200 tap Up\n"
                       "3300 tap Up\n"
                       "3400 tap Up\n"
                       "3500 tap Up\n"
                       "3600 tap Enter\n"
                       "20000 down x\n"
                       "21500 tap s\n"
                       "60000 down Close\n");
    std::vector<std::string> env = run.env();
    env.push_back("KV_INPUT_SCRIPT=" + script);
    RunResult r = run_korvane_until_logged({"--lock-fps", "30", "--super-debug"}, env, run.log_path(),
                                           "Player rider: marks passed", SIGTERM, 300);
    std::string log = run.log();
    ASSERT_EQ(r.status, 0) << r.err;

    // The line-up the gate choices asked for, on tarnwick.
    EXPECT_NE(log.find("Loading '@tracks/tarnwick'"), std::string::npos) << log;
    EXPECT_NE(log.find("Slot 0: local rider"), std::string::npos) << log;
    for (const char* robot : {"Slot 1: robot rider", "Slot 2: robot rider", "Slot 3: robot rider"})
        EXPECT_NE(log.find(robot), std::string::npos) << robot;
    EXPECT_EQ(log.find("Slot 4:"), std::string::npos) << "gates left empty stay empty";

    // The first mark passed after the gate dropped.
    size_t at = log.find("Player rider: marks passed ");
    ASSERT_NE(at, std::string::npos);
    int marks = 0, tick = 0, drop = 0;
    ASSERT_EQ(sscanf(log.c_str() + at, "Player rider: marks passed %d at tick %d (gate drop at tick %d)",
                     &marks, &tick, &drop),
              3);
    EXPECT_GE(marks, 1);
    EXPECT_GT(drop, 0);
    EXPECT_GT(tick, drop) << "no mark is passed behind the gate";

    // Standing behind the gate, then riding away from it.
    std::vector<Trace> traces = traces_of(log);
    ASSERT_GE(traces.size(), 4u) << log;
    const Trace* waiting = nullptr;
    const Trace* riding = nullptr;
    for (const Trace& t : traces) {
        if (t.tick < drop) waiting = &t;
        if (t.tick > drop && t.speed > 20) riding = &t;
    }
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(riding) << "the player's rider never got up to speed";
    EXPECT_LT(waiting->speed, 1);
    EXPECT_GT(std::hypot(riding->x - waiting->x, riding->z - waiting->z), 10);

    // The race in progress, as the screenshot key took it.
    std::string shot = run.root() + "screenshots/screenshot001.png";
    ASSERT_TRUE(file_exists(shot)) << log;
    std::filesystem::create_directories(build_dir() + "/previews");
    std::filesystem::copy_file(shot, build_dir() + "/previews/first-race-riding.png",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace
