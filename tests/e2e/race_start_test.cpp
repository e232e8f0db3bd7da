// The real program started with a track: the race set-up runs at start-up with its log lines in
// order, a robot rides in slot 0, the world ticks run, and an interrupt still ends the run through
// the normal shutdown.
#include "install.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

std::vector<std::string> headless(const Install& install) {
    std::vector<std::string> env = install.env();
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    return env;
}

// Each text appears in the log after the one before; returns where the last one was found.
void expect_in_order(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "'" << line << "' after position " << at << " in\n" << log;
        at = found + line.size();
    }
}

TEST(RaceStart, StartingWithATrackSetsUpARaceAndRunsTheWorld) {
    Install install(DataSet::Shipped);
    // 64 world ticks: the program ends by itself once they have run, so they did.
    RunResult r = run_korvane(
        {"--track", "tarnwick", "--debug", "--width", "320", "--height", "240", "--quit-after-ticks", "64"},
        headless(install));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log = install.log();
    expect_in_order(log,
                    {"Resetting\n", "Remembering lines\n", "Deallocating bikes\n",
                     "Finished deallocating bikes\n", "Scanning\n", "Loading '@tracks/tarnwick'",
                     "Loading terrain\n", "Loading flaggers\n", "Loading statues\n", "Loading map\n",
                     "Slot 0: robot rider \"Zuzuvaraz\"", "Max loading delay was ",
                     "Setting working set range", "Deallocating track\n", "Finished deallocating track\n"});
    EXPECT_EQ(log.find("Slot 1:"), std::string::npos) << "one rider only";
    EXPECT_EQ(log.find("could not be placed"), std::string::npos);
}

TEST(RaceStart, AnInterruptDuringTheRaceShutsDownCleanly) {
    Install install(DataSet::Shipped);
    RunResult r = run_korvane_until_logged({"--track", "tarnwick", "--width", "320", "--height", "240"},
                                           headless(install), install.log_path(), "Working set", SIGINT);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_in_order(install.log(), {"Resetting\n", "Max loading delay was ", "Deallocating track\n",
                                    "Finished deallocating track\n", "Window shutdown complete"});
}

TEST(RaceStart, WithoutATrackNoRaceIsSetUp) {
    Install install(DataSet::Shipped);
    RunResult r = run_korvane(one_frame({"--width", "320", "--height", "240"}), headless(install));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(install.log().find("Resetting\n"), std::string::npos);
}

} // namespace
