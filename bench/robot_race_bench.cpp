// A robot race on the shipped tarnwick: 160 robots (or 40) set up through the race set-up on the
// expert lines, raced with the game's world tick from the gate drop on. Each measurement first rides
// 10 s past the drop (the field strung out behind the gate and into turn 1, where the traffic scan
// and line choices are busiest), then times 1,280 ticks. Counters, per tick:
//   us_per_tick       wall time of the whole tick
//   cpu_us_per_tick   the thread's processor time (trust it when the machine is shared)
//   realtime          simulated time over processor time (3 = three times faster than real time)
//   robots_us         the auto pilots (path, traffic scan, line choices)
//   contacts_us, world_step_us, rider_steps_us (rider steps with the timing marks and line learning)
// Run alone: korvane_bench --benchmark_filter=RobotRace
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>

#include "bench_support.h"
#include "data/search_paths.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "sim/contact.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "track/track_load.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct StageTimes {
    double robots = 0, contacts = 0, step = 0, riders = 0;
};

void race_tick(StageTimes* times) {
    Clock::time_point t0 = Clock::now();
    for (int slot = 0; slot < k_max_riders; ++slot)
        race_robot_step(slot);
    Clock::time_point t1 = Clock::now();
    world_contacts(nullptr, 0);
    Clock::time_point t2 = Clock::now();
    world_step();
    Clock::time_point t3 = Clock::now();
    for (int slot = 0; slot < k_max_riders; ++slot) {
        Rider* r = g_slots[size_t(slot)].rider;
        if (!r) continue;
        rider_step(*r);
        race_update_timing(*r);
    }
    race_animate_gate();
    race_clock_advance();
    if (times) {
        Clock::time_point t4 = Clock::now();
        times->robots += std::chrono::duration<double>(t1 - t0).count();
        times->contacts += std::chrono::duration<double>(t2 - t1).count();
        times->step += std::chrono::duration<double>(t3 - t2).count();
        times->riders += std::chrono::duration<double>(t4 - t3).count();
    }
}

void robot_race(benchmark::State& state, int robots) {
    bench_use_build_data();
    constexpr int timed = 1280;
    for (auto _ : state) {
        state.PauseTiming();
        world_create();
        sim_install_track_hooks();
        race_state_reset();
        race_setup_state_reset();
        Lineup lineup{};
        for (int i = 0; i < robots; ++i)
            lineup.codes[i] = LineupRobot;
        RaceSetupContext context;
        context.wanted_track = "tracks/tarnwick";
        RaceResetRequest request;
        request.lineup = &lineup;
        request.laps = 3;
        request.skill = 2;
        if (!race_reset(request, context)) {
            state.SkipWithError("tarnwick did not load");
            break;
        }
        while (g_world.clock < g_world.gate_drop_tick + 10 * k_ticks_per_second)
            race_tick(nullptr);
        StageTimes times;
        double cpu0 = thread_seconds();
        Clock::time_point wall0 = Clock::now();
        state.ResumeTiming();
        for (int i = 0; i < timed; ++i)
            race_tick(&times);
        state.PauseTiming();
        double wall = seconds_since(wall0), cpu = thread_seconds() - cpu0;
        double us = 1e6 / timed;
        state.counters["us_per_tick"] = wall * us;
        state.counters["cpu_us_per_tick"] = cpu * us;
        state.counters["realtime"] = timed * k_tick_length / cpu;
        state.counters["robots_us"] = times.robots * us;
        state.counters["contacts_us"] = times.contacts * us;
        state.counters["world_step_us"] = times.step * us;
        state.counters["rider_steps_us"] = times.riders * us;
        race_free_riders(false);
        unload_track();
        race_state_reset();
        race_setup_state_reset();
        world_destroy();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(robot_race, RobotRace160, 160)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(robot_race, RobotRace40, 40)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
