// The player's controls from the settings to the rider: each binding's effect on the rider's inputs
// through the input step (steering with "Reversed Steering", the clutch ramp, shifting, sticky
// sit/dab), the function keys read from the configuration, and a rider in the player's slot ridden
// through the main loop's ticks by key events.
#include "base/debug.h"
#include "game/player_controls.h"
#include "game/settings.h"
#include "platform/input.h"
#include "platform/log.h"
#include "sim/drive_fixture.h"
#include "track/track_load.h"
#include "ui/capture.h"
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

struct PlayerControlsTest : DriveTest {
    void SetUp() override {
        DriveTest::SetUp();
        input_reset();
        input_register_standard_aliases();
        capture_reset();
        controls_reset();
        settings_reset();
        player_controls_bind();
    }
    void TearDown() override {
        capture_reset();
        controls_reset();
        settings_reset();
        input_reset();
        DriveTest::TearDown();
    }
    static int code(const char* name) { return input_code_for_name(name); }
    static void press(const char* name) { controls_key_event(code(name), true); }
    static void release(const char* name) { controls_key_event(code(name), false); }
    // One tick of the local rider's controls as the main loop makes it: the inputs cleared, the
    // controls sampled, the input step.
    static void input_tick(Rider& r, InputOptions options = {}) {
        float inputs[ControlCount] = {};
        controls_sample(inputs);
        rider_apply_inputs(r, inputs, options);
    }
};

TEST_F(PlayerControlsTest, EachBindingMovesItsRiderInput) {
    Rider& r = start("450sxf(2016)");
    struct Case {
        const char* key;
        bool reverse_steering;
        float Rider::*field;
        float value;
    };
    const Case cases[] = {
        {"x", true, &Rider::throttle, 1},    {"c", true, &Rider::front_brake, 1},
        {"v", true, &Rider::rear_brake, 1},  {"left", true, &Rider::steer, -1}, // turns left
        {"right", true, &Rider::steer, 1},   {"left", false, &Rider::steer, 1},
        {"right", false, &Rider::steer, -1}, {"right ctrl", true, &Rider::sit_dab, 1},
        {"b", true, &Rider::back_up, 1},     {"n", true, &Rider::lean, -1},
        {"m", true, &Rider::lean, 1},
    };
    for (const Case& c : cases) {
        InputOptions options;
        options.reverse_steering = c.reverse_steering;
        press(c.key);
        input_tick(r, options);
        EXPECT_EQ(r.*c.field, c.value) << c.key;
        release(c.key);
        input_tick(r, options);
        EXPECT_EQ(r.*c.field, 0.0f) << c.key << " released";
    }
}

TEST_F(PlayerControlsTest, ClutchLeverRampsBackAtFourPerSecond) {
    Rider& r = start("450sxf(2016)");
    input_tick(r);
    EXPECT_EQ(r.clutch, 1.0f) << "engaged with the lever out";
    press("z");
    input_tick(r);
    EXPECT_EQ(r.clutch, 0.0f) << "pulled: disengaged at once";
    release("z");
    const int ticks_to_engage = 32; // a quarter of a second
    for (int t = 1; t <= ticks_to_engage; ++t) {
        input_tick(r);
        EXPECT_NEAR(r.clutch, std::fmin(1.0, t * 4.0 / 128), 1e-6) << "tick " << t;
    }
    // A lever on an axis, held at half: 1 - 0.5 * 8/7 engaged, at once since that is lower.
    int lever = input_add_device("Lever", 1, 0, false);
    BindingText axis;
    axis.axis_name = "Lever axis 0";
    axis.axis_min = 0;
    axis.axis_max = 1;
    control_bind(control_record(CtlClutch), axis);
    input_device_axis(lever, 0, 16384);
    input_tick(r);
    EXPECT_NEAR(r.clutch, 1 - 4.0 / 7, 1e-6);
    input_device_axis(lever, 0, 32767);
    input_tick(r);
    EXPECT_EQ(r.clutch, 0.0f) << "past seven eighths the clutch is out";
}

TEST_F(PlayerControlsTest, ShiftingTakesOneGearPerPressBeyondHalfway) {
    Rider& r = start("450sxf(2016)");
    int lever = input_add_device("Shifter", 1, 0, false);
    struct Step {
        const char* action; // "press"/"release" a key, or "axis" to move the shifter
        const char* key;
        double axis;
        int gear;
    };
    const Step steps[] = {
        {"press", "up", 0, 1},
        {"hold", "up", 0, 1},
        {"release", "up", 0, 1},
        {"press", "up", 0, 2},
        {"release", "up", 0, 2},
        {"press", "down", 0, 1},
        {"release", "down", 0, 1},
        // The shifter on an axis bound to Upshift: 0.4 is not a request, 0.6 is.
        {"bind", "", 0, 1},
        {"axis", "", 0.4, 1},
        {"axis", "", 0.6, 2},
        {"axis", "", 1.0, 2},
        {"axis", "", 0.0, 2},
        {"axis", "", 0.7, 3},
    };
    for (const Step& s : steps) {
        std::string action = s.action;
        if (action == "press") press(s.key);
        if (action == "release") release(s.key);
        if (action == "bind") {
            BindingText axis;
            axis.axis_name = "Shifter axis 0";
            axis.axis_min = 0;
            axis.axis_max = 1;
            control_bind(control_record(CtlUpshift), axis);
        }
        if (action == "axis") input_device_axis(lever, 0, static_cast<int>(s.axis * 32767));
        input_tick(r);
        EXPECT_EQ(r.gear, s.gear) << action << " " << s.key << " " << s.axis;
    }
}

TEST_F(PlayerControlsTest, StickySitDabTogglesOncePerPress) {
    Rider& r = start("450sxf(2016)");
    InputOptions sticky;
    sticky.sticky_dab = true;
    struct Step {
        bool held;
        float sit_dab;
    };
    const Step steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 1},
                          {false, 1}, {true, 0}, {true, 0}, {false, 0}};
    for (const Step& s : steps) {
        controls_key_event(code("right ctrl"), s.held);
        input_tick(r, sticky);
        EXPECT_EQ(r.sit_dab, s.sit_dab) << (s.held ? "held" : "released");
    }
}

TEST_F(PlayerControlsTest, FunctionKeysComeFromTheConfiguration) {
    EXPECT_EQ(g_loop.function_keys[KeyPause], code("pause"));
    EXPECT_EQ(g_loop.function_keys[KeyScreenshot], code("s"));
    binding_parse(g_settings.bindings[BindPause], "(k)p");
    binding_parse(g_settings.bindings[BindStep], "F5");
    binding_parse(g_settings.bindings[BindConsole], "");
    player_controls_bind();
    EXPECT_EQ(g_loop.function_keys[KeyPause], code("p"));
    EXPECT_EQ(g_loop.function_keys[KeyStep], code("F5"));
    EXPECT_EQ(g_loop.function_keys[KeyChat], -1);
    // A capture changes the key and the settings that the configuration writes.
    capture_start(control_record(CtlPause), 0);
    capture_key(code("Home"), 0);
    ASSERT_TRUE(capture_run(0.3));
    player_controls_changed();
    EXPECT_EQ(g_loop.function_keys[KeyPause], code("Home"));
    EXPECT_EQ(binding_text(g_settings.bindings[BindPause]), "(k)Home");
}

TEST_F(PlayerControlsTest, PadLayoutIsNotWrittenButAChosenPadBindingIs) {
    int pad = input_add_device("Pad", PadAxisCount, PadButtonCount, false);
    input_device(pad)->pad = true;
    controls_refresh_devices();
    player_controls_store();
    for (const Binding& b : g_settings.pad_bindings)
        EXPECT_FALSE(binding_bound(b));
    binding_parse(g_settings.pad_bindings[BindThrottle], "(0.062500,0.937500)Pad axis 4");
    player_controls_bind();
    EXPECT_EQ(control_binding_text(control_pad_record(CtlThrottle), false), "Pad axis 4 (Positive)");
    player_controls_store();
    EXPECT_EQ(binding_text(g_settings.pad_bindings[BindThrottle]), "(0.062500,0.937500)Pad axis 4");
    EXPECT_FALSE(binding_bound(g_settings.pad_bindings[BindFrontBrake]));
}

// A clock for the main loop that only the test moves.
double g_fake_now = 0;
double fake_now() {
    return g_fake_now;
}
void fake_sleep(double seconds) {
    g_fake_now += seconds > 0 ? seconds : 0;
}

TEST_F(PlayerControlsTest, RiderInThePlayersSlotRidesFromTheKeysThroughTheMainLoop) {
    std::string log_path = home.home / "log.txt";
    ScopedEnv log_env("VORL_LOGFILE", log_path.c_str());
    g_debug_level = 2; // the rider's trace and the pause lines
    LoopClock saved_clock = g_loop_clock;
    g_fake_now = 500;
    g_loop_clock = LoopClock{fake_now, fake_sleep};
    loop_state_reset();
    player_controls_bind();
    input_clear_events();
    Rider& r = start("450sxf(2016)");
    g_slots[size_t(r.slot - 1)].kind = Local;
    g_viewed_slot = r.slot - 1;
    g_track.loaded = true; // the world ticks run only with a track; the fixture's ground stands in
    g_loop.view = RiderView;
    g_loop.current_menu = -1;
    const double from[3] = {dBodyGetPosition(r.bodies[BodyFrame])[0],
                            dBodyGetPosition(r.bodies[BodyFrame])[1],
                            dBodyGetPosition(r.bodies[BodyFrame])[2]};
    auto frames = [&](double seconds) {
        for (double end = g_fake_now + seconds; g_fake_now < end;) {
            g_fake_now += 1.0 / 60;
            frame_advance(FrameAdvanceOptions{});
            run_ticks(g_loop.previous_wall);
        }
    };
    input_push_event(InputEvent{code("x"), true, g_fake_now + 0.001});
    frames(2.0);
    double straight = position_z(r) - from[2];
    EXPECT_LT(straight, -10) << "rolls forward (-z) under throttle";
    EXPECT_NEAR(heading(r), 0, 0.2) << "and straight";
    input_push_event(InputEvent{code("left"), true, g_fake_now + 0.001});
    frames(1.5);
    EXPECT_GT(heading(r), 0.3) << "the Left key turns it left with the default Reversed Steering";
    // The configured pause key stops the world; pressed again, it runs on.
    binding_parse(g_settings.bindings[BindPause], "p");
    player_controls_bind();
    input_push_event(InputEvent{code("p"), true, g_fake_now + 0.001});
    input_push_event(InputEvent{code("p"), false, g_fake_now + 0.002});
    frames(0.1);
    EXPECT_TRUE(g_loop.paused);
    int32_t clock = g_world.clock;
    frames(0.5);
    EXPECT_EQ(g_world.clock, clock);
    input_push_event(InputEvent{code("pause"), true, g_fake_now + 0.001}); // no longer the pause key
    frames(0.1);
    EXPECT_TRUE(g_loop.paused);
    input_push_event(InputEvent{code("p"), true, g_fake_now + 0.001});
    frames(0.1);
    EXPECT_FALSE(g_loop.paused);
    EXPECT_GT(g_world.clock, clock);
    g_slots[size_t(r.slot - 1)].kind = Robot;
    g_track.loaded = false;
    g_loop_clock = saved_clock;
    loop_state_reset();
    g_debug_level = 0;
    log_close();
    std::string log = read_file(log_path);
    EXPECT_NE(log.find("Paused\n"), std::string::npos);
    EXPECT_NE(log.find("Unpaused\n"), std::string::npos);
    // Once a second of race time, a line end-to-end tests read the rider from.
    size_t at = log.find("Player rider: ");
    ASSERT_NE(at, std::string::npos) << log;
    double time = 0, x = 0, y = 0, z = 0, heading = 0, speed = 0;
    int tick = 0, gear = 0;
    EXPECT_EQ(sscanf(log.c_str() + at,
                     "Player rider: time %lf tick %d position (%lf, %lf, %lf) heading %lf speed %lf gear %d",
                     &time, &tick, &x, &y, &z, &heading, &speed, &gear),
              8);
    EXPECT_EQ(tick % 128, 0);
}

} // namespace
