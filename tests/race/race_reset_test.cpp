// The race set-up on a small generated track: the line-up codes, the positions behind the gate, the
// identities and kinds, the start time, the reload rule, the time trial and what it logs. The stock
// archive of the build supplies the bikes' collision shapes and the gate pieces' shape; the track
// lies in the test's home folder.
#include "race/identity.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/race_reset.h"
#include "race/roster.h"
#include "race/start_gate.h"
#include "race/timing.h"

#include "base/messages.h"
#include "data/search_paths.h"
#include "sim/contact.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "sim/shapes.h"
#include "test_support.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// A flat square track of 2^size_log2 tiles (cells of 10 ft) with its heights in a ':' block.
void write_flat_track(const std::string& dir, int size_log2) {
    std::filesystem::create_directories(dir);
    int side = 2 * (1 << size_log2) + 1;
    char header[96];
    snprintf(header, sizeof header, "%d 10 0 10\n:", size_log2);
    write_file(dir + "/terrain.hf", std::string(header) + std::string(size_t(side) * side * 2, '\0'));
    write_file(dir + "/shading.ppm", "P6 " + std::to_string(side) + " " + std::to_string(side) + " 255\n" +
                                         std::string(size_t(side) * side * 3, char(200)));
    write_file(dir + "/texturelist", "grass.png\n");
    int tiles = 1 << size_log2;
    write_file(dir + "/tilemap", std::string(size_t(tiles) * tiles, '\0'));
}

// `slots` gate slots 5 ft apart along x at z = 300, facing -z; one checkpoint at (300, 100) facing -z
// that is the whole lap.
std::string gates_text(int slots) {
    std::string text = "startinggate:\n";
    for (int i = 0; i < slots; ++i)
        text += "[ " + std::to_string(200 + 5 * i) + " 0 300 ] 0\n";
    text += "checkpoints:\n10 [ 300 0 100 ] [ 0 0 -1 ]\nfirstlap:\n0\nnormallap:\n0\n";
    return text;
}

struct RaceReset : testing::Test {
    TestHome home;
    ScopedEnv data{"KV_HOME", build_dir().c_str()};
    std::string log_path = home.home / "log.txt";
    ScopedEnv log_env{"VORL_LOGFILE", log_path.c_str()};
    std::string dir = home.home_root() + "tracks/fix";
    RaceSetupContext context;
    Lineup lineup{};

    void SetUp() override {
        search_paths_reset();
        track_state_reset();
        track_hooks_reset();
        shape_cache_reset();
        sim_install_track_hooks();
        race_state_reset();
        race_setup_state_reset();
        messages_clear();
        ASSERT_TRUE(file_exists(build_dir() + "/zzzz.saf")) << "the build's stock archive";
        ASSERT_TRUE(world_create());
        write_flat_track(dir, 5);
        write_file(dir + "/timing_gates", gates_text(20));
        context.wanted_track = "tracks/fix";
        context.player.plate = "7";
        context.player.bike = "250sxf(2016)";
        context.player.name = "Tester";
    }
    void TearDown() override {
        race_free_riders(false);
        track_state_reset();
        world_destroy();
        track_hooks_reset();
        shape_cache_reset();
        race_state_reset();
        race_setup_state_reset();
        search_paths_reset();
    }
    int reset(const Lineup* codes, int32_t minutes = 0, int32_t laps = 5) {
        RaceResetRequest request;
        request.lineup = codes;
        request.minutes = minutes;
        request.laps = laps;
        return race_reset(request, context);
    }
    static std::vector<int> occupied() {
        std::vector<int> slots;
        for (int i = 0; i < k_max_riders; ++i)
            if (g_slots[size_t(i)].rider) slots.push_back(i);
        return slots;
    }
    static const dReal* frame(int slot) {
        return dBodyGetPosition(g_slots[size_t(slot)].rider->bodies[BodyFrame]);
    }
};

TEST_F(RaceReset, LineUpCodes) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> codes;
        std::vector<int> occupied;
        int viewed;
    } cases[] = {
        {"two players: the first keeps it, the second slot stays empty",
         {{3, LineupPlayer}, {6, LineupPlayer}, {8, LineupRobot}},
         {3, 8},
         3},
        {"all zeros: one robot in slot 0, viewed", {}, {0}, 0},
        {"the first rider asked for is viewed without a player",
         {{4, LineupRobot}, {9, LineupRobot250}},
         {4, 9},
         4},
        {"another player offline has no identity: empty", {{2, LineupOnline}, {5, LineupRobot}}, {5}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lineup l{};
        for (auto [slot, code] : c.codes)
            l.codes[slot] = code;
        ASSERT_EQ(reset(&l), 1);
        EXPECT_EQ(occupied(), c.occupied);
        EXPECT_EQ(g_viewed_slot, c.viewed);
    }
    // The player's identity and kind; robots' kinds, names and personalities.
    Lineup l{};
    l.codes[1] = LineupPlayer;
    l.codes[2] = LineupRobot;
    ASSERT_EQ(reset(&l), 1);
    EXPECT_EQ(g_slots[1].kind, Local);
    EXPECT_STREQ(g_identities[1].plate, "7");
    EXPECT_STREQ(g_identities[1].name, "Tester");
    EXPECT_STREQ(g_slots[1].rider->bike.name, "250sxf(2016)");
    EXPECT_STREQ(g_slots[1].rider->number_text, "7");
    EXPECT_EQ(g_slots[2].kind, Robot);
    EXPECT_STREQ(g_identities[2].name, "Zuzuvaraz");
    EXPECT_NE(g_identities[2].personality, nullptr);
    EXPECT_EQ(g_slots[1].rider->slot, 2) << "1-based";
    // The local start position is the player's frame.
    EXPECT_FLOAT_EQ(g_race.local_start[0], float(frame(1)[0]));
    EXPECT_FLOAT_EQ(g_race.local_start[2], float(frame(1)[2]));
}

TEST_F(RaceReset, RobotIdentitiesFromTheShuffledRoster) {
    // Shuffled with the race clock before the set-up.
    g_world.clock = 4321;
    RosterOrder order;
    roster_shuffle(order, 4321);
    Lineup l{};
    l.codes[0] = LineupPlate + 12; // no roster plate is 12
    l.codes[1] = LineupRobot;
    ASSERT_EQ(reset(&l), 1);
    const RosterEntry& first = roster_entry(order.entries[0]);
    EXPECT_STREQ(g_identities[0].plate, "12");
    EXPECT_STREQ(g_identities[0].bike, first.bike) << "the entry at the current shuffled position";
    EXPECT_STREQ(g_identities[1].plate, roster_entry(order.entries[1]).plate);
    EXPECT_EQ(g_slots[0].kind, Robot);
    // Old bike names ride the current models.
    for (int slot : {0, 1}) {
        std::string bike = g_identities[slot].bike;
        std::string model = g_slots[size_t(slot)].rider->bike.name;
        if (bike == "crf250" || bike == "kx250f" || bike == "rmz250" || bike == "yz250f")
            EXPECT_EQ(model, bike + "(2008)");
        else
            EXPECT_EQ(model, bike);
    }
}

TEST_F(RaceReset, ARobotOnA125WhenOnly250sAreLeftStillRides) {
    // Twenty 125s in the roster: the 21st robot asking for one rides the entry at its position.
    Lineup l{};
    for (int i = 0; i < 22; ++i)
        l.codes[i] = LineupRobot125;
    write_file(dir + "/timing_gates", gates_text(40));
    ASSERT_EQ(reset(&l), 1);
    for (int i = 0; i < 22; ++i) {
        ASSERT_NE(g_slots[size_t(i)].rider, nullptr) << i;
        bool small = strstr(g_identities[i].bike, "125") != nullptr;
        EXPECT_EQ(small, i < 20) << i << " " << g_identities[i].bike;
    }
}

TEST_F(RaceReset, TwoResetsAtClockZeroShuffleAlike) {
    Lineup l{};
    for (int i = 0; i < 12; ++i)
        l.codes[i] = i % 3 == 0 ? LineupRobot125 : LineupRobot;
    std::vector<std::string> first, second;
    for (std::vector<std::string>* plates : {&first, &second}) {
        g_world.clock = 0;
        ASSERT_EQ(reset(&l), 1);
        for (int i = 0; i < 12; ++i)
            plates->push_back(g_identities[i].plate);
    }
    EXPECT_EQ(first, second);
    g_world.clock = 99;
    ASSERT_EQ(reset(&l), 1);
    std::vector<std::string> third;
    for (int i = 0; i < 12; ++i)
        third.push_back(g_identities[i].plate);
    EXPECT_NE(first, third) << "another clock, another order";
}

TEST_F(RaceReset, PositionsBehindTheGate) {
    Lineup l{};
    for (int i = 0; i < 21; ++i)
        l.codes[i] = LineupRobot;
    ASSERT_EQ(reset(&l), 1);
    // Neighbouring lanes 5 ft apart along x, all facing -z from the first row 5/8 ft behind the slots.
    for (int i = 1; i < 20; ++i) {
        EXPECT_NEAR(frame(i)[0] - frame(i - 1)[0], 5, 1e-6) << i;
        EXPECT_NEAR(frame(i)[2], frame(0)[2], 1e-6) << i;
    }
    // The 21st rider on 20 slots: slot 0's lane, one row (10 ft) further back.
    EXPECT_NEAR(frame(20)[0], frame(0)[0], 1e-6);
    EXPECT_NEAR(frame(20)[2] - frame(0)[2], 10, 1e-6);
    // Each stands on its wheels just clear of the ground, no two touching.
    for (int i = 0; i < 21; ++i) {
        Rider& r = *g_slots[size_t(i)].rider;
        EXPECT_FALSE(rider_touches_terrain(r, g_terrain)) << i;
        double lowest = 1e9;
        for (const WheelRecord* w : {&r.front_wheel, &r.rear_wheel})
            lowest = std::min(lowest, dBodyGetPosition(w->body)[1] - w->ring_radius - w->tube_radius);
        EXPECT_LT(lowest, 0.25 + 1e-6) << i;
        EXPECT_GT(lowest, -1e-6) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(riders_touch(r, *g_slots[size_t(j)].rider)) << i << " " << j;
    }
}

TEST_F(RaceReset, WithoutGateSlotsRidersStandFiveFeetApartFromTheCentre) {
    write_file(dir + "/timing_gates", gates_text(0));
    Lineup l{};
    for (int i = 0; i < 3; ++i)
        l.codes[i] = LineupRobot;
    ASSERT_EQ(reset(&l), 1);
    ASSERT_EQ(g_track_objects.gates.slot_count, 0);
    float x, z, angle;
    race_start_position(g_track_objects.gates, g_terrain.extent, 2, x, z, angle);
    EXPECT_FLOAT_EQ(x, g_terrain.extent / 2 + 10);
    EXPECT_FLOAT_EQ(z, g_terrain.extent / 2);
    EXPECT_FLOAT_EQ(angle, 0);
    for (int i = 1; i < 3; ++i) {
        EXPECT_NEAR(frame(i)[0] - frame(i - 1)[0], 5, 1e-6);
        EXPECT_NEAR(frame(i)[2], frame(0)[2], 1e-6);
    }
    EXPECT_NEAR(frame(0)[0], g_terrain.extent / 2, 1e-4) << "the bike is built along z";
}

TEST_F(RaceReset, StartTimeRaceLengthAndTheRaisedGate) {
    Lineup l{};
    l.codes[0] = LineupPlayer;
    for (int32_t clock : {0, 1, 77, 5000, 123456}) {
        g_world.clock = clock;
        ASSERT_EQ(reset(&l, 0, 5), 1);
        EXPECT_EQ(g_world.clock, 0);
        EXPECT_GE(g_world.gate_drop_tick, 13 * 128);
        EXPECT_LT(g_world.gate_drop_tick, 15 * 128);
    }
    EXPECT_EQ(g_race.lap_target, 5);
    EXPECT_EQ(g_race.half_race_lap, 3);
    EXPECT_EQ(g_race.five_second_mark, 640);
    EXPECT_FALSE(g_race.time_trial);
    EXPECT_FALSE(g_race.results_final);
    EXPECT_EQ(g_race.order_count, 1);
    ASSERT_EQ(g_start_gate.count, 20);
    for (int i = 0; i < g_start_gate.count; ++i)
        EXPECT_EQ(g_start_gate.pieces[i].raised, 1);
    ASSERT_EQ(reset(&l, 10 * 60 * 128, 2), 1);
    EXPECT_EQ(g_race.lap_target, k_lap_unknown);
    EXPECT_EQ(g_race.minutes, 10 * 60 * 128);
}

TEST_F(RaceReset, ATimeTrialStartsAt300SecondsWithTheGateDown) {
    Lineup l{};
    l.codes[5] = LineupRobot;
    ASSERT_EQ(reset(&l), 1);
    ASSERT_EQ(reset(nullptr, 0, 1000), 1);
    EXPECT_TRUE(g_race.time_trial);
    EXPECT_EQ(g_world.clock, 38400);
    EXPECT_EQ(occupied(), std::vector<int>{0});
    EXPECT_EQ(g_slots[0].kind, Local);
    EXPECT_EQ(g_viewed_slot, 0);
    for (int i = 0; i < g_start_gate.count; ++i)
        EXPECT_EQ(g_start_gate.pieces[i].raised, 0) << i;
    // The player waits at the gate of mark max(F - 2, 0), facing through it.
    const Checkpoint& c = g_track_objects.gates.checkpoints[0];
    const dReal* f = frame(0);
    EXPECT_NEAR(std::hypot(f[0] - c.position[0], f[2] - c.position[2]), 3.6, 0.5);
    const dReal* R = dBodyGetRotation(g_slots[0].rider->bodies[BodyFrame]);
    EXPECT_GT(-R[2] * c.direction[0] - R[10] * c.direction[2], 0.99) << "facing along the gate's direction";
    EXPECT_EQ(g_slots[0].rider->timing.marks_passed, 0);
}

TEST_F(RaceReset, TheTrackIsLoadedOnlyWhenTheReloadRuleSaysSo) {
    Lineup l{};
    ASSERT_EQ(reset(&l), 1);
    EXPECT_EQ(g_race_setup.track_loads, 1);
    EXPECT_TRUE(g_track.loaded);
    ASSERT_EQ(reset(&l), 1);
    EXPECT_EQ(g_race_setup.track_loads, 1) << "the same track again";
    g_track.reload_requested = true;
    ASSERT_EQ(reset(&l), 1);
    EXPECT_EQ(g_race_setup.track_loads, 2);
    // A track that cannot be loaded: 0, and every slot empty.
    context.wanted_track = "tracks/missing";
    EXPECT_EQ(reset(&l), 0);
    EXPECT_TRUE(occupied().empty());
}

TEST_F(RaceReset, EveryRiderStartsAfresh) {
    Lineup l{};
    l.codes[0] = LineupPlayer;
    l.codes[1] = LineupRobot;
    ASSERT_EQ(reset(&l), 1);
    Rider& r = *g_slots[0].rider;
    r.crash_count = 3;
    timing_set_mark_tick(r.timing, 0, 100);
    timing_set_marks_passed(r.timing, 1);
    ASSERT_EQ(reset(&l), 1);
    for (int slot : {0, 1}) {
        EXPECT_EQ(g_slots[size_t(slot)].rider->crash_count, 0);
        EXPECT_EQ(g_slots[size_t(slot)].rider->timing.marks_passed, 0);
        EXPECT_FALSE(g_slots[size_t(slot)].rider->timing.finished);
    }
}

TEST_F(RaceReset, OnlineTheServerPlacesThePlayerAndTheOthersBehindTheGate) {
    context.online = true;
    context.server_gate_drop_tick = 1777;
    g_race.server_start_assignment = 1;
    // The network client has filled the identities of the player and the other players.
    for (int slot : {0, 1, 2})
        identity_set(g_identities[slot].bike, k_identity_name, "250sxf(2016)");
    Lineup l{};
    l.codes[0] = LineupOnline;
    l.codes[1] = LineupPlayer;
    l.codes[2] = LineupOnline;
    ASSERT_EQ(reset(&l), 1);
    EXPECT_EQ(g_world.gate_drop_tick, 1777);
    EXPECT_TRUE(g_terrain.terrain_locked) << "an online race cannot be deformed";
    EXPECT_EQ(g_slots[1].kind, Local);
    EXPECT_EQ(g_slots[0].kind, Replayed);
    EXPECT_EQ(g_slots[2].kind, Replayed);
    // The player at its assignment, gate slot 1; the others after the gate's 20 places.
    float x, z, angle;
    race_start_position(g_track_objects.gates, g_terrain.extent, 1, x, z, angle);
    EXPECT_NEAR(frame(1)[0], x, 1e-4);
    EXPECT_NEAR(frame(0)[2] - frame(1)[2], 10, 1e-4) << "index 20: second row";
    EXPECT_NEAR(frame(0)[0], 200, 1e-4);
    EXPECT_NEAR(frame(2)[0], 205, 1e-4) << "index 21";
    // Replayed riders are placed from their recordings, not simulated, and steer softly.
    Rider& other = *g_slots[0].rider;
    EXPECT_LE(other.activity, k_frozen_activity);
    EXPECT_FLOAT_EQ(setup_get_value(other, RollDamping), 100);
    EXPECT_FLOAT_EQ(setup_get_value(other, FullLockSpeed), 5);
    EXPECT_FLOAT_EQ(setup_get_value(other, RestrictedLockSpeed), 50);
    EXPECT_NEAR(setup_get_value(other, RestrictedLockAngle), 0.04363323, 1e-6);
}

TEST(OnlinePosition, ThePlayersIndexIsSkipped) {
    struct Case {
        bool player;
        int assignment, placed, gates, index;
    } cases[] = {
        {true, 7, 0, 20, 7},    {true, k_no_server_slot, 0, 20, 0},
        {false, 7, 0, 20, 20},  {false, 7, 3, 20, 23},
        {false, 22, 1, 20, 21}, {false, 22, 2, 20, 23},
        {false, 22, 5, 20, 26},
    };
    for (const Case& c : cases)
        EXPECT_EQ(race_online_position(c.player, c.assignment, c.placed, c.gates), c.index)
            << c.player << " " << c.assignment << " " << c.placed;
}

TEST_F(RaceReset, SettlingGivesUpUnderAnObjectItCannotClear) {
    // A column of spheres 64 ft high over the first lane: the rider is raised 32 ft at most and left
    // there, with a log line, instead of climbing for ever. The rider two lanes on is not in it.
    std::string tower = "11\n";
    for (int i = 0; i < 11; ++i)
        tower += "0 " + std::to_string(6 * i) + " 0 4 1 25000 2500\n";
    write_file(dir + "/tower.shp", tower);
    write_file(dir + "/statues", "[ 200 0 305 ] 0 null null @tracks/fix/tower.shp\n");
    Lineup l{};
    l.codes[0] = LineupRobot;
    l.codes[2] = LineupRobot;
    ASSERT_EQ(reset(&l), 1);
    ASSERT_NE(g_slots[0].rider, nullptr);
    // The ground is flat at 0: the build pose raised by the most the settling tries.
    EXPECT_NEAR(frame(0)[1] - g_slots[0].rider->bike.frame_position[1], k_settle_max_rise, 1e-4);
    EXPECT_LT(frame(2)[1] - g_slots[2].rider->bike.frame_position[1], 0.5);
    std::string log = read_file(log_path);
    EXPECT_NE(log.find("Rider 1 could not be placed clear of the ground and objects"), std::string::npos);
    EXPECT_EQ(log.find("Rider 3 could not"), std::string::npos);
}

TEST_F(RaceReset, ARiderPlacedFromItsRecordingLeaningOnTheGateHoldsIt) {
    // A replayed rider is not simulated, but the piece it rests on stops falling all the same, until
    // 10 s after the drop.
    Lineup l{};
    l.codes[0] = LineupRobot;
    ASSERT_EQ(reset(&l), 1);
    Rider& r = *g_slots[0].rider;
    g_slots[0].kind = Replayed;
    rider_freeze(r);
    rider_translate(r, 0, 0, -2.2); // the front wheel onto the piece's hinge
    Statue& piece = g_track_objects.statues[g_track_objects.gates.slots[0].statue];
    ASSERT_NE(piece.shape, nullptr);
    ASSERT_NE(rider_track_object_touches(r, g_track_objects, g_terrain.extent, -1, true), 0);
    g_world.clock = g_world.gate_drop_tick + 5;
    world_contacts(nullptr, 0);
    EXPECT_EQ(piece.touch_tick, g_world.clock);
    EXPECT_LE(r.activity, k_frozen_activity) << "still placed from its recording";
    g_world.clock = g_world.gate_drop_tick + 10 * 128 + 1;
    world_contacts(nullptr, 0);
    EXPECT_EQ(piece.touch_tick, g_world.gate_drop_tick + 5) << "left alone 10 s after the drop";
    if (g_physics.contact_group) dJointGroupEmpty(g_physics.contact_group);
}

TEST_F(RaceReset, LogsAndProgressInOrder) {
    Lineup l{};
    l.codes[0] = LineupRobot;
    ASSERT_EQ(reset(&l), 1);
    std::string log = read_file(log_path);
    size_t at = 0;
    for (const char* line :
         {"Resetting\n", "Remembering lines\n", "Deallocating bikes\n", "Finished deallocating bikes\n",
          "Scanning\n", "Loading terrain", "Max loading delay was ", "Setting working set range"}) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
    bool memory = false;
    for (int i = 0; i < 20; ++i)
        memory |= strstr(message_line(i), "MB texture memory used") != nullptr;
    EXPECT_TRUE(memory);
    EXPECT_STREQ(g_progress.last_text, "Loading bikes...done");
}

} // namespace
