/*
 * Runs the real program against bad command lines, unusable data folders and a few start-up
 * options, then checks its exit status, its standard error, its log and the files it leaves. Each
 * test builds an Install, calls run_korvane with that Install's environment and reads the results
 * afterwards. Exit status 1 with one exact message marks a rejected command line, while a missing
 * stock archive reports on standard error but still exits 0.
 */
#include "install.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One rejected command line and the exact text standard error must hold, with nothing else
// printed.
struct BadCommand {
    std::vector<std::string> args;
    const char* message;
};

// Each case must exit with status 1, and standard error must equal its message exactly. A value
// glued on without '=' ("--width800"), a missing value ("--fake-loss"), a zero frame count,
// trailing letters ("5x") and only two chase-center numbers are all rejected here.
TEST(StartupCommandLine, ErrorsExitWithStatusOne) {
    const BadCommand cases[] = {
        {{"--bogus"}, "bad option '--bogus'\n"},
        {{"--width800"}, "bad option '--width800'\n"},
        {{"a.kvdemo", "b.kvdemo"}, "Too many files!\n"},
        {{"--texture-detail", "abc"}, "Bad arg for --texture-detail\n"},
        {{"--ground-texture-detail", "x"}, "Bad arg for --ground-texture-detail\n"},
        {{"--roostfrequency", "x"}, "Bad arg for --roostfrequency\n"},
        {{"--erode", "x"}, "Bad arg for --erode\n"},
        {{"--detail", "x"}, "Bad arg for --detail\n"},
        {{"--max-detail-distance", "x"}, "Bad arg for --max-detail-distance\n"},
        {{"--lod-scale", "x"}, "Bad arg for --lod-scale\n"},
        {{"--lod-bias", "x"}, "Bad arg for --lod-bias\n"},
        {{"--lock-fps", "x"}, "Bad arg for --lock-fps\n"},
        {{"--fake-lag", "x"}, "Bad arg for --fake-lag\n"},
        {{"--fake-loss"}, "Bad arg for --fake-loss\n"},
        {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
        {{"--quit-after-frames", "0"}, "Bad arg for --quit-after-frames\n"},
        {{"--quit-after-ticks", "5x"}, "Bad arg for --quit-after-ticks\n"},
    };
    // One installation serves every case, since each run stops at the command line.
    Install install;
    for (const BadCommand& c : cases) {
        RunResult r = run_korvane(c.args, install.env());
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
}

// Data folders the program cannot run from: each ends before the window opens.
struct BadData {
    // Names the case in failure messages.
    const char* what;
    DataSet data;
    // With TrackOnly no archive is copied, so these bytes become the only file under the archive's
    // name.
    const char* stock_archive; // bytes written as the stock archive, or null
    int status;
    // Checked in every case, as a substring.
    const char* err_holds; // text standard error holds
    // Null skips the exact comparison, leaving only err_holds.
    const char* err;       // standard error exactly, or null
    // Null skips the log check.
    const char* logged;    // text the log holds, or null
};

// Two of the three cases exit with status 0 despite the error on standard error. Only the
// no-tracks case ends with 1 and exactly "No tracks found".
TEST(StartupData, MissingDataEndsTheRun) {
    const BadData cases[] = {
        {"no stock archive", DataSet::TrackOnly, nullptr, 0, "Can't find game data", nullptr, nullptr},
        {"a foreign archive", DataSet::TrackOnly, "0 nothing\n-\n", 0, "Can't find game data", nullptr,
         nullptr},
        {"no tracks", DataSet::StockOnly, nullptr, 1, "No tracks found", "No tracks found\n",
         "Korvane version 2016-10-30-1317 snapshot"},
    };
    for (const BadData& c : cases) {
        Install install(c.data);
        // Writes a file that the program does not accept as game data, so the run fails the same
        // way as with no archive.
        if (c.stock_archive) write_file(install.data / "zzzz.saf", c.stock_archive);
        RunResult r = run_korvane({}, install.env());
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << c.what << "\n" << r.err;
        // Only the no-tracks case pins standard error exactly.
        if (c.err) {
            EXPECT_EQ(r.err, c.err) << c.what;
        }
        if (c.logged) {
            EXPECT_NE(install.log().find(c.logged), std::string::npos) << c.what << "\n" << install.log();
        }
    }
}

// Even with an empty data folder, --open-home exits 0 without the game-data error and leaves the
// program's folder under the home.
TEST(StartupData, OpenHomeAloneNeedsNoData) {
    Install install(DataSet::Nothing);
    RunResult r = run_korvane({"--open-home"}, install.env());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("Can't find game data"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(install.root()));
}

// The lines are logged at start-up and need --debug, and one_frame ends the run after a frame. A
// texture detail of 9 becomes a skip of 4 for both kinds of texture. A fake lag of 2500 in the '='
// form becomes 1 s, and a lod scale of 0 becomes 1e-06.
TEST(StartupCommandLine, ClampedValuesReachTheProgram) {
    Install install;
    RunResult r =
        run_korvane(one_frame({"--debug", "--texture-detail", "9", "--fake-lag=2500", "--lod-scale", "0"}),
                    install.env());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = install.log();
    EXPECT_NE(log.find("texture skip 4, ground texture skip 4"), std::string::npos) << log;
    EXPECT_NE(log.find("fake lag 1.000 s"), std::string::npos) << log;
    EXPECT_NE(log.find("lod scale 1e-06"), std::string::npos) << log;
}

// The recording path lies in a folder that does not exist. The run must still exit 0, log the
// failure and leave no file behind.
TEST(StartupAudio, UnopenableRecordingFileLeavesRecordingOff) {
    Install install;
    RunResult r =
        run_korvane(one_frame({"--record-audio", install.home / "no/such/folder/out.raw"}), install.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(install.log().find("Can't open audio recording file"), std::string::npos) << install.log();
    EXPECT_FALSE(file_exists(install.home / "no/such/folder/out.raw"));
}

// The real program with the shipped archive loads the HUD and title images at start-up and frees
// them at exit.
TEST(StartupImages, ShippedImagesLoadAndAreFreedAtExit) {
    // Each image name must appear in parentheses in the log of a one-frame debug run, and neither
    // load error may appear.
    Install install;
    RunResult run = run_korvane(one_frame({"--debug"}), install.env());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string log = install.log();
    EXPECT_EQ(log.find("Can't load image"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't load the title image"), std::string::npos) << log;
    for (const char* name : {"(@tach.png)", "(@shifter.png)", "(@pitboard.png)", "(@title.png)"})
        EXPECT_NE(log.find(name), std::string::npos) << name << " was not loaded and freed\n" << log;
}

} // namespace
