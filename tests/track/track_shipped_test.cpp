// The shipped tracks load as whole track folders, with every object their files describe, and give
// back every allocation when unloaded.
#include "base/alloc.h"
#include "sim/object_contacts.h"
#include "track_fixture.h"

#include <cstdio>

namespace {

TEST(TrackShipped, ShippedTracksLoadWithTheirObjects) {
    TestHome home;
    // KV_HOME points at the build folder, so "tracks/<name>" below resolves to the shipped track,
    // and the search paths, track state and hooks are reset before the loads so no earlier test's
    // setup carries over.
    ScopedEnv data("KV_HOME", build_dir().c_str());
    search_paths_reset();
    track_state_reset();
    track_hooks_reset();
    sim_install_track_hooks();
    for (const char* name : {"tarnwick", "testbed"}) {
        SCOPED_TRACE(name);
        std::string folder = build_dir() + "/tracks/" + name + "/";
        // Checking for the tilemap first keeps a missing build artefact from showing up as a
        // vaguer load failure further down.
        ASSERT_TRUE(file_exists(folder + "tilemap")) << "the build ships it";
        // Clearing the ring per track means the message check at the end only sees what this
        // track's load reported.
        messages_clear();
        int before = 0;
        {
            ScopedEnv check("KV_CHECK_ALLOC", "1");
            // The tracker is reset and counted while KV_CHECK_ALLOC is set, so the count after
            // unload_track can be compared against this baseline.
            allocation_tracker_reset();
            before = allocation_tracker_count();
            ASSERT_EQ(load_track((std::string("tracks/") + name).c_str(), TrackLoadOptions{}), 1)
                << message_line(0);
            const TrackObjects& o = g_track_objects;
            // Only records from file_*_from upward came from the track's own files; the statues
            // below file_statues_from are reported as gate pieces in the summary line.
            int file_billboards = o.billboards.count - o.file_billboards_from;
            int file_statues = o.statues.count - o.file_statues_from;
            // The summary is printed for the log only; nothing in it is checked.
            printf(
                "%s: %d gate slots, %d checkpoints, first lap %d, normal lap %d, %d flaggers%s%s, "
                "%d billboards, %d statues (%d gate pieces), %d shapes, %d cameras, %zu decals, %d flares\n",
                name, o.gates.slot_count, o.gates.checkpoint_count, o.gates.first_lap.count,
                o.gates.normal_lap.count, o.flaggers.count, o.starter.present ? " + starter" : "",
                o.lap_board.present ? " + lap board" : "", file_billboards, file_statues, o.file_statues_from,
                o.shapes.count, o.cameras.count, g_terrain.decals.size(), o.lighting.flares.count);
            // Every object file the track has gives objects.
            if (file_exists(folder + "timing_gates")) {
                EXPECT_GT(o.gates.slot_count, 0);
                EXPECT_EQ(o.gates.enabled, 1);
            }
            auto has = [&](const char* file) { return file_exists(folder + file); };
            // Each check reads "no such file, or its objects are present", so a track without the
            // file passes. Flaggers are checked through the starter rather than a count.
            EXPECT_TRUE(!has("flaggers") || o.starter.present);
            EXPECT_TRUE(!has("billboards") || file_billboards > 0);
            EXPECT_TRUE(!has("statues") || file_statues > 0);
            EXPECT_TRUE(!has("cameras") || o.cameras.count > 0);
            EXPECT_TRUE(!has("decals") || !g_terrain.decals.empty());
            // A statue with a non-negative shape_index must have its shape pointer resolved; the
            // failure names the shape.
            for (const Statue& s : o.statues)
                EXPECT_TRUE(s.shape_index < 0 || s.shape != nullptr) << statue_shape_name(o, s);
            // The shipped files read cleanly: no refused names, missing shapes or unknown keywords.
            for (int i = 0; i < k_message_ring_size && message_line(i)[0]; ++i)
                ADD_FAILURE() << "message while loading: " << message_line(i);
            unload_track();
            // Unloading must give back everything the load allocated, bringing the count back to
            // the baseline.
            EXPECT_EQ(allocation_tracker_count(), before);
            allocation_tracker_reset();
        }
    }
    // These resets run again at the end so that later tests see neither the sim's hooks nor the
    // build folder's search paths.
    track_hooks_reset();
    search_paths_reset();
}

} // namespace
