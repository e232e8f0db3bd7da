/*
 * Tests the input script: text lines parsed into timed keyboard, text and joystick actions, bad
 * lines reported in the log by their line number, and events delivered once an injected game clock
 * reaches them. ScriptTest gives each test a fresh home whose log goes to its own file, resets
 * input, registers the standard aliases and installs test_clock, which reads two globals that the
 * tests move by hand. The destructor removes the clock and resets input again, so no test sees
 * another's devices or script. PadTest adds a window, because the joystick system comes up with
 * it.
 */
#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/log.h"
#include "platform/window.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Keyboard codes are scan codes offset by k_input_key_base; in these tests key(45) is what "x"
// presses and key(1) is Esc.
constexpr int key(int scan) {
    return k_input_key_base + scan;
}

// The script's clock, moved by the tests.
double g_game_time = 0, g_wall_time = 0;
// The script uses the game time to decide which lines are due and the wall time to stamp them. A
// line at t seconds is stamped wall - (game - t): with game 0.05 and wall 100, a line at 20 ms
// becomes 99.97.
void test_clock(double& game, double& wall) {
    game = g_game_time;
    wall = g_wall_time;
}

struct ScriptTest : ::testing::Test {
    TestHome home;
    std::string log_path = home.home / "log.txt";
    ScopedEnv log_env{"VORL_LOGFILE", log_path.c_str()};
    ScriptTest() {
        input_reset();
        input_register_standard_aliases();
        g_game_time = 0;
        // The wall clock starts at 100 s, so a stamp can never be mistaken for a game time.
        g_wall_time = 100;
        input_script_set_clock(test_clock);
    }
    ~ScriptTest() override {
        input_script_set_clock(nullptr);
        input_reset();
    }
    // The log is closed before it is read, so the file holds every line written so far.
    std::string log() {
        log_close();
        return read_file(log_path);
    }
    // Drains the whole event queue in arrival order.
    std::vector<InputEvent> take_all() {
        std::vector<InputEvent> events;
        InputEvent e{};
        while (input_take_event(0, true, e))
            events.push_back(e);
        return events;
    }
};

TEST_F(ScriptTest, ParsesEveryActionAndReportsBadLinesByNumber) {
    const char* text = "# a comment\n"
                       "\n"
                       "  250 down Right Ctrl\r\n"
                       "100 tap x\n"
                       "100 text Hello  there\n"
                       "0 plug Pad1 pad\n"
                       "0 plug Stick 3 8\n"
                       "10 axis Pad1 5 0.75\n"
                       "400 unplug Pad1\n"
                       "-5 down x\n"             // 10: negative time
                       "12.5 down x\n"           // 11: not whole milliseconds
                       "20 jump x\n"             // 12: unknown action
                       "20 down\n"               // 13: no key
                       "20 axis Pad1 5 1.5\n"    // 14: outside -1..1
                       "20 axis Pad1 x 0\n"      // 15: axis not a number
                       "20 plug Stick 0 0\n"     // 16: nothing to plug in
                       "20 unplug\n"             // 17: no device
                       "99999999999 down x\n"    // 18: too late
                       "20 axis Pad1 5 nan\n"    // 19: not a number
                       "20 text\n"               // 20: no text
                       "20 plug Pad2 pad extra"; // 21: trailing word, no final line break
    std::vector<ScriptLine> lines;
    // Twelve is the number of rejected lines, 10 to 21; the seven good lines are kept.
    EXPECT_EQ(input_script_parse(text, strlen(text), lines), 12);
    struct Expected {
        double time;
        ScriptAction action;
        const char* name;
    };
    // Lines come back sorted by time, in seconds, with ties kept in file order. "tap x" at 100 ms
    // becomes a Down at 0.1 and an Up 50 ms later at 0.15, so seven good lines give eight entries.
    // Leading spaces and the \r are trimmed from "Right Ctrl", while the double space inside the
    // text is kept.
    const Expected expected[] = {
        {0, ScriptAction::PlugPad, "Pad1"},        {0, ScriptAction::PlugJoystick, "Stick"},
        {0.01, ScriptAction::Axis, "Pad1"},        {0.1, ScriptAction::Down, "x"},
        {0.1, ScriptAction::Text, "Hello  there"}, {0.15, ScriptAction::Up, "x"},
        {0.25, ScriptAction::Down, "Right Ctrl"},  {0.4, ScriptAction::Unplug, "Pad1"},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_DOUBLE_EQ(lines[i].time, expected[i].time) << i;
        EXPECT_EQ(lines[i].action, expected[i].action) << i;
        EXPECT_EQ(lines[i].name, expected[i].name) << i;
    }
    // lines[1] is "plug Stick 3 8": three axes and eight buttons. lines[2] holds axis index 5 and
    // the value 0.75.
    EXPECT_EQ(lines[1].axis, 3);
    EXPECT_EQ(lines[1].buttons, 8);
    EXPECT_EQ(lines[2].axis, 5);
    EXPECT_DOUBLE_EQ(lines[2].value, 0.75);
    std::string l = log();
    for (int bad = 10; bad <= 21; ++bad)
        EXPECT_NE(l.find("Input script line " + std::to_string(bad) + ": "), std::string::npos) << bad << "\n"
                                                                                                << l;
    EXPECT_EQ(l.find("Input script line 9:"), std::string::npos) << l;
}

TEST_F(ScriptTest, GarbageIsReportedNeverFatal) {
    // With seed 7 the random bytes are the same on every run.
    std::mt19937 random(7);
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += static_cast<char>(random() % 256);
    text += "\n" + std::string(5000, '1') + " down x\n"; // an over-long line
    std::vector<ScriptLine> lines;
    // Garbage yields rejected lines and is never fatal. The 5000-digit line must be reported as
    // too long rather than read as a time.
    EXPECT_GT(input_script_parse(text.data(), text.size(), lines), 0);
    EXPECT_NE(log().find("line too long"), std::string::npos);
    // The cap: a script beyond it is cut, not read whole.
    std::string huge(k_input_script_max_bytes + 100, '\n');
    // The text beyond the cap is never looked at, and blank lines are not errors, so nothing is
    // rejected. The reused vector must come back empty, so parsing replaces earlier contents.
    EXPECT_EQ(input_script_parse(huge.data(), huge.size(), lines), 0);
    EXPECT_TRUE(lines.empty());
}

TEST_F(ScriptTest, EventsArriveWhenTheGameClockReachesThemStampedForTheirTick) {
    input_script_load_text("0 down x\n"
                           "20 down Esc\n"
                           "100 up x\n"
                           "100 text Hi\n"
                           "150 down Nonsense\n"
                           "150 up Left\n");
    // The game clock at 50 ms reads the wall time 100 s: a line at 20 ms happened at 99.97 s.
    g_game_time = 0.05;
    input_script_pump();
    std::vector<InputEvent> events = take_all();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].code, key(45));
    EXPECT_TRUE(events[0].pressed);
    EXPECT_DOUBLE_EQ(events[0].time, 99.95);
    EXPECT_EQ(events[1].code, 'x'); // a key sends the character it types, as the window does
    EXPECT_EQ(events[2].code, key(1));
    EXPECT_EQ(events[3].code, k_input_char_esc);
    EXPECT_DOUBLE_EQ(events[3].time, 99.97);
    EXPECT_EQ(input_script_pending(), 4);

    // With game 0.2 and wall 100.3, "100 up x" is stamped 100.3 - (0.2 - 0.1) = 100.2. A release
    // sends no character, "text Hi" sends 'H' and 'i', and "Left" is key(331).
    g_game_time = 0.2;
    g_wall_time = 100.3;
    input_script_pump();
    events = take_all();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].code, key(45));
    EXPECT_FALSE(events[0].pressed);
    EXPECT_DOUBLE_EQ(events[0].time, 100.2);
    EXPECT_EQ(events[1].code, 'H');
    EXPECT_EQ(events[2].code, 'i');
    EXPECT_EQ(events[3].code, key(331));
    EXPECT_FALSE(events[3].pressed);
    EXPECT_EQ(input_script_pending(), 0);
    // The unknown key name is found when its line is delivered, not when it is loaded, and it is
    // reported under its original line number.
    EXPECT_NE(log().find("Input script line 5: no key or button named 'Nonsense'"), std::string::npos);
}

TEST_F(ScriptTest, KeysThatTypeSendTheirCharacter) {
    input_script_load_text("0 down A\n0 down 7\n0 down /\n0 down Space\n0 down Tab\n0 down Keypad Enter\n"
                           "0 down Left\n0 up A\n");
    input_script_pump();
    std::vector<int> codes;
    for (const InputEvent& e : take_all())
        codes.push_back(e.code);
    // Pairs are key then character. "A" types a lower-case 'a', Tab types 9 and Keypad Enter types
    // 13. Left and the release of A send no character.
    const std::vector<int> expected = {key(30), 'a',     key(8), '7',      key(53), '/',      key(57),
                                       ' ',     key(15), 9,      key(284), 13,      key(331), key(30)};
    EXPECT_EQ(codes, expected);
}

TEST_F(ScriptTest, ScriptFromTheEnvironment) {
    std::string path = home.home / "script.txt";
    {
        // With the variable unset, nothing is loaded.
        ScopedEnv unset("KV_INPUT_SCRIPT", nullptr);
        input_script_load_from_environment();
        EXPECT_EQ(input_script_pending(), 0) << "nothing unless set";
    }
    ScopedEnv env("KV_INPUT_SCRIPT", path.c_str());
    // With the variable naming a missing file, nothing is loaded and the failure is logged. Once
    // the file exists, its two lines are loaded.
    input_script_load_from_environment();
    EXPECT_EQ(input_script_pending(), 0);
    write_file(path, "0 down x\n10 up x\n");
    input_script_load_from_environment();
    EXPECT_EQ(input_script_pending(), 2);
    std::string l = log();
    EXPECT_NE(l.find("Can't read input script '" + path + "'"), std::string::npos) << l;
    EXPECT_NE(l.find("Input script '" + path + "': 2 events"), std::string::npos) << l;
}

TEST_F(ScriptTest, NothingIsDeliveredWithoutAClock) {
    // Without a clock no line can come due, so the pump delivers nothing and the script keeps its
    // line.
    input_script_set_clock(nullptr);
    input_script_load_text("0 down x\n");
    input_script_pump();
    EXPECT_EQ(input_pending_events(), 0);
    EXPECT_EQ(input_script_pending(), 1);
}

// Pads through the system's own joystick layer: a window brings the joystick system up.
struct PadTest : ScriptTest {
    Window* window = nullptr;
    void SetUp() override {
        // The window is needed because the joystick system comes up with it.
        window = window_open_gl("pad test", 64, 48, 16, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr);
        input_script_set_clock(test_clock);
    }
    void TearDown() override {
        if (window) window_close_gl(window);
    }
};

TEST_F(PadTest, PluggedPadReadsInTheStandardLayoutAndSurvivesReplugging) {
    int generation = input_devices_generation();
    input_script_load_text("0 plug Pad1 pad\n"
                           "0 axis Pad1 5 1\n"
                           "0 axis Pad1 0 -0.5\n"
                           "10 down Pad1 button 9\n"
                           "20 up Pad1 button 9\n"
                           "30 unplug Pad1\n"
                           "40 plug Pad1 pad\n");
    // A game time of 0.02 reaches the plug, the axis lines and both button lines, but not the
    // unplug at 30 ms.
    g_game_time = 0.02;
    pump_messages(window); // the system's own notice of the new joystick finds it already there
    pump_messages(window);
    InputDevice* pad = input_find_device("Pad1");
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->pad);
    EXPECT_TRUE(pad->attached);
    EXPECT_TRUE(pad->can_rumble);
    EXPECT_EQ(pad->axis_count, PadAxisCount);
    EXPECT_GT(input_devices_generation(), generation);
    int devices = input_device_count();
    int trigger = input_open_axis("Pad1 axis 5");
    int stick = input_open_axis("Pad1.axis[0]");
    int other_trigger = input_open_axis("Pad1 axis 4");
    ASSERT_GE(trigger, 0);
    // An axis value of 1 reads as 32767.
    EXPECT_EQ(input_read_axis(trigger), 32767);
    // The tolerance of 2 allows for either scale: -0.5 × 32767 = -16383.5, while -0.5 × 32768 =
    // -16384.
    EXPECT_NEAR(input_read_axis(stick), -16384, 2);
    EXPECT_EQ(input_read_axis(other_trigger), 0) << "a trigger not touched is released";
    EXPECT_TRUE(input_axis_live(trigger));
    const std::vector<std::string>& names = input_axis_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Pad1 axis 5"), names.end());

    std::vector<InputEvent> events = take_all();
    ASSERT_EQ(events.size(), 2u);
    // In the standard layout, script button 9 arrives as the pad's left shoulder, coded as the
    // device id plus PadLeftShoulder. input_pad_button maps the code back and gives -1 for a
    // keyboard code.
    EXPECT_EQ(events[0].code, pad->id + PadLeftShoulder);
    EXPECT_TRUE(events[0].pressed);
    EXPECT_FALSE(events[1].pressed);
    EXPECT_EQ(input_pad_button(events[0].code), PadLeftShoulder);
    EXPECT_EQ(input_pad_button(key(30)), -1);

    EXPECT_TRUE(input_device_rumble(input_device_count() - 1, 0.5, 1, 100));

    // Pulled out: the axis reads nothing and says so; the device keeps its name and id.
    int id = pad->id;
    // A game time of 0.035 passes the unplug at 30 ms but not the replug at 40.
    g_game_time = 0.035;
    pump_messages(window);
    pump_messages(window);
    pad = input_find_device("Pad1");
    EXPECT_FALSE(pad->attached);
    EXPECT_FALSE(input_axis_live(trigger));
    EXPECT_EQ(input_read_axis(trigger), 0);
    EXPECT_EQ(std::find(input_axis_names().begin(), input_axis_names().end(), "Pad1 axis 5"),
              input_axis_names().end());
    // Back again: the same device, so the open handle reads it again.
    g_game_time = 0.05;
    pump_messages(window);
    pump_messages(window);
    EXPECT_EQ(input_device_count(), devices);
    pad = input_find_device("Pad1");
    EXPECT_TRUE(pad->attached);
    EXPECT_EQ(pad->id, id);
    EXPECT_TRUE(input_axis_live(trigger));
    EXPECT_EQ(input_read_axis(trigger), 0);

    std::string l = log();
    for (const char* line : {"Game pad \"Pad1\" in the standard layout", "Joystick \"Pad1\" plugged in",
                             "Joystick \"Pad1\" pulled out", "Pad \"Pad1\" rumbles (0.50, 1.00)"})
        EXPECT_NE(l.find(line), std::string::npos) << line << "\n" << l;
}

TEST_F(PadTest, ButtonHeldWhenPulledOutIsReleased) {
    // A plain joystick with 2 axes and 4 buttons. Button 3 is still held when the stick is pulled
    // out at 10 ms.
    input_script_load_text("0 plug Stick 2 4\n0 down Stick button 3\n10 unplug Stick\n");
    g_game_time = 0.02;
    pump_messages(window);
    InputDevice* stick = input_find_device("Stick");
    ASSERT_NE(stick, nullptr);
    EXPECT_FALSE(stick->pad) << "a plain joystick keeps its own numbering";
    EXPECT_EQ(stick->axis_count, 2);
    std::vector<InputEvent> events = take_all();
    // The pull-out itself supplies the release, with the same code as the press.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, stick->id + 3);
    EXPECT_TRUE(events[0].pressed);
    EXPECT_EQ(events[1].code, stick->id + 3);
    EXPECT_FALSE(events[1].pressed);
}

TEST_F(PadTest, AxisOfAMissingDeviceIsReported) {
    // Lines naming a device the script never plugged in are reported when delivered, under their
    // own line numbers.
    input_script_load_text("0 axis Ghost 0 0.5\n0 unplug Ghost\n");
    pump_messages(window);
    std::string l = log();
    EXPECT_NE(l.find("Input script line 1: no joystick plugged in by the script named 'Ghost'"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("Input script line 2: nothing to pull out named 'Ghost'"), std::string::npos) << l;
}

} // namespace
