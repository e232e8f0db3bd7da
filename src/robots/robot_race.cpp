/*
 * Connects the race to the robots through the global line store and the per-slot records. During
 * race set-up the store is written back, then kept or reloaded, and its pick ticks are cleared. In
 * each rider's tick the auto pilot runs before the step and line learning runs after the timing
 * update.
 */
#include "robots/robot_race.h"

#include "robots/line_learning.h"
#include "robots/lines_file.h"
#include "sim/falls.h"
#include "sim/rider.h"
#include "track/timing_gates.h"

void robot_lines_remember(bool learn) {
    LineStore& store = g_line_store;
    if (!learn || store.sections <= 0 || store.skill < 0 || store.track.empty()) return;
    // A store that was neither read from a file nor changed since holds nothing worth a file, so
    // it never overwrites one.
    if (!store.from_file && !store.learned) return;
    if (lines_write_file(store, lines_path(store.track, store.skill))) {
        store.from_file = true;
        store.learned = false;
    }
}

bool robot_lines_load(const std::string& track, int skill, const TimingGates& gates) {
    LineStore& store = g_line_store;
    // A throwaway store built from the gates gives the section counts that the kept store must
    // match; a changed gate layout forces a fresh store.
    LineStore layout;
    line_store_create(layout, gates);
    bool same = store.sections > 0 && store.track == track && store.skill == skill &&
                store.first_sections == layout.first_sections && store.lap_sections == layout.lap_sections;
    if (!same) {
        line_store_create(store, gates);
        store.track = track;
        store.skill = skill;
        if (store.sections > 0) store.from_file = lines_read(store, track, skill);
    }
    // Thinning and planning run whether the store was kept or reloaded.
    lines_prune(store);
    plan_routes(store);
    for (int s = 0; s < store.sections; ++s)
        if (section_line_count(store, s) > 0) return true;
    return false;
}

void robot_lines_drop() {
    line_store_reset(g_line_store);
}

void robot_lines_forget_picks() {
    line_store_forget_picks(g_line_store);
}

void robot_rider_start(Rider& rider, const char* personality) {
    RobotRider& robot = robot_of(rider);
    robot_rider_clear(robot);
    if (personality) set_personality(rider, personality);
}

void robot_before_step(Rider& rider, int32_t lead_ticks) {
    AutopilotRace race;
    race.lead_ticks = lead_ticks;
    autopilot_step(rider, race);
}

void robot_after_timing(Rider& rider, const TimingGates& gates, int mark, int marks_before) {
    lines_learn_tick(rider, gates, mark, marks_before);
}

void robots_install() {
    realign_target_set(robot_realign_target);
}

void robots_state_reset() {
    robot_lines_drop();
    robot_riders_reset();
    realign_target_reset();
}
