// Whole frames of the scene on this machine's OpenGL at 800 x 600: tarnwick with twenty riders,
// the camera riding a fixed path round the lap 10 ft behind and 5 ft above the centre line with the
// riders in a pack ahead of it (three abreast, a bike length apart). Reports the frame's median and
// 95th percentile and the median of each part of it: terrain (ground-texture update and ground),
// riders (with their shade), objects (statues and billboards), sky and flares (with the read-back
// they need). The card is waited for after each part, so the parts add up to the frame. Also with the
// fixed-function pipeline alone, and at 400 x 300 to tell the vertex work from the pixels.
//
//     build/bench/korvane_bench --benchmark_filter=Scene
//
// Runs offscreen (SDL_VIDEODRIVER=offscreen is set when nothing else is).
#include "bench_support.h"
#include "kvdata/course.h"
#include "platform/window.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "render/camera.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/rider_draw.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/terrain_renderer.h"
#include "render/texture_manager.h"
#include "render/track_hooks_install.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_load.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int k_bench_riders = 20;

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The time of each pass of the frame being drawn.
Clock::time_point g_pass_start;
double g_pass_ms[ScenePasses];

void pass_timer(ScenePass pass) {
    glFinish();
    Clock::time_point now = Clock::now();
    g_pass_ms[pass] = std::chrono::duration<double, std::milli>(now - g_pass_start).count();
    g_pass_start = now;
}

// Rider i of the pack for a camera at s along the course: 15 ft ahead, then a row of three every
// 7 ft, 5 ft apart across the track, facing along it.
void place_pack(const Course& course, double s) {
    for (int i = 0; i < k_bench_riders; ++i) {
        Rider* r = g_slots[size_t(i)].rider;
        if (!r) continue;
        CoursePoint c = course_at(course, std::fmod(s + 15 + 7 * (i / 3), course.length));
        double across = 5.0 * (i % 3 - 1);
        double x = c.x - c.dz * across, z = c.z + c.dx * across;
        double heading = std::atan2(-c.dx, -c.dz); // 0 faces -z, positive turns left
        rider_place_on_ground(*r, g_terrain, x, z, heading, 0.05);
    }
}

void BM_SceneFrame(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool shaders = state.range(2) != 0;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    bench_use_build_data();
    Window* window = window_open_gl("scene bench", width, height, 32, 0, 24, 0, 0);
    if (!window) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    read_gl_capabilities();
    // As the program starts by default (shader programs where the card has them), or with the
    // fixed-function pipeline alone; the Normal ground textures.
    decide_render_choices(shaders, false);
    gl_initial_state(false);
    g_terrain_render_options = TerrainRenderOptions{};
    g_terrain_render_options.ground = GroundTextureOptions{128, 1, true};
    render_install_track_hooks();
    sim_install_track_hooks();
    world_create();
    Lineup lineup{};
    lineup.codes[0] = LineupPlayer;
    for (int i = 1; i < k_bench_riders; ++i)
        lineup.codes[i] = LineupRobot;
    RaceSetupContext context;
    context.wanted_track = "tracks/tarnwick";
    context.graphics = true;
    context.player.bike = "450sxf(2016)";
    context.player.plate = "1";
    RaceResetRequest request;
    request.lineup = &lineup;
    request.laps = 5;
    if (!race_reset(request, context) || !g_terrain.renderer) {
        state.SkipWithError("tarnwick not found");
        return;
    }
    Course course = course_tarnwick();
    g_scene_options = SceneOptions{};
    g_scene_options.width = width;
    g_scene_options.height = height;
    g_scene_options.fov = 90;
    g_scene_pass_done = pass_timer;

    auto frame_at = [&](double s) {
        place_pack(course, s);
        CoursePoint c = course_at(course, s);
        double eye[3] = {c.x - 10 * c.dx, 0, c.z - 10 * c.dz};
        eye[1] = terrain_height_at(g_terrain, float(eye[0]), float(eye[2])) + 5;
        double at[3] = {c.x + 20 * c.dx, 0, c.z + 20 * c.dz};
        at[1] = terrain_height_at(g_terrain, float(at[0]), float(at[2])) + 2;
        float rotation[9];
        camera_rotation_looking_at(eye, at, rotation);
        race_flaggers_update();
        glFinish();
        g_pass_start = Clock::now();
        draw_scene(eye, rotation, k_scene_no_slot, 0);
    };
    // Settle the ground textures at the start as the loading screen would.
    for (int i = 0; i < 100; ++i)
        frame_at(0);

    std::vector<double> frames, terrain, riders, objects, sky, flares;
    double vertices = 0, switches = 0, binds = 0;
    for (auto _ : state) {
        for (double s = 0; s < course.length; s += 25) {
            frame_at(s);
            double total = 0;
            for (double ms : g_pass_ms)
                total += ms;
            frames.push_back(total);
            terrain.push_back(g_pass_ms[PassSetUp] + g_pass_ms[PassTerrain]);
            riders.push_back(g_pass_ms[PassRiders]);
            objects.push_back(g_pass_ms[PassStatues] + g_pass_ms[PassBillboards]);
            sky.push_back(g_pass_ms[PassSky]);
            flares.push_back(g_pass_ms[PassFlares]);
            vertices += double(g_scene_stats.model_vertices);
            switches += g_scene_stats.program_switches;
            binds += g_scene_stats.texture_binds;
        }
    }
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p95_ms"] = percentile(frames, 0.95);
    state.counters["fps_median"] = 1000.0 / percentile(frames, 0.5);
    state.counters["terrain_ms"] = percentile(terrain, 0.5);
    state.counters["riders_ms"] = percentile(riders, 0.5);
    state.counters["objects_ms"] = percentile(objects, 0.5);
    state.counters["sky_ms"] = percentile(sky, 0.5);
    state.counters["flares_ms"] = percentile(flares, 0.5);
    state.counters["frames"] = double(frames.size());
    state.counters["model_vertices"] = vertices / double(frames.size());
    state.counters["program_switches"] = switches / double(frames.size());
    state.counters["object_binds"] = binds / double(frames.size());

    g_scene_pass_done = nullptr;
    race_free_riders(true);
    track_state_reset();
    world_destroy();
    purge_models(true);
    purge_textures(true);
    programs_delete();
    window_close_gl(window);
    track_hooks_reset();
    texture_manager_reset();
    scene_reset();
    gl_caps_reset();
}
BENCHMARK(BM_SceneFrame)
    ->Args({800, 600, 1})
    ->Args({800, 600, 0})
    ->Args({400, 300, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
