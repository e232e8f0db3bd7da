// Loading the shipped "tarnwick" track folder (terrain, tile types, objects, lighting, cameras and the
// fingerprint), without OpenGL: the texture, model and renderer hooks are empty, the collision-shape
// hooks are the simulation's. One iteration is one load_track followed by unload_track.
#include "bench_support.h"
#include "sim/object_contacts.h"
#include "sim/shapes.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LoadTrackTarnwick(benchmark::State& state) {
    bench_use_build_data();
    track_hooks_reset();
    sim_install_track_hooks();
    int statues = 0, billboards = 0;
    for (auto _ : state) {
        if (!load_track("tracks/tarnwick", TrackLoadOptions{})) {
            state.SkipWithError("tarnwick did not load");
            break;
        }
        statues = g_track_objects.statues.count;
        billboards = g_track_objects.billboards.count;
        unload_track();
    }
    state.counters["statues"] = statues;
    state.counters["billboards"] = billboards;
    track_hooks_reset();
}
BENCHMARK(BM_LoadTrackTarnwick)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
