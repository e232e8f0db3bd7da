/*
 * Runs the game frame by frame. main_loop_frame draws the view, HUD and menus and plays the audio.
 * frame_advance then adds the measured wall time to target_time, and run_ticks runs fixed ticks
 * until done_time catches up, feeding key events to handle_key and inputs to the viewed rider or
 * cameras before each world_tick. All loop state is in g_loop, and time is read and slept only
 * through g_loop_clock.
 */
#include "game/main_loop.h"

#include "base/debug.h"
#include "base/messages.h"
#include "game/command_line.h"
#include "game/demo_control.h"
#include "game/frame_audio.h"
#include "game/frame_hud.h"
#include "game/free_camera.h"
#include "game/menu_table.h"
#include "game/player_controls.h"
#include "game/race_start.h"
#include "game/screenshot.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/view_camera.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/online_race.h"
#include "race/race.h"
#include "race/race_replay.h"
#include "race/race_tick.h"
#include "race/time_trial.h"
#include "render/gl_caps.h"
#include "render/terrain_renderer.h"
#include "render/title_screen.h"
#include "sim/contact.h"
#include "sim/control.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "ui/capture.h"
#include "ui/chat.h"
#include "ui/controls.h"
#include "ui/hud.h"
#include "ui/menu_draw.h"
#include "ui/menus.h"

#include <cmath>
#include <cstring>

LoopState g_loop{};

namespace {
double real_now() {
    return clock_seconds();
}
// 1.25 s becomes 1 second and 250000 microseconds; zero or negative delays return at once.
void real_sleep(double seconds) {
    if (seconds <= 0) return;
    int64_t whole = static_cast<int64_t>(seconds);
    int64_t micro = static_cast<int64_t>((seconds - static_cast<double>(whole)) * 1e6);
    sleep_until_later(whole, micro);
}

constexpr double k_pi = 3.14159265358979323846;

bool has_track() {
    return g_track.loaded;
}
Rider* viewed_rider() {
    if (g_viewed_slot < 0 || g_viewed_slot >= k_max_riders) return nullptr;
    return g_slots[static_cast<size_t>(g_viewed_slot)].rider;
}
bool viewed_is_local() {
    return viewed_rider() && g_slots[static_cast<size_t>(g_viewed_slot)].kind == Local;
}
bool is_function_key(FunctionKey key, int code) {
    return g_loop.function_keys[key] == code;
}

} // namespace

LoopClock g_loop_clock{real_now, real_sleep};

void loop_state_reset() {
    g_loop = LoopState{};
    // Stamping the wall time here makes the first frame measure from the reset.
    g_loop.previous_wall = g_loop_clock.now();
}

double frame_advance(const FrameAdvanceOptions& options) {
    double now = g_loop_clock.now();
    double w = now - g_loop.previous_wall;
    // The histogram takes the raw frame time once per frame.
    int bucket = 0;
    // Bucket 0 is under one tick, bucket k from 1 to 6 is 2^(k-1) up to 2^k ticks, and bucket 7 is
    // 64 ticks or more: a frame of 3 ticks ends in bucket 2.
    while (bucket < 7 && w >= k_tick_length * std::ldexp(1.0, bucket))
        ++bucket;
    ++g_loop.histogram[bucket];

    double advance = 0;
    for (;;) {
        // With a locked rate offline, the rest of the frame is slept away and exactly one frame is
        // advanced (0.02 s at 50 fps), even when the frame took longer.
        if (!options.online && options.lock_fps > 0) {
            double frame = 1.0 / options.lock_fps;
            if (w < frame) g_loop_clock.sleep(frame - w);
            now = g_loop_clock.now();
            advance = frame;
            break;
        }
        // Warp advances a fixed number of ticks without waiting.
        if (!options.online && options.warp) {
            advance = k_warp_ticks * k_tick_length;
            break;
        }
        // Otherwise it waits until at least one tick of wall time has passed, then advances by all
        // of it, capped at k_max_frame_advance.
        if (w >= k_tick_length) {
            advance = w < k_max_frame_advance ? w : k_max_frame_advance;
            break;
        }
        g_loop_clock.sleep(k_tick_length - w);
        now = g_loop_clock.now();
        w = now - g_loop.previous_wall;
    }
    if (advance < g_loop.smallest_advance) g_loop.smallest_advance = advance;
    if (advance > g_loop.largest_advance) g_loop.largest_advance = advance;
    g_loop.target_time += advance;
    g_loop.global_clock += advance;
    messages_set_clock(g_loop.global_clock);
    // previous_wall becomes the time after any sleep, and run_ticks takes it as the frame's
    // present.
    g_loop.previous_wall = now;
    return advance;
}

double online_rate_scale(double v, int32_t server_tick, int32_t race_clock, int32_t gate_drop_tick) {
    auto clamp01 = [](double x) { return x < 0 ? 0 : x > 1 ? 1 : x; };
    // t is how far, in seconds, the server's tick is ahead of the race clock plus one. At or
    // behind it (t below 0) the rate falls to 0.5 to 1 times v; t = -0.5 gives 0.75. Before the
    // gate drops it rises up to 4 times v at t = 1 s. After that it rises only up to 1.125 times
    // v, reached at t = 1/8 s.
    double t = (static_cast<double>(server_tick) - race_clock - 1) * k_tick_length;
    if (t < 0) return v * (0.5 + 0.5 * clamp01(t + 1));
    if (race_clock < gate_drop_tick) return v * (1 + 3 * clamp01(t));
    return v * (1 + 0.125 * clamp01(8 * t));
}

double wrap_angle(double a) {
    // Whole turns bring any angle into -π..π, so 3π/2 becomes -π/2; π itself is kept.
    while (a > k_pi)
        a -= 2 * k_pi;
    while (a < -k_pi)
        a += 2 * k_pi;
    return a;
}

void steer_track_camera(AngleCamera& cam, const float in[ControlCount], bool follow, bool switched,
                        const double rider_pos[3], const double rider_vel[3]) {
    const double dt = k_tick_length;
    double ref_yaw = cam.yaw, ref_pitch = cam.pitch;
    double want_yaw_rate = 0, want_pitch_rate = 0;
    double distance = 0;
    // By hand, full steer turns at 3π/8 rad/s and full shift pitches at π/4 rad/s.
    if (!follow) {
        want_yaw_rate = in[Steer] * 3 * k_pi / 8;
        want_pitch_rate = in[Shift] * k_pi / 4;
    } else {
        double d[3] = {rider_pos[0] - cam.position[0], rider_pos[1] - cam.position[1],
                       rider_pos[2] - cam.position[2]};
        // n is the rider's offset one tick ahead at its present velocity. The bearing and
        // elevation rates are therefore how fast the rider crosses the view, each held within ±2π
        // rad/s.
        double n[3] = {d[0] + rider_vel[0] * dt, d[1] + rider_vel[1] * dt, d[2] + rider_vel[2] * dt};
        distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        double bearing = std::atan2(d[0], d[2]);
        double elevation = std::atan2(d[1], std::hypot(d[0], d[2]));
        auto clamp2pi = [](double x) { return x < -2 * k_pi ? -2 * k_pi : x > 2 * k_pi ? 2 * k_pi : x; };
        double bearing_rate = clamp2pi(wrap_angle(std::atan2(n[0], n[2]) - bearing) / dt);
        double elevation_rate = clamp2pi((std::atan2(n[1], std::hypot(n[0], n[2])) - elevation) / dt);
        // On a switch the references jump to the rider, so both errors start at 0 and the camera
        // points straight at it.
        if (switched) {
            ref_yaw = bearing;
            ref_pitch = elevation;
        }
        double e = wrap_angle(bearing - ref_yaw);
        if (e > k_pi / 2) e = k_pi / 2;
        if (e < -k_pi / 2) e = -k_pi / 2;
        // The wanted yaw rate is the error, held within ±π/2, plus the rider's bearing rate only
        // when both have the same sign. The camera thus leads a rider moving away from the centre
        // but does not chase one coming back.
        want_yaw_rate = e + ((bearing_rate > 0) == (e > 0) && bearing_rate != 0 && e != 0 ? bearing_rate : 0);
        double pe = elevation - ref_pitch;
        // Pitch works the same way, with its error weighted by π/4.
        want_pitch_rate =
            ((elevation_rate > 0) == (pe > 0) && elevation_rate != 0 && pe != 0 ? elevation_rate : 0) +
            pe * k_pi / 4;
    }
    if (switched) {
        cam.yaw_rate = want_yaw_rate;
        cam.pitch_rate = want_pitch_rate;
    } else {
        // Without a switch the rates change by at most π × tick per tick, an angular acceleration
        // of π rad/s²; with a switch they are set at once.
        auto approach = [dt](double current, double want) {
            double step = k_pi * dt;
            if (want > current + step) return current + step;
            if (want < current - step) return current - step;
            return want;
        };
        cam.yaw_rate = approach(cam.yaw_rate, want_yaw_rate);
        cam.pitch_rate = approach(cam.pitch_rate, want_pitch_rate);
    }
    // ref_yaw and ref_pitch are the camera's own angles unless it has just switched; pitch is held
    // within ±π/2.
    cam.yaw = wrap_angle(ref_yaw + dt * cam.yaw_rate);
    double pitch = ref_pitch + dt * cam.pitch_rate;
    cam.pitch = pitch < -k_pi / 2 ? -k_pi / 2 : pitch > k_pi / 2 ? k_pi / 2 : pitch;
    if (follow && cam.auto_fov_size > 0) {
        // The target grows as the rider comes nearer, since atan2 of a fixed size over a shorter
        // distance is larger.
        double target = 114.59155902616465 * std::atan2(cam.auto_fov_size, distance);
        if (switched) {
            cam.fov = target;
        } else {
            double diff = target - cam.fov;
            // The step is at most tick × (2|diff| + 1): a gap of 10 closes at up to 21 per second,
            // and a gap smaller than the step closes at once.
            double limit = dt * (2 * std::fabs(diff) + 1);
            cam.fov += diff > limit ? limit : diff < -limit ? -limit : diff;
        }
    }
}

void loop_script_clock(double& game_time, double& wall_time) {
    game_time = g_loop.global_clock;
    wall_time = g_loop.previous_wall;
}

void update_view_mode() {
    // A newly loaded track leaves the title view for the rider view once; the flag is cleared on
    // every call.
    if (g_loop.track_just_loaded && g_loop.view == NoTrackView) g_loop.view = RiderView;
    g_loop.track_just_loaded = false;
    // A local viewed rider allows only the rider, orbit and editor views, and with nobody viewed
    // only the track camera fits. A replayed or remote rider keeps the current view. A missing
    // track overrides all of these.
    if (viewed_is_local()) {
        if (g_loop.view != RiderView && g_loop.view != OrbitView && g_loop.view != EditorView)
            g_loop.view = RiderView;
    } else if (!viewed_rider()) {
        g_loop.view = TrackCameraView;
    }
    if (!has_track()) g_loop.view = NoTrackView;
}

void handle_key(int code, bool pressed) {
    // Every key event reaches the control state first, before capture, menus or function keys can
    // take it.
    controls_key_event(code, pressed);
    if (code == g_menu_keys.pointer) g_loop.pointer_button = pressed;
    // While a binding capture runs, it takes every press and nothing else sees the key.
    if (capture_active()) {
        if (pressed) capture_key(code, g_loop.global_clock);
        return;
    }
    code = controls_menu_code(code, g_loop.current_menu >= 0);
    // Escape opens the main menu when none is open and closes whichever one is open, the chat line
    // included.
    if (code == k_input_char_esc && pressed) {
        g_loop.current_menu = g_loop.current_menu < 0 ? 0 : -1;
        g_loop.selected_item = 0;
        g_loop.menu_changed = true;
        return;
    }
    if (g_loop.current_menu >= 0) {
        if (pressed && g_loop.current_menu == k_chat_menu) {
            chat_key(code, g_loop.global_clock);
        } else if (pressed) {
            MenuContext menu = loop_menu_context();
            menu_key(menu, code, g_loop.pointer_x, g_loop.pointer_y);
        }
        // A menu action may have unloaded the track, so the view is rechecked at once.
        if (!has_track()) g_loop.view = NoTrackView;
        return;
    }
    if (!pressed) return;
    if (is_function_key(KeyChat, code) && g_loop.view != EditorView) {
        g_loop.current_menu = k_chat_menu;
        g_loop.selected_item = 0;
        g_loop.menu_changed = true;
        chat_open(code);
        if (g_debug_level >= 1) log_printf("Chat line opened\n");
        return;
    }
    // Nothing below applies without a track, and pause toggles only while no server is in use.
    if (g_loop.view == NoTrackView) return;
    // Seam: in EditorView the editor gets the key first.
    if (is_function_key(KeyPause, code) && !g_loop.server_in_use) {
        g_loop.paused = !g_loop.paused;
        if (g_debug_level >= 1) log_printf(g_loop.paused ? "Paused\n" : "Unpaused\n");
        return;
    }
    // The step key runs exactly one world tick, and only while paused.
    if (is_function_key(KeyStep, code) && g_loop.paused) {
        world_tick();
        return;
    }
    if (code == k_input_char_tab) {
        // Tab cycles rider, orbit (or the editor when launched with it), track camera, then rider
        // again; leaving the editor goes to orbit.
        switch (g_loop.view) {
        case RiderView:
            g_loop.view = g_launch.editor ? EditorView : OrbitView;
            break;
        case OrbitView:
            g_loop.view = TrackCameraView;
            break;
        case TrackCameraView:
            g_loop.view = RiderView;
            break;
        case EditorView:
            // Seam: leaving the editor re-settles every rider on the changed terrain.
            g_loop.view = OrbitView;
            break;
        case NoTrackView:
            break;
        }
        return;
    }
    if (is_function_key(KeyRewind, code)) {
        playback_key(-1);
        return;
    }
    if (is_function_key(KeySkip, code)) {
        playback_key(1);
        return;
    }
    // Seam: previous and next bike change the viewed rider in race order.
    if (is_function_key(KeyScreenshot, code) && g_loop.view != EditorView) {
        // Taken from the next frame drawn, world and HUD complete.
        screenshot_request();
        return;
    }
    if (code >= '0' && code <= '9') {
        // '0' selects the free camera; digits beyond the track's cameras select the last one.
        int digit = code - '0';
        // Digit keys count cameras from 1: with 3 cameras, '2' selects index 1 and '5' the last,
        // index 2. '0' gives -1, the free camera.
        g_loop.track_camera = (digit < g_loop.track_camera_count ? digit : g_loop.track_camera_count) - 1;
        g_loop.track_camera_switched = true;
    }
}

namespace {

// Camera steering from the control inputs when the viewed rider is not the local one.
void steer_cameras() {
    const float* in = g_loop.inputs;
    if (g_loop.view == OrbitView) {
        // Per tick at full input, the orbit turns π/512 rad and throttle pulls in by 1/64, down to
        // 0.25. The front brake pushes out without limit, and shift changes the height by shift ×
        // tick.
        g_loop.orbit_yaw = wrap_angle(g_loop.orbit_yaw + in[Steer] * k_pi / 512);
        if (in[Throttle] > 0.5f && g_loop.orbit_distance - 1.0 / 64 >= 0.25)
            g_loop.orbit_distance -= 1.0 / 64;
        if (in[FrontBrake] > 0.5f) g_loop.orbit_distance += 1.0 / 64;
        g_loop.orbit_height += k_tick_length * in[Shift];
    } else if (g_loop.view == TrackCameraView) {
        // Following toggles only on the tick the control rises past 0.5, because previous_sit_dab
        // is updated at the end of every call.
        if (in[SitDab] > 0.5f && g_loop.previous_sit_dab <= 0.5f)
            g_loop.camera_follow = !g_loop.camera_follow;
        track_cameras_sync();
        track_camera_follow_checkpoints();
        // With nobody in the viewed slot there is no one to follow: the camera is steered by hand.
        double position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
        Rider* rider = viewed_rider();
        if (rider) rider_frame_motion(*rider, position, velocity);
        AngleCamera& cam = track_camera_in_use();
        steer_track_camera(cam, in, g_loop.camera_follow && rider, g_loop.track_camera_switched, position,
                           velocity);
        // The free camera (index -1) also flies under throttle and brake, and its field of view is
        // reset to the setting each tick, overriding any automatic value.
        if (g_loop.track_camera < 0) {
            free_camera_move(cam, g_loop.free_speed, in, g_terrain);
            cam.fov = g_settings.fov;
        }
        g_loop.track_camera_switched = false;
    }
    g_loop.previous_sit_dab = in[SitDab];
}

} // namespace

int run_ticks(double now) {
    int ticks = 0;
    // done_time advances even for ticks skipped by pause or menus, so paused time is never made up
    // later.
    while (g_loop.done_time < g_loop.target_time) {
        g_loop.done_time += k_tick_length;
        ++ticks;
        // Each tick is dated back from now by the time still to run. With 3 ticks pending, the
        // first is dated now minus 2 ticks and the last is dated now, and the flag passed to
        // input_take_event is set only for the last.
        double tick_wall = now - (g_loop.target_time - g_loop.done_time);
        for (float& input : g_loop.inputs)
            input = 0;
        InputEvent event{};
        while (input_take_event(tick_wall, !(tick_wall < now), event)) {
            // A close event sets quit, but the rest of this batch of ticks still runs.
            if (event.code == k_input_close) {
                g_loop.quit = true;
                continue;
            }
            handle_key(event.code, event.pressed);
        }
        if (capture_active() && capture_run(g_loop.global_clock)) player_controls_changed();
        controls_sample(g_loop.inputs);
        // Offline, an open menu while the local rider is viewed freezes the simulation for the
        // tick.
        if (g_loop.current_menu >= 0 && viewed_is_local() && !g_loop.server_in_use) continue;
        // In the editor the world ticks only while a server is in use, which also clears pause.
        if (g_loop.view == EditorView) {
            // Seam: the editor's tick.
            if (!g_loop.server_in_use) continue;
            g_loop.paused = false;
        } else if (g_loop.current_menu < 0 && has_track()) {
            if (viewed_is_local()) {
                if (g_race.time_trial && g_loop.inputs[BackUp] > 0.5f &&
                    g_settings.time_trial_abort == ChoiceYes)
                    time_trial_abort(race_setup_context());
                rider_apply_inputs(*viewed_rider(), g_loop.inputs,
                                   InputOptions{g_settings.reverse_steering == ChoiceYes,
                                                g_settings.sticky_dab == ChoiceYes});
            } else {
                steer_cameras();
            }
            if (g_loop.server_in_use) g_loop.paused = false;
        }
        // Seam: the network client runs here.
        if (g_loop.paused || g_loop.view == NoTrackView) continue;
        world_tick();
        audio_record_tick();
        player_controls_after_tick();
        // ticks_run counts only world ticks, so the tick limit ignores paused and skipped ticks.
        if (g_launch.quit_after_ticks > 0 && g_loop.ticks_run >= g_launch.quit_after_ticks) {
            g_loop.quit = true;
            break;
        }
    }
    return ticks;
}

void world_tick() {
    // Replayed riders are moved first, so this tick's contacts and steps see them at their new
    // places.
    race_replay_riders();
    time_trial_note_laps();
    // Contacts: offline, every simulated rider against the ground, the track's statues and every
    // other rider; online, the local rider against the eligible network riders.
    // Riders live in the physics world: without it there is nothing to move.
    if (g_physics.world) {
        if (!g_loop.online)
            world_contacts(nullptr, 0);
        else
            race_contacts_online();
        // Seam: roost emission.
        world_step();
        // Ruts are recorded and applied only when erosion is on, and only for riders that are not
        // replayed.
        if (g_launch.erosion > 0)
            for (const RiderSlot& slot : g_slots)
                if (slot.rider && slot.kind != Replayed) {
                    rut_record(g_terrain, *slot.rider);
                    rut_apply(g_terrain, *slot.rider, g_launch.erosion);
                }
        for (const RiderSlot& slot : g_slots) {
            if (!slot.rider) continue;
            race_robot_step(int(&slot - g_slots.data()));
            // Seam: online a Replayed rider runs its network update here.
            if (g_loop.online && slot.kind == Local) race_false_start(*slot.rider);
            rider_step(*slot.rider);
            if (!g_loop.online || slot.kind == Local) race_update_timing(*slot.rider);
        }
    }
    // Seam: the roost particles move here.
    race_animate_gate();
    // The race clock, recording and lap checks run even without a physics world, and ticks_run
    // counts the tick either way.
    race_clock_advance();
    race_record_tick(false);
    time_trial_check_laps(race_setup_context);
    if (g_hud.suspension_graph) hud_sample_graph(g_viewed_slot);
    ++g_loop.ticks_run;
}

void menu_pointer_frame() {
    if (g_menu_keys.pointer_axis_x < 0 || g_menu_keys.pointer_axis_y < 0) return;
    float x = static_cast<float>(input_read_axis(g_menu_keys.pointer_axis_x));
    float y = static_cast<float>(input_read_axis(g_menu_keys.pointer_axis_y));
    // The position is stored even while no menu is open, so opening one does not count as a move.
    // With the button up the menu follows the pointer; with it held, a move is sent as a drag.
    bool moved = x != g_loop.pointer_x || y != g_loop.pointer_y;
    g_loop.pointer_x = x;
    g_loop.pointer_y = y;
    if (g_loop.current_menu < 0) return;
    MenuContext menu = loop_menu_context();
    if (!g_loop.pointer_button)
        menu_track_pointer(menu, x, y);
    else if (moved)
        menu_key(menu, k_menu_drag_code, x, y);
}

bool main_loop_frame() {
    update_view_mode();
    int width = 0, height = 0;
    bool drawn = g_window && frame_begin(g_window, width, height);
    if (drawn) {
        if (g_settings.video_mode == 1) {
            g_settings.xres = width;
            g_settings.yres = height;
        }
        if (has_track()) race_flaggers_update();
        // Seam: the editor draws its own view.
        if (g_loop.view == NoTrackView)
            draw_title_background(width, height, g_settings.fov, "");
        else if (!draw_view(width, height))
            gl_clear_to_title_colour();
        // The HUD is drawn before the video frame and screenshot are taken, so both include it.
        // The paused banner and menus come after and are left out of both.
        frame_hud_draw(width, height);
        if (g_launch.record_video && !g_loop.paused && g_loop.view != NoTrackView)
            gl_write_frame_ppm(stdout, width, height);
        if (screenshot_requested()) screenshot_take(width, height);
        frame_hud_paused(width, height);
        if (g_loop.current_menu == k_chat_menu) {
            frame_chat_draw(width, height);
        } else {
            MenuContext menu = loop_menu_context();
            menu_draw(menu, width, height);
        }
        if (g_launch.glfinish) glFinish();
        // When the frame cannot be ended the loop stops without setting quit.
        if (!frame_end(g_window)) return false;
    }
    // Audio, timing and ticks run even without a window or a drawn frame.
    frame_audio();
    FrameAdvanceOptions options{g_launch.lock_fps, g_launch.warp, g_loop.online};
    frame_advance(options);
    menu_pointer_frame();
    g_loop.menu_changed = false;
    if (g_window) pump_messages(g_window);
    // Ticks catch up to the wall time that frame_advance ended on.
    run_ticks(g_loop.previous_wall);
    if (g_launch.warp && g_loop.view != NoTrackView && warp_restart_due()) warp_restart();
    if (g_loop.view != NoTrackView) {
        // The level-of-detail values catch up with the edits a little every frame, then one dirty block
        // of ground shading is uploaded.
        refresh_terrain_lod(g_terrain, k_terrain_frame_budget);
        if (g_terrain.renderer) refresh_shading_blocks(g_terrain, *g_terrain.renderer, 1);
        messages_expire(g_loop.global_clock);
    }
    ++g_loop.frames_run;
    if (g_launch.quit_after_frames > 0 && g_loop.frames_run >= g_launch.quit_after_frames) g_loop.quit = true;
    return !g_loop.quit;
}

void main_loop_run() {
    while (!g_loop.quit && main_loop_frame()) {
    }
}
