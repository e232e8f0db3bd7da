/*
 * Runs the program from launch to exit. program_main installs signal handlers, finds the home
 * folder and data, builds the video mode list, and loads the configuration and the command line.
 * It then opens the window and audio, waits for the window to be ready, sets up rendering, input,
 * physics and menus, and runs the main loop. shutdown_sequence follows the loop, or a window that
 * never became ready, and releases resources in a fixed order before writing the configuration and
 * log. g_window is shared by both and by close_for_fatal_exit; its null state decides whether GL
 * resources are released.
 */
#include "game/startup.h"

#include "audio/engine_voice.h"
#include "base/alloc.h"
#include "base/debug.h"
#include "base/messages.h"
#include "data/search_paths.h"
#include "game/command_line.h"
#include "game/config.h"
#include "game/console_hooks.h"
#include "game/content.h"
#include "game/main_loop.h"
#include "game/menu_table.h"
#include "game/player_controls.h"
#include "game/race_start.h"
#include "game/settings.h"
#include "game/setups.h"
#include "game/terrain_settings.h"
#include "net/fixed_files.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/window.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "race/series.h"
#include "robots/robot_race.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/rider_draw.h"
#include "render/shaders.h"
#include "render/texture_manager.h"
#include "render/title_screen.h"
#include "render/track_hooks_install.h"
#include "sim/bike_info.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "track/track_load.h"
#include "ui/controls.h"
#include "ui/menus.h"

#include <csignal>
#include <cstdio>
#include <cstring>

Window* g_window = nullptr;
std::vector<VideoMode> g_video_modes;

namespace {

// The open --record-audio file; null while recording is off.
FILE* g_audio_recording = nullptr;
// The two pointer axis handles; -1 means not open.
int g_cursor_axes[2] = {-1, -1};

// Registered as the out-of-memory cleanup. Clearing g_window here makes shutdown_sequence skip the
// GL releases.
void close_for_fatal_exit() {
    audio_close();
    if (g_window) window_close_gl(g_window);
    g_window = nullptr;
}

// Index 0 (default fullscreen) and index 1 (windowed) are fixed and 0 x 0, and program_main treats
// index 1 as windowed. Only display modes with the first mode's depth follow, each named like
// "1024x768".
void build_video_modes() {
    g_video_modes.clear();
    g_video_modes.push_back(VideoMode{"Default Fullscreen", 0, 0});
    g_video_modes.push_back(VideoMode{"Windowed", 0, 0});
    const std::vector<DisplayMode>& modes = display_modes();
    if (modes.empty()) return;
    int depth = modes.front().depth;
    for (const DisplayMode& m : modes) {
        if (m.depth != depth) continue;
        char name[32];
        snprintf(name, sizeof name, "%dx%d", m.width, m.height);
        g_video_modes.push_back(VideoMode{name, m.width, m.height});
    }
}

// Opens the --record-audio file. A file that cannot be opened leaves recording off with a message,
// so no later tick writes through a missing handle.
void open_audio_recording() {
    if (!g_launch.has_record_audio) return;
    g_audio_recording = fopen(g_launch.record_audio.c_str(), "wb");
    if (!g_audio_recording) {
        add_messagef("Can't open audio recording file '%.900s'", g_launch.record_audio.c_str());
        g_launch.has_record_audio = false;
        return;
    }
    // The readback is tied to the window; when it fails, the file stays open but is never handed
    // to audio_set_recording.
    if (audio_open_readback(g_window, 88320, g_launch.audio_frames_per_tick)) {
        audio_set_recording(g_audio_recording);
    } else {
        add_messagef("Can't open the audio recorder");
    }
}

// The pointer axes and the fixed menu keys, once the window has input.
void bind_fixed_inputs() {
    g_cursor_axes[0] = input_open_axis("cursor-x");
    g_cursor_axes[1] = input_open_axis("cursor-y");
    // The fixed menu keys, bound by name once the window has input.
    int* codes[] = {
        &g_menu_keys.up,      &g_menu_keys.down,          &g_menu_keys.left,    &g_menu_keys.right,
        &g_menu_keys.enter,   &g_menu_keys.keypad_enter,  &g_menu_keys.esc,     &g_menu_keys.pause,
        &g_menu_keys.pointer, &g_menu_keys.pointer_right, &g_menu_keys.page_up, &g_menu_keys.page_down};
    // codes and k_menu_key_names are paired by index, so these twelve entries must keep the name
    // table's order.
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i)
        *codes[i] = input_code_for_name(k_menu_key_names[i]);
    g_menu_keys.pointer_axis_x = g_cursor_axes[0];
    g_menu_keys.pointer_axis_y = g_cursor_axes[1];
}

// The HUD and title images, permanent (generation 0) and at full detail. A missing one
// leaves its picture out.
void load_startup_images() {
    for (const char* name : {"!@tach.png", "!@shifter.png", "!@pitboard.png", k_title_image})
        if (!load_texture(name)) log_printf("Can't load image '%s'\n", name);
}

void shutdown_sequence() {
    // Seams, in order: the leave message to a connected server; network, history; then the track,
    // physics, textures, models and scene resources; the pointer and control axes.
    series_record_pending(); // a series event left unfinished counts as it stands
    // Told whether a window exists.
    race_free_riders(g_window != nullptr);
    // Robot lines are remembered only while a track is loaded, before the lines and the track are
    // dropped.
    if (g_track.loaded) robot_lines_remember(g_launch.learn);
    robot_lines_drop();
    if (g_track.loaded) unload_track();
    world_destroy();
    for (int& axis : g_cursor_axes) {
        // Each axis is closed and set to -1, and the menu keys' copies below are cleared too.
        input_close_axis(axis);
        axis = -1;
    }
    g_menu_keys.pointer_axis_x = g_menu_keys.pointer_axis_y = -1;
    engine_sound_reset(); // the voices' buffers go before the mixer that holds them
    player_controls_store();
    controls_reset();
    audio_close();
    // Closed after audio_close, which ends any recording that writes to it.
    if (g_audio_recording) fclose(g_audio_recording);
    g_audio_recording = nullptr;
    // GL-backed objects are freed only when there is a window, and before it closes.
    if (g_window) {
        title_screen_install(nullptr);
        rider_visuals_free_all();
        purge_models(true);
        fonts_free();
        purge_textures(true);
        programs_delete();
    }
    if (g_window) window_close_gl(g_window);
    g_window = nullptr;
    // The configuration is written after the releases above, and the log is closed after it.
    config_write();
    log_close();
    content_reset();
    // Reports after every release above.
    allocation_report();
}

volatile sig_atomic_t g_signalled = 0;
// Only sets a sig_atomic_t flag and the loop's quit flag; the shutdown itself runs on the normal
// path.
void on_signal(int) {
    g_signalled = 1;
    g_loop.quit = true;
}

} // namespace

int program_main(int argc, char** argv) {
    // SIGINT and SIGTERM end the run through the shutdown sequence, so the configuration and the log
    // are written; installed first so a signal during start-up is not fatal.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    launch_options_defaults(g_launch);
    // "--open-home" as the only argument opens the home folder and exits before anything else is
    // set up.
    if (argc == 2 && strcmp(argv[1], "--open-home") == 0) {
        open_home_folder();
        return 0;
    }
    messages_clear();
    // From here on, running out of memory closes audio and the window first.
    set_out_of_memory_cleanup(close_for_fatal_exit);

    // Home folder and log, then the game data.
    if (const char* home = search_root(0)) {
        make_folders_for(home);
        // The log goes to "lastlog.txt", appended directly to the home path.
        log_set_default_file((std::string(home) + "lastlog.txt").c_str());
    }
    if (!game_data_present()) {
        message_box("Problem starting Korvane", "Can't find game data\n");
        // Missing data ends the run with status 0 after the message box.
        return 0;
    }
    log_printf("Korvane version %s\n", k_build_id);
    g_fixed_files_ok = fixed_files_check();
    // Cleared before the configuration loads, so only loaded entries remain.
    for (std::string& entry : g_settings.server_history)
        entry.clear();
    build_video_modes();
    std::vector<std::string> mode_names;
    for (const VideoMode& m : g_video_modes)
        mode_names.push_back(m.name);
    // The option list's indexes match g_video_modes, so the saved video_mode indexes both.
    settings_set_options("video_mode", mode_names);
    if (!g_launch.mmx) log_printf("This CPU does not have MMX!\n");
    // The riding-gear texture choices; the bike is the default model until the configuration names one.
    collect_texture_choices(texture_variant_prefix(bike_info_at(0).bike_texture).c_str());
    setup_texture_options_from_choices();
    // Seam: the working lighting gets its defaults here.
    config_startup_defaults();
    config_load_at_startup(g_launch);

    int status = parse_command_line(argc, argv, g_launch);
    // A non-negative status means exit with it; a negative one continues start-up.
    if (status >= 0) return status;
    // When connecting, the start track is emptied so find_track uses the saved track.
    if (g_launch.has_connect) g_launch.start_track.clear();
    g_debug_level = g_launch.debug;
    g_texture_skip = g_launch.texture_skip;
    terrain_settings_apply();
    g_texture_compression = texture_compression_from_choice(g_render_params.texture_compression);
    if (g_launch.debug >= 1)
        log_printf("Launch options: texture skip %d, ground texture skip %d, roost frequency %d, "
                   "fake lag %.3f s, fake loss %d%%, lod scale %g, lod bias %g, erosion %g\n",
                   g_launch.texture_skip, g_launch.ground_texture_skip, g_launch.roost_frequency,
                   g_launch.fake_lag, g_launch.fake_loss, g_launch.lod_scale, g_launch.lod_bias,
                   g_launch.erosion);

    discover_content(g_launch.debug);
    if (g_tracks.empty()) {
        fprintf(stderr, "No tracks found\n");
        return 1;
    }
    int choice = find_track(g_launch.start_track.empty() ? g_settings.track : g_launch.start_track);
    // An unknown track selects entry 0.
    g_track_menu_choice = choice < 0 ? 0 : choice;

    int width = g_settings.xres, height = g_settings.yres, flags = g_launch.depth;
    int mode = g_settings.video_mode;
    // An out-of-range saved mode, e.g. 7 with four entries, becomes 0, default fullscreen.
    if (mode < 0 || mode >= static_cast<int>(g_video_modes.size())) mode = 0;
    // Every mode except windowed (1) is fullscreen at the mode's size. Mode 0 passes 0 x 0, and
    // mode 3 might pass 1280 x 1024; windowed keeps xres x yres.
    if (mode != 1) {
        width = g_video_modes[static_cast<size_t>(mode)].width;
        height = g_video_modes[static_cast<size_t>(mode)].height;
        flags |= k_window_fullscreen;
    }
    g_window = window_open_gl("Korvane", width, height, flags, 0, g_launch.zdepth, 0, 0);
    // A window that fails to open exits with 1, without the shutdown sequence.
    if (!g_window) return 1;
    // Saved back, so a corrected mode is the one written out.
    g_settings.video_mode = mode;

    // Recording opens its own audio path in place of audio_open; --no-sound skips audio when not
    // recording.
    if (g_launch.has_record_audio) {
        open_audio_recording();
    } else if (!g_launch.no_sound) {
        audio_open(g_window);
    }

    loop_state_reset();
    console_hooks_install();
    // A signal that came during start-up ends the run at the first frame, through the normal shutdown.
    if (g_signalled) g_loop.quit = true;
    bool ready = false;
    // Polls up to 163 times, with sleep_until_later(0, 62500) between polls but not after the
    // last.
    for (int polls = 0; polls <= 162; ++polls) {
        pump_messages(g_window);
        if (window_ready(g_window)) {
            ready = true;
            break;
        }
        if (polls < 162) sleep_until_later(0, 62500);
    }
    // A window that never became ready skips straight to shutdown.
    if (ready) {
        read_gl_capabilities();
        log_printf("GL_VENDOR: %s\n", g_gl_caps.gl_vendor.c_str());
        log_printf("GL_RENDERER: %s\n", g_gl_caps.gl_renderer.c_str());
        log_printf("GL_VERSION: %s\n", g_gl_caps.gl_version.c_str());
        log_printf("GL_EXTENSIONS: %s\n", g_gl_caps.gl_extensions.c_str());
        decide_render_choices(g_settings.use_shader == ChoiceYes,
                              g_settings.render_texture >= RenderShadersCopy);
        gl_initial_state(g_launch.flat_shading);
        load_fonts();
        load_startup_images();
        g_model_options.lod_scale = g_launch.lod_scale;
        g_model_options.lod_bias = g_launch.lod_bias;
        g_model_options.reflections = g_settings.reflections == ChoiceYes;
        g_model_options.vertex_arrays = !g_launch.no_vertex_arrays;
        render_install_track_hooks();
        sim_install_track_hooks();
        title_screen_set_fov(g_settings.fov);
        title_screen_install(g_window);
        title_screen_on_input_discarded(controls_clear_values);
        bind_fixed_inputs();
        player_controls_bind();
        // A failed physics world is only logged; the run goes on without riders.
        if (!world_create()) log_printf("No physics world: riders cannot be created\n");
        race_state_reset();
        startup_first_race();
        menus_build();
        // When connecting, the loop starts with no menu (-1).
        g_loop.current_menu = g_launch.has_connect ? -1 : 0;
        g_loop.view = NoTrackView;
        g_loop.previous_wall = g_loop_clock.now();
        // The script clock is installed only for the life of the main loop.
        input_script_set_clock(loop_script_clock);
        main_loop_run();
        input_script_set_clock(nullptr);
    }
    shutdown_sequence();
    // Waits after shutdown before returning 0.
    sleep_until_later(1, 0);
    return 0;
}
