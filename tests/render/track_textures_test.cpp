// A track loaded with the renderer's hooks: its tile, roost, sky, billboard, flagger, decal and map
// textures come from the texture manager, and after unloading and the next purge the texture records
// are back to where they were.
#include "platform/input.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "render/track_hooks_install.h"
#include "track/track_fixture.h"

namespace {

// Builds a binary P6 image of side x side texels, all one colour: a text header, then three bytes
// per texel.
std::string ppm(int side, int r, int g, int b) {
    std::string s = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
    for (int i = 0; i < side * side; ++i)
        s += {char(r), char(g), char(b)};
    return s;
}

// Each test opens a 32 x 32 GL window so that textures can be uploaded, reads the GL capabilities,
// and only then installs the renderer's track hooks.
struct TrackTextures : TrackTest {
    Window* window = nullptr;
    void SetUp() override {
        TrackTest::SetUp();
        texture_manager_reset();
        window = window_open_gl("track textures test", 32, 32, 32, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr);
        read_gl_capabilities();
        render_install_track_hooks();
    }
    // Track state is reset first. Models and textures are then purged while the window is still
    // open, and only after that is it closed.
    void TearDown() override {
        track_state_reset();
        if (window) {
            purge_models(true);
            purge_textures(true);
            window_close_gl(window);
        }
        models_reset();
        texture_manager_reset();
        input_reset();
        gl_caps_reset();
        TrackTest::TearDown();
    }
};

TEST_F(TrackTextures, ObjectsAndTilesGetTheirTextures) {
    for (const char* file :
         {"grass.ppm", "dust.ppm", "north.ppm", "tree.ppm", "s1.ppm", "line.ppm", "map.png"})
        put(file, ppm(8, 100, 150, 50));
    // Every texture path points at an 8 x 8 file written just above; the second decal's file is
    // never written.
    put("tileinfo", "texture @tracks/fix/grass.ppm\nroost texture=@tracks/fix/dust.ppm count=3\naddtile\n");
    put("lighting", "sky_n @tracks/fix/north.ppm\n");
    put("billboards", "[ 5 0 5 ] 8 0.5 #ff0000#@tracks/fix/tree.ppm\n");
    put("flaggers",
        "[ 10 0 10 ] [ 20 0 10 ] 6 0.5 2 @tracks/fix/s1.ppm @tracks/fix/s1.ppm @tracks/fix/s1.ppm "
        "@tracks/fix/s1.ppm @tracks/fix/s1.ppm\n");
    put("decals", "[ 20 30 ] 0 6 2 @tracks/fix/line.ppm\n[ 20 30 ] 0 6 2 @tracks/fix/missing.ppm\n");
    // The record count taken before loading is the one the purge after unloading must return to.
    int records = texture_record_count();
    // The test sets debug level 1 and then expects the load to have logged the texture memory line
    // checked below.
    g_debug_level = 1;
    texture_generation_advance();
    ASSERT_EQ(load(), 1);
    const TrackObjects& o = g_track_objects;
    EXPECT_NE(g_terrain.tiles[0].texture, 0);
    EXPECT_NE(g_terrain.tiles[0].roost[0].texture, 0);
    EXPECT_NE(o.lighting.sky[SkyNorth].texture, 0);
    EXPECT_EQ(o.lighting.sky[SkyEast].texture, 0) << "the stock sky is not in this data folder";
    EXPECT_NE(o.billboards[o.file_billboards_from].texture.texture, 0);
    EXPECT_NE(o.starter.boards[0].texture, 0);
    EXPECT_EQ(o.billboards[o.starter.billboard].texture.texture, o.starter.boards[0].texture);
    EXPECT_NE(o.map.texture, 0);
    ASSERT_EQ(g_terrain.decals.size(), 1u) << "a decal whose texture does not load is dropped";
    EXPECT_NE(g_terrain.decals[0].texture, 0);
    EXPECT_NE(read_file(log_path).find("bytes texture memory used after hf creation"), std::string::npos);
    EXPECT_GT(g_texture_memory, 0);
    EXPECT_GT(texture_record_count(), records);
    unload_track();
    texture_generation_advance();
    // After unloading and a second generation advance, purge_textures(false) is expected to remove
    // exactly the records this track added.
    purge_textures(false);
    EXPECT_EQ(texture_record_count(), records);
}

TEST_F(TrackTextures, StatuesWearTheStockModels) {
    // The shipped stock archive holds the statue models and their pictures; the track lies in the
    // home folder.
    ScopedEnv data("KV_HOME", build_dir().c_str());
    search_paths_reset();
    std::string folder = home.home_root() + "tracks/stock";
    write_flat_track(folder);
    // The starting gate brings a statue of its own. So two statue lines give three statues, with
    // the gate first wearing @startgate.jm.
    write_file(folder + "/timing_gates", "startinggate:\n[ 20 0 30 ] 0\n");
    write_file(folder + "/statues", "[ 30 0 50 ] 0.5 @haybale.jm @haybale.png null\n"
                                    "[ 34 0 50 ] 0.5 @nothing.jm @haybale.png null\n");
    ASSERT_EQ(load_track("tracks/stock", TrackLoadOptions{}), 1);
    const TrackObjects& o = g_track_objects;
    ASSERT_EQ(o.statues.count, 3);
    const Statue& gate = o.statues[0];
    ASSERT_NE(gate.model, nullptr);
    EXPECT_EQ(std::string(model_name(gate.model)), "@startgate.jm");
    EXPECT_NE(gate.texture.texture, 0);
    const Statue& bale = o.statues[1];
    ASSERT_NE(bale.model, nullptr);
    EXPECT_NE(bale.texture.texture, 0);
    const Statue& missing = o.statues[2];
    EXPECT_EQ(missing.model, nullptr);
    EXPECT_EQ(missing.texture.texture, 0) << "no texture is loaded for a statue without a model";
    EXPECT_STREQ(missing.texture.name, "@haybale.png") << "the name stays for the editor";
    unload_track();
    search_paths_reset();
}

} // namespace
