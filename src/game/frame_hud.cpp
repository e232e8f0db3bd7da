/*
 * Draws the HUD layers of a frame from the current view and settings. Each public function first
 * builds a HudFrame from g_settings and the loop state, which also sets the projection for that
 * window size. It then calls the HUD or chat drawing for its case. The main loop calls
 * frame_hud_draw before the frame is recorded, and the paused banner and chat after.
 */
#include "game/frame_hud.h"

#include "game/command_line.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "render/projection.h"
#include "render/scene.h"
#include "render/terrain_renderer.h"
#include "sim/control.h"
#include "sim/world.h"
#include "track/terrain.h"
#include "ui/chat.h"
#include "ui/console.h"
#include "ui/hud.h"

namespace {

HudFrame hud_frame(int width, int height) {
    HudFrame f;
    projection_extents(width, height, g_settings.fov, f.half_width, f.half_height);
    // Every call resets the projection to the settings field of view with the default near and far
    // planes, so the HUD is drawn the same whatever projection the scene used.
    set_projection(width, height, g_settings.fov, k_default_near_plane, k_default_far_plane);
    f.global_clock = g_loop.global_clock;
    f.lean_indicator = g_settings.lean_indicator == ChoiceYes;
    f.map_scale = g_settings.map_scale;
    f.draw_fps = g_settings.draw_fps != 0;
    f.draw_time = g_settings.draw_time != 0;
    f.draw_ping = g_settings.draw_ping != 0;
    f.dabbing = g_settings.sticky_dab == ChoiceYes && local_sticky_dab();
    f.longest_advance = &g_loop.largest_advance;
    f.shortest_advance = &g_loop.smallest_advance;
    // Seam: the network client gives the ping and the server clock.
    f.connected = g_loop.online;
    // The last frame's drawing. Seam: decals are counted once the scene counts them.
    if (g_terrain.renderer) f.render_counts[CountGround] = g_terrain.renderer->stats.fan_vertices;
    // The other counts are the scene's statistics from the last frame; without a terrain renderer
    // the ground count keeps its default.
    f.render_counts[CountModel] = int(g_scene_stats.model_triangles);
    f.render_counts[CountBillboards] = g_scene_stats.billboards;
    f.render_counts[CountTextures] = g_scene_stats.texture_binds;
    f.render_counts[CountShaders] = g_scene_stats.program_switches;
    return f;
}

} // namespace

void frame_hud_draw(int width, int height) {
    HudFrame f = hud_frame(width, height);
    if (g_loop.view == RiderView || g_loop.view == OrbitView) {
        if (g_launch.show_hud) hud_draw_riding(f, g_viewed_slot);
    } else if (g_loop.view == TrackCameraView) {
        // The keyframe camera shows no broadcast overlay.
        CameraPose pose;
        bool keycam = console_keyframe_camera(g_world.clock, pose);
        // The broadcast overlay needs a chosen track camera (index 0 or more, not the free camera)
        // and is drawn even when show_hud is off.
        if (!keycam && g_loop.track_camera >= 0) hud_draw_broadcast(f);
        if (g_launch.show_hud && g_loop.camera_follow) hud_draw_replayed_name(f, g_viewed_slot);
    }
    // The editor and no-track views get only this overlay.
    if (g_launch.show_hud) hud_draw_overlay(f, g_viewed_slot);
}

void frame_hud_paused(int width, int height) {
    if (!g_loop.paused || !g_launch.show_paused) return;
    hud_draw_paused(hud_frame(width, height));
    // Seam: online in warm-up, "Warmup mode - collisions disabled" near the top once the client exists.
}

void frame_chat_draw(int width, int height) {
    if (g_loop.current_menu != k_chat_menu) return;
    HudFrame f = hud_frame(width, height);
    chat_draw(f.half_width, f.half_height);
}
