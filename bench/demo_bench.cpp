// The state history's cost per tick on tarnwick with a full line-up of 160 riders:
//   HistoryPackAll        every rider's state packed into its ring (done every fourth tick)
//   HistoryPlaceReplayed  every rider placed from its ring between two states, as the world tick
//                         places replayed riders every tick
// Run alone: korvane_bench --benchmark_filter=History
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "demo/state_history.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/shapes.h"
#include "track/track_load.h"

namespace {

bool full_field() {
    bench_use_build_data();
    world_create();
    sim_install_track_hooks();
    race_state_reset();
    race_setup_state_reset();
    history_state_reset();
    static Lineup lineup;
    for (int i = 0; i < k_max_riders; ++i)
        lineup.codes[i] = LineupRobot;
    RaceResetRequest request;
    request.lineup = &lineup;
    request.laps = 5;
    RaceSetupContext context;
    context.wanted_track = "tracks/tarnwick";
    return race_reset(request, context) == 1;
}

void release() {
    race_free_riders(false);
    unload_track();
    race_state_reset();
    world_destroy();
    shape_cache_reset();
    history_state_reset();
}

void HistoryPackAll(benchmark::State& state) {
    if (!full_field()) {
        state.SkipWithError("tarnwick did not load");
        return;
    }
    int32_t tick = 0;
    for (auto _ : state) {
        tick += 4;
        history_record_simulated(tick);
    }
    state.SetItemsProcessed(state.iterations() * k_max_riders);
    release();
}
BENCHMARK(HistoryPackAll)->Unit(benchmark::kMicrosecond);

void HistoryPlaceReplayed(benchmark::State& state) {
    if (!full_field()) {
        state.SkipWithError("tarnwick did not load");
        return;
    }
    history_record_simulated(0);
    history_record_simulated(4);
    for (RiderSlot& s : g_slots)
        if (s.rider) {
            s.kind = Replayed;
            rider_freeze(*s.rider);
        }
    for (auto _ : state)
        for (int slot = 0; slot < k_max_riders; ++slot)
            history_apply(slot, 2);
    state.SetItemsProcessed(state.iterations() * k_max_riders);
    release();
}
BENCHMARK(HistoryPlaceReplayed)->Unit(benchmark::kMicrosecond);

} // namespace
