/*
 * Tests the logging and option functions, which keep process-wide state: the log file is chosen by
 * the VORL_LOGFILE environment variable, or else by a default name given before the first line is
 * written. The log is then written until log_close, and log_reset lets it be set up again. Each
 * test makes a TestHome for its files and sets environment variables through ScopedEnv before
 * logging. The option cases read VORL_OPTIONS after options_reset and check both the returned
 * value and any warning written to the log.
 */
#include "platform/log.h"
#include "platform/options.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

TEST(LogFile, TimePrefix) {
    char prefix[32];
    // 1 h 2 min 5.5 s is 3725500 ms; the prefix shows hundredths, so the .5 s prints as ".50".
    log_time_prefix(((1 * 60 + 2) * 60 + 5) * 1000LL + 500, prefix, sizeof prefix);
    EXPECT_STREQ(prefix, "[1:02:05.50] ");
}

TEST(LogFile, DefaultNameEnvironmentAndAppend) {
    TestHome home;
    std::string fallback = home.home / "fallback.txt";
    std::string chosen = home.home / "chosen.txt";
    {
        // The ">>" form appends to the named file; because the environment names a file, both
        // default names below are ignored and the fallback is never created.
        ScopedEnv env("VORL_LOGFILE", (">>" + chosen).c_str());
        log_set_default_file(fallback.c_str());
        log_printf("first\n");
        // After the reset the log is set up again from the environment; the append form keeps
        // "first" in the file.
        log_reset();
        log_set_default_file(fallback.c_str());
        log_printf("second\n");
        // A line that starts with this byte is written to no file, as the find below checks.
        log_printf("\x13hidden\n");
        log_close();
        // Once closed, the log drops further lines.
        log_printf("after close\n");
    }
    EXPECT_FALSE(file_exists(fallback));
    std::string text = read_file(chosen);
    EXPECT_NE(text.find("first\n"), std::string::npos);
    EXPECT_NE(text.find("second\n"), std::string::npos);
    // Opening the log writes a banner line along with the logged lines.
    EXPECT_NE(text.find("VORL 0.31\n"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_EQ(text.find("after close"), std::string::npos);
    // The environment assignment itself is not copied into the log.
    EXPECT_EQ(text.find("VORL_LOGFILE="), std::string::npos);
}

// The default file when the environment names none: replaced, or appended to with ">>" or with
// VORL_LOGFILE_FLAGS.
TEST(LogFile, DefaultFileForms) {
    struct Case {
        const char* prefix;
        const char* flags; // VORL_LOGFILE_FLAGS, or null
        bool keeps_old;
    };
    const Case cases[] = {
        {"", nullptr, false}, {">", nullptr, false}, {">>", nullptr, true}, {"", "a", true}};
    for (const Case& c : cases) {
        TestHome home;
        std::string path = home.home / "default.txt";
        write_file(path, "old line\n");
        ScopedEnv no_name("VORL_LOGFILE", nullptr);
        ScopedEnv flags("VORL_LOGFILE_FLAGS", c.flags);
        log_set_default_file((c.prefix + path).c_str());
        log_printf("new line\n");
        log_close();
        std::string text = read_file(path);
        EXPECT_NE(text.find("new line\n"), std::string::npos) << c.prefix << text;
        EXPECT_EQ(text.find("old line\n") != std::string::npos, c.keeps_old) << c.prefix << text;
    }
}

// The log is set up once: a default named after the first line has no effect.
TEST(LogFile, DefaultNamedLateIsIgnored) {
    TestHome home;
    ScopedEnv no_name("VORL_LOGFILE", nullptr);
    std::string path = home.home / "late.txt";
    log_printf("nowhere to go\n");
    log_set_default_file(path.c_str());
    log_printf("still nowhere\n");
    log_close();
    EXPECT_FALSE(file_exists(path));
}

TEST(LogFile, LinesFromThreadsNeverInterleave) {
    TestHome home;
    std::string path = home.home / "threads.txt";
    log_set_default_file(path.c_str());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // 4 threads times 500 lines gives 2000 log lines.
            for (int i = 0; i < 500; ++i) log_printf("thread %d line %d %s\n", t, i, "abcdefghijklmnopqrstuvwxyz");
        });
    for (std::thread& th : threads) th.join();
    log_close();
    std::istringstream lines(read_file(path));
    // Every line must match as a whole, time prefix included, so text from two threads mixed into
    // one line fails.
    std::regex shape(R"(\[\d+:\d\d:\d\d\.\d\d\] (thread \d line \d+ abcdefghijklmnopqrstuvwxyz|Logfile ".*" opened|VORL 0\.31))");
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        ++count;
    }
    // The 2000 thread lines plus the "opened" line and the banner.
    EXPECT_EQ(count, 2002);
}

TEST(LogFile, LastError) {
    TestHome home;
    // With no error logged yet, the text is "Unknown".
    EXPECT_STREQ(last_error(), "Unknown");
    log_error("disk on fire");
    EXPECT_STREQ(last_error(), "disk on fire");
}

struct OptionCase {
    const char* text;
    const char* name;
    long fallback;
    long expected;
    bool warns;
};

TEST(PlatformOptions, FlagsAndNumbers) {
    const OptionCase cases[] = {
        {"[threaded:on]", "threaded", 0, 1, false},
        {"x [threaded:yes] [threaded:no]", "threaded", 0, 1, false},
        {"[threaded:off]", "threaded", 1, 0, false},
        {"[threaded:maybe]", "threaded", 0, 0, true},
        {"", "threaded", 1, 1, false},
        {"[sound-rate:44100Hz]", "sound-rate", 22050, 44100, false},
        {"[sound-rate: -12]", "sound-rate", 22050, -12, false},
        {"[sound-rate:fast]", "sound-rate", 22050, 22050, true},
    };
    for (const OptionCase& c : cases) {
        TestHome home;
        std::string log = home.home / "log.txt";
        ScopedEnv env_log("VORL_LOGFILE", log.c_str());
        ScopedEnv env("VORL_OPTIONS", c.text);
        options_reset();
        // Only "threaded" is read as an on/off flag; the other names are read as numbers.
        long got = std::string(c.name) == "threaded" ? option_flag(c.name, static_cast<int>(c.fallback))
                                                     : option_number(c.name, c.fallback);
        EXPECT_EQ(got, c.expected) << c.text;
        // Closing the log before reading it makes the warning's presence in the file the thing
        // under test.
        log_close();
        bool warned = read_file(log).find(std::string("unrecognized setting for ") + c.name) != std::string::npos;
        EXPECT_EQ(warned, c.warns) << c.text;
    }
}

} // namespace
