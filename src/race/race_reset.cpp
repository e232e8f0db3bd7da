/*
 * Sets up a race. race_reset closes the demo streams, frees the previous riders, sets the clock,
 * gate drop and race length (from the request or a played demo), reloads the track when needed,
 * and fills the line-up codes. It then loads one rider per slot through BikeLoader and refreshes
 * the order and results. BikeLoader turns each code into an identity (player, server, robot roster
 * or demo rider), creates the rider, places it on the gate and configures it by slot kind. Time
 * trials use a lone player, a later clock and a restart just before the first lap mark.
 */
#include "race/race_reset.h"

#include "audio/engine_voice.h"
#include "base/alloc.h"
#include "base/debug.h"
#include "base/messages.h"
#include "base/random.h"
#include "base/tick.h"
#include "demo/demo_playback.h"
#include "demo/demo_record.h"
#include "demo/state_history.h"
#include "platform/log.h"
#include "race/identity.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/results.h"
#include "race/roster.h"
#include "race/series.h"
#include "race/start_gate.h"
#include "race/time_trial.h"
#include "race/timing.h"
#include "render/model.h"
#include "render/rider_draw.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "robots/robot_race.h"
#include "sim/contact.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstring>

RaceSetupState g_race_setup{};
// One identity per slot, read when riders are created and when a demo recording starts; demo_slot
// is -1 when the slot has no demo rider.
RiderIdentity g_identities[k_max_riders];

namespace {

constexpr const char* k_robot_name = "Zuzuvaraz";
constexpr const char* k_practice_personality = "tester";
constexpr int32_t k_time_trial_clock = 300 * k_ticks_per_second;
constexpr double k_start_spread = 2; // the gate drops 13 to 15 s after the set-up
constexpr double k_start_earliest = 13;
constexpr int k_robot_name_plate = 16; // room for "%d" of a plate number

// Models renamed when their newer years joined the catalogue.
constexpr const char* k_old_bike_names[][2] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

// Compares names exactly; any name not in the table passes through unchanged.
const char* current_bike_name(const char* name) {
    for (const auto& pair : k_old_bike_names)
        if (strcmp(name, pair[0]) == 0) return pair[1];
    return name;
}

// The slot kind a line-up code gives.
SlotKind kind_of_code(int32_t code) {
    // Any code that is neither the player, empty nor online gives a Robot slot.
    if (code == LineupPlayer) return Local;
    if (code == LineupEmpty || code == LineupOnline) return Replayed;
    return Robot;
}

bool robot_code(int32_t code) {
    // Codes at or above LineupPlate carry a plate number as code - LineupPlate.
    return code == LineupRobot || code == LineupRobot125 || code == LineupRobot250 || code >= LineupPlate;
}

// The terrain sample under a point, its indices clamped to the grid (a point far outside, or not a
// number, takes the nearest edge).
float sample_height_under(const Terrain& terrain, float x, float z) {
    // An empty grid or a cell size that is not positive (NaN included) gives height 0.
    if (terrain.heights.empty() || !(terrain.cell_size > 0)) return 0;
    auto index = [&](float v) {
        // Example: x = -3 truncates to index 0; x far past the extent clamps to samples_per_side;
        // NaN fails !(i >= 0) and becomes 0.
        double i = std::trunc(double(v) / terrain.cell_size);
        if (!(i >= 0)) return 0;
        return i > terrain.samples_per_side ? terrain.samples_per_side : int(i);
    };
    return terrain_sample(terrain, index(x), index(z));
}

bool rider_intersects(Rider& rider, const Terrain& terrain, TrackObjects& objects) {
    return rider_touches_terrain(rider, terrain) ||
           rider_track_object_touches(rider, objects, terrain.extent, -1, false) != 0;
}

// Step 13: the viewed slot from the codes; a second player's code becomes 0.
void choose_viewed_slot(int32_t codes[k_max_riders], int demo_riders) {
    // first stays k_max_riders when every code is LineupEmpty.
    int first = k_max_riders;
    for (int i = 0; i < k_max_riders; ++i)
        if (codes[i] != LineupEmpty) {
            first = i;
            break;
        }
    // During playback, empty codes take demo riders later, so an all-empty line-up just views slot
    // 0. Without a demo, an empty line-up gets a robot in slot 0.
    if (demo_riders > 0) {
        g_viewed_slot = first == k_max_riders ? 0 : first;
    } else if (first == k_max_riders) {
        codes[0] = LineupRobot; // nobody asked for: a lone robot rides
        g_viewed_slot = 0;
    } else {
        g_viewed_slot = first;
    }
    bool player = false;
    // Only the first LineupPlayer code survives. Its slot takes the view over the first non-empty
    // slot.
    for (int i = 0; i < k_max_riders; ++i) {
        if (codes[i] != LineupPlayer) continue;
        if (player) {
            codes[i] = LineupEmpty;
            continue;
        }
        player = true;
        g_viewed_slot = i;
    }
}

// One rider of the line-up: identity, creation, engine sound and visuals, placement, kind.
struct BikeLoader {
    // Held by reference, so the context must outlive the loader.
    const RaceSetupContext& context;
    RosterOrder roster;
    // Counts robots loaded so far; it is passed to the roster pick, so each robot gets the next
    // choice.
    int robots_placed = 0; // q
    // Counts non-player online riders, so each one takes the next back position from
    // race_online_position.
    int online_placed = 0;
    // The ordinal of the next demo rider; empty codes take demo riders in slot order.
    int demo_riders_placed = 0;
    bool quiet = false; // no loading progress (riders added during a race)

    // The identity of slot `slot` for its code; false when the slot stays empty.
    bool identify(int slot, int32_t code, RiderIdentity& id) {
        // Offline, the player's identity comes entirely from the context.
        if (code == LineupPlayer && !g_race.online) {
            const PlayerIdentity& p = context.player;
            identity_set(id.plate, sizeof id.plate, p.plate);
            identity_set(id.bike, sizeof id.bike, p.bike);
            identity_set(id.name, sizeof id.name, p.name);
            identity_set(id.body, sizeof id.body, p.body);
            identity_set(id.head, sizeof id.head, p.head);
            identity_set(id.bike_graphics, sizeof id.bike_graphics, p.bike_graphics);
            identity_set(id.wheels, sizeof id.wheels, p.wheels);
            return true;
        }
        // Online, race_reset does not clear identities, so the fields set before the reset are
        // used as they stand. An empty bike name leaves the slot empty.
        if (code == LineupPlayer || code == LineupOnline) return id.bike[0] != 0; // from the server
        if (robot_code(code)) {
            RosterWish wish = code == LineupRobot125   ? Roster125
                              : code == LineupRobot250 ? Roster250
                              : code >= LineupPlate    ? RosterPlate
                                                       : RosterNext;
            int plate = code >= LineupPlate ? code - LineupPlate : 0;
            const RosterEntry& entry = roster_entry(roster_pick(roster, robots_placed, wish, plate));
            char text[k_robot_name_plate];
            // A plate code prints the requested number; other robots use their roster entry's
            // plate.
            if (wish == RosterPlate)
                snprintf(text, sizeof text, "%d", plate);
            else
                snprintf(text, sizeof text, "%s", entry.plate);
            identity_set(id.plate, sizeof id.plate, text);
            identity_set(id.bike, sizeof id.bike, entry.bike);
            identity_set(id.name, sizeof id.name, k_robot_name);
            identity_set(id.body, sizeof id.body, entry.body);
            identity_set(id.head, sizeof id.head, entry.head);
            identity_set(id.bike_graphics, sizeof id.bike_graphics, entry.bike_graphics);
            identity_set(id.wheels, sizeof id.wheels, entry.wheels);
            // In practice, every robot gets the practice personality in place of its roster one.
            id.personality = context.practice ? k_practice_personality : entry.personality;
            return true;
        }
        // During playback an empty code takes the demo's next rider.
        const DemoHeader* demo = demo_playback_header();
        // Once the demo's riders are used up, any further empty codes stay empty.
        if (code != LineupEmpty || !demo || demo_riders_placed >= demo->rider_count) return false;
        int ordinal = demo_riders_placed++;
        const DemoRider& r = demo->riders[ordinal];
        identity_set(id.plate, sizeof id.plate, r.plate);
        identity_set(id.bike, sizeof id.bike, r.bike);
        identity_set(id.name, sizeof id.name, r.name);
        identity_set(id.body, sizeof id.body, r.body);
        identity_set(id.head, sizeof id.head, r.head);
        identity_set(id.bike_graphics, sizeof id.bike_graphics, r.bike_graphics);
        identity_set(id.wheels, sizeof id.wheels, r.wheels);
        id.demo_slot = slot;
        demo_playback_assign(ordinal, slot);
        return true;
    }

    void load(int slot, int32_t code) {
        RiderSlot& s = g_slots[size_t(slot)];
        // The slot is cleared first, so every early return below leaves it empty with kind
        // Replayed, as race_free_riders does.
        s.rider = nullptr;
        s.kind = kind_of_code(code);
        RiderIdentity& id = g_identities[slot];
        // Only robot identities set a personality, so one from an earlier race must not linger.
        id.personality = nullptr;
        if (!identify(slot, code, id)) {
            s.kind = Replayed;
            return;
        }
        if (!quiet) show_progress_with_spinner("Loading bikes");
        Rider* rider = rider_create(current_bike_name(id.bike), slot + 1, id.plate, identity_or_null(id.body),
                                    identity_or_null(id.head), identity_or_null(id.bike_graphics),
                                    identity_or_null(id.wheels));
        if (!rider) {
            s.kind = Replayed;
            return;
        }
        s.rider = rider;
        // Every rider starts with empty learning samples. Robots are started again below with
        // their personality.
        robot_rider_start(*rider, nullptr); // the slot's learning samples start empty
        // Without identity graphics, the engine sound takes the bike's own texture name.
        const char* graphics = id.bike_graphics[0] ? id.bike_graphics : rider->bike.bike_texture;
        engine_sound_load_slot(slot, rider, graphics);
        if (context.graphics)
            rider_visual_create(slot, *rider, identity_or_null(id.body), identity_or_null(id.head),
                                identity_or_null(id.bike_graphics), identity_or_null(id.wheels));

        // Offline, the gate index is the slot. Online, the player takes its server assignment and
        // the others follow behind it; only non-player riders advance online_placed.
        int index = slot;
        if (g_race.online) {
            bool player = code == LineupPlayer;
            index = race_online_position(player, g_race.server_start_assignment, online_placed,
                                         g_track_objects.gates.slot_count);
            if (!player) ++online_placed;
        }
        float x, z, angle;
        race_start_position(g_track_objects.gates, g_terrain.extent, index, x, z, angle);
        race_settle_rider(*rider, g_terrain, g_track_objects, x, z, angle);

        switch (s.kind) {
        // The local start is read after settling, so it is the position the rider actually holds.
        case Local: {
            const dReal* p = dBodyGetPosition(rider->bodies[BodyFrame]);
            for (int a = 0; a < 3; ++a)
                g_race.local_start[a] = float(p[a]);
            g_race.false_start_penalty = 0;
            break;
        }
        // Replayed riders are frozen with fixed setup values; race_replay_riders places them from
        // history each tick.
        case Replayed:
            rider_freeze(*rider);
            setup_set_value(*rider, RollDamping, 100);
            setup_set_value(*rider, FullLockSpeed, 5);
            setup_set_value(*rider, RestrictedLockSpeed, 50);
            setup_set_value(*rider, RestrictedLockAngle, 0.04363323f);
            break;
        case Robot:
            robot_rider_start(*rider, context.practice ? "tester" : id.personality);
            ++robots_placed;
            break;
        }
        if (g_debug_level >= 1) {
            // Indexed by s.kind, so the table must follow the SlotKind values Local, Replayed,
            // Robot in that order.
            static const char* const kinds[] = {"local", "replayed", "robot"};
            const dReal* p = dBodyGetPosition(rider->bodies[BodyFrame]);
            log_printf("Slot %d: %s rider \"%s\" on %s, plate %s, at (%.1f, %.1f, %.1f)\n", slot,
                       kinds[s.kind], id.name, rider->bike.name, id.plate, p[0], p[1], p[2]);
        }
    }
};

} // namespace

void identities_clear() {
    for (RiderIdentity& id : g_identities) {
        // Zeroes every field, then demo_slot = -1 marks the slot as having no demo rider.
        memset(&id, 0, sizeof id);
        id.demo_slot = -1;
    }
}

void identity_set(char* field, int size, const char* text) {
    if (size <= 0) return;
    // Copies at most size - 1 characters and always terminates. Example: size 4 with "abcdef"
    // gives "abc". Null text gives an empty string, and size <= 0 writes nothing.
    size_t length = text ? strnlen(text, size_t(size) - 1) : 0;
    if (length) memcpy(field, text, length);
    field[length] = 0;
}

void race_free_riders(bool graphics) {
    for (int slot = 0; slot < k_max_riders; ++slot) {
        RiderSlot& s = g_slots[size_t(slot)];
        // Every slot is released, empty or not. The order is emptied at the end so it names no
        // freed slot.
        engine_sound_release_slot(slot);
        if (graphics) rider_visual_free(slot);
        rider_destroy(s.rider);
        s.rider = nullptr;
        s.kind = Replayed;
    }
    g_race.order_count = 0;
}

void race_start_position(const TimingGates& gates, float extent, int index, float& x, float& z,
                         float& angle) {
    int count = gates.slot_count;
    // Without gate slots, riders stand in a line along x, 5 units apart, from the middle of the
    // extent.
    if (count <= 0) {
        x = extent / 2 + 5.0f * float(index);
        z = extent / 2;
        angle = 0;
        return;
    }
    // Indices wrap over the gate slots. Each wrap adds a row 10 units further along (sin angle,
    // cos angle), the first row at 0.625. Example: 8 slots, index 10: slot 2, row 1, 10.625 away.
    const GateSlot& slot = gates.slots[index % count];
    int row = index / count;
    double back = (row + 1.0 / 16) * 10;
    angle = slot.angle;
    x = float(slot.x + std::sin(double(slot.angle)) * back);
    z = float(slot.z + std::cos(double(slot.angle)) * back);
}

int race_online_position(bool player, int assignment, int others_placed, int gate_slots) {
    // A player without an assignment takes index 0.
    if (player) return assignment >= k_no_server_slot ? 0 : assignment;
    // Other riders start at the second row and skip the player's index when it lies there.
    // Example: 8 gate slots, assignment 10: others 0, 1, 2 get 8, 9, 11.
    int index = others_placed + gate_slots;
    if (assignment < k_no_server_slot && assignment >= gate_slots && index >= assignment) ++index;
    return index;
}

void race_place_rider(Rider& rider, double x, double y, double z, double angle) {
    // The pose is reset first, so rotation and translation apply to the start pose rather than
    // piling onto an earlier placement.
    rider_reset_pose(rider);
    rider_rotate(rider, 0, 1, 0, angle);
    rider_translate(rider, x, y, z);
}

bool race_settle_rider(Rider& rider, const Terrain& terrain, TrackObjects& objects, float x, float z,
                       float angle) {
    // Starts at the clamped terrain height and steps up by k_settle_step until the rider is clear.
    // Once the rise reaches k_settle_max_rise, it gives up and leaves the rider at the last height
    // tried.
    double start = sample_height_under(terrain, x, z);
    double y = start;
    for (;;) {
        race_place_rider(rider, x, y, z, angle);
        if (!rider_intersects(rider, terrain, objects)) return true;
        if (y - start >= k_settle_max_rise) break;
        y += k_settle_step;
    }
    log_printf("Rider %d could not be placed clear of the ground and objects at (%.1f, %.1f): left %.1f ft "
               "above the ground\n",
               rider.slot, double(x), double(z), y - start);
    return false;
}

void race_free_riders_from(int first, bool graphics) {
    // A negative first starts at slot 0. Unlike race_free_riders, this skips empty slots and
    // leaves the race order as it is.
    for (int slot = first < 0 ? 0 : first; slot < k_max_riders; ++slot) {
        RiderSlot& s = g_slots[size_t(slot)];
        if (!s.rider) continue;
        engine_sound_release_slot(slot);
        if (graphics) rider_visual_free(slot);
        rider_destroy(s.rider);
        s.rider = nullptr;
        s.kind = Replayed;
    }
}

int race_load_ghost(const RaceSetupContext& context, int marks) {
    DemoOpenRequest open;
    open.time_trial = true;
    open.ghost = true;
    open.track = g_track.name.c_str();
    open.track_installed = context.track_installed;
    // Returns 0 with no track loaded or when no ghost demo opens.
    if (!g_track.loaded || !demo_open_playback(open)) return 0;
    const DemoHeader* demo = demo_playback_header();
    BikeLoader loader{context, {}};
    loader.quiet = true;
    int made = 0;
    // Ghosts go from slot 1 upward, leaving slot 0 for the player. Each ghost created starts with
    // marks passed set to marks, and the count of ghosts created is returned.
    for (int slot = 1; slot < k_max_riders && demo && loader.demo_riders_placed < demo->rider_count; ++slot) {
        loader.load(slot, LineupEmpty);
        if (Rider* r = g_slots[size_t(slot)].rider) {
            timing_set_marks_passed(r->timing, marks);
            ++made;
        }
    }
    return made;
}

void race_time_trial_restart(const RaceSetupContext& context) {
    // Streams are closed and every slot from 1 is freed before the player is moved.
    demo_playback_close();
    demo_record_stop();
    race_free_riders_from(1, context.graphics);
    Rider* player = g_slots[0].rider;
    const TimingGates& gates = g_track_objects.gates;
    LapLayout layout = lap_layout(gates);
    if (player && lap_layout_valid(layout)) {
        // The restart mark is two before the layout's first mark, not below 0. The player faces
        // the reverse of that checkpoint's direction.
        int mark = layout.first - 2 > 0 ? layout.first - 2 : 0;
        int index = lap_mark_checkpoint(gates, mark);
        if (index >= 0 && index < gates.checkpoint_count) {
            const Checkpoint& c = gates.checkpoints[index];
            float yaw = float(std::atan2(-double(c.direction[0]), -double(c.direction[2])));
            race_settle_rider(*player, g_terrain, g_track_objects, c.position[0], c.position[2], yaw);
            // Contacts collected at the player's old position are dropped after the move.
            if (g_physics.contact_group) dJointGroupEmpty(g_physics.contact_group);
        }
        // The mark count is set even when the checkpoint index is out of range.
        timing_set_marks_passed(player->timing, mark);
        g_time_trial.last_lap = 0;
        // The attempt is recorded from the gate, so its first lap can become the fastest lap.
        race_record_start(context);
    }
    race_refresh();
}

int race_reset(const RaceResetRequest& request, const RaceSetupContext& context) {
    series_record_pending();
    show_progress("Resetting...");
    log_printf("Resetting\n");
    g_progress.longest_gap = 0;
    g_progress.longest_gap_text[0] = 0;

    BikeLoader loader{context, {}};
    // The shuffle takes the clock of the race being left, read before the clock is set to 0 below.
    roster_shuffle(loader.roster, g_world.clock);

    show_progress_and_log("Remembering lines");
    if (g_track.loaded) {
        // The learned lines are written back; the store itself is kept for a race on the same track
        // and skill, so lines learned without line learning on still last the session.
        robot_lines_remember(context.learn);
        demo_playback_close();
    }
    show_progress_done("Remembering lines");
    demo_record_stop();
    demo_playback_close();
    int demo_riders = 0;

    show_progress("Cleaning up");
    log_printf("Deallocating bikes\n");
    race_free_riders(context.graphics);
    log_printf("Finished deallocating bikes\n");
    show_progress_done("Cleaning up");

    // The online flag is set here, before any of the steps below read it.
    g_race.online = context.online;
    g_world.clock = 0;
    g_race.minutes = request.minutes;
    g_race.laps = request.laps;
    g_race.five_second_mark = k_five_second_mark;
    if (g_race.online) {
        g_world.gate_drop_tick = context.server_gate_drop_tick;
    } else {
        double u = random_uniform();
        // Example: u = 0.5 gives 14 s, divided by seconds per tick.
        g_world.gate_drop_tick = int32_t((k_start_earliest + k_start_spread * u) / k_tick_length);
    }
    // A null line-up means a time trial.
    g_race.time_trial = request.lineup == nullptr;
    // Offline, identities, the start assignment, network ticks and history are cleared. Online
    // they are kept as the network client set them.
    if (!g_race.online) {
        identities_clear();
        g_race.server_start_assignment = k_no_server_slot;
        memset(g_race.newest_state_tick, 0, sizeof g_race.newest_state_tick);
        // Seam: the estimated server clock and the network counters are cleared here.
        history_reset();
    }

    // During playback the demo's track is wanted, and the demo's race length and start replace the
    // ones above.
    const char* wanted = context.wanted_track ? context.wanted_track : "";
    // A demo that opens replaces the track, race length and gate drop. If it fails to open, the
    // request's values stay.
    if (request.playback) {
        DemoOpenRequest open;
        open.picked = demo_playback_picked();
        open.time_trial = g_race.time_trial;
        open.track = wanted;
        open.ghost = g_race.time_trial;
        open.track_installed = context.track_installed;
        if (demo_open_playback(open)) {
            const DemoHeader* demo = demo_playback_header();
            wanted = demo->track;
            demo_riders = demo->rider_count;
            g_race.minutes = demo->minutes;
            g_race.laps = demo->laps;
            g_world.gate_drop_tick = demo->gate_drop_tick;
        }
    }
    // With graphics, texture and model generations advance before the load. A failed load returns
    // 0 with every rider already freed. Online, the terrain is then locked.
    if (track_needs_reload(g_track.loaded ? g_track.name.c_str() : nullptr, wanted, g_race.online,
                           g_terrain.terrain_modified, g_track.reload_requested)) {
        if (context.graphics) {
            texture_generation_advance();
            model_generation_advance();
        }
        ++g_race_setup.track_loads;
        if (!load_track(wanted, context.track_options)) return 0;
        if (g_race.online) g_terrain.terrain_locked = 1;
    }
    start_gate_reset();

    int32_t* codes = g_race_setup.lineup;
    // The time-trial line-up is the player alone in slot 0, with the clock started at
    // k_time_trial_clock.
    if (g_race.time_trial) {
        time_trial_state_reset();
        for (int i = 0; i < k_max_riders; ++i)
            codes[i] = i == 0 ? LineupPlayer : LineupEmpty;
        g_world.clock = k_time_trial_clock;
    } else {
        // The codes are copied into g_race_setup.lineup because choose_viewed_slot edits them.
        memcpy(codes, request.lineup->codes, sizeof g_race_setup.lineup);
    }
    choose_viewed_slot(codes, demo_riders);

    g_race_setup.lines_skill = request.skill;
    show_progress("Analyzing lines");
    robots_install();
    robot_lines_load(g_track.name, request.skill, g_track_objects.gates);
    show_progress_done("Analyzing lines");

    show_progress("Loading bikes");
    // Slots load in order, and the loader's counters carry across slots, so robots and online
    // riders take successive picks and positions.
    for (int slot = 0; slot < k_max_riders; ++slot)
        loader.load(slot, codes[slot]);
    show_progress_done("Loading bikes");
    history_reset();

    if (request.record) race_record_start(context);
    robot_lines_forget_picks();
    // Seam: the roost particle pool (2000 particles) is emptied here.

    add_messagef("%d MB texture memory used\n", int(g_texture_memory >> 20));
    if (context.graphics) {
        purge_textures(false);
        purge_models(false);
    }

    // During playback this uses the demo's minutes and laps. It runs before the time-trial restart
    // and the refresh below, which read the lap target.
    race_length_reset(g_race.minutes, g_race.laps);
    start_gate_raise(g_start_gate, g_track_objects, g_terrain, g_world.clock, g_world.gate_drop_tick);
    if (g_race.time_trial) race_time_trial_restart(context);

    log_printf("Max loading delay was %f (%s)\n", g_progress.longest_gap, g_progress.longest_gap_text);

    // Forces the recorder's first chunk at the start clock.
    demo_record_tick(g_world.clock, true);
    g_race.results_final = false;
    results_state_reset();
    // A replayed rider holds the race up only while its recording goes on.
    g_results_hooks.replay_newest_tick = history_newest_tick;
    race_refresh();

    // When the viewed slot ended up with no rider, the view goes to the leader.
    if (!g_slots[size_t(g_viewed_slot)].rider && g_race.order_count > 0) g_viewed_slot = g_race.order[0].slot;
    if (g_physics.contact_group) dJointGroupEmpty(g_physics.contact_group);
    Rider* viewed = g_slots[size_t(g_viewed_slot)].rider;
    // The player's setup is applied only when the viewed rider is Local.
    if (viewed && g_slots[size_t(g_viewed_slot)].kind == Local && context.apply_player_setup)
        context.apply_player_setup(*viewed);
    if (viewed && context.place_camera) {
        const dReal* p = dBodyGetPosition(viewed->bodies[BodyFrame]);
        // The camera aims 5 units above the viewed rider's frame.
        float at[3] = {float(p[0]), float(p[1] + 5), float(p[2])};
        context.place_camera(at);
    }
    size_working_set();
    return 1;
}

void race_record_start(const RaceSetupContext& context) {
    static DemoRider riders[k_max_riders];
    for (int slot = 0; slot < k_max_riders; ++slot) {
        const RiderIdentity& id = g_identities[slot];
        DemoRider& r = riders[slot];
        const Rider* rider = g_slots[size_t(slot)].rider;
        // The bike as created (an old name already mapped).
        demo_field_set(r.bike, sizeof r.bike, rider ? rider->bike.name : id.bike, true);
        demo_field_set(r.body, sizeof r.body, id.body, true);
        demo_field_set(r.bike_graphics, sizeof r.bike_graphics, id.bike_graphics, true);
        demo_field_set(r.wheels, sizeof r.wheels, id.wheels, true);
        demo_field_set(r.head, sizeof r.head, id.head, true);
        demo_field_set(r.plate, sizeof r.plate, id.plate, false);
        demo_field_set(r.name, sizeof r.name, id.name, false);
    }
    DemoRecordRequest request;
    request.time_trial = g_race.time_trial;
    request.backups = context.demo_backups;
    request.who.connected = g_race.online;
    // The same spectator test as in race_replay.cpp: online with the local server slot outside the
    // slot range.
    request.who.spectator =
        g_race.online && (g_race.local_server_slot < 0 || g_race.local_server_slot >= k_max_riders);
    request.minutes = g_race.minutes;
    request.laps = g_race.laps;
    request.gate_drop_tick = g_world.gate_drop_tick;
    // The track recorded is the loaded one, else the wanted one, else an empty name.
    request.track =
        g_track.loaded ? g_track.name.c_str() : (context.wanted_track ? context.wanted_track : "");
    request.riders = riders;
    demo_record_start(request);
}

void race_setup_state_reset() {
    g_race_setup = RaceSetupState{};
    // lines_skill is set to -1 instead of its default after the reset.
    g_race_setup.lines_skill = -1;
    start_gate_reset();
    robots_state_reset();
}
