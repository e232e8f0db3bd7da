/*
 * Turns the argument vector into launch options and a few global settings. parse_command_line
 * walks the arguments with an ArgCursor and tries each known option through match_option in a
 * fixed order. A match consumes the option and any value, and an argument no option claims becomes
 * the single file argument or an error. The value readers differ in strictness: some reject the
 * run, some leave the target unchanged and some store 0. Only the named options are written, so
 * the rest keep their earlier values, such as the MMX flag from launch_options_defaults.
 */
#include "game/command_line.h"

#include "data/search_paths.h"
#include "game/menu_actions.h"
#include "game/settings.h"
#include "platform/log.h"

#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LaunchOptions g_launch{};

namespace {

bool cpu_has_mmx() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // CPUID leaf 1 reports MMX in EDX bit 23. A processor without leaf 1 counts as lacking it.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return (d >> 23) & 1;
}

// Returns exit status 1 so a caller can end parsing with return bad_arg(...). nodiscard catches a
// call whose status is dropped.
[[nodiscard]] int bad_arg(const char* option) {
    fprintf(stderr, "Bad arg for %s\n", option);
    return 1;
}

int clamp_int(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}
float clamp_float(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

void launch_options_defaults(LaunchOptions& options) {
    options = LaunchOptions{};
    options.mmx = cpu_has_mmx();
    // 1/128 of 88320 is exactly 690.
    options.audio_frames_per_tick = static_cast<int>(1.0 / 128.0 * 88320);
}

bool match_option(ArgCursor& c, const char* name, bool takes_value, const char** value) {
    // After -- nothing matches, so every later argument falls to the caller's file handling.
    if (c.index >= c.argc || c.end_of_options) return false;
    const char* arg = c.argv[c.index];
    if (!takes_value) {
        if (strcmp(arg, name) != 0) return false;
        ++c.index;
        return true;
    }
    // Only value options test for --. The parser tries a value option on every argument, so -- is
    // always consumed here, which ends option matching and reports no match.
    if (strcmp(arg, "--") == 0) {
        ++c.index;
        c.end_of_options = true;
        return false;
    }
    size_t n = strlen(name);
    if (strcmp(arg, name) == 0) {
        ++c.index;
        *value = c.index < c.argc ? c.argv[c.index++] : nullptr;
        return true;
    }
    // The '=' check keeps a longer name such as --detailed from matching --detail.
    if (strncmp(arg, name, n) == 0 && arg[n] == '=') {
        *value = arg + n + 1;
        ++c.index;
        return true;
    }
    return false;
}

// Returns 0 after --open-home and 1 after a printed error.
int parse_command_line(int argc, char** argv, LaunchOptions& o) {
    ArgCursor c{argc, argv, 1, false};
    const char* v = nullptr;
    // Validated readers: a missing or unreadable value is an error.
    auto read_int = [&](int& out) { return v && sscanf(v, "%d", &out) == 1; };
    auto read_float = [&](float& out) { return v && sscanf(v, "%f", &out) == 1; };
    // A count of one or more, the whole value a number.
    auto read_count = [&](int64_t& out) {
        long long n = 0;
        int used = 0;
        // %n gives the count of characters the number used, so '10x' fails the end test and '0'
        // fails the lower bound.
        if (!v || sscanf(v, "%lld%n", &n, &used) != 1 || v[used] != 0 || n < 1) return false;
        out = n;
        return true;
    };
    // A missing or unreadable value leaves the target unchanged.
    auto lenient_int = [&](int& out) {
        int x = 0;
        if (v && sscanf(v, "%d", &x) == 1) out = x;
    };
    // atoi stores 0 for unreadable text; only a missing value leaves the target alone.
    auto number = [&](int& out) {
        if (v) out = atoi(v);
    };
    // The first matching option wins each pass. A repeated option overwrites, so --super-debug
    // followed by --debug gives 1.
    while (c.index < c.argc) {
        int i = 0;
        float f = 0;
        if (match_option(c, "--fugly", false, &v))
            o.flat_shading = true;
        else if (match_option(c, "--nosound", false, &v))
            o.no_sound = true;
        else if (match_option(c, "--novertexarrays", false, &v))
            o.no_vertex_arrays = true;
        else if (match_option(c, "--learn", false, &v))
            o.learn = true;
        else if (match_option(c, "--nolearn", false, &v))
            o.learn = false;
        else if (match_option(c, "--nommx", false, &v)) {
            // The message appears only when the processor check had turned MMX on.
            if (o.mmx) log_printf("Ignoring MMX\n");
            o.mmx = false;
        } else if (match_option(c, "--debug", false, &v))
            o.debug = 1;
        else if (match_option(c, "--super-debug", false, &v))
            o.debug = 2;
        else if (match_option(c, "--practice", false, &v))
            o.practice = true;
        else if (match_option(c, "--warp", false, &v))
            o.warp = true;
        else if (match_option(c, "--texture-detail", true, &v)) {
            if (!read_int(i)) return bad_arg("--texture-detail");
            // Sets both skips, so --ground-texture-detail keeps its own value only when given
            // after this option.
            o.texture_skip = o.ground_texture_skip = clamp_int(i, 0, 4);
        } else if (match_option(c, "--ground-texture-detail", true, &v)) {
            if (!read_int(i)) return bad_arg("--ground-texture-detail");
            o.ground_texture_skip = clamp_int(i, 0, 4);
        } else if (match_option(c, "--roostfrequency", true, &v)) {
            if (!read_int(i)) return bad_arg("--roostfrequency");
            o.roost_frequency = clamp_int(i, 0, 1000);
        } else if (match_option(c, "--erode", true, &v)) {
            if (!read_float(f)) return bad_arg("--erode");
            o.erosion = clamp_float(f, 0, 100);
        } else if (match_option(c, "--detail", true, &v)) {
            if (!read_float(f)) return bad_arg("--detail");
            o.ground_detail_scale = f;
        } else if (match_option(c, "--max-detail-distance", true, &v)) {
            if (!read_float(f)) return bad_arg("--max-detail-distance");
            o.max_detail_distance = f;
            // The second distance stays 5 past the first, like the defaults 70 and 75.
            o.max_detail_distance2 = f + 5;
        } else if (match_option(c, "--lod-scale", true, &v)) {
            if (!read_float(f)) return bad_arg("--lod-scale");
            o.lod_scale = clamp_float(f, 1e-6f, 1e6f);
        } else if (match_option(c, "--lod-bias", true, &v)) {
            if (!read_float(f)) return bad_arg("--lod-bias");
            o.lod_bias = f;
        } else if (match_option(c, "--lock-fps", true, &v)) {
            if (!read_float(f)) return bad_arg("--lock-fps");
            o.lock_fps = f;
        } else if (match_option(c, "--fake-lag", true, &v)) {
            if (!read_float(f)) return bad_arg("--fake-lag");
            // Scaled by 0.001 and clamped to 0..1: 250 gives 0.25, 5000 gives 1 and -3 gives 0.
            double lag = f * 0.001;
            o.fake_lag = lag < 0 ? 0 : lag > 1 ? 1 : lag;
        } else if (match_option(c, "--fake-loss", true, &v)) {
            if (!read_int(i)) return bad_arg("--fake-loss");
            o.fake_loss = clamp_int(i, 0, 100);
        } else if (match_option(c, "--record-audio", true, &v)) {
            // A missing value is skipped without an error, as it is for --track, --connect and
            // --password.
            if (v) {
                o.record_audio = v;
                o.has_record_audio = true;
            }
        } else if (match_option(c, "--record-video", false, &v))
            o.record_video = true;
        else if (match_option(c, "--rotate-lineup", true, &v)) {
            // An unreadable value keeps the previous rotation, which is then clamped.
            lenient_int(o.rotate_lineup);
            o.rotate_lineup = lineup_rotation_clamped(o.rotate_lineup);
        } else if (match_option(c, "--editor", false, &v))
            o.editor = true;
        else if (match_option(c, "--hidden-pause", false, &v))
            o.show_paused = false;
        else if (match_option(c, "--hidden-hud", false, &v))
            o.show_hud = false;
        else if (match_option(c, "--bikes", true, &v))
            fprintf(stderr, "--bikes doesn't do anything anymore\n");
        else if (match_option(c, "--width", true, &v))
            lenient_int(g_settings.xres);
        else if (match_option(c, "--height", true, &v))
            lenient_int(g_settings.yres);
        else if (match_option(c, "--depth", true, &v))
            number(o.depth);
        else if (match_option(c, "--zdepth", true, &v))
            number(o.zdepth);
        else if (match_option(c, "--draw-fps", true, &v))
            number(g_settings.draw_fps);
        else if (match_option(c, "--draw-time", true, &v))
            number(g_settings.draw_time);
        else if (match_option(c, "--draw-ping", true, &v))
            number(g_settings.draw_ping);
        else if (match_option(c, "--draw-render-stats", true, &v))
            number(g_settings.draw_render_stats);
        else if (match_option(c, "--accurate-skip", false, &v))
            o.accurate_skip = true;
        else if (match_option(c, "--track", true, &v)) {
            if (v) o.start_track = v;
        } else if (match_option(c, "--connect", true, &v)) {
            if (v) {
                // A fixed eight-character prefix is stripped. The rest is stored in the options,
                // the settings' server name and the server history.
                const char* name = strncmp(v, "korvane:", 8) == 0 ? v + 8 : v;
                o.connect = name;
                o.has_connect = true;
                g_settings.server_name = name;
                server_history_push(name);
            }
        } else if (match_option(c, "--password", true, &v)) {
            if (v) o.password = v;
        } else if (match_option(c, "--chase-center", true, &v)) {
            float x = 0, y = 0, z = 0;
            // All three comma-separated numbers are needed; otherwise nothing is stored.
            if (!v || sscanf(v, "%f,%f,%f", &x, &y, &z) != 3) return bad_arg("--chase-center");
            o.chase_center[0] = x;
            o.chase_center[1] = y;
            o.chase_center[2] = z;
        } else if (match_option(c, "--open-home", false, &v)) {
            open_home_folder();
            // Exit status 0 ends the run at once, so later arguments are never parsed.
            return 0;
        } else if (match_option(c, "--glfinish", false, &v))
            o.glfinish = true;
        else if (match_option(c, "--print-orientation", false, &v))
            o.print_orientation = true;
        else if (match_option(c, "--quit-after-frames", true, &v)) {
            // The field is written only when a whole valid count is read.
            if (!read_count(o.quit_after_frames)) return bad_arg("--quit-after-frames");
        } else if (match_option(c, "--quit-after-ticks", true, &v)) {
            if (!read_count(o.quit_after_ticks)) return bad_arg("--quit-after-ticks");
        } else if (c.index < c.argc) {
            const char* arg = c.argv[c.index++];
            // An unknown argument starting with '-' is refused unless it follows --, in which case
            // it is taken as the file. A lone '-' also counts as an option.
            if (arg[0] == '-' && !c.end_of_options) {
                fprintf(stderr, "bad option '%s'\n", arg);
                return 1;
            }
            // Only one file argument is accepted.
            if (o.has_file) {
                fprintf(stderr, "Too many files!\n");
                return 1;
            }
            o.file_argument = arg;
            o.has_file = true;
        }
    }
    // Returns -1 when parsing ended with no reason to stop.
    return -1;
}
