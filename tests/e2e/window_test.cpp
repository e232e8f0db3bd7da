/*
 * Runs the shipped data headless through SDL's video and audio driver variables and checks the
 * window's start-up and shutdown log lines. It covers a stop by SIGINT or SIGTERM once the window
 * is up, a stop after a fixed number of frames, a video driver that does not exist, and the audio
 * options.
 */
#include "install.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The real program with the shipped data, a temporary home and headless video and audio.
std::vector<std::string> headless_env(const Install& install, const char* video = "offscreen") {
    // A driver name with no matching driver makes window creation fail, which
    // NoDisplayEndsWithStatusOne relies on.
    std::vector<std::string> env = install.env();
    env.push_back(std::string("SDL_VIDEODRIVER=") + video);
    env.push_back("SDL_AUDIODRIVER=dummy");
    return env;
}

// In start-up order, then the shutdown in order.
void expect_window_lines_in_order(const std::string& log, const std::string& context) {
    // Start-up lines up to GL_EXTENSIONS, then the shutdown lines.
    const char* expected[] = {"Options:",          "Creating window",         "Creating OpenGL context",
                              "GL_VENDOR: ",       "GL_RENDERER: ",           "GL_VERSION: ",
                              "GL_EXTENSIONS: ",   "Deleting OpenGL context", "Closing input devices",
                              "Destroying window", "Window shutdown complete"};
    size_t previous = 0;
    for (const char* line : expected) {
        // Searches from the start of the log each time. The first occurrence of each line must
        // come at or after the first occurrence of the one before, so an earlier stray copy fails
        // the order check.
        size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << line << " missing (" << context << ")\n" << log;
        EXPECT_GE(at, previous) << line << " out of order (" << context << ")\n" << log;
        previous = at;
    }
}

// Signalled once the window is up, the program shuts down normally.
TEST(WindowEndToEnd, OpensLogsTheDriverAndShutsDownOnEitherSignal) {
    // A fresh installation for each signal. The signal is sent only once "GL_EXTENSIONS: " is
    // logged, the last start-up line, and an exit status of 0 shows the normal shutdown ran.
    for (int stop : {SIGINT, SIGTERM}) {
        Install install(DataSet::Shipped);
        RunResult r =
            run_korvane_until_logged({}, headless_env(install), install.log_path(), "GL_EXTENSIONS: ", stop);
        std::string log = install.log();
        EXPECT_EQ(r.status, 0) << "signal " << stop << "\n" << r.err;
        expect_window_lines_in_order(log, "signal " + std::to_string(stop));
        EXPECT_NE(log.find("threaded: [off]"), std::string::npos) << log;
    }
}

// The test aid ends the run by itself after the frames asked for, through the same shutdown.
TEST(WindowEndToEnd, QuitAfterFramesShutsDownNormally) {
    Install install(DataSet::Shipped);
    RunResult r = run_korvane({"--quit-after-frames", "3"}, headless_env(install));
    EXPECT_EQ(r.status, 0) << r.err;
    expect_window_lines_in_order(install.log(), "--quit-after-frames");
    // The run leaves a config file in the program's folder.
    EXPECT_TRUE(file_exists(install.root() + "config"));
}

// The window cannot be created, so the run ends with status 1 and logs why.
TEST(WindowEndToEnd, NoDisplayEndsWithStatusOne) {
    Install install(DataSet::Shipped);
    RunResult r = run_korvane({}, headless_env(install, "no-such-driver"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(install.log().find("Can't create window!"), std::string::npos) << install.log();
}

TEST(WindowEndToEnd, AudioFollowsTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        const char* present;
        const char* absent;
    };
    // Declared outside the loop so that the recording survives until the check after it.
    TempFolder out;
    // By default audio opens through the normal device. --nosound has no present line, so "Closing
    // audio" is not required. Recording opens readback audio instead of the wave output.
    const Case cases[] = {
        {{}, "Audio opened!", "Opening readback audio"},
        {{"--nosound"}, nullptr, "Audio opened!"},
        {{"--record-audio", out / "sound.raw"}, "Opening readback audio...", "Waveout rate"},
    };
    for (const Case& c : cases) {
        Install install(DataSet::Shipped);
        RunResult r = run_korvane(one_frame(c.args), headless_env(install));
        std::string log = install.log();
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.present) {
            EXPECT_NE(log.find(c.present), std::string::npos) << log;
            EXPECT_NE(log.find("Closing audio"), std::string::npos) << log;
        }
        EXPECT_EQ(log.find(c.absent), std::string::npos) << log;
        EXPECT_NE(log.find("Window shutdown complete"), std::string::npos) << log;
    }
    // Only the third case writes this file.
    EXPECT_TRUE(file_exists(out / "sound.raw"));
}

} // namespace
