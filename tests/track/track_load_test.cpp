// Loading and unloading a track folder: the order and texts of a load, the fingerprint, the reload
// rule, and what a failed load leaves behind.
#include "base/alloc.h"
#include "data/sha1.h"
#include "platform/log.h"
#include "sim/object_contacts.h"
#include "track_fixture.h"

#include <cstdio>
#include <cstring>

namespace {

// Two start slots, two checkpoints, and laps visiting them as 0,1 and 1,0; used by the full track
// and the broken one.
const char* const k_gates = "startinggate:\n"
                            "[ 20 0 30 ] 0\n"
                            "[ 24 0 30 ] 0\n"
                            "checkpoints:\n"
                            "8 [ 40 0 40 ] [ 0 0 -1 ]\n"
                            "8 [ 40 0 20 ] [ -1 0 0 ]\n"
                            "firstlap:\n0 1\n"
                            "normallap:\n1 0\n";

// SHA-1 as 40 hex digits plus the terminator, the same form track_hash_hex writes.
std::string hex_of(const std::string& bytes) {
    char out[41];
    sha1_of(bytes.data(), bytes.size(), out);
    return out;
}

std::string loaded_hash() {
    char out[41];
    track_hash_hex(out);
    return out;
}

// The log so far (the test's VORL_LOGFILE).
std::string log_text(const std::string& path) {
    return read_file(path);
}

// Each text appears in the log after the one before.
void expect_in_order(const std::string& log, const std::vector<std::string>& texts) {
    // Searching resumes after the previous match, so a text must appear later than the one before.
    // A missing text does not advance the position, so the texts after it are still checked.
    size_t at = 0;
    for (const std::string& t : texts) {
        size_t found = log.find(t, at);
        EXPECT_NE(found, std::string::npos) << "'" << t << "' missing or out of order";
        if (found != std::string::npos) at = found + t.size();
    }
}

struct TrackLoad : TrackTest {
    // Writes every object file: three flagger lines of different shapes, a billboard with a
    // #00ff00# colour prefix, and two statues sharing hay.shp.
    void full_track() {
        put("lighting", "fog [ 0.5 0.5 0.5 ] 0.001\nflare_element [ 0 1 ] [ 1 1 1 ] 0.1 @flare.png\n"
                        "flare_vector [ 1 1 1 ]\n");
        put("timing_gates", k_gates);
        put("flaggers", "[ 10 0 10 ] [ 20 0 10 ] 6 0.5 2 @s1.png @s2.png @s3.png @s4.png @s5.png\n"
                        "[ 30 0 30 ] 5 1 @lap.png @last.png @half.png @done.png\n"
                        "[ 40 0 40 ] 5 0.5 0 1 -1 -1 @clear.png @flag.png\n");
        put("billboards", "[ 5 0 5 ] 8 0.5 @tree.png\n[ 6 0 70 ] 8 0.5 #00ff00#@tree.png\n");
        put("statues", "[ 30 0 50 ] 0.5 @hay.jm @hay.png @tracks/fix/hay.shp\n"
                       "[ 34 0 50 ] 0.5 @hay.jm @hay.png @tracks/fix/hay.shp\n");
        put("hay.shp", ball_shape(1.5f));
        put("cameras", "gate 0\naddcamera 10 20 10\naddcamera 70 20 70\n");
        put("decals", "[ 20 30 ] 0 6 2 @line.png\n");
    }
};

TEST_F(TrackLoad, FullTrackLoadsInOrderWithItsTexts) {
    full_track();
    sim_install_track_hooks();
    // At debug level 1 the load's progress lines are expected in the log named by VORL_LOGFILE.
    g_debug_level = 1;
    ASSERT_EQ(load(), 1);
    expect_in_order(log_text(log_path), {"Scanning\n",
                                         "Loading '@tracks/fix'",
                                         "Loading lighting",
                                         "Loading terrain",
                                         "Loading heights",
                                         "Loading shading",
                                         "Loading shadows",
                                         "Loading tileinfo",
                                         "Loading tilemap",
                                         "Loading decals",
                                         "0 bytes texture memory used after hf creation",
                                         "Found 2 timing gates, first lap has 2 gates, normal lap has 2",
                                         "Loading flaggers",
                                         "bytes texture memory used after flagger creation",
                                         "Loading billboards",
                                         "bytes texture memory used after billboard creation",
                                         "Loading statues",
                                         "Loading map",
                                         "bytes texture memory used after statue creation",
                                         "2 cameras found"});
    const TrackObjects& o = g_track_objects;
    EXPECT_EQ(g_track.name, "tracks/fix");
    EXPECT_EQ(g_track.longname, "tracks/fix");
    EXPECT_EQ(o.gates.slot_count, 2);
    EXPECT_EQ(o.gates.enabled, 1);
    // Billboards: 2000 sprites, the flaggers' (starter, lap board, one flagger), then the file's.
    EXPECT_EQ(o.sprite_pool_count, k_sprite_pool_size);
    EXPECT_EQ(o.sprite_pool[0], 0);
    // The file's billboards start after the pool and the three flagger billboards.
    EXPECT_EQ(o.file_billboards_from, k_sprite_pool_size + 3);
    EXPECT_EQ(o.billboards.count, k_sprite_pool_size + 5);
    // The #00ff00# prefix gives the second file billboard red 0 and green 255.
    EXPECT_EQ(o.billboards[o.file_billboards_from + 1].colour[1], 255);
    EXPECT_EQ(o.billboards[o.file_billboards_from + 1].colour[0], 0);
    // Statues: the two gate pieces, then the file's two hay bales sharing one shape.
    EXPECT_EQ(o.file_statues_from, 2);
    EXPECT_EQ(o.statues.count, 4);
    EXPECT_EQ(o.shapes.count, 2) << "the gate's stock shape and the hay bale's";
    ASSERT_NE(o.statues[2].shape, nullptr);
    EXPECT_EQ(o.statues[2].shape, o.statues[3].shape);
    // The bound equals the ball radius written to hay.shp.
    EXPECT_FLOAT_EQ(o.statues[2].shape_bound, 1.5f);
    int binned = 0;
    for (const TrackArray<int>& bin : o.statue_bins)
        binned += bin.count;
    EXPECT_EQ(binned, 2) << "the bales are binned; the gate pieces' stock shape is not in this data";
    EXPECT_EQ(o.cameras.count, 2);
    // The "gate 0" line ties checkpoint 0 to the first camera.
    EXPECT_EQ(o.camera_for_checkpoint[0], 0);
    EXPECT_EQ(o.lighting.flares.count, 1);
    EXPECT_FLOAT_EQ(o.lighting.fog_density, 0.001f);
    ASSERT_EQ(g_terrain.decals.size(), 1u);
    // The last number of the decal line, 2, sets the aspect.
    EXPECT_FLOAT_EQ(g_terrain.decals[0].aspect, 2.0f);
    // Unloading must log both lines in order and empty every table, the heights and the decals.
    unload_track();
    expect_in_order(log_text(log_path), {"Deallocating track\n", "Finished deallocating track\n"});
    EXPECT_FALSE(g_track.loaded);
    EXPECT_EQ(g_track_objects.statues.count, 0);
    EXPECT_EQ(g_track_objects.billboards.count, 0);
    EXPECT_EQ(g_track_objects.lighting.flares.count, 0);
    EXPECT_EQ(g_track_objects.gates.slot_count, 0);
    EXPECT_TRUE(g_terrain.heights.empty());
    EXPECT_TRUE(g_terrain.decals.empty());
}

TEST_F(TrackLoad, FingerprintCoversOnlyTheShapeDefiningFiles) {
    // A minimal folder: the fingerprint is terrain.hf, texturelist and tilemap, nothing else.
    ASSERT_EQ(load(), 1);
    // The fingerprint is SHA-1 over these three files, concatenated in this order.
    EXPECT_EQ(loaded_hash(), hex_of(read_file(dir + "/terrain.hf") + read_file(dir + "/texturelist") +
                                    read_file(dir + "/tilemap")));

    // changes marks whether rewriting the file must move the fingerprint away from the reference.
    struct Change {
        const char* file;
        std::string text; // written over the base folder's file
        bool changes;
    };
    const Change changes[] = {
        {"billboards", "[ 5 0 5 ] 8 0.5 @other.png\n", false},
        {"lighting", "near_plane 0.5\n", false},
        {"flaggers", "[ 10 0 10 ] [ 20 0 10 ] 6 0.5 2 @a @b @c @d @e\n", false},
        {"cameras", "addcamera 1 2 3\n", false},
        {"decals", "[ 20 30 ] 0 6 2 @other.png\n", false},
        {"grass.png", "a texture's bytes", false},
        {"map.png", "not even an image", false},
        {"tilemap", std::string(15, '\0') + '\1', true},
        {"hay.shp", "1\n0 0 0\n2 1 25000 2500\n", true},
        {"statues", "[ 30 0 50 ] 0.25 @hay.jm @hay.png @tracks/fix/hay.shp\n", true},
        {"timing_gates", "startinggate:\n[ 1 0 1 ] 0\n", true},
        {"texturelist", "grass.png\ndirt.png\n", true},
        {"tileinfo", "texture @grass.png\naddtile\n", true},
        {"terrain.png", "any bytes", true},
    };
    // The base folder has one statue so that hay.shp is referenced; a change to an unreferenced
    // shape file could not be tested.
    auto base = [&] {
        std::filesystem::remove_all(dir);
        write_flat_track(dir);
        put("statues", "[ 30 0 50 ] 0.5 @hay.jm @hay.png @tracks/fix/hay.shp\n");
        put("hay.shp", ball_shape(1.5f));
    };
    base();
    ASSERT_EQ(load(), 1);
    // Every change below is compared against this base fingerprint.
    std::string reference = loaded_hash();
    for (const Change& c : changes) {
        SCOPED_TRACE(c.file);
        base();
        put(c.file, c.text);
        ASSERT_EQ(load(), 1);
        // Lighting, billboards, flaggers, cameras, decals and plain images leave the fingerprint
        // alone. The tile map and list, tileinfo, terrain.png, statues, their shapes and the
        // timing gates all move it.
        EXPECT_EQ(loaded_hash() != reference, c.changes);
    }
}

TEST_F(TrackLoad, SharedShapeFileIsHashedOnce) {
    // a.shp is named twice but hashed once: the input is the three base files, the statues text,
    // then a.shp and b.shp in order of first use.
    std::string statues = "[ 30 0 50 ] 0 null null @tracks/fix/a.shp\n"
                          "[ 40 0 50 ] 0 null null @tracks/fix/b.shp\n"
                          "[ 50 0 50 ] 0 null null @tracks/fix/a.shp\n";
    put("statues", statues);
    put("a.shp", ball_shape(1));
    put("b.shp", ball_shape(2));
    ASSERT_EQ(load(), 1);
    std::string files = read_file(dir + "/terrain.hf") + read_file(dir + "/texturelist") +
                        read_file(dir + "/tilemap") + statues + ball_shape(1) + ball_shape(2);
    EXPECT_EQ(loaded_hash(), hex_of(files));
}

TEST_F(TrackLoad, ReloadRule) {
    struct Case {
        const char *loaded, *wanted;
        bool online;
        int modified;
        bool requested, reload;
    } cases[] = {
        {nullptr, "tracks/a", false, 0, false, true}, // nothing loaded
        {"", "tracks/a", false, 0, false, true},
        {"tracks/a", "tracks/b", false, 0, false, true},
        {"tracks/a", "tracks/A", false, 0, false, true}, // names compare exactly
        {"tracks/a", "tracks/a", false, 0, false, false},
        {"tracks/a", "tracks/a", false, 3, false, false}, // modified, but offline
        {"tracks/a", "tracks/a", true, 3, false, true},
        {"tracks/a", "tracks/a", true, 0, false, false},
        {"tracks/a", "tracks/a", false, 0, true, true},
    };
    // A reload is due when nothing or an empty name is loaded, when names differ (case counts),
    // when modified is nonzero while online, or when one is requested.
    for (const Case& c : cases)
        EXPECT_EQ(track_needs_reload(c.loaded, c.wanted, c.online, c.modified, c.requested), c.reload)
            << (c.loaded ? c.loaded : "none") << " -> " << c.wanted << " online " << c.online << " modified "
            << c.modified << " requested " << c.requested;
}

// File-level so the captureless hook lambda can record what the load passes to it.
int g_fog_calls = 0;
float g_fog_density = -1;

TEST_F(TrackLoad, FailedLoadLeavesThePreviousTrack) {
    full_track();
    sim_install_track_hooks();
    g_fog_calls = 0;
    g_track_hooks.apply_fog = [](const float*, float density) {
        ++g_fog_calls;
        g_fog_density = density;
    };
    ASSERT_EQ(load(), 1);
    // A successful load applies its fog once.
    EXPECT_EQ(g_fog_calls, 1);
    int statues = g_track_objects.statues.count, billboards = g_track_objects.billboards.count;
    std::string hash = loaded_hash();

    // A second track whose tilemap is missing, after objects of its own were read.
    std::string broken = home.data_root() + "tracks/broken";
    write_flat_track(broken);
    std::filesystem::remove(broken + "/tilemap");
    write_file(broken + "/lighting", "fog [ 1 0 0 ] 0.5\nflare_element [ 0 1 ] [ 1 1 1 ] 0.1 @x.png\n"
                                     "flare_vector [ 1 1 1 ]\n");
    write_file(broken + "/timing_gates", k_gates);
    // The broken track reads lighting and gates before its tilemap is missed; the load returns 0
    // and everything must still be the first track's.
    EXPECT_EQ(load_track("tracks/broken", TrackLoadOptions{}), 0);
    EXPECT_TRUE(message_seen("Can't open '@tracks/broken/tilemap'"));
    EXPECT_EQ(g_track.name, "tracks/fix");
    EXPECT_TRUE(g_track.loaded);
    EXPECT_EQ(loaded_hash(), hash);
    EXPECT_EQ(g_terrain.folder, "@tracks/fix");
    EXPECT_EQ(g_track_objects.statues.count, statues);
    EXPECT_EQ(g_track_objects.billboards.count, billboards);
    EXPECT_EQ(g_track_objects.lighting.flares.count, 1);
    EXPECT_FLOAT_EQ(g_track_objects.lighting.fog_density, 0.001f);
    // The broken track's fog (density 0.5) must not reach the hook; the call count stays at 1.
    EXPECT_EQ(g_fog_calls, 1) << "the failed track's fog never reached the renderer";

    // After the race set-up unloads first, a failed load leaves nothing loaded at all.
    unload_track();
    // Unloading pushes density 0 through the same hook.
    EXPECT_FLOAT_EQ(g_fog_density, 0.0f) << "unloading clears the fog";
    // With nothing loaded, a failed load leaves every field empty and the statue bins released
    // (capacity 0).
    EXPECT_EQ(load_track("tracks/broken", TrackLoadOptions{}), 0);
    EXPECT_FALSE(g_track.loaded);
    EXPECT_TRUE(g_track.name.empty());
    EXPECT_TRUE(g_track.longname.empty());
    EXPECT_EQ(g_track_objects.statues.count, 0);
    EXPECT_EQ(g_track_objects.lighting.flares.count, 0);
    EXPECT_EQ(g_track_objects.lighting.fog_density, 0.0f);
    for (const TrackArray<int>& bin : g_track_objects.statue_bins)
        EXPECT_EQ(bin.capacity, 0);
    EXPECT_TRUE(g_terrain.heights.empty());
}

TEST_F(TrackLoad, UnloadAndFailedLoadsReturnEveryAllocation) {
    full_track();
    sim_install_track_hooks();
    std::string broken = home.data_root() + "tracks/broken";
    write_flat_track(broken);
    std::filesystem::remove(broken + "/tilemap");
    write_file(broken + "/lighting", "flare_element [ 0 1 ] [ 1 1 1 ] 0.1 @x.png\nflare_vector [ 1 1 1 ]\n");
    {
        // Allocation tracking is on only within this block; the count taken before loading is the
        // baseline every release must return to.
        ScopedEnv check("KV_CHECK_ALLOC", "1");
        allocation_tracker_reset();
        int before = allocation_tracker_count();
        ASSERT_EQ(load(), 1);
        EXPECT_GT(allocation_tracker_count(), before);
        // A failed load over a loaded track keeps the old one, so only the unload brings the count
        // back.
        EXPECT_EQ(load_track("tracks/broken", TrackLoadOptions{}), 0);
        unload_track();
        EXPECT_EQ(allocation_tracker_count(), before);
        EXPECT_EQ(load_track("tracks/broken", TrackLoadOptions{}), 0);
        EXPECT_EQ(allocation_tracker_count(), before);
        // Loading over a loaded track releases the old one.
        ASSERT_EQ(load(), 1);
        int once = allocation_tracker_count();
        ASSERT_EQ(load(), 1);
        // A second load of the same track releases the first; the count does not grow.
        EXPECT_EQ(allocation_tracker_count(), once);
        unload_track();
        EXPECT_EQ(allocation_tracker_count(), before);
        testing::internal::CaptureStderr();
        allocation_report();
        // With every allocation returned, the report prints nothing.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        allocation_tracker_reset();
    }
}

TEST_F(TrackLoad, LongNameFromTheList) {
    TrackLoadOptions options;
    options.longname = "Fixture Park";
    // The long name comes from the options, not the folder name.
    ASSERT_EQ(load_track(name.c_str(), options), 1);
    EXPECT_EQ(g_track.longname, "Fixture Park");
    // An empty track name fails to load.
    EXPECT_EQ(load_track("", options), 0);
}

} // namespace
