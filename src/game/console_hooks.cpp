/*
 * Gives the console live pointers into g_settings and the loop's frame histogram, so its commands
 * change those values in place, plus callbacks for setup files, demo recording and the
 * track-camera view. The local helpers re-apply the edited bike setup to the viewed rider and read
 * or aim the camera that view uses.
 */
#include "game/console_hooks.h"

#include "demo/demo_record.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "game/setups.h"
#include "game/view_camera.h"
#include "platform/clock.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "sim/world.h"
#include "ui/console.h"

namespace {

// Re-applies the edited setup menu only when the viewed slot is in range and holds a local rider;
// a replayed or remote rider's setup is left alone.
void setup_changed() {
    if (g_viewed_slot < 0 || g_viewed_slot >= k_max_riders) return;
    RiderSlot& slot = g_slots[size_t(g_viewed_slot)];
    if (slot.rider && slot.kind == Local)
        apply_setup(*slot.rider, g_setup_menu, SetupApplyContext{g_loop.server_in_use, clock_seconds()});
}

// The camera of the track-camera view: the selected track camera, or the free camera.
bool camera_now(double position[3], double& yaw, double& pitch, double& fov) {
    const AngleCamera& camera = track_camera_in_use();
    for (int i = 0; i < 3; ++i)
        position[i] = camera.position[i];
    yaw = camera.yaw;
    pitch = camera.pitch;
    // A camera field of view of 0 or less falls back to the one in the settings.
    fov = camera.fov > 0 ? camera.fov : g_settings.fov;
    return true;
}

void camera_aim(double yaw, double pitch) {
    AngleCamera& camera = g_loop.free_camera;
    camera.yaw = yaw;
    camera.pitch = pitch;
    // Zeroing the rates keeps the free camera from turning on with rates left from earlier
    // steering, since steer_track_camera changes rates only gradually.
    camera.yaw_rate = 0;
    camera.pitch_rate = 0;
}

} // namespace

void console_hooks_install() {
    ConsoleHooks& h = g_console.hooks;
    h.fov = &g_settings.fov;
    h.map_scale = &g_settings.map_scale;
    h.draw_fps = &g_settings.draw_fps;
    h.draw_time = &g_settings.draw_time;
    h.draw_ping = &g_settings.draw_ping;
    h.spy = &g_settings.spy;
    h.billboard_window = &g_settings.billboard_optimize_lookahead;
    h.message_lines = &g_settings.message_lines;
    h.demo_backups = &g_settings.demo_backups;
    h.frame_histogram = g_loop.histogram;
    h.setup_read = setup_file_read;
    h.setup_write = setup_file_write;
    h.setup_changed = setup_changed;
    h.camera_now = camera_now;
    h.camera_aim = camera_aim;
    h.recording_demo = demo_recording;
    h.name_demo = demo_record_set_name;
    // Seam: the network client fills connected and send_chat.
}
