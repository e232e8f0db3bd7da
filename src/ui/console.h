#pragma once
// The console: lines typed into the chat line. A line beginning with '/' or '\' is a command handled
// here; any other line is chat for the server. Every result is a message line.
//
// Commands match in one of three forms: exact (the whole rest of the line is the command), prefix
// (the line starts with the command; what follows is its argument) or word (leading blanks skipped,
// the command followed by a blank or the end of the line). Arguments are read as words after the
// command: a command given without its argument reads nothing and says so, it never reads beyond
// the end of the line.
//
// The console changes settings that the game owns; the game hands it their addresses and the
// operations it needs (ConsoleHooks). A missing hook makes its command answer that it is not
// available.
#include <cstdint>
#include <vector>

#include "audio/engine_preset.h"
#include "ui/keyframe_camera.h"

constexpr int k_chat_line_max = 119;       // characters in the chat line
constexpr int k_chat_history_lines = 100;  // previous lines kept
constexpr double k_chat_spam_interval = 2; // seconds between two chat lines
constexpr int k_chat_send_max = 466;       // bytes of one chat message for the server
constexpr int k_demo_name_max = 1024;

struct ConsoleHooks {
    // Settings. fov is clamped to 10..170, map_scale to 0.125..8, message_lines to the message ring.
    double* fov = nullptr;
    double* map_scale = nullptr;
    int* draw_fps = nullptr;
    int* draw_time = nullptr;
    int* draw_ping = nullptr;
    int* spy = nullptr;
    int* billboard_window = nullptr;
    int* message_lines = nullptr;
    int* demo_backups = nullptr;
    // The main loop's frame-time histogram (8 buckets; bucket i is shown as 128 >> i).
    int64_t* frame_histogram = nullptr;
    // Setup files under "@setups/": read into the player's setup, and written from it.
    bool (*setup_read)(const char* name) = nullptr;
    bool (*setup_write)(const char* name) = nullptr;
    // After a setup was read: marks it changed and hands it to the viewed rider when that is the
    // player's own.
    void (*setup_changed)() = nullptr;
    // The camera being shown (position, yaw and pitch it was made from, field of view).
    bool (*camera_now)(double position[3], double& yaw, double& pitch, double& fov) = nullptr;
    // Aims the free camera and stops its turning.
    void (*camera_aim)(double yaw, double pitch) = nullptr;
    // The network: whether connected, and queueing a chat message. Null until the client exists.
    bool (*connected)() = nullptr;
    bool (*send_chat)(const char* text) = nullptr;
    // Demo recording: whether a demo is being recorded, and the name it is kept under when it stops
    // (false for a name that is not a plain file name).
    bool (*recording_demo)() = nullptr;
    bool (*name_demo)(const char* name) = nullptr;
};

struct ConsoleState {
    ConsoleHooks hooks;
    bool chatted = false; // a chat line has been sent in this run
    double last_chat = 0; // global clock of the last chat line sent
    bool keycam = false;  // the keyframe camera plays in the track-camera view
    std::vector<CameraKeyframe> keyframes;
    char demo_name[k_demo_name_max] = {};
};

extern ConsoleState g_console;

// Back to the start state; the hooks are kept.
void console_reset();

// Runs a line at global clock `now`. True when handled (the chat line then takes it into the
// history and empties); false leaves the line in the field: a command that matches nothing, or
// chat given too soon after the last.
bool console_run_line(const char* line, double now);

// The "pipe" command's values over `taps`: "A B R FIRST LAST", values not given taken from the
// class's pipe (four-strokes "250f" and "450f", two-strokes otherwise). False, with the taps as they
// were, when a value is not a positive length, a reflection within -1..1, or a whole tap number
// within 0..15 with the first not after the last, or when a tap's delay would not fit the history.
bool console_pipe_taps(const char* bike_class, const char* args, PipeTap taps[k_pipe_taps]);

// The keyframe camera's pose at the race clock, when it is on and has keyframes.
bool console_keyframe_camera(double clock, CameraPose& pose);
