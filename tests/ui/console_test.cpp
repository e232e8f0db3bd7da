// The console by what a player sees: each command line with the message it gives and what it
// changes (clamps included), lines that match nothing, chat and its spam guard, the chat line's
// history and scrolling, and the keyframe camera.
#include "base/messages.h"
#include "platform/input.h"
#include "race/race.h"
#include "render/camera.h"
#include "sim/rider.h"
#include "sim/world.h"
#include "test_support.h"
#include "track/track_load.h"
#include "ui/chat.h"
#include "ui/console.h"
#include "ui/hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The game's settings as the console sees them, owned by the fixture.
struct Fixture {
    // These starting values are what the cases expect when a command gets no number, e.g. bbopt 8,
    // message_lines 5, map_scale 1.
    double fov = 110, map_scale = 1;
    int draw_fps = 0, draw_time = 0, draw_ping = 1, spy = 0, bbopt = 8, message_lines = 5, demo_backups = 0;
    // Eight buckets, which "/fpshist" lists against 128 down to 1 and then zeroes.
    int64_t histogram[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    bool recording = false;
    std::string demo_named;
    std::string setup_read_name, setup_written_name;
    bool setup_read_result = true, setup_write_result = true;
    int setup_changes = 0;
    double aim_yaw = 0, aim_pitch = 0;
    bool connected = false;
    std::string sent;
};
// The hooks are captureless lambdas, so they reach the fixture through this pointer. SetUp sets it
// and TearDown clears it.
Fixture* g_fixture = nullptr;

struct ConsoleTest : ::testing::Test {
    TestHome home;
    Fixture f;
    Rider rider{};
    double now = 100;

    void SetUp() override {
        // Table tests call SetUp again for each case, so f is rebuilt here and every case starts
        // from the same values.
        f = Fixture{};
        g_fixture = &f;
        messages_clear();
        messages_set_line_limit(5);
        console_reset();
        chat_reset();
        hud_reset();
        world_state_reset();
        race_state_reset();
        // The hooks are replaced as a whole before being pointed at f, so no hook from an earlier
        // test survives.
        ConsoleHooks& h = g_console.hooks;
        h = ConsoleHooks{};
        h.fov = &f.fov;
        h.map_scale = &f.map_scale;
        h.draw_fps = &f.draw_fps;
        h.draw_time = &f.draw_time;
        h.draw_ping = &f.draw_ping;
        h.spy = &f.spy;
        h.billboard_window = &f.bbopt;
        h.message_lines = &f.message_lines;
        h.demo_backups = &f.demo_backups;
        h.frame_histogram = f.histogram;
        h.setup_read = [](const char* name) {
            g_fixture->setup_read_name = name;
            return g_fixture->setup_read_result;
        };
        h.setup_write = [](const char* name) {
            g_fixture->setup_written_name = name;
            return g_fixture->setup_write_result;
        };
        h.setup_changed = [] { ++g_fixture->setup_changes; };
        // The camera is reported at a fixed pose: position 10 20 30, yaw 0.5, pitch -0.25, fov 75.
        // The keyframe tests compare against these numbers.
        h.camera_now = [](double p[3], double& yaw, double& pitch, double& fov) {
            p[0] = 10, p[1] = 20, p[2] = 30;
            yaw = 0.5;
            pitch = -0.25;
            fov = 75;
            return true;
        };
        h.camera_aim = [](double yaw, double pitch) {
            g_fixture->aim_yaw = yaw;
            g_fixture->aim_pitch = pitch;
        };
        h.connected = [] { return g_fixture->connected; };
        h.send_chat = [](const char* text) {
            g_fixture->sent = text;
            return true;
        };
        h.recording_demo = [] { return g_fixture->recording; };
        // The demo name is refused when it holds '/', which is what makes "/namedemo ../up" fail.
        h.name_demo = [](const char* name) {
            g_fixture->demo_named = name;
            return strchr(name, '/') == nullptr;
        };
        // Slot 0 is viewed and holds a rider with bike class "450f", which "/pipe" and "/camangle"
        // need.
        rider.bike.bike_class = "450f";
        g_slots[0].rider = &rider;
        g_viewed_slot = 0;
    }
    void TearDown() override {
        g_slots[0].rider = nullptr;
        world_state_reset();
        console_reset();
        g_console.hooks = ConsoleHooks{};
        g_fixture = nullptr;
    }
    // Runs a line; returns whether it was handled and the newest message ("" when none was added).
    std::string run(const char* line, bool* handled = nullptr) {
        // A message counts as new only if write_pos moved, so a command that adds nothing returns
        // "" even though older lines remain.
        int before = g_messages.write_pos;
        messages_set_clock(now);
        bool h = console_run_line(line, now);
        if (handled) *handled = h;
        return g_messages.write_pos == before ? std::string() : std::string(message_line(0));
    }
};

// Member pointers let one table cover both doubles. Fov clamps to 10..170 and mapscale to
// 0.125..8, while a missing or nan mapscale gives 1 and a bad fov leaves 110.
TEST_F(ConsoleTest, CommandsGiveTheirMessagesAndClampTheirValues) {
    struct Case {
        const char* line;
        const char* message;
        double Fixture::*number;
        double number_after;
    } cases[] = {
        {"/fov 200", "fov set", &Fixture::fov, 170},
        {"/fov 5", "fov set", &Fixture::fov, 10},
        {"/fov 95.5", "fov set", &Fixture::fov, 95.5},
        {"/fov abc", "Usage: fov <degrees>", &Fixture::fov, 110},
        {"/fov", "Usage: fov <degrees>", &Fixture::fov, 110}, // nothing after the word: nothing read
        {"/fov ", "Usage: fov <degrees>", &Fixture::fov, 110},
        {"\\fov 90", "fov set", &Fixture::fov, 90},
        {"/mapscale 20", "Map scale set to 8.000000", &Fixture::map_scale, 8},
        {"/mapscale 0.01", "Map scale set to 0.125000", &Fixture::map_scale, 0.125},
        {"/mapscale", "Map scale set to 1.000000", &Fixture::map_scale, 1},
        {"/ mapscale 2", "Map scale set to 2.000000", &Fixture::map_scale, 2}, // word form skips blanks
        {"/mapscale nan", "Map scale set to 1.000000", &Fixture::map_scale, 1},
    };
    for (const Case& c : cases) {
        // Because SetUp is rerun here, each case starts with fov 110 and map_scale 1, and a clamp
        // from one case cannot leak into the next.
        SetUp();
        bool handled = false;
        EXPECT_EQ(run(c.line, &handled), c.message) << c.line;
        EXPECT_TRUE(handled) << c.line;
        EXPECT_DOUBLE_EQ(f.*c.number, c.number_after) << c.line;
    }
}

// Lower bounds are 0 for both bbopt and messagelines, and messagelines also caps at 1000. A
// non-number for demobackups reads as 0.
TEST_F(ConsoleTest, IntegerSettingsAndTheirMessages) {
    struct Case {
        const char* line;
        const char* message;
        int Fixture::*value;
        int after;
    } cases[] = {
        {"/bbopt 12", "Billboard optimization window is now 12", &Fixture::bbopt, 12},
        {"/bbopt", "Billboard optimization window is now 8", &Fixture::bbopt, 8},
        {"/bbopt -3", "Billboard optimization window is now 0", &Fixture::bbopt, 0},
        {"/messagelines 10", "Maximum showing messages is now 10", &Fixture::message_lines, 10},
        {"/messagelines 5000", "Maximum showing messages is now 1000", &Fixture::message_lines, 1000},
        {"/messagelines -1", "Maximum showing messages is now 0", &Fixture::message_lines, 0},
        {"/messagelines", "Maximum showing messages is now 5", &Fixture::message_lines, 5},
        {"/demobackups 3", "Now keeping 3 demo backups", &Fixture::demo_backups, 3},
        {"/demobackups x", "Now keeping 0 demo backups", &Fixture::demo_backups, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(run(c.line), c.message) << c.line;
        EXPECT_EQ(f.*c.value, c.after) << c.line;
    }
}

TEST_F(ConsoleTest, TogglesSayOnThenOff) {
    struct Case {
        const char* line;
        const char* label;
        int Fixture::*value; // null: the HUD's or the console's own flag
    } cases[] = {
        {"/togglespy", "Spy mode", &Fixture::spy},
        {"/togglefps", "FPS display", &Fixture::draw_fps},
        {"/toggletime", "Time display", &Fixture::draw_time},
        {"/togglegraph", "Suspension graph", nullptr},
        {"/togglekeycam", "Keycam mode", nullptr},
    };
    // Each case starts from SetUp, so the first run must say ON and the second OFF. The cases with
    // no field are only checked by message here.
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(run(c.line), std::string(c.label) + " ON") << c.line;
        if (c.value) {
            EXPECT_EQ(f.*c.value, 1);
        }
        EXPECT_EQ(run(c.line), std::string(c.label) + " OFF") << c.line;
        if (c.value) {
            EXPECT_EQ(f.*c.value, 0);
        }
    }
    // The ping display starts on.
    EXPECT_EQ(run("/toggleping"), "Ping display OFF");
    // The last case toggled keycam twice, and SetUp reset the HUD before it, so both flags are off
    // here.
    EXPECT_TRUE(!g_hud.suspension_graph && !g_console.keycam);
    run("/togglegraph");
    EXPECT_TRUE(g_hud.suspension_graph);
}

TEST_F(ConsoleTest, LinesThatMatchNothingAreNotHandled) {
    // "/ togglespy" is not handled even though "/ mapscale 2" is, so skipping blanks after the
    // slash holds only for some commands.
    for (const char* line : {"/nosuchcommand", "/togglespyx", "/ togglespy", "/listfilesx", "/", "\\"}) {
        bool handled = true;
        EXPECT_EQ(run(line, &handled), "") << line;
        EXPECT_FALSE(handled) << line;
    }
    // Prefix commands take what follows the command word directly.
    EXPECT_EQ(run("/fovx"), "Usage: fov <degrees>");
}

TEST_F(ConsoleTest, CameraAngleNeedsTwoNumbers) {
    EXPECT_EQ(run("/camangle 30"), "Usage: camangle <yaw> <pitch>");
    EXPECT_EQ(run("/camangle"), "Usage: camangle <yaw> <pitch>");
    EXPECT_EQ(run("/camangle 90 -45"), "Camera aimed");
    // Degrees are turned into radians before aiming, so 90 gives pi/2 and -45 gives -pi/4.
    EXPECT_NEAR(f.aim_yaw, M_PI / 2, 1e-12);
    EXPECT_NEAR(f.aim_pitch, -M_PI / 4, 1e-12);
    // Without a viewed rider the command does nothing.
    g_viewed_slot = 5;
    f.aim_yaw = 0;
    EXPECT_EQ(run("/camangle 10 10"), "");
    EXPECT_EQ(f.aim_yaw, 0);
}

// A name gets ".kvdemo" unless it already ends with it, and only the first word is used. A refused
// name leaves the previous one in g_console.demo_name.
TEST_F(ConsoleTest, DemoNames) {
    EXPECT_EQ(run("/namedemo fast"), "Not currently recording a demo");
    f.recording = true;
    struct Case {
        const char* line;
        const char* message;
        const char* name;
    } cases[] = {
        {"/namedemo fast", "Demo name updated", "fast.kvdemo"},
        {"/namedemo lap.kvdemo", "Demo name updated", "lap.kvdemo"},
        {"/namedemo  two words", "Demo name updated", "two.kvdemo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.message) << c.line;
        EXPECT_STREQ(g_console.demo_name, c.name) << c.line;
    }
    EXPECT_EQ(f.demo_named, "two.kvdemo");
    EXPECT_EQ(run("/namedemo ../up"), "Bad demo name '../up.kvdemo'");
    EXPECT_STREQ(g_console.demo_name, "two.kvdemo");
    std::string long_line = "/namedemo " + std::string(1017, 'a');
    // 1017 characters after the command word are too many for the name, and it is refused with
    // "Name too long".
    EXPECT_EQ(run(long_line.c_str()), "Name too long");
    g_race.time_trial = true;
    // In a time trial the command answers as if no demo were recording, even though the hook says
    // one is.
    EXPECT_EQ(run("/namedemo other"), "Not currently recording a demo");
}

TEST_F(ConsoleTest, SetupFilesSayWhatHappened) {
    // Blanks around the name are trimmed but the inner space is kept. setup_changed runs only when
    // the read succeeds, so the count stays 1 after the failure.
    EXPECT_EQ(run("/readsetup  fast one  "), "Setup updated");
    EXPECT_EQ(f.setup_read_name, "fast one");
    EXPECT_EQ(f.setup_changes, 1);
    f.setup_read_result = false;
    EXPECT_EQ(run("/readsetup missing"), "Error reading setup");
    EXPECT_EQ(f.setup_changes, 1);
    EXPECT_EQ(run("/writesetup mine"), "Setup written");
    EXPECT_EQ(f.setup_written_name, "mine");
    // A setup that could not be written is never announced as written.
    f.setup_write_result = false;
    EXPECT_EQ(run("/writesetup /etc/passwd"), "");
}

TEST_F(ConsoleTest, FrameHistogramIsListedAndCleared) {
    // Each bucket is listed as its frame label "=" its count, from 128 down to 1, and the list
    // ends with a space.
    EXPECT_EQ(run("/fpshist"), "128=1 64=2 32=3 16=4 8=5 4=6 2=7 1=8 ");
    for (int64_t n : f.histogram)
        EXPECT_EQ(n, 0);
}

TEST_F(ConsoleTest, RenderStatisticsForceReloadAndNotYetAvailable) {
    g_hud.render_max[2] = 77;
    // "/renderstats" adds no message. It switches the HUD statistics on and clears the recorded
    // maxima.
    EXPECT_EQ(run("/renderstats"), "");
    EXPECT_TRUE(g_hud.render_stats);
    EXPECT_EQ(g_hud.render_max[2], 0);
    g_track.reload_requested = false;
    EXPECT_EQ(run("/forcereload"), "Track will be reloaded on next restart");
    EXPECT_TRUE(g_track.reload_requested);
    g_track.reload_requested = false;
    EXPECT_EQ(run("/sendfile x"), "Sending files to the server is not available yet");
    EXPECT_EQ(run("/savetrackinfo"), "Saving track information is not available yet");
    // Without their hooks the commands say so instead of acting.
    g_console.hooks.fov = nullptr;
    // With its setting hook cleared, "/fov" reports the setting as unavailable instead of writing
    // through a null pointer.
    EXPECT_EQ(run("/fov 90"), "Field of view is not available yet");
}

TEST_F(ConsoleTest, PipeValuesAreCheckedBeforeTheyReachTheSound) {
    struct Case {
        const char* bike_class;
        const char* args;
        bool taken;
    } cases[] = {
        {"450f", "", true},
        {"125", "", true},
        {"450f", " 4 1 -0.5 0 15", true},
        {"450f", " 4 1 -0.5 3 3", true},
        {"450f", " 4", true}, // the rest from the four-stroke pipe
        {"450f", " -4 1 -0.5 0 15", false},
        {"450f", " 0 1 -0.5 0 15", false},
        {"450f", " 4 1 -2 0 15", false},   // a reflection that would amplify
        {"450f", " 4 1 -0.5 0 16", false}, // no tap 16
        {"450f", " 4 1 -0.5 9 3", false},  // first after last
        {"450f", " 4 1 -0.5 1.5 3", false},
        {"450f", " nan 1 -0.5 0 15", false},
        {"450f", " inf 1 -0.5 0 15", false},
        {"450f", " 1e9 1 -0.5 0 15", false}, // delays longer than the history
    };
    for (const Case& c : cases) {
        // The taps are filled with recognisable values beforehand, so a refused call can be shown
        // to leave every tap untouched.
        PipeTap taps[k_pipe_taps];
        for (int i = 0; i < k_pipe_taps; ++i)
            taps[i] = PipeTap{i, 0.5f};
        // Accepted values must give non-negative delays and gains within -1..1. A single number
        // takes the rest from the class's default pipe.
        EXPECT_EQ(console_pipe_taps(c.bike_class, c.args, taps), c.taken) << c.bike_class << c.args;
        if (!c.taken)
            for (int i = 0; i < k_pipe_taps; ++i) {
                EXPECT_EQ(taps[i].delay, i) << c.args;
                EXPECT_EQ(taps[i].gain, 0.5f) << c.args;
            }
        else
            for (int i = 0; i < k_pipe_taps; ++i) {
                EXPECT_GE(taps[i].delay, 0);
                EXPECT_LE(std::fabs(taps[i].gain), 1.0f);
            }
    }
    // The four-stroke's default pipe: gain -0.85 spread over 16 taps.
    PipeTap taps[k_pipe_taps];
    ASSERT_TRUE(console_pipe_taps("250f", "", taps));
    // The class name picks the default reflection, which is spread evenly over the 16 taps:
    // -0.85/16 for "250f" and -0.75/16 for "250".
    EXPECT_FLOAT_EQ(taps[0].gain, float(-0.85 / 16));
    ASSERT_TRUE(console_pipe_taps("250", "", taps));
    EXPECT_FLOAT_EQ(taps[0].gain, float(-0.75 / 16));
    // Through the command: a message either way, for the viewed rider only.
    EXPECT_EQ(run("/pipe 4 1 -0.5 0 15"), "Pipe updated");
    EXPECT_EQ(run("/pipe 4 1 -5 0 15"),
              "Pipe not changed: lengths above 0, reflection -1..1, taps 0..15 (first to last)");
    g_viewed_slot = -1;
    // With no viewed slot the command changes nothing and says nothing.
    EXPECT_EQ(run("/pipe 4 1 -0.5 0 15"), "");
}

TEST_F(ConsoleTest, ChatIsGuardedAgainstSpam) {
    bool handled = false;
    // A chat line is handled even when it cannot be sent. The next line within 2 s of it is
    // refused as spam and reported as not handled.
    EXPECT_EQ(run("hello", &handled), "Not connected to server");
    EXPECT_TRUE(handled);
    now += 1.5;
    EXPECT_EQ(run("again", &handled), "No one likes a spammer");
    EXPECT_FALSE(handled);
    // Both refusals measure from the first line, so the third try at exactly 2.0 s is still
    // refused, and the one at 2.01 s goes through.
    now += 0.5; // exactly 2 s after the first: still too soon
    EXPECT_EQ(run("again", &handled), "No one likes a spammer");
    now += 0.01;
    f.connected = true;
    // A sent chat line adds no message of its own.
    EXPECT_EQ(run("again", &handled), "");
    EXPECT_TRUE(handled);
    EXPECT_EQ(f.sent, "again");
    // A long line goes out as its first 466 bytes.
    now += 3;
    std::string long_line(600, 'w');
    run(long_line.c_str());
    EXPECT_EQ(f.sent, std::string(466, 'w'));
}

TEST_F(ConsoleTest, TheFirstChatOfARunIsNeverSpam) {
    // At a clock of 0.5 the first line must not be taken for spam against a zero starting time.
    now = 0.5;
    EXPECT_EQ(run("hi"), "Not connected to server");
}

TEST_F(ConsoleTest, KeyframesAddListDeleteAndClear) {
    g_world.clock = 128;
    EXPECT_EQ(run("/addkey"), "Keyframe added");
    g_world.clock = 64;
    EXPECT_EQ(run("/addkey"), "Keyframe added");
    ASSERT_EQ(g_console.keyframes.size(), 2u);
    // Keyframes are kept sorted by tick whatever order they were added in.
    EXPECT_EQ(g_console.keyframes[0].tick, 64); // ordered by time
    run("/listkeys");
    // The lines report time as tick/128, so 128 shows as 1.00 and 64 as 0.50. The keyframe at tick
    // 128 is printed last, since message_line(0) is the newest.
    EXPECT_EQ(std::string(message_line(0)).substr(0, 33), "pos = { 10.00, 20.00, 30.00 }, ro");
    EXPECT_NE(std::string(message_line(0)).find("time = 1.00"), std::string::npos);
    EXPECT_NE(std::string(message_line(1)).find("time = 0.50"), std::string::npos);
    g_world.clock = 120; // nearer the second
    // "/rmkey" deletes the keyframe nearest the clock: 120 is 8 ticks from 128 and 56 from 64.
    // "/deletekey" does the same.
    EXPECT_EQ(run("/rmkey"), "Keyframe deleted");
    ASSERT_EQ(g_console.keyframes.size(), 1u);
    EXPECT_EQ(g_console.keyframes[0].tick, 64);
    EXPECT_EQ(run("/deletekey"), "Keyframe deleted");
    EXPECT_TRUE(g_console.keyframes.empty());
    run("/addkey");
    EXPECT_EQ(run("/clearkeys"), "Keyframes cleared");
    EXPECT_TRUE(g_console.keyframes.empty());
}

TEST_F(ConsoleTest, AKeyframeShownAtItsOwnTickIsTheCameraItWasTakenFrom) {
    g_world.clock = 500;
    run("/addkey");
    run("/togglekeycam");
    CameraPose pose;
    // A keyframe evaluated at its own tick must give back the pose camera_now reported, rebuilt
    // from yaw 0.5 and pitch -0.25.
    ASSERT_TRUE(console_keyframe_camera(500, pose));
    float expected[9];
    camera_rotation_from_angles(0.5, -0.25, expected);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(pose.rotation[i], expected[i], 1e-5) << i;
    EXPECT_NEAR(pose.position[0], 10, 1e-6);
    EXPECT_NEAR(pose.fov, 75, 1e-6);
    run("/togglekeycam");
    // With keycam toggled off, no keyframe camera is given.
    EXPECT_FALSE(console_keyframe_camera(500, pose));
}

TEST(KeyframeCamera, InterpolatesBetweenKeysAndHoldsBeyondThem) {
    std::vector<CameraKeyframe> keys;
    auto key = [](float x, double yaw, float fov, int32_t tick) {
        CameraKeyframe k;
        k.position[0] = x;
        float r[9];
        camera_rotation_from_angles(yaw, 0, r);
        quaternion_from_rotation(r, k.rotation);
        k.fov = fov;
        k.tick = tick;
        return k;
    };
    keyframes_insert(keys, key(0, 0, 60, 0));
    keyframes_insert(keys, key(100, 1.0, 100, 128));
    CameraPose pose;
    struct Case {
        double clock, x, fov, yaw;
    } cases[] = {
        {-50, 0, 60, 0}, {0, 0, 60, 0}, {64, 50, 80, 0.5}, {128, 100, 100, 1.0}, {1000, 100, 100, 1.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(keyframes_evaluate(keys, c.clock, pose));
        EXPECT_NEAR(pose.position[0], c.x, 1e-4) << c.clock;
        EXPECT_NEAR(pose.fov, c.fov, 1e-4) << c.clock;
        double direction[3];
        camera_view_direction(pose.rotation, direction);
        // Yaw is recovered from the view direction as atan2(x, z), to compare with the yaw each
        // key was built from.
        EXPECT_NEAR(std::atan2(direction[0], direction[2]), c.yaw, 1e-3) << c.clock;
    }
    // Equal ticks: the earlier keyframe, never a division by zero.
    std::vector<CameraKeyframe> same = {key(1, 0, 50, 10), key(2, 0, 70, 10), key(3, 0, 90, 20)};
    ASSERT_TRUE(keyframes_evaluate(same, 15, pose));
    EXPECT_TRUE(std::isfinite(pose.position[0]));
    EXPECT_FALSE(keyframes_evaluate({}, 0, pose));
}

// --- the chat line ---

struct ChatTest : ConsoleTest {
    // type feeds each byte as its own key code. press looks a key up by name, and enter sends the
    // enter character.
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            chat_key(static_cast<unsigned char>(*c), now);
    }
    void press(const char* key_name) { chat_key(input_code_for_name(key_name), now); }
    void enter() { chat_key(k_input_char_enter, now); }
};

TEST_F(ChatTest, EnterRunsTheLineAndKeepsItInTheHistory) {
    type("/fov 90");
    enter();
    // A handled line leaves the field empty and goes into the history. Up recalls it with the
    // cursor at its end, position 7.
    EXPECT_STREQ(g_chat.field, "");
    EXPECT_EQ(f.fov, 90);
    press("Up");
    EXPECT_STREQ(g_chat.field, "/fov 90");
    EXPECT_EQ(g_chat.cursor, 7);
    // A line that matches nothing stays in the field and out of the history.
    chat_reset();
    type("/bogus");
    enter();
    EXPECT_STREQ(g_chat.field, "/bogus");
    EXPECT_EQ(g_chat.count, 0);
}

TEST_F(ChatTest, RunningAnOlderLineLeavesTheTypedLineOutOfTheHistory) {
    type("/fov 90");
    enter();
    type("/fov 80");
    enter();
    type("half typed");
    // The half-typed line is kept aside rather than put into the history, and stepping down past
    // the newest entry brings it back.
    press("Up"); // the typed line is kept aside, the newest run line comes up
    EXPECT_STREQ(g_chat.field, "/fov 80");
    press("Up");
    EXPECT_STREQ(g_chat.field, "/fov 90");
    press("Down");
    press("Down");
    EXPECT_STREQ(g_chat.field, "half typed");
    press("Up");
    press("Up");
    enter(); // runs "/fov 90" again
    EXPECT_EQ(f.fov, 90);
    // Running a recalled line adds it again as the newest entry. Lines are indexed from 1, newest
    // first.
    ASSERT_EQ(g_chat.count, 3);
    EXPECT_STREQ(g_chat.lines[1], "/fov 90");
    EXPECT_STREQ(g_chat.lines[2], "/fov 80");
    EXPECT_STREQ(g_chat.lines[3], "/fov 90");
    for (int i = 1; i <= g_chat.count; ++i)
        EXPECT_STRNE(g_chat.lines[i], "half typed");
}

TEST_F(ChatTest, HistoryKeepsTheNewestHundredAndStaysInBounds) {
    char line[32];
    for (int i = 0; i < 101; ++i) {
        snprintf(line, sizeof line, "/fov %d", 20 + i);
        type(line);
        enter();
    }
    // 101 lines are run but only the newest 100 are kept. Up stops at the oldest entry and Down
    // returns to 0, where the field is empty.
    EXPECT_EQ(g_chat.count, 100);
    EXPECT_STREQ(g_chat.lines[1], "/fov 120");
    EXPECT_STREQ(g_chat.lines[100], "/fov 21"); // "/fov 20" was pushed out
    for (int i = 0; i < 150; ++i)
        press("Up");
    EXPECT_EQ(g_chat.history_cursor, 100);
    EXPECT_STREQ(g_chat.field, "/fov 21");
    for (int i = 0; i < 150; ++i)
        press("Down");
    EXPECT_EQ(g_chat.history_cursor, 0);
    EXPECT_STREQ(g_chat.field, "");
}

TEST_F(ChatTest, EditingKeysAndTheLengthLimit) {
    type("abd");
    press("Left");
    type("c");
    EXPECT_STREQ(g_chat.field, "abcd");
    // Backspace removes the character before the cursor, which is left at 2, so Delete then
    // removes the 'd' at the cursor. Right cannot move past the end.
    chat_key(k_input_char_backspace, now);
    EXPECT_STREQ(g_chat.field, "abd");
    press("Delete");
    EXPECT_STREQ(g_chat.field, "ab");
    press("Right");
    press("Right");
    EXPECT_EQ(g_chat.cursor, 2);
    chat_reset();
    std::string many(200, 'x');
    type(many.c_str());
    // Typing 200 characters stops the field at k_chat_line_max.
    EXPECT_EQ(strlen(g_chat.field), size_t(k_chat_line_max));
}

TEST_F(ChatTest, TheOpeningKeysCharacterIsNotTyped) {
    // The character of the key that opened the chat is swallowed once, so "thanks" becomes
    // "hanks". A key with no character swallows nothing.
    chat_open(input_code_for_name("T"));
    type("thanks");
    EXPECT_STREQ(g_chat.field, "hanks");
    chat_reset();
    chat_open(input_code_for_name("F5")); // a key without a character swallows nothing
    type("thanks");
    EXPECT_STREQ(g_chat.field, "thanks");
}

TEST_F(ChatTest, ScrollAndTheViewsRingEntries) {
    for (int i = 0; i < 2000; ++i)
        press("Page Up");
    // Scrolling clamps at k_chat_scroll_max going up and at 0 going down.
    EXPECT_EQ(g_chat.scroll, k_chat_scroll_max);
    for (int i = 0; i < 2000; ++i)
        press("Page Down");
    EXPECT_EQ(g_chat.scroll, 0);
    struct Case {
        int write_pos, row, scroll, entry;
    } cases[] = {
        {100, 49, 0, 99},                  // the newest line on the last row
        {100, 0, 0, 50},  {10, 0, 0, 960}, // before the ring's start: from its end
        {0, 49, 950, 49}, {0, 0, 950, 0},  {999, 49, 0, 998},
    };
    // The cases fit entry = write_pos − 50 + row − scroll, wrapped into 0..999. For example,
    // write_pos 10, row 0 gives −40, which wraps to 960.
    for (const Case& c : cases)
        EXPECT_EQ(chat_view_entry(c.write_pos, c.row, c.scroll), c.entry)
            << c.write_pos << " " << c.row << " " << c.scroll;
}

TEST(MessageLines, TheLimitIsClampedToTheRing) {
    messages_clear();
    struct Case {
        int asked, limit;
    } cases[] = {{5, 5}, {0, 0}, {-4, 0}, {1000, 1000}, {5000, 1000}};
    // The asked limit is clamped into 0..1000.
    for (const Case& c : cases) {
        messages_set_line_limit(c.asked);
        EXPECT_EQ(g_message_lines, c.limit) << c.asked;
    }
    messages_set_line_limit(5000);
    for (int i = 0; i < 1500; ++i)
        add_messagef("line %d", i);
    // The shown count never exceeds the limit, and lowering the limit cuts it at once, to 5 here.
    // New messages keep it at 5.
    EXPECT_EQ(g_messages.shown, 1000);
    messages_set_line_limit(5);
    EXPECT_EQ(g_messages.shown, 5);
    add_message("one more");
    EXPECT_EQ(g_messages.shown, 5);
    messages_clear();
}

} // namespace
