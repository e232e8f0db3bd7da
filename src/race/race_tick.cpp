/*
 * Race control's pieces of each world tick, all working on the shared globals (slots, race order,
 * world clock, track objects) and handing them on to the timing, robot, start-gate, contact and
 * flagger modules. The world tick decides the order of the calls. Timing after a rider's step
 * feeds the robot the mark just crossed. The clock advance then rebuilds the race order that
 * race_robot_lead reads on the next tick.
 */
#include "race/race_tick.h"

#include "race/online_race.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/start_gate.h"
#include "race/timing.h"
#include "robots/robot_race.h"
#include "sim/contact.h"
#include "sim/rider.h"
#include "track/terrain.h"
#include "track/track_objects.h"

namespace {

// The warm-up drop used by the gate animation is pushed this many ticks later, the same delay as
// the network riders are drawn behind.
constexpr int32_t k_warm_up_delay = 127; // ticks network riders are shown in the past in warm-up
// The low nine bits: clock & mask equals mask once every 512 ticks, e.g. at 511, 1023 and 1535.
constexpr int32_t k_online_refresh_mask = 511;

} // namespace

void race_update_timing(Rider& rider) {
    const dReal* p = dBodyGetPosition(rider.bodies[BodyFrame]);
    // Taken before timing_update, so the robot can compare the marks passed before and after this
    // tick.
    int before = rider.timing.marks_passed;
    int mark = timing_update(rider.timing, g_track_objects.gates, p[0], p[2], g_world.clock);
    robot_after_timing(rider, g_track_objects.gates, mark, before);
}

int32_t race_robot_lead(int slot) {
    // Only the leader of a field of two or more gets a lead. The comparison is at the second
    // rider's newest mark (marks - 1), which the leader has passed too.
    if (g_race.order_count < 2 || g_race.order[0].slot != slot) return 0;
    const RaceOrderEntry& second = g_race.order[1];
    const Rider* self = g_slots[size_t(slot)].rider;
    const Rider* other = g_slots[size_t(second.slot)].rider;
    if (!self || !other || second.marks < 1) return 0;
    int32_t theirs = timing_mark_tick(other->timing, second.marks - 1);
    int32_t ours = timing_mark_tick(self->timing, second.marks - 1);
    // A skipped mark reads -1, and a second rider that is not behind gives 0. Example: second at
    // mark 7 on tick 900, leader there on tick 840, lead 60.
    if (theirs < 0 || ours < 0 || theirs <= ours) return 0;
    return theirs - ours;
}

void race_robot_step(int slot) {
    Rider* rider = g_slots[size_t(slot)].rider;
    if (rider && g_slots[size_t(slot)].kind == Robot) robot_before_step(*rider, race_robot_lead(slot));
}

void race_animate_gate() {
    int32_t drop = g_world.gate_drop_tick + (race_warm_up() ? k_warm_up_delay : 0);
    start_gate_animate(g_start_gate, g_track_objects, g_world.clock, drop);
}

void race_clock_advance() {
    ++g_world.clock;
    // Offline the race is over as soon as the last rider that counts has finished; online the server's
    // riders come and go, so the results are looked at every 512th tick.
    if (!g_race.online || (g_world.clock & k_online_refresh_mask) == k_online_refresh_mask)
        race_refresh();
    else
        race_order_refresh();
}

void race_contacts_online() {
    Rider* local = race_local_rider();
    if (!local) return;
    // Static storage reused on every call; race_eligible_riders refills it and returns how many
    // entries are valid.
    static Rider* network[k_max_riders];
    int count = race_eligible_riders(network);
    world_contacts_online(*local, network, count, nullptr, 0, race_warm_up());
}

FlaggerRace race_flagger_state() {
    FlaggerRace state{};
    state.clock = g_world.clock;
    state.gate_drop_tick = g_world.gate_drop_tick;
    const RiderTiming* leader = race_leader_timing();
    state.leader_laps = leader ? timing_laps(*leader, lap_layout(g_track_objects.gates)) : 0;
    state.lap_target = g_race.lap_target;
    state.marker_lap = g_race.half_race_lap;
    return state;
}

void race_mark_riders_down() {
    TimingGates& gates = g_track_objects.gates;
    // Every checkpoint is cleared first, so only riders down this frame mark one.
    for (int i = 0; i < gates.checkpoint_count; ++i)
        gates.checkpoints[i].rider_down = 0;
    for (const RiderSlot& slot : g_slots) {
        // A positive crash_counter is what counts as down.
        if (!slot.rider || slot.rider->crash_counter <= 0) continue;
        int checkpoint = lap_mark_checkpoint(gates, slot.rider->timing.marks_passed);
        if (checkpoint >= 0 && checkpoint < gates.checkpoint_count)
            gates.checkpoints[checkpoint].rider_down = 1;
    }
}

void race_flaggers_update() {
    race_mark_riders_down();
    flaggers_update(g_track_objects, g_terrain, race_flagger_state());
}
