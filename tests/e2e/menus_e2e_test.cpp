// The menus in the real program: leaving through Quit and the exit screen with the keyboard or a game
// pad; the run ends by itself.
#include "install.h"

#include <gtest/gtest.h>

namespace {

TEST(MenusEndToEnd, QuitAndAKeyOnTheExitScreenEndTheProgram) {
    struct Case {
        const char* name;
        const char* script;
    };
    // Times on the game's clock. Quit is the ninth item of the main menu; the key that chose it must
    // not also leave the exit screen, the next one does.
    const Case cases[] = {
        {"keyboard", "500 tap Down\n600 tap Down\n700 tap Down\n800 tap Down\n900 tap Down\n"
                     "1000 tap Down\n1100 tap Down\n1200 tap Down\n1300 tap Enter\n2000 tap q\n"},
        {"game pad",
         "0 plug Pad1 pad\n"
         "500 down Pad1 button 12\n550 up Pad1 button 12\n600 down Pad1 button 12\n650 up Pad1 button 12\n"
         "700 down Pad1 button 12\n750 up Pad1 button 12\n800 down Pad1 button 12\n850 up Pad1 button 12\n"
         "900 down Pad1 button 12\n950 up Pad1 button 12\n1000 down Pad1 button 12\n1050 up Pad1 button 12\n"
         "1100 down Pad1 button 12\n1150 up Pad1 button 12\n1200 down Pad1 button 12\n1250 up Pad1 button "
         "12\n"
         "1300 down Pad1 button 0\n1350 up Pad1 button 0\n2000 down Pad1 button 0\n"},
    };
    for (const Case& c : cases) {
        Install run;
        std::string script = run.home / "script.txt";
        write_file(script, c.script);
        std::vector<std::string> env = run.env();
        env.push_back("KV_INPUT_SCRIPT=" + script);
        // Nothing else ends this run: the exit screen must.
        RunResult r = run_korvane({"--lock-fps", "30"}, env, 120);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_NE(run.log().find("Window shutdown complete"), std::string::npos) << c.name;
    }
}

TEST(MenusEndToEnd, TimeTrialStartsThePlayerAloneAndTheWorldRuns) {
    Install run(DataSet::Shipped);
    std::string script = run.home / "script.txt";
    // Main menu: Time Trial is the fourth item; on its page Start is the second.
    write_file(script,
               "500 tap Down\n600 tap Down\n700 tap Down\n800 tap Enter\n1000 tap Down\n1100 tap Enter\n");
    std::vector<std::string> env = run.env();
    env.push_back("KV_INPUT_SCRIPT=" + script);
    // World ticks run only once the menu has closed over the player's own rider: the run ends after
    // 256 of them, or never.
    RunResult r = run_korvane({"--lock-fps", "30", "--debug", "--quit-after-ticks", "256"}, env, 300);
    std::string log = run.log();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(log.find("Loading '@tracks/tarnwick'"), std::string::npos) << log;
    EXPECT_NE(log.find("Slot 0: local rider"), std::string::npos) << log;
    EXPECT_EQ(log.find("Slot 1:"), std::string::npos) << "a time trial has no other rider";
}

} // namespace
