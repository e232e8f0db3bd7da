// Loading the shipped "tarnwick" track folder (terrain, tile types, objects, lighting, cameras and the
// fingerprint). One iteration is one load_track followed by unload_track.
//
// LoadTrackTarnwick runs without OpenGL: the texture, model and renderer hooks are empty and the
// collision-shape hooks are the simulation's. LoadTrackTarnwickDrawn adds an offscreen window and the
// renderer's hooks, so the textures, statue models and the terrain renderer (node values and the
// placeholder ground textures of the Normal preset) are made too; the first iteration loads what
// later ones find shared by name, as a second race on the same data would.
#include "bench_support.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/terrain_renderer.h"
#include "render/texture_manager.h"
#include "render/track_hooks_install.h"
#include "sim/object_contacts.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void load_loop(benchmark::State& state, const TrackLoadOptions& options) {
    int statues = 0, billboards = 0;
    for (auto _ : state) {
        if (!load_track("tracks/tarnwick", options)) {
            state.SkipWithError("tarnwick did not load");
            break;
        }
        statues = g_track_objects.statues.count;
        billboards = g_track_objects.billboards.count;
        unload_track();
    }
    state.counters["statues"] = statues;
    state.counters["billboards"] = billboards;
}

void BM_LoadTrackTarnwick(benchmark::State& state) {
    bench_use_build_data();
    track_hooks_reset();
    sim_install_track_hooks();
    load_loop(state, TrackLoadOptions{});
    track_hooks_reset();
}
BENCHMARK(BM_LoadTrackTarnwick)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadTrackTarnwickDrawn(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    bench_use_build_data();
    Window* window = window_open_gl("track load bench", 320, 240, 32, 0, 24, 0, 0);
    if (!window) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    read_gl_capabilities();
    gl_initial_state(false);
    // The Normal graphics preset: 128 x 128 ground textures, nine levels, mipmaps.
    g_terrain_render_options = TerrainRenderOptions{};
    g_terrain_render_options.ground = GroundTextureOptions{128, 1, true};
    track_hooks_reset();
    render_install_track_hooks();
    sim_install_track_hooks();
    TrackLoadOptions options;
    options.terrain_method = 3;
    load_loop(state, options);
    track_hooks_reset();
    purge_models(true);
    purge_textures(true);
    window_close_gl(window);
    models_reset();
    texture_manager_reset();
}
BENCHMARK(BM_LoadTrackTarnwickDrawn)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
