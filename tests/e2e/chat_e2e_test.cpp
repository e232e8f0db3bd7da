// The chat line in the real program: once the main menu is closed the chat key opens it (its own
// letter is not typed), a typed command runs on Enter and its message reaches the log, chat offline
// says it is not connected, Esc closes the line, and the changed setting is in the configuration
// written at exit. The script's close request ends the run.
#include "install.h"

#include <gtest/gtest.h>

namespace {

TEST(ChatEndToEnd, ATypedCommandChangesTheSettingAndSaysSo) {
    Install install;
    std::string script = install.home / "script.txt";
    // The program starts in its main menu: Esc closes it first.
    write_file(script, "0 tap Esc\n"
                       "100 tap T\n"
                       "200 text /fov 95\n"
                       "400 tap Enter\n"
                       "600 text hello\n"
                       "700 tap Enter\n"
                       "800 tap Esc\n"
                       "1000 down Close\n");
    std::vector<std::string> env = install.env();
    env.push_back("KV_INPUT_SCRIPT=" + script);
    RunResult r = run_korvane({"--lock-fps", "60"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = install.log();
    EXPECT_NE(log.find("fov set"), std::string::npos) << log;
    EXPECT_NE(log.find("Not connected to server"), std::string::npos) << "chat offline\n" << log;
    EXPECT_EQ(log.find("Usage: fov"), std::string::npos) << "the opening key's letter was typed\n" << log;
    std::string config = read_file(install.root() + "config");
    EXPECT_NE(config.find("fov=95.000000"), std::string::npos) << config;
}

} // namespace
