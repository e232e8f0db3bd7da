/*
 * Runs lines typed into the chat line. A line starting with '/' or '\' is tried against the
 * command table in order, and the first match runs with the rest of the line as its argument; any
 * other line goes to run_chat, which rate-limits it and passes it to the network hook. Commands
 * reach the game's settings only through the pointers and functions in g_console.hooks, and a null
 * hook makes its command answer with a "not available" message. The chat timing, the keyframes,
 * the keycam flag and the demo name live in g_console and persist between lines until
 * console_reset.
 */
#include "ui/console.h"

#include "audio/engine_voice.h"
#include "base/messages.h"
#include "base/tick.h"
#include "data/search_paths.h"
#include "race/race.h"
#include "render/camera.h"
#include "sim/rider.h"
#include "sim/world.h"
#include "track/track_load.h"
#include "ui/hud.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

ConsoleState g_console;

// The hooks are installed by the game rather than by the console, so they are saved, the rest is
// reset to its defaults, and then they are put back.
void console_reset() {
    ConsoleHooks hooks = g_console.hooks;
    g_console = ConsoleState{};
    g_console.hooks = hooks;
}

namespace {

// Radians per degree; camangle takes degrees and the aim hook is given radians.
constexpr double k_degrees = 0.017453292519943295;

enum MatchForm { Exact, Prefix, Word };

const char* skip_blanks(const char* s) {
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

// Reads the leading words of an argument as numbers. Returns how many were read; reading stops at
// the first word that is not wholly a number.
int read_doubles(const char* args, double* out, int most) {
    int n = 0;
    const char* s = skip_blanks(args);
    // A word must be a whole number: for "1.5 2x 3", 1.5 is read, then strtod stops at 'x', so the
    // loop ends and 1 is returned. strtod also accepts "inf" and "nan", which is why callers check
    // finiteness.
    while (n < most && *s) {
        char* end = nullptr;
        double v = strtod(s, &end);
        if (end == s || (*end && *end != ' ' && *end != '\t')) break;
        out[n++] = v;
        s = skip_blanks(end);
    }
    return n;
}

// One integer word; false when the argument does not start with one or it does not fit an int.
bool read_int(const char* args, int& out) {
    const char* s = skip_blanks(args);
    char* end = nullptr;
    // strtol yields a long, which can be wider than int, hence the range test below; values
    // outside -2147483647..2147483647 are rejected.
    long v = strtol(s, &end, 10);
    if (end == s || (*end && *end != ' ' && *end != '\t')) return false;
    if (v < -2147483647L || v > 2147483647L) return false;
    out = int(v);
    return true;
}

// The int form serves the int* settings handed in through hooks; labels are cut to 60 characters
// in the message.
void toggle(int* setting, const char* label) {
    *setting = *setting ? 0 : 1;
    add_messagef(*setting ? "%.60s ON" : "%.60s OFF", label);
}
void toggle(bool& setting, const char* label) {
    setting = !setting;
    add_messagef(setting ? "%.60s ON" : "%.60s OFF", label);
}

void not_available(const char* what) {
    add_messagef("%s is not available yet", what);
}

const Rider* viewed_rider() {
    // The viewed slot can be out of range (for example -1 when nothing is viewed), so it is
    // checked before indexing g_slots.
    if (g_viewed_slot < 0 || g_viewed_slot >= k_max_riders) return nullptr;
    return g_slots[size_t(g_viewed_slot)].rider;
}

// The argument text of a setup command: blanks before it skipped, trailing blanks removed.
std::string setup_argument(const char* args) {
    // Trailing CR and LF are stripped along with blanks, so a name reaches the setup hooks without
    // line-end characters.
    std::string name = skip_blanks(args);
    while (!name.empty() &&
           (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' || name.back() == '\n'))
        name.pop_back();
    return name;
}

// --- the commands ---

void cmd_savetrackinfo(const char*) {
    not_available("Saving track information");
}

void cmd_renderstats(const char*) {
    // The shown maxima start again from 0 each time the command is given.
    g_hud.render_stats = true;
    for (int& m : g_hud.render_max)
        m = 0;
}

void cmd_togglespy(const char*) {
    if (!g_console.hooks.spy) return not_available("Spy mode");
    toggle(g_console.hooks.spy, "Spy mode");
}

void cmd_togglegraph(const char*) {
    toggle(g_hud.suspension_graph, "Suspension graph");
}

void cmd_bbopt(const char* args) {
    int* window = g_console.hooks.billboard_window;
    if (!window) return not_available("Billboard optimization");
    int v = 0;
    // Without a valid integer the window is left as it is and only reported; a negative value
    // becomes 0.
    if (read_int(args, v)) *window = v < 0 ? 0 : v;
    add_messagef("Billboard optimization window is now %d", *window);
}

void cmd_pipe(const char* args) {
    const Rider* rider = viewed_rider();
    if (!rider) return;
    EngineVoice* voice = engine_voice_of_slot(g_viewed_slot);
    PipeTap taps[k_pipe_taps];
    // The taps are edited on a copy and written back only when console_pipe_taps accepts the line,
    // so a rejected line leaves the voice's preset untouched.
    if (voice)
        for (int i = 0; i < k_pipe_taps; ++i)
            taps[i] = voice->preset.taps[i];
    if (!console_pipe_taps(rider->bike.bike_class, args, taps)) {
        add_message("Pipe not changed: lengths above 0, reflection -1..1, taps 0..15 (first to last)");
        return;
    }
    if (voice)
        for (int i = 0; i < k_pipe_taps; ++i)
            voice->preset.taps[i] = taps[i];
    add_message("Pipe updated");
}

void cmd_namedemo(const char* args) {
    bool recording = g_console.hooks.recording_demo && g_console.hooks.recording_demo();
    if (!recording || g_race.time_trial) {
        add_message("Not currently recording a demo");
        return;
    }
    const char* s = skip_blanks(args);
    size_t length = 0;
    // Only the first word is used as the name; anything after it is ignored.
    while (s[length] && s[length] != ' ' && s[length] != '\t')
        ++length;
    // Eight covers the 7-character ".kvdemo" suffix plus the terminator: with a limit of 1024, a
    // word of 1016 characters still fits (1016 + 7 + 1 = 1024).
    if (length + 8 > size_t(k_demo_name_max)) {
        add_message("Name too long");
        return;
    }
    std::string name(s, length);
    const char* suffix = ".kvdemo";
    // The suffix is appended only when it is missing: "run" becomes "run.kvdemo", while
    // "run.kvdemo" is kept as it is.
    if (name.size() < 7 || name.compare(name.size() - 7, 7, suffix) != 0) name += suffix;
    if (g_console.hooks.name_demo && !g_console.hooks.name_demo(name.c_str())) {
        add_messagef("Bad demo name '%.100s'", name.c_str());
        return;
    }
    snprintf(g_console.demo_name, sizeof g_console.demo_name, "%s", name.c_str());
    add_message("Demo name updated");
}

void cmd_camangle(const char* args) {
    if (!viewed_rider()) return;
    double v[2];
    // Both angles must be given and finite, because read_doubles passes "inf" and "nan" through.
    if (read_doubles(args, v, 2) < 2 || !std::isfinite(v[0]) || !std::isfinite(v[1])) {
        add_message("Usage: camangle <yaw> <pitch>");
        return;
    }
    if (!g_console.hooks.camera_aim) return not_available("Camera aiming");
    g_console.hooks.camera_aim(v[0] * k_degrees, v[1] * k_degrees);
    add_message("Camera aimed");
}

void cmd_fov(const char* args) {
    double v = 0;
    // NaN has to be rejected here: every comparison in the clamp below is false for NaN, so it
    // would be stored unchanged. Infinities are clamped to 10 or 170 instead.
    if (read_doubles(args, &v, 1) < 1 || std::isnan(v)) {
        add_message("Usage: fov <degrees>");
        return;
    }
    if (!g_console.hooks.fov) return not_available("Field of view");
    *g_console.hooks.fov = v < 10 ? 10 : v > 170 ? 170 : v;
    add_message("fov set");
}

void cmd_fpshist(const char*) {
    int64_t* histogram = g_console.hooks.frame_histogram;
    if (!histogram) return not_available("Frame-time histogram");
    char text[256];
    size_t at = 0;
    text[0] = 0;
    // Buckets are labelled 128, 64, ..., 1. snprintf returns the length it wanted, so `at` can
    // pass the buffer end on truncation; the loop then stops before sizeof text - at would wrap.
    for (int i = 0; i < 8; ++i) {
        int n = snprintf(text + at, sizeof text - at, "%d=%d ", 128 >> i, int(histogram[i]));
        if (n > 0) at += size_t(n);
        if (at >= sizeof text) break;
    }
    add_message(text);
    // The histogram is cleared once shown, so the next fpshist counts only frames since this one.
    for (int i = 0; i < 8; ++i)
        histogram[i] = 0;
}

void cmd_forcereload(const char*) {
    g_track.reload_requested = true;
    add_message("Track will be reloaded on next restart");
}

void cmd_readsetup(const char* args) {
    if (!g_console.hooks.setup_read) return not_available("Setup files");
    std::string name = setup_argument(args);
    bool read = g_console.hooks.setup_read(name.c_str());
    add_message(read ? "Setup updated" : "Error reading setup");
    if (read && g_console.hooks.setup_changed) g_console.hooks.setup_changed();
}

void cmd_writesetup(const char* args) {
    if (!g_console.hooks.setup_write) return not_available("Setup files");
    std::string name = setup_argument(args);
    // The writer says why when it cannot write; success alone is announced here.
    if (g_console.hooks.setup_write(name.c_str())) add_message("Setup written");
}

void cmd_addkey(const char*) {
    if (!g_console.hooks.camera_now) return not_available("Camera keyframes");
    // If the hook leaves a value unwritten, these defaults are used; a false return adds no
    // keyframe and prints nothing.
    double position[3] = {0, 0, 0}, yaw = 0, pitch = 0, fov = 90;
    if (!g_console.hooks.camera_now(position, yaw, pitch, fov)) return;
    CameraKeyframe key;
    for (int i = 0; i < 3; ++i)
        key.position[i] = float(position[i]);
    float rotation[9];
    camera_rotation_from_angles(yaw, pitch, rotation);
    // The key stores its orientation as a quaternion built from the yaw/pitch rotation matrix, and
    // its time as the world clock in ticks.
    quaternion_from_rotation(rotation, key.rotation);
    key.fov = float(fov);
    key.tick = g_world.clock;
    keyframes_insert(g_console.keyframes, key);
    add_message("Keyframe added");
}

void cmd_deletekey(const char*) {
    // Nothing is printed when no keyframe was removed.
    if (keyframes_remove_nearest(g_console.keyframes, g_world.clock)) add_message("Keyframe deleted");
}

void cmd_clearkeys(const char*) {
    g_console.keyframes.clear();
    add_message("Keyframes cleared");
}

void cmd_listkeys(const char*) {
    for (const CameraKeyframe& k : g_console.keyframes)
        add_messagef("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f",
                     k.position[0], k.position[1], k.position[2], k.rotation[0], k.rotation[1], k.rotation[2],
                     k.rotation[3], k.tick * k_tick_length);
}

void cmd_togglekeycam(const char*) {
    toggle(g_console.keycam, "Keycam mode");
}

void cmd_togglefps(const char*) {
    if (!g_console.hooks.draw_fps) return not_available("FPS display");
    toggle(g_console.hooks.draw_fps, "FPS display");
}

void cmd_toggletime(const char*) {
    if (!g_console.hooks.draw_time) return not_available("Time display");
    toggle(g_console.hooks.draw_time, "Time display");
}

void cmd_toggleping(const char*) {
    if (!g_console.hooks.draw_ping) return not_available("Ping display");
    toggle(g_console.hooks.draw_ping, "Ping display");
}

void cmd_sendfile(const char*) {
    not_available("Sending files to the server");
}

bool contains_ignoring_case(const char* text, const char* part) {
    size_t n = strlen(part);
    // An empty filter matches every entry; otherwise the part is compared without regard to case
    // at each position of the text.
    if (n == 0) return true;
    for (const char* s = text; *s; ++s)
        if (strncasecmp(s, part, n) == 0) return true;
    return false;
}

void cmd_listfiles(const char* args) {
    std::string filter = setup_argument(args);
    char text[1024];
    for (int i = 0; i < data_index_count(); ++i) {
        // Entries whose text cannot be fetched are skipped rather than printed.
        if (!data_index_entry_text(i, text, sizeof text)) continue;
        if (contains_ignoring_case(text, filter.c_str())) add_message(text);
    }
}

void cmd_messagelines(const char* args) {
    int* lines = g_console.hooks.message_lines;
    if (!lines) return not_available("Message lines");
    int v = 0;
    // More lines than the ring holds would show lines twice.
    if (read_int(args, v)) *lines = v < 0 ? 0 : v > k_message_ring_size ? k_message_ring_size : v;
    // The limit is reapplied even when no valid number was given.
    messages_set_line_limit(*lines);
    add_messagef("Maximum showing messages is now %d", *lines);
}

void cmd_demobackups(const char* args) {
    int* backups = g_console.hooks.demo_backups;
    if (!backups) return not_available("Demo backups");
    int v = 0;
    if (read_int(args, v)) *backups = v;
    add_messagef("Now keeping %d demo backups", *backups);
}

void cmd_mapscale(const char* args) {
    double* scale = g_console.hooks.map_scale;
    if (!scale) return not_available("Map scale");
    double v = 0;
    // Without one number the scale is only reported; otherwise it is clamped to 0.125..8, with NaN
    // rejected for the same reason as in fov.
    if (read_doubles(args, &v, 1) == 1 && !std::isnan(v)) *scale = v < 0.125 ? 0.125 : v > 8 ? 8 : v;
    add_messagef("Map scale set to %f", *scale);
}

// One table entry: the name, how it matches, and the handler that receives the argument text.
struct Command {
    const char* name;
    MatchForm form;
    void (*run)(const char* args);
};

// Order matters because the first entry that matches wins. Prefix entries need no blank after the
// name, so "/bbopt5" runs bbopt with "5". "deletekey" and "rmkey" share a handler.
const Command k_commands[] = {
    {"savetrackinfo", Exact, cmd_savetrackinfo},
    {"renderstats", Exact, cmd_renderstats},
    {"togglespy", Exact, cmd_togglespy},
    {"togglegraph", Exact, cmd_togglegraph},
    {"bbopt", Prefix, cmd_bbopt},
    {"pipe", Prefix, cmd_pipe},
    {"namedemo", Prefix, cmd_namedemo},
    {"camangle", Prefix, cmd_camangle},
    {"fov", Prefix, cmd_fov},
    {"fpshist", Prefix, cmd_fpshist},
    {"forcereload", Exact, cmd_forcereload},
    {"readsetup", Prefix, cmd_readsetup},
    {"writesetup", Prefix, cmd_writesetup},
    {"addkey", Exact, cmd_addkey},
    {"deletekey", Exact, cmd_deletekey},
    {"rmkey", Exact, cmd_deletekey},
    {"clearkeys", Exact, cmd_clearkeys},
    {"listkeys", Exact, cmd_listkeys},
    {"togglekeycam", Exact, cmd_togglekeycam},
    {"togglefps", Exact, cmd_togglefps},
    {"toggletime", Exact, cmd_toggletime},
    {"toggleping", Exact, cmd_toggleping},
    {"sendfile", Word, cmd_sendfile},
    {"listfiles", Word, cmd_listfiles},
    {"messagelines", Word, cmd_messagelines},
    {"demobackups", Word, cmd_demobackups},
    {"mapscale", Word, cmd_mapscale},
};

// The argument text when `rest` (the line after the slash) matches the command, else null.
const char* command_match(const Command& command, const char* rest) {
    size_t n = strlen(command.name);
    switch (command.form) {
    case Exact:
        // For an exact match the argument is the empty string at the line's end.
        return strcmp(rest, command.name) == 0 ? rest + n : nullptr;
    case Prefix:
        return strncmp(rest, command.name, n) == 0 ? rest + n : nullptr;
    case Word: {
        // Only Word skips blanks before the name: "/ listfiles x" matches listfiles with " x".
        const char* s = skip_blanks(rest);
        if (strncmp(s, command.name, n) != 0) return nullptr;
        char after = s[n];
        return after == 0 || after == ' ' || after == '\t' ? s + n : nullptr;
    }
    }
    return nullptr;
}

bool run_chat(const char* line, double now) {
    // The first chat line is always allowed. With last_chat 10 and an interval of 2, a line at
    // 11.5 is refused and 12.5 is accepted; a refused line does not move last_chat.
    if (g_console.chatted && now <= g_console.last_chat + k_chat_spam_interval) {
        add_message("No one likes a spammer");
        return false;
    }
    g_console.chatted = true;
    g_console.last_chat = now;
    // Not being connected still counts as a sent line for the spam timer, and returns true so the
    // line leaves the field.
    if (!g_console.hooks.connected || !g_console.hooks.connected() || !g_console.hooks.send_chat) {
        add_message("Not connected to server");
        return true;
    }
    char text[k_chat_send_max + 1];
    // At most k_chat_send_max bytes of the line are handed to the hook.
    snprintf(text, sizeof text, "%s", line);
    g_console.hooks.send_chat(text);
    return true;
}

} // namespace

bool console_run_line(const char* line, double now) {
    if (!line) return false;
    // A command line that matches no table entry returns false and stays in the field.
    if (line[0] != '/' && line[0] != '\\') return run_chat(line, now);
    const char* rest = line + 1;
    for (const Command& command : k_commands) {
        const char* args = command_match(command, rest);
        if (!args) continue;
        command.run(args);
        return true;
    }
    return false;
}

bool console_pipe_taps(const char* bike_class, const char* args, PipeTap taps[k_pipe_taps]) {
    // The class picks the defaults that stand in for values not given; read_doubles overwrites
    // only the leading numbers, so "2.5" changes A alone.
    bool four = bike_class && (!strcmp(bike_class, "250f") || !strcmp(bike_class, "450f"));
    const double four_stroke[5] = {5.0, 0.91820717, -0.85, 0, 15};
    const double two_stroke[5] = {1.75, 0.3, -0.75, 0, 15};
    double v[5];
    for (int i = 0; i < 5; ++i)
        v[i] = four ? four_stroke[i] : two_stroke[i];
    read_doubles(args, v, 5);
    // The values go into a feedback loop that runs for every sample: only lengths, a reflection that
    // does not amplify and whole tap numbers within the sixteen taps are taken.
    bool good = std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && v[0] > 0 && v[1] > 0 &&
                std::fabs(v[2]) <= 1 && v[3] == std::floor(v[3]) && v[4] == std::floor(v[4]) && v[3] >= 0 &&
                v[4] <= k_pipe_taps - 1 && v[3] <= v[4];
    return good && engine_pipe_taps(taps, v[0], v[1], v[2], int(v[3]), int(v[4]));
}

bool console_keyframe_camera(double clock, CameraPose& pose) {
    // With keycam off, false tells the caller to use its own camera, even when keyframes exist.
    if (!g_console.keycam) return false;
    return keyframes_evaluate(g_console.keyframes, clock, pose);
}
