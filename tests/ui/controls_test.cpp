// The controls by what they do: keys and calibrated axes feeding the nine rider inputs, the pad
// layout a plugged-in pad gets, capture of keys and axes against a fake axis and clock, the names
// shown for bindings, and the rider inputs they make through the input step.
#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/log.h"
#include "platform/window.h"
#include "test_support.h"
#include "ui/capture.h"
#include "ui/controls.h"
#include "ui/rumble.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Key codes are scancodes offset by k_input_key_base, so the tests can write a key as key(n) and
// compare it with what name lookup or the controls return.
constexpr int key(int scan) {
    return k_input_key_base + scan;
}
// Capture is stepped in 1/128 s ticks, so the quarter-second hold checked below spans 32 ticks and
// the upper bounds allow two ticks of slack.
constexpr double k_tick = 1.0 / 128;

struct ControlsTest : ::testing::Test {
    TestHome home;
    // Holds the index returned by input_add_device, and -1 until SetUp runs. The stick's buttons
    // are addressed as input_device(stick)->id plus the button number.
    int stick = -1; // a fake joystick: four absolute axes, eight buttons
    // This is the shared capture clock. run_capture moves it forward and never back, so within a
    // test every capture starts later than the one before it.
    double now = 50;
    // Everything is reset before the stick is added, so each test starts with the standard
    // aliases, no capture, no bindings and this one device.
    void SetUp() override {
        input_reset();
        input_register_standard_aliases();
        capture_reset();
        controls_reset();
        stick = input_add_device("Stick", 4, 8, false);
    }
    // Capture and controls let go before input_reset runs, while the devices they watch still
    // exist.
    void TearDown() override {
        capture_reset();
        controls_reset();
        input_reset();
    }
    // Binds every control, function keys included, from a saved form that holds only its default
    // key name.
    void bind_defaults() {
        for (int i = 0; i < ControlIdCount; ++i) {
            ControlRecord& r = control_record(ControlId(i));
            BindingText saved;
            saved.key_name = r.default_key;
            control_bind(r, saved);
        }
    }
    // Takes a fraction of full scale: 0.5 becomes 16384, and 1 becomes 32768, one past the int16
    // maximum, which still reads as full travel below.
    void move(int axis, double value) {
        input_device_axis(stick, axis, static_cast<int>(std::lround(value * 32768)));
    }
    // Zero-filled, so each call sees only what controls_sample writes for the keys and axis
    // positions held at that moment.
    std::array<float, ControlCount> sample() {
        std::array<float, ControlCount> in{};
        controls_sample(in.data());
        return in;
    }
    // Runs capture ticks for a while; the time of the tick that bound, or -1.
    double run_capture(double seconds) {
        // now moves one tick before each capture_run, so the first tick run is now + k_tick. now
        // stays where the loop stopped, and the caller goes on from there.
        for (double end = now + seconds; now < end;) {
            now += k_tick;
            if (capture_run(now)) return now;
        }
        return -1;
    }
};

// Each default key, pressed alone, drives only its own rider input with the sign listed, and that
// input drops back to zero on release.
TEST_F(ControlsTest, EachKeyFeedsItsInputWithItsSign) {
    bind_defaults();
    struct Case {
        ControlId control;
        const char* key_name;
        ControlInput input;
        float value;
    };
    // Opposite controls on one input carry opposite signs: Left +1 and Right -1 on Steer, Upshift
    // +1 and Downshift -1 on Shift, Lean Forward -1 and Lean Backward +1 on Lean.
    const Case cases[] = {
        {CtlLeft, "Left", Steer, 1},       {CtlRight, "Right", Steer, -1},
        {CtlThrottle, "X", Throttle, 1},   {CtlFrontBrake, "C", FrontBrake, 1},
        {CtlRearBrake, "V", RearBrake, 1}, {CtlUpshift, "Up", Shift, 1},
        {CtlDownshift, "Down", Shift, -1}, {CtlClutch, "Z", Clutch, 1},
        {CtlDab, "Right Ctrl", SitDab, 1}, {CtlBackUp, "B", BackUp, 1},
        {CtlLeanForward, "N", Lean, -1},   {CtlLeanBackward, "M", Lean, 1},
    };
    for (const Case& c : cases) {
        int code = input_code_for_name(c.key_name);
        // ASSERT ends the loop at once if the default binding and the named key differ, since the
        // press below would otherwise test the wrong key.
        ASSERT_EQ(controls_key_code(c.control), code) << c.key_name;
        controls_key_event(code, true);
        std::array<float, ControlCount> in = sample();
        for (int i = 0; i < ControlCount; ++i)
            EXPECT_EQ(in[size_t(i)], i == c.input ? c.value : 0.0f) << c.key_name << " input " << i;
        controls_key_event(code, false);
        in = sample();
        for (float v : in)
            EXPECT_EQ(v, 0.0f) << c.key_name << " released";
    }
    // Left and Right together cancel; a function key feeds no input.
    controls_key_event(input_code_for_name("left"), true);
    controls_key_event(input_code_for_name("right"), true);
    controls_key_event(input_code_for_name("pause"), true);
    std::array<float, ControlCount> in = sample();
    for (float v : in)
        EXPECT_EQ(v, 0.0f);
    // The pause press shows only on its own record's value, not in the sampled rider inputs.
    EXPECT_EQ(control_record(CtlPause).value, 1.0f);
    // A load clears whatever is held.
    controls_clear_values();
    // Right was held when the values were cleared. Its release afterwards leaves Steer alone, so
    // Left pressed now reads exactly +1.
    controls_key_event(input_code_for_name("right"), false);
    controls_key_event(input_code_for_name("left"), true);
    EXPECT_EQ(sample()[Steer], 1.0f);
    // Clearing also drops Left, even though it was never released.
    controls_clear_values();
    EXPECT_EQ(sample()[Steer], 0.0f);
}

// Function keys report the codes of their current bindings: the defaults, then a rebind by key
// name, then no binding.
TEST_F(ControlsTest, FunctionKeysFollowTheirBindings) {
    bind_defaults();
    EXPECT_EQ(controls_key_code(CtlPause), key(69));
    EXPECT_EQ(controls_key_code(CtlStep), key(52));
    EXPECT_EQ(controls_key_code(CtlChat), key(20));
    BindingText p;
    // A lower-case key name is enough for the lookup, which resolves it to key(25).
    p.key_name = "p";
    control_bind(control_record(CtlPause), p);
    EXPECT_EQ(controls_key_code(CtlPause), key(25));
    // An empty saved form unbinds the control: there is no key code (-1), and the menu shows None.
    control_bind(control_record(CtlPause), BindingText{});
    EXPECT_EQ(controls_key_code(CtlPause), -1);
    EXPECT_EQ(control_binding_text(control_record(CtlPause), false), "None");
}

TEST_F(ControlsTest, AxisReadsThroughItsCalibration) {
    struct Case {
        double position; // raw / 32768
        float minimum, maximum;
        float value;
    };
    const Case cases[] = {
        {0, 0.0625f, 0.9375f, 0},
        {0.5, 0.0625f, 0.9375f, 0.5f},
        {0.9375, 0.0625f, 0.9375f, 1},
        {0.99, 0.0625f, 0.9375f, 1},
        {-0.5, 0.0625f, 0.9375f, 0},
        {-0.84375, -0.05625f, -0.84375f, 1},
        {-0.9, -0.05625f, -0.84375f, 1},
        {-0.05625, -0.05625f, -0.84375f, 0},
        {0.45, -0.05625f, -0.84375f, 0},
        {0.3, 0.5f, 0.5f, 0}, // equal calibration values read 0
        {0.7, 0.5f, 0.5f, 0},
    };
    // Positions go through the same rounding as move(), so 0.05625 becomes raw 1843, and the 1e-4
    // tolerance absorbs the rounding.
    for (const Case& c : cases)
        EXPECT_NEAR(
            control_axis_value(static_cast<int>(std::lround(c.position * 32768)), c.minimum, c.maximum),
            c.value, 1e-4)
            << c.position << " in " << c.minimum << ".." << c.maximum;
}

// An axis binding replaces the throttle's key. The pad record beside it is a second binding, and
// the input takes the larger of the two readings.
TEST_F(ControlsTest, AxisBindingFeedsItsInputAndTheLargerOfTwoBindingsWins) {
    bind_defaults();
    BindingText throttle;
    throttle.axis_name = "Stick axis 1";
    throttle.axis_min = 0.0625f;
    throttle.axis_max = 0.9375f;
    control_bind(control_record(CtlThrottle), throttle);
    EXPECT_EQ(controls_key_code(CtlThrottle), -1) << "an axis binding has no key";
    // With calibration 0.0625..0.9375, a stick at half reads (0.5 - 0.0625) / 0.875 = 0.5.
    move(1, 0.5);
    EXPECT_NEAR(sample()[Throttle], 0.5f, 1e-4);
    move(1, 1);
    EXPECT_EQ(sample()[Throttle], 1.0f);
    // The pad record beside it: a button there gives full throttle while the axis rests.
    BindingText button;
    button.key_name = "Stick button 2";
    control_bind(control_pad_record(CtlThrottle), button);
    move(1, 0);
    // Device buttons are coded as the device's id plus the button number, so Stick button 2 is id
    // + 2.
    controls_key_event(input_device(stick)->id + 2, true);
    EXPECT_EQ(sample()[Throttle], 1.0f);
    controls_key_event(input_device(stick)->id + 2, false);
    EXPECT_EQ(sample()[Throttle], 0.0f);
    // Steering on a stick axis in both directions.
    BindingText left, right;
    // Both directions share axis 0 with mirrored ranges, and Steer is Left's reading minus
    // Right's. At -1, Left clamps to 1 and Right reads 0, giving +1. At 0.5, Left reads 0 and
    // Right reads (0.5 - 0.0625) / 0.875 = 0.5, giving -0.5.
    left.axis_name = right.axis_name = "Stick axis 0";
    left.axis_min = -0.0625f;
    left.axis_max = -0.9375f;
    right.axis_min = 0.0625f;
    right.axis_max = 0.9375f;
    control_bind(control_record(CtlLeft), left);
    control_bind(control_record(CtlRight), right);
    move(0, -1);
    EXPECT_EQ(sample()[Steer], 1.0f);
    move(0, 0.5);
    EXPECT_NEAR(sample()[Steer], -0.5f, 1e-4);
}

// The menu shows a key binding by its key name. An axis is shown by its name plus the direction it
// was moved, which comes from whether maximum lies above or below minimum, not from their signs.
TEST_F(ControlsTest, BindingNamesShownInTheMenu) {
    struct Case {
        BindingText saved;
        const char* shown;
    };
    const Case cases[] = {
        {{"Right Ctrl", "", 0, 1}, "Right Ctrl"},
        {{"", "Stick axis 2", -0.05625f, -0.84375f}, "Stick axis 2 (Negative)"},
        {{"", "Stick axis 2", 0.0625f, 0.9375f}, "Stick axis 2 (Positive)"},
        // Resting at 0.8 and moved to 0.1: moved down, though both values are above zero.
        {{"", "Stick axis 3", 0.75625f, 0.14375f}, "Stick axis 3 (Negative)"},
        // Resting at -0.9 and moved up to -0.2: moved up, though both values are below zero.
        {{"", "Stick axis 3", -0.85625f, -0.24375f}, "Stick axis 3 (Positive)"},
        {{"", "", 0, 1}, "None"},
    };
    // One record is rebound through every case and ends on the empty form. With true as the second
    // argument, the capture prompt is shown in each case, whatever is bound.
    ControlRecord& r = control_record(CtlClutch);
    for (const Case& c : cases) {
        control_bind(r, c.saved);
        EXPECT_EQ(control_binding_text(r, false), c.shown);
        EXPECT_EQ(control_binding_text(r, true), "<<PRESS A KEY>>");
    }
    // The saved form comes back as it went in.
    BindingText saved = control_saved(r);
    EXPECT_TRUE(saved.key_name.empty() && saved.axis_name.empty());
}

// Capture scenarios against the fake joystick and clock.
TEST_F(ControlsTest, AxisMovedPastHalfAndHeldIsBoundWithItsCalibration) {
    // Each case's calibration sits 1/16 and 15/16 of the way from rest to the point reached. From
    // 0.8 to 0.1 that gives 0.8 - 0.7/16 = 0.75625 and 0.8 - 0.7 * 15/16 = 0.14375, so the point
    // reached reads 1 and rest reads 0.
    struct Case {
        double rest, moved_to;
        float minimum, maximum;
        const char* shown;
    };
    const Case cases[] = {
        {0, -0.9, -0.05625f, -0.84375f, "Stick axis 2 (Negative)"},
        {0, 0.7, 0.04375f, 0.65625f, "Stick axis 2 (Positive)"},
        {0.8, 0.1, 0.75625f, 0.14375f, "Stick axis 2 (Negative)"}, // a pedal resting high, pressed down
        {-1, 0, -0.9375f, -0.0625f, "Stick axis 2 (Positive)"},    // a pedal resting low, pressed up
    };
    ControlRecord& r = control_record(CtlThrottle);
    for (const Case& c : cases) {
        // The axis sits at rest when capture starts, and half a second without motion must bind
        // nothing.
        move(2, c.rest);
        capture_start(r, now);
        EXPECT_TRUE(capture_active());
        EXPECT_EQ(run_capture(0.5), -1) << "nothing moved: nothing bound";
        // The axis spends one tick at the halfway point first, so it passes through a middle value
        // before it settles.
        move(2, (c.rest + c.moved_to) / 2);
        run_capture(k_tick);
        move(2, c.moved_to);
        // The next tick is the first to see the final position, and the hold is timed from it.
        double moved = now + k_tick;
        double bound = run_capture(1);
        ASSERT_GT(bound, 0) << c.rest << " -> " << c.moved_to;
        EXPECT_GT(bound - moved, 0.25 - 1e-9) << "held a quarter second before it is taken";
        EXPECT_LT(bound - moved, 0.25 + 2 * k_tick);
        EXPECT_FALSE(capture_active());
        EXPECT_EQ(r.axis_name, "Stick axis 2");
        EXPECT_NEAR(r.axis_min, c.minimum, 1e-4);
        EXPECT_NEAR(r.axis_max, c.maximum, 1e-4);
        EXPECT_EQ(r.key_code, -1);
        EXPECT_EQ(control_binding_text(r, false), c.shown);
        // It reads 1 at the point reached and 0 at rest.
        EXPECT_EQ(sample()[Throttle], 1.0f);
        move(2, c.rest);
        EXPECT_EQ(sample()[Throttle], 0.0f);
    }
    // Only the bound axis stays open.
    EXPECT_EQ(input_device(stick)->users, 1);
}

// With no axis past half, the first named key pressed is taken once it has been pending for a
// quarter second. Later keys and nameless characters are ignored in the meantime.
TEST_F(ControlsTest, KeyIsBoundAQuarterSecondAfterItsPressWhenNoAxisWins) {
    bind_defaults();
    ControlRecord& r = control_record(CtlThrottle);
    capture_start(r, now);
    move(3, 0.4); // moved, but not past half
    run_capture(0.1);
    capture_key('q', now);                         // a character has no name: ignored
    capture_key(input_device(stick)->id + 5, now); // the first key pressed is taken
    // The hold is measured from this press.
    double pressed = now;
    capture_key(key(30), now); // a second key does not replace it
    double bound = run_capture(1);
    ASSERT_GT(bound, 0);
    EXPECT_GT(bound - pressed, 0.25);
    EXPECT_LT(bound - pressed, 0.25 + 2 * k_tick);
    EXPECT_EQ(control_binding_text(r, false), "Stick button 5");
    EXPECT_EQ(controls_key_code(CtlThrottle), input_device(stick)->id + 5);
    EXPECT_TRUE(r.axis_name.empty());
    EXPECT_EQ(input_device(stick)->users, 0) << "every watched axis closed";
}

// A key is pending, but its quarter second has not run out when the axis passes half at 0.1 s. The
// axis binding is the one taken.
TEST_F(ControlsTest, AxisMovedAfterAKeyWinsOverIt) {
    bind_defaults();
    ControlRecord& r = control_record(CtlFrontBrake);
    capture_start(r, now);
    capture_key(key(30), now);
    run_capture(0.1);
    move(0, 0.9);
    double bound = run_capture(1);
    ASSERT_GT(bound, 0);
    EXPECT_EQ(control_binding_text(r, false), "Stick axis 0 (Positive)");
}

// Both the Esc character and the Esc key code end capture at once without binding anything, and
// they release the stick axes that capture had opened.
TEST_F(ControlsTest, EscCancelsAndKeepsTheOldBinding) {
    bind_defaults();
    for (int esc : {k_input_char_esc, key(1)}) {
        ControlRecord& r = control_record(CtlUpshift);
        capture_start(r, now);
        // Capture opens each of the stick's four axes to watch them, which gives four users.
        EXPECT_EQ(input_device(stick)->users, 4);
        capture_key(esc, now);
        EXPECT_FALSE(capture_active());
        EXPECT_EQ(run_capture(1), -1);
        // Upshift keeps its default binding, which is shown by its default key name as stored.
        EXPECT_EQ(control_binding_text(r, false), "up");
        EXPECT_EQ(input_device(stick)->users, 0);
    }
}

// A device flagged as a pad gets the standard layout in the pad records when the device list is
// refreshed, and the key bindings stay in place.
TEST_F(ControlsTest, PluggedPadGetsTheStandardLayoutBesideTheKeys) {
    bind_defaults();
    // The pad records of the riding controls are emptied first, so each one shows only what the
    // layout gives.
    for (int i = 0; i < k_riding_controls; ++i)
        control_bind(control_pad_record(ControlId(i)), BindingText{});
    int pad = input_add_device("Pad One", PadAxisCount, PadButtonCount, false);
    // The pad flag is set before controls_refresh_devices looks at the device list.
    input_device(pad)->pad = true;
    controls_refresh_devices();
    struct Case {
        ControlId control;
        const char* shown;
    };
    // Shown names drop the space from the device name. Both brakes share the axis 4 trigger, and
    // Clutch, Dab and Back Up stay unbound.
    const Case cases[] = {
        {CtlThrottle, "PadOne axis 5 (Positive)"},
        {CtlFrontBrake, "PadOne axis 4 (Positive)"},
        {CtlRearBrake, "PadOne axis 4 (Positive)"},
        {CtlLeft, "PadOne axis 0 (Negative)"},
        {CtlRight, "PadOne axis 0 (Positive)"},
        {CtlClutch, "None"},
        {CtlUpshift, "PadOne button 10"},
        {CtlDownshift, "PadOne button 9"},
        {CtlDab, "None"},
        {CtlBackUp, "None"},
        {CtlLeanForward, "PadOne axis 1 (Negative)"},
        {CtlLeanBackward, "PadOne axis 1 (Positive)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(control_binding_text(control_pad_record(c.control), false), c.shown);
        // The keys still work; the layout is not saved, so it follows the pad plugged in next time.
        EXPECT_EQ(control_binding_text(control_record(c.control), false),
                  control_record(c.control).default_key);
        BindingText saved = control_saved(control_pad_record(c.control));
        EXPECT_TRUE(saved.key_name.empty() && saved.axis_name.empty()) << c.shown;
    }
    // A full right trigger drives Throttle to 1, and the left stick pushed left drives Steer to
    // +1, the Left control.
    input_device_axis(pad, PadTriggerRight, 32767);
    input_device_axis(pad, PadLeftX, -32767);
    std::array<float, ControlCount> in = sample();
    EXPECT_EQ(in[Throttle], 1.0f);
    EXPECT_EQ(in[Steer], 1.0f);
    // The right shoulder gives Shift +1, the Upshift direction.
    controls_key_event(input_device(pad)->id + PadRightShoulder, true);
    EXPECT_EQ(sample()[Shift], 1.0f);
    // Changed like any other binding: then it is the player's and is saved.
    ControlRecord& clutch = control_pad_record(CtlClutch);
    capture_start(clutch, now);
    capture_key(input_device(pad)->id + PadX, now);
    ASSERT_GT(run_capture(1), 0);
    EXPECT_EQ(control_binding_text(clutch, false), "PadOne button 2");
    EXPECT_EQ(control_saved(clutch).key_name, "PadOne button 2");
    // A captured pad binding is no longer marked as the layout's, and its saved form carries the
    // button name.
    EXPECT_FALSE(clutch.pad_default);
}

// controls_menu_code turns pad buttons into menu keys. A becomes enter and the d-pad becomes the
// arrows. B becomes Esc only while a menu is open, and Start becomes Esc with no menu open. X,
// plain joystick buttons and keyboard keys pass through unchanged.
TEST_F(ControlsTest, PadButtonsWorkTheMenus) {
    int pad = input_add_device("Pad", PadAxisCount, PadButtonCount, false);
    input_device(pad)->pad = true;
    int id = input_device(pad)->id;
    struct Case {
        int button;
        bool menu_open;
        int code;
    };
    const Case cases[] = {
        {PadA, true, input_code_for_name("enter")},
        {PadDpadUp, true, input_code_for_name("up")},
        {PadDpadDown, true, input_code_for_name("down")},
        {PadDpadLeft, true, input_code_for_name("left")},
        {PadDpadRight, true, input_code_for_name("right")},
        {PadB, true, k_input_char_esc},
        {PadB, false, id + PadB},
        {PadStart, false, k_input_char_esc},
        {PadX, true, id + PadX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controls_menu_code(id + c.button, c.menu_open), c.code) << c.button;
    // A plain joystick's buttons are not a pad's.
    EXPECT_EQ(controls_menu_code(input_device(stick)->id + PadA, true), input_device(stick)->id + PadA);
    EXPECT_EQ(controls_menu_code(key(30), true), key(30));
}

// A binding may name a device that is not plugged in yet. It keeps the name for display, but it
// has no handle or code and reads 0 until the device appears.
TEST_F(ControlsTest, NamesOfMissingJoysticksAreLookedUpWhenJoysticksChange) {
    BindingText saved;
    saved.axis_name = "Later axis 1";
    saved.axis_min = 0.0625f;
    saved.axis_max = 0.9375f;
    control_bind(control_record(CtlThrottle), saved);
    BindingText button;
    button.key_name = "Later button 3";
    control_bind(control_record(CtlUpshift), button);
    EXPECT_EQ(control_record(CtlThrottle).axis_handle, -1);
    EXPECT_EQ(controls_key_code(CtlUpshift), -1);
    EXPECT_EQ(control_binding_text(control_record(CtlThrottle), false), "Later axis 1 (Positive)");
    EXPECT_EQ(sample()[Throttle], 0.0f);
    // Plugged in: the next look after the device list changed finds them.
    int later = input_add_device("Later", 2, 4, false);
    input_device_axis(later, 1, 32767);
    EXPECT_EQ(sample()[Throttle], 1.0f);
    EXPECT_EQ(controls_key_code(CtlUpshift), input_device(later)->id + 3);
    // Pulled out: the axis reads nothing rather than its last position.
    input_device(later)->attached = false;
    EXPECT_EQ(sample()[Throttle], 0.0f);
}

} // namespace

namespace {

// A pad plugged in while the program runs, through the system's own joystick layer (a window
// brings it up) and the input script's virtual pad.
double g_script_time = 0;
// Game time follows g_script_time, which at() sets, while wall time is held at 10.
void script_clock(double& game, double& wall) {
    game = g_script_time;
    wall = 10;
}

struct HotPlugTest : ::testing::Test {
    TestHome home;
    // The log goes to a file in the test home, which the test reads back at its end.
    std::string log_path = home.home / "log.txt";
    ScopedEnv log_env{"VORL_LOGFILE", log_path.c_str()};
    Window* window = nullptr;
    void SetUp() override {
        input_reset();
        capture_reset();
        controls_reset();
        // A real window is opened because the system joystick layer comes up with it. SetUp stops
        // here if none opens.
        window = window_open_gl("hot-plug test", 64, 48, 16, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr);
        // Only the default keys are bound, so the pad records read None until a pad arrives.
        for (int i = 0; i < ControlIdCount; ++i) {
            BindingText saved;
            saved.key_name = control_record(ControlId(i)).default_key;
            control_bind(control_record(ControlId(i)), saved);
        }
        g_script_time = 0;
        // The script clock is installed after its time is reset to 0.
        input_script_set_clock(script_clock);
    }
    void TearDown() override {
        input_script_set_clock(nullptr);
        capture_reset();
        controls_reset();
        if (window) window_close_gl(window);
        input_reset();
    }
    // Plays the script up to a time and hands the events to the controls, as the ticks do.
    void at(double seconds) {
        // Script times read as thousandths of a second: at(0.15) plays the entries at 100 but not
        // the one at 200.
        g_script_time = seconds;
        pump_messages(window);
        pump_messages(window);
        InputEvent e{};
        // Every queued event goes to the controls before the devices are refreshed, so a pad
        // plugged in during this step has its layout before the next sample.
        while (input_take_event(0, true, e))
            controls_key_event(e.code, e.pressed);
        controls_refresh_devices();
    }
    std::array<float, ControlCount> sample() {
        std::array<float, ControlCount> in{};
        controls_sample(in.data());
        return in;
    }
};

TEST_F(HotPlugTest, PadPluggedInWhileRunningRidesAndShakes) {
    EXPECT_EQ(control_binding_text(control_pad_record(CtlThrottle), false), "None");
    input_script_load_text("0 plug Racer pad\n"
                           "100 axis Racer 5 1\n"
                           "100 axis Racer 0 -1\n"
                           "200 down Racer button 10\n"
                           "300 unplug Racer\n"
                           "400 plug Other pad\n"
                           "500 axis Other 4 1\n");
    // Each step lands between script entries: the plug at 0, the stick moves at 100, the shoulder
    // at 200, the unplug at 300, and the second pad at 400 and 500.
    at(0.01);
    EXPECT_EQ(control_binding_text(control_pad_record(CtlThrottle), false), "Racer axis 5 (Positive)");
    EXPECT_EQ(sample()[Throttle], 0.0f) << "triggers rest released";
    at(0.15);
    std::array<float, ControlCount> in = sample();
    EXPECT_EQ(in[Throttle], 1.0f);
    EXPECT_EQ(in[Steer], 1.0f) << "left stick to the left: the Left control";
    at(0.25);
    EXPECT_EQ(sample()[Shift], 1.0f) << "right shoulder: upshift";
    // rumble_pads reports 1 while the pad is plugged in and 0 once it is pulled out.
    EXPECT_EQ(rumble_pads(1, 1, 100), 1);
    // Pulled out: nothing reads from it, and a second pad takes the layout over.
    at(0.35);
    in = sample();
    EXPECT_EQ(in[Throttle], 0.0f);
    EXPECT_EQ(in[Shift], 0.0f) << "the button held when it was pulled out is released";
    EXPECT_EQ(rumble_pads(1, 1, 100), 0);
    at(0.55);
    EXPECT_EQ(control_binding_text(control_pad_record(CtlFrontBrake), false), "Other axis 4 (Positive)");
    EXPECT_EQ(sample()[FrontBrake], 1.0f);
    // The log is closed before it is read, so the rumble line is in the file.
    log_close();
    EXPECT_NE(read_file(log_path).find("Pad \"Racer\" rumbles (1.00, 1.00)"), std::string::npos);
}

} // namespace
