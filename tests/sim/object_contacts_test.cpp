// Riders against the track's statues in the contact step, and the ruts the wheels wear into the
// ground.
#include "contact_fixture.h"
#include "sim/control.h"
#include "sim/object_contacts.h"
#include "track/terrain_edit.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <algorithm>
#include <filesystem>

namespace {

// Fixture that resets the track hooks and the global statue list around each test, and writes
// block.shp under the test home, which statue() loads as "@block.shp".
struct ObjectContacts : ContactTest {
    void SetUp() override {
        ContactTest::SetUp();
        track_hooks_reset();
        sim_install_track_hooks();
        track_objects_free(g_track_objects);
        track_objects_init(g_track_objects);
        // The shape file has to exist before any statue names "@block.shp".
        std::filesystem::create_directories(home.home_root());
        write_file(home.home_root() + "block.shp", "1\n0 0 0\n2 1 25000 2500\n");
    }
    // Undoes SetUp in reverse: statues freed, hooks reset, then the base fixture torn down.
    void TearDown() override {
        track_objects_free(g_track_objects);
        track_hooks_reset();
        ContactTest::TearDown();
    }
    // Adds a statue on the ground at (x, z) and returns its index; the bins are rebuilt after
    // every add because contact lookups find statues through them.
    int statue(float x, float z, bool gate_piece = false) {
        int i = add_statue(g_track_objects, g_terrain, x, 0, z, 0, "null", "null", "@block.shp", "test");
        g_track_objects.statues[i].gate_piece = gate_piece ? 1 : 0;
        statue_bins_build(g_track_objects, g_terrain);
        return i;
    }
    // Every body gets the same velocity, so the whole bike rolls towards -z at once.
    void roll(Rider& r, double speed) {
        for (dBodyID body : r.bodies)
            dBodySetLinearVel(body, 0, 0, -speed);
    }
    double frame_z(const Rider& r) { return dBodyGetPosition(rider_frame(r))[2]; }
};

// The blocked rider starts at z 60 with the block at 52: its frame must stay more than a foot
// behind the block, while the free rider passes at least 4 ft beyond that line.
TEST_F(ObjectContacts, AStatueInTheWayStopsTheRiderAndRecordsTheTouch) {
    // Two riders rolling at 12 ft/s towards -z; a block stands 6 ft ahead of the first only.
    Rider& blocked = place(40, 60);
    Rider& free_rider = place(80, 60);
    int block = statue(40, 52);
    int aside = statue(120, 52);
    ASSERT_NE(g_track_objects.statues[block].shape, nullptr);
    roll(blocked, 12);
    roll(free_rider, 12);
    run(256);
    EXPECT_GT(frame_z(blocked), 52 + 1) << "the block holds the bike back";
    EXPECT_LT(frame_z(free_rider), 52 - 4) << "the same ride without a block";
    EXPECT_GT(g_track_objects.statues[block].touch_tick, 0);
    EXPECT_LE(g_track_objects.statues[block].touch_tick, g_world.clock);
    // A statue nothing touched keeps -1.
    EXPECT_EQ(g_track_objects.statues[aside].touch_tick, -1);
}

// With the gate dropping at tick 200, a gate piece is still met 1280 ticks after the drop (1480)
// but not at 1481; a statue that is not a gate piece is never met by a replayed rider.
TEST_F(ObjectContacts, ReplayedRidersMeetOnlyTheGatePiecesAfterTheDrop) {
    struct Case {
        bool gate_piece;
        int32_t clock;
        bool touched;
    } cases[] = {{true, 100, true}, {true, 1280 + 200, true}, {true, 1280 + 201, false}, {false, 100, false}};
    Rider& r = place(40, 60);
    g_slots[size_t(r.slot - 1)].kind = Replayed;
    g_world.gate_drop_tick = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        // Fresh statues for each case, so every touch_tick starts untouched.
        track_objects_free(g_track_objects);
        track_objects_init(g_track_objects);
        const dReal* p = dBodyGetPosition(rider_frame(r));
        int s = statue(float(p[0]), float(p[2]), c.gate_piece); // right where the bike is
        g_world.clock = c.clock;
        world_contacts(nullptr, 0);
        // Clears the contact joints world_contacts made, so they do not pile up from case to case.
        dJointGroupEmpty(g_physics.contact_group);
        EXPECT_EQ(g_track_objects.statues[s].touch_tick >= 0, c.touched);
    }
}

TEST_F(ObjectContacts, WheelsWearRutsUnlessTheGroundIsLocked) {
    struct Case {
        bool locked;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locked);
        // Flat ground at height 0: any drop in a sample after riding is a rut.
        make_test_terrain(g_terrain, 7, [](double, double) { return 0.0; });
        g_terrain.terrain_locked = c.locked ? 1 : 0;
        std::vector<float> before = g_terrain.heights;
        Rider& r = place(80, 150);
        float inputs[ControlCount] = {};
        inputs[Throttle] = 1;
        // Each tick records and applies ruts at erosion 100 after the physics step.
        for (int i = 0; i < 512; ++i) {
            rider_apply_inputs(r, inputs);
            world_contacts(nullptr, 0);
            world_step();
            rut_record(g_terrain, r);
            rut_apply(g_terrain, r, 100);
            rider_step(r);
            ++g_world.clock;
        }
        float deepest = 0;
        // Starts at 0, so only samples that sank count; raised ground is ignored.
        for (size_t i = 0; i < before.size(); ++i)
            deepest = std::min(deepest, g_terrain.heights[i] - before[i]);
        if (c.locked) {
            EXPECT_EQ(g_terrain.heights, before);
            EXPECT_EQ(g_terrain.terrain_modified, 0);
        } else {
            EXPECT_GT(g_contact_stats.rut_marks_applied, 0);
            EXPECT_LT(deepest, -0.01f) << "a rut worn into the ground";
            EXPECT_EQ(g_terrain.terrain_modified, 3);
            EXPECT_LT(g_terrain.min_height, 0.0f);
        }
        // The rider is removed by hand so the next case places a fresh one on fresh terrain.
        riders.erase(std::find(riders.begin(), riders.end(), &r));
        g_slots[size_t(r.slot - 1)].rider = nullptr;
        rider_destroy(&r);
        contact_state_reset();
    }
}

} // namespace
