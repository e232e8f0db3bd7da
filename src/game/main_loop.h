#pragma once
// The main loop: frames measured against the wall clock, fixed ticks of 1/128 s with input events
// applied to the tick their time stamp belongs to, key handling, view modes and the world tick.
#include <cstdint>

#include "sim/world.h"

constexpr double k_max_frame_advance = 0.125; // offline, a stall drops time beyond this
constexpr int k_warp_ticks = 100;

enum ViewMode { RiderView = 0, EditorView = 2, OrbitView = 3, TrackCameraView = 4, NoTrackView = 5 };

// Function keys the loop acts on directly.
enum FunctionKey {
    KeyPause,
    KeyStep,
    KeyRewind,
    KeySkip,
    KeyPrevBike,
    KeyNextBike,
    KeyChat,
    KeyScreenshot,
    FunctionKeyCount
};

// A camera given by position, yaw and pitch: the free camera and every track camera.
struct AngleCamera {
    double position[3] = {0, 0, 0};
    double yaw = 0, pitch = 0;           // radians: yaw within -pi..pi, pitch within -pi/2..pi/2
    double yaw_rate = 0, pitch_rate = 0; // radians per second
    double fov = 0;                      // degrees
    double auto_fov_size = 0;            // 0 = no automatic field of view
};

// The loop's state; the initialisers are its start values (loop_state_reset).
struct LoopState {
    double previous_wall = 0;
    double target_time = 0; // sum of all frame advances
    double done_time = 0;   // simulated time done, one tick length per tick
    double global_clock = 0;
    double smallest_advance = 1e30, largest_advance = 0;
    int64_t histogram[8] = {};
    bool paused = false;
    bool quit = false;
    ViewMode view = RiderView;
    bool track_just_loaded = false;
    // orbit camera
    double orbit_yaw = 0, orbit_distance = 10, orbit_height = 5;
    // free camera and track cameras
    AngleCamera free_camera{.fov = 110};
    double free_speed = 0;
    bool camera_follow = true; // track cameras turn after the viewed rider (sit/dab toggles)
    int track_camera = -1;      // -1 = free camera
    int track_camera_count = 0; // cameras of the loaded track
    bool track_camera_switched = false;
    float previous_sit_dab = 0;
    // menus
    int current_menu = -1; // -1 = none
    int selected_item = 0;
    bool menu_changed = false;
    bool pointer_button = false;
    float pointer_x = 0, pointer_y = 0; // window pixels from the top left
    // the nine control inputs of the current tick
    float inputs[ControlCount] = {};
    // key codes of the function keys, -1 when unbound
    int function_keys[FunctionKeyCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool online = false; // connected to a server
    bool server_in_use = false;
    int64_t ticks_run = 0;  // world ticks run since start (statistics)
    int64_t frames_run = 0; // frames finished since start
};
static_assert(FunctionKeyCount == 8, "every function key starts unbound");

extern LoopState g_loop;

// The wall clock and sleep the loop uses; tests inject their own.
struct LoopClock {
    double (*now)();
    void (*sleep)(double seconds);
};
extern LoopClock g_loop_clock;

// Puts the loop state back to its start values, the wall clock read now.
void loop_state_reset();

struct FrameAdvanceOptions {
    double lock_fps = 0; // 0 = off
    bool warp = false;
    bool online = false;
};
// The frame's advance, once it is drawn and its audio mixed: measures how far the wall clock moved,
// sleeping when the frame was faster than a tick, records the statistics and adds the advance to the
// target time and the global clock.
double frame_advance(const FrameAdvanceOptions& options);

// Scales an advance online to keep in step with the server's race clock.
double online_rate_scale(double advance, int32_t server_tick, int32_t race_clock, int32_t gate_drop_tick);

// Runs whole ticks until the simulated time catches up with the target; returns the ticks run
// (world ticks and skipped ones alike).
int run_ticks(double now);

// Handles one input event in a tick.
void handle_key(int code, bool pressed);

// The clock of the input script (KV_INPUT_SCRIPT): the global clock, and the wall time of the
// frame's last tick, which that clock reads.
void loop_script_clock(double& game_time, double& wall_time);

// Works out the view mode at the start of a frame.
void update_view_mode();

// Advances the world by exactly one tick.
void world_tick();

// Reads the pointer; while a menu is open, the item under it is selected (button up) or it drags
// (button held and moved).
void menu_pointer_frame();

// One whole frame: view, draw, present, audio, advance and ticks. False when the loop must end.
bool main_loop_frame();
// Runs frames until the quit flag is set or the window is gone.
void main_loop_run();

// Steers a track camera (or the free camera) for one tick.
void steer_track_camera(AngleCamera& camera, const float inputs[ControlCount], bool follow, bool switched,
                        const double rider_position[3], const double rider_velocity[3]);
double wrap_angle(double a);
