// The terrain renderer on this machine's OpenGL: terrain-only frames along a fixed chase-camera path
// round tarnwick at 800 x 600 and 1280 x 720 (median and 95th percentile per frame, ground-texture
// updates included), and its processor work measured on its own: the node values (a full rebuild and
// the incremental rebuild after a rut), the active nodes and fans of a view, and the composition of
// one ground texture by the software method.
//
//     build/bench/korvane_bench --benchmark_filter=Terrain
//
// Runs offscreen (SDL_VIDEODRIVER=offscreen is set when nothing else is).
#include "bench_support.h"
#include "data/search_paths.h"
#include "kvdata/course.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/terrain_draw.h"
#include "render/terrain_renderer.h"
#include "render/texture_manager.h"
#include "render/track_hooks_install.h"
#include "track/terrain.h"
#include "track/track_hooks.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct PathPoint {
    float position[3], direction[3];
};

// Chase-camera places every 25 ft round the lap: 10 ft behind and 5 ft above the centre line,
// looking along it and slightly down.
std::vector<PathPoint> lap_path(const Terrain& t) {
    std::vector<PathPoint> path;
    Course course = course_tarnwick();
    for (double s = 0; s < course.length; s += 25) {
        CoursePoint c = course_at(course, s);
        PathPoint p;
        p.position[0] = float(c.x - 10 * c.dx);
        p.position[2] = float(c.z - 10 * c.dz);
        p.position[1] = terrain_height_at(t, p.position[0], p.position[2]) + 5;
        float len = float(std::sqrt(c.dx * c.dx + c.dz * c.dz + 0.04));
        p.direction[0] = float(c.dx) / len;
        p.direction[1] = -0.2f / len;
        p.direction[2] = float(c.dz) / len;
        path.push_back(p);
    }
    return path;
}

void apply_camera(const PathPoint& c, int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    double n = 0.25, f = std::tan(90 * 3.14159265358979 / 360) * n, aspect = double(width) / height;
    glFrustum(-f * aspect, f * aspect, -f, f, n, 5000);
    glMatrixMode(GL_MODELVIEW);
    const float* d = c.direction;
    double s[3] = {-d[2], 0, d[0]};
    double sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
    s[0] /= sl;
    s[2] /= sl;
    double u[3] = {s[1] * d[2] - s[2] * d[1], s[2] * d[0] - s[0] * d[2], s[0] * d[1] - s[1] * d[0]};
    double m[16] = {s[0], u[0], -d[0], 0, s[1], u[1], -d[1], 0, s[2], u[2], -d[2], 0, 0, 0, 0, 1};
    glLoadMatrixd(m);
    glTranslated(-c.position[0], -c.position[1], -c.position[2]);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Terrain-only frames round the lap: the ground textures' update (one composition a frame at most),
// the draw, and glFinish so that the software rasteriser's work is counted.
void BM_TerrainFrame(benchmark::State& state) {
    int width = int(state.range(0)), height = int(state.range(1)), method = int(state.range(2));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    bench_use_build_data();
    Window* window = window_open_gl("terrain bench", width, height, 32, 0, 24, 0, 0);
    if (!window) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    read_gl_capabilities();
    gl_initial_state(false);
    // The Normal graphics preset: 128 x 128 ground textures, nine levels, mipmaps. Track loading
    // loads the tile textures and decals and builds the renderer's data through the hooks.
    g_terrain_render_options = TerrainRenderOptions{};
    g_terrain_render_options.ground = GroundTextureOptions{128, 1, true};
    glViewport(0, 0, width, height);
    render_install_track_hooks();
    Terrain t;
    if (!load_terrain(t, "@tracks/tarnwick", method) || !t.renderer) {
        window_close_gl(window);
        track_hooks_reset();
        state.SkipWithError("tarnwick not found");
        return;
    }
    std::vector<PathPoint> path = lap_path(t);
    if (path.empty()) {
        state.SkipWithError("no centre line listing");
        return;
    }
    // Settle the textures at the start as a loading screen would.
    terrain_set_camera(t, path[0].position, path[0].direction);
    for (int i = 0; i < 100; ++i)
        update_ground_textures(t, *t.renderer);
    std::vector<double> frames;
    int fans = 0;
    for (auto _ : state) {
        for (const PathPoint& p : path) {
            Clock::time_point t0 = Clock::now();
            terrain_set_camera(t, p.position, p.direction);
            update_ground_textures(t, *t.renderer);
            glViewport(0, 0, width, height);
            glClearColor(0.55f, 0.7f, 0.9f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            apply_camera(p, width, height);
            draw_terrain(t);
            glFinish();
            frames.push_back(ms_since(t0));
            fans += t.renderer->stats.fans;
        }
    }
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p95_ms"] = percentile(frames, 0.95);
    state.counters["fans"] = double(fans) / double(frames.size());
    state.counters["frames"] = double(frames.size());
    free_terrain(t);
    purge_textures(true);
    window_close_gl(window);
    track_hooks_reset();
    texture_manager_reset();
    gl_caps_reset();
}
BENCHMARK(BM_TerrainFrame)
    ->Args({800, 600, GroundFramebuffer})
    ->Args({1280, 720, GroundFramebuffer})
    ->Args({800, 600, GroundSoftware})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The composition done once when a track is loaded: every region texture (256 for tarnwick), and
// then one ring slot of each level, by the card (framebuffer) and by the processor (software).
void BM_TerrainComposeAllRegions(benchmark::State& state) {
    int method = int(state.range(0));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    bench_use_build_data();
    Window* window = window_open_gl("terrain bench", 640, 480, 32, 0, 24, 0, 0);
    if (!window) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    read_gl_capabilities();
    gl_initial_state(false);
    g_terrain_render_options = TerrainRenderOptions{};
    g_terrain_render_options.ground = GroundTextureOptions{128, 1, true};
    render_install_track_hooks();
    Terrain t;
    if (!load_terrain(t, "@tracks/tarnwick", method) || !t.renderer) {
        window_close_gl(window);
        track_hooks_reset();
        state.SkipWithError("tarnwick not found");
        return;
    }
    GroundTextures& g = t.renderer->ground;
    std::vector<double> slots;
    for (auto _ : state) {
        for (GroundSlot& region : g.regions)
            region.stamp = -1;
        float position[3] = {1280, 30, 1280}, down[3] = {0, -1, 0};
        terrain_set_camera(t, position, down);
        g.camera_cell_x = k_no_camera_cell; // every slot composed again
        update_ground_textures(t, *t.renderer);
        glFinish();
        state.PauseTiming();
        for (int i = 0; i < 5 * 16; ++i) {
            Clock::time_point t0 = Clock::now();
            update_ground_textures(t, *t.renderer);
            glFinish();
            slots.push_back(ms_since(t0));
        }
        state.ResumeTiming();
    }
    state.counters["regions"] = double(g.regions.size());
    state.counters["slot_median_ms"] = percentile(slots, 0.5);
    free_terrain(t);
    purge_textures(true);
    window_close_gl(window);
    track_hooks_reset();
    texture_manager_reset();
    gl_caps_reset();
}
BENCHMARK(BM_TerrainComposeAllRegions)
    ->Arg(GroundFramebuffer)
    ->Arg(GroundSoftware)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- Processor work alone

Terrain& bench_tarnwick() {
    static Terrain t;
    static bool loaded = false;
    if (!loaded) {
        bench_use_build_data();
        // The tile images of the software method (no OpenGL context here).
        track_hooks_reset();
        g_track_hooks.load_image = load_image;
        loaded = load_terrain(t, "@tracks/tarnwick", 1) == 1;
        track_hooks_reset();
        if (!loaded)
            terrain_generate(t, 10, 1.25f,
                             [](double x, double z) { return 5 * std::sin(x * 0.02) * std::cos(z * 0.03); });
    }
    return t;
}

// Every node value of tarnwick from scratch (what loading a track does).
void BM_TerrainNodeValuesFull(benchmark::State& state) {
    Terrain& t = bench_tarnwick();
    TerrainLod lod;
    for (auto _ : state) {
        terrain_lod_init(lod, t, 0.125f / 50);
        terrain_lod_refresh(lod, t, k_lod_unlimited);
    }
    state.counters["units"] = double(lod.work_total);
}
BENCHMARK(BM_TerrainNodeValuesFull)->Unit(benchmark::kMillisecond);

// The rebuild after one rut (a dip and the heap beside it, 4 ft across) along the start straight.
void BM_TerrainNodeValuesAfterRut(benchmark::State& state) {
    Terrain& t = bench_tarnwick();
    TerrainLod lod;
    terrain_lod_init(lod, t, 0.125f / 50);
    terrain_lod_refresh(lod, t, k_lod_unlimited);
    int64_t before = lod.work_total;
    int n = 0;
    for (auto _ : state) {
        int col = 512 + (n * 3) % 600, row = 1640;
        ++n;
        for (int k = 0; k < 2; ++k) {
            int c = col + 3 * k;
            for (int r = row - 3; r <= row + 3; ++r)
                for (int q = c - 3; q <= c + 3; ++q)
                    t.heights[size_t(r) * t.samples_per_side + q] += k ? 0.001f : -0.001f;
            terrain_lod_region_changed(lod, t, c - 3, row - 3, c + 3, row + 3);
            terrain_lod_heights_changed(lod, t);
        }
        terrain_lod_refresh(lod, t, k_lod_unlimited);
    }
    state.counters["units"] = double(lod.work_total - before) / double(std::max(n, 1));
}
BENCHMARK(BM_TerrainNodeValuesAfterRut)->Unit(benchmark::kMicrosecond);

void count_fan(const TerrainFan& fan, void* user) {
    *static_cast<int*>(user) += fan.count;
}

// The active nodes and the fans of one chase-camera view (what draw_terrain does before OpenGL).
void BM_TerrainActiveNodesAndFans(benchmark::State& state) {
    Terrain& t = bench_tarnwick();
    TerrainRenderer r;
    terrain_lod_init(r.lod, t, 0.125f / 50);
    terrain_lod_refresh(r.lod, t, k_lod_unlimited);
    t.renderer = &r;
    std::vector<PathPoint> path = lap_path(t);
    if (path.empty()) path.push_back(PathPoint{{640, 20, 2050}, {1, -0.2f, 0}});
    size_t i = 0;
    int vertices = 0;
    for (auto _ : state) {
        terrain_set_camera(t, path[i].position, path[i].direction);
        terrain_walk_fans(t, count_fan, &vertices);
        i = (i + 1) % path.size();
    }
    t.renderer = nullptr;
    state.counters["vertices"] = double(vertices) / double(state.iterations());
}
BENCHMARK(BM_TerrainActiveNodesAndFans)->Unit(benchmark::kMicrosecond);

// One ground texture composed by the software method: a ring slot of P = 128 at level 0 and 5, and a
// 64 x 64-tile region.
void BM_TerrainComposeSoftware(benchmark::State& state) {
    Terrain& t = bench_tarnwick();
    GroundTextures g;
    std::vector<uint8_t> out;
    int tiles = int(state.range(0));
    for (auto _ : state)
        compose_ground_software(t, g, 256, 960, tiles, 128, out);
}
BENCHMARK(BM_TerrainComposeSoftware)->Arg(1)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
