// Race control's cost on tarnwick with a full line-up of 160 riders:
//   RaceSetUp      one race set-up on the loaded track (every rider freed, created, placed behind
//                  the gate and settled, the gate raised, the order built); the track stays loaded
//   RaceTickWork   race control's share of one world tick: every rider's timing marks, the start
//                  gate and the race order with its length rules and finishing checks (the riders
//                  stand still, so this is the search for the next crossing at every rider)
// Run alone: korvane_bench --benchmark_filter=Race
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/shapes.h"
#include "track/track_load.h"

namespace {

// The whole line-up a race set-up fills: 160 robots.
const Lineup& robots() {
    static Lineup lineup;
    for (int i = 0; i < k_max_riders; ++i)
        lineup.codes[i] = LineupRobot;
    return lineup;
}

RaceResetRequest full_race() {
    RaceResetRequest request;
    request.lineup = &robots();
    request.laps = 5;
    return request;
}

RaceSetupContext on_tarnwick() {
    RaceSetupContext context;
    context.wanted_track = "tracks/tarnwick";
    return context;
}

// Tarnwick loaded and a full line-up set up on it.
bool full_field() {
    bench_use_build_data();
    world_create();
    sim_install_track_hooks();
    race_state_reset();
    race_setup_state_reset();
    return race_reset(full_race(), on_tarnwick()) == 1;
}

void release() {
    race_free_riders(false);
    unload_track();
    race_state_reset();
    world_destroy();
    shape_cache_reset();
}

void RaceSetUp(benchmark::State& state) {
    if (!full_field()) {
        state.SkipWithError("tarnwick did not load");
        return;
    }
    RaceResetRequest request = full_race();
    RaceSetupContext context = on_tarnwick();
    for (auto _ : state)
        race_reset(request, context);
    state.counters["riders"] = 160;
    release();
}

void RaceTickWork(benchmark::State& state) {
    if (!full_field()) {
        state.SkipWithError("tarnwick did not load");
        return;
    }
    for (auto _ : state) {
        for (const RiderSlot& slot : g_slots)
            if (slot.rider) race_update_timing(*slot.rider);
        race_animate_gate();
        race_clock_advance();
    }
    state.counters["riders"] = 160;
    release();
}

} // namespace

BENCHMARK(RaceSetUp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RaceTickWork)->Unit(benchmark::kMicrosecond);
