// The scene a player sees on the shipped tarnwick: twenty riders on the start gate under the sky,
// from the chase camera behind the player and from a trackside camera, and the course at the first
// berm and the first tabletop. Each picture is held against a reference picture (offscreen, no
// texture compression, with a tolerance) and written as a preview for people to look at.
#include "base/messages.h"
#include "data/search_paths.h"
#include "game/main_loop.h"
#include "game/view_camera.h"
#include "platform/input.h"
#include "platform/window.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "race/race_tick.h"
#include "render/camera.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/render_fixture.h"
#include "render/rider_draw.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/terrain_renderer.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "render/track_hooks_install.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/shapes.h"
#include "test_support.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int k_width = 320, k_height = 240;
constexpr int k_riders = 20;

void forget_everything() {
    search_paths_reset();
    track_state_reset();
    track_hooks_reset();
    shape_cache_reset();
    rider_visuals_reset();
    models_reset();
    model_draw_reset();
    texture_manager_reset();
    programs_reset();
    scene_reset();
    view_camera_reset();
    race_state_reset();
    race_setup_state_reset();
    messages_clear();
}

struct SceneOnTarnwick : testing::Test {
    TestHome home;
    ScopedEnv data{"KV_HOME", build_dir().c_str()};
    std::string log_path = home.home / "log.txt";
    ScopedEnv log_env{"VORL_LOGFILE", log_path.c_str()};
    Window* window = nullptr;

    void SetUp() override {
        ASSERT_TRUE(file_exists(build_dir() + "/tracks/tarnwick/timing_gates")) << "the build ships tarnwick";
        forget_everything();
        window = window_open_gl("scene test", k_width, k_height, 32, 0, 24, 0, 0);
        ASSERT_NE(window, nullptr);
        read_gl_capabilities();
        g_texture_compression = CompressNo;
        decide_render_choices(true, false);
        gl_initial_state(false);
        render_install_track_hooks();
        sim_install_track_hooks();
        ASSERT_TRUE(world_create());
    }
    void TearDown() override {
        if (window) {
            race_free_riders(true);
            track_state_reset();
            purge_models(true);
            purge_textures(true);
            programs_delete();
            window_close_gl(window);
        }
        world_destroy();
        forget_everything();
        g_texture_compression = CompressYes;
        input_reset();
        gl_caps_reset();
    }
    // The player in slot 0 and robots beside it on the gate.
    void start_race() {
        Lineup l{};
        l.codes[0] = LineupPlayer;
        for (int i = 1; i < k_riders; ++i)
            l.codes[i] = i % 3 == 0 ? LineupRobot125 : LineupRobot;
        RaceSetupContext context;
        context.wanted_track = "tracks/tarnwick";
        context.graphics = true;
        context.player.bike = "450sxf(2016)";
        context.player.plate = "1";
        RaceResetRequest request;
        request.lineup = &l;
        request.laps = 5;
        ASSERT_EQ(race_reset(request, context), 1);
        ASSERT_NE(g_terrain.renderer, nullptr);
        g_viewed_slot = 0;
    }
    // One frame of the scene from a camera, with the ground textures that camera needs composed first
    // (the game composes them over its first frames).
    std::vector<uint8_t> draw(const double camera[3], const float rotation[9], int own_slot = k_scene_no_slot,
                              double fov = 90) {
        float eye[3] = {float(camera[0]), float(camera[1]), float(camera[2])};
        float view[3];
        camera_view_direction(rotation, view);
        terrain_set_camera(g_terrain, eye, view);
        for (int i = 0; i < 6 * 16 + 8; ++i)
            update_ground_textures(g_terrain, *g_terrain.renderer);
        race_flaggers_update();
        g_scene_options.width = k_width;
        g_scene_options.height = k_height;
        g_scene_options.fov = fov;
        draw_scene(camera, rotation, own_slot, 0);
        std::vector<uint8_t> pixels(size_t(k_width) * k_height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    std::vector<uint8_t> draw_looking_at(const double camera[3], const double target[3], double fov = 90) {
        float rotation[9];
        camera_rotation_looking_at(camera, target, rotation);
        return draw(camera, rotation, k_scene_no_slot, fov);
    }
    static double ground(double x, double z) { return terrain_height_at(g_terrain, float(x), float(z)); }
};

// The share of pixels in the upper part of a frame that look like the sky (blue over red and green).
double sky_share(const std::vector<uint8_t>& rgb) {
    size_t n = 0, sky = 0;
    for (int y = k_height * 3 / 4; y < k_height; ++y)
        for (int x = 0; x < k_width; ++x, ++n) {
            const uint8_t* p = &rgb[(size_t(y) * k_width + size_t(x)) * 3];
            if (p[2] > p[0] + 10 && p[2] >= p[1]) ++sky;
        }
    return double(sky) / double(n);
}

TEST_F(SceneOnTarnwick, TheStartFromTheChaseCamera) {
    start_race();
    FrameCamera camera;
    g_loop.view = OrbitView;
    ASSERT_TRUE(frame_camera(camera));
    std::vector<uint8_t> frame = draw(camera.position, camera.rotation);
    write_preview("scene-start-chase", frame, k_width, k_height);
    EXPECT_GT(sky_share(frame), 0.5) << "the sky fills the top of the picture";
    EXPECT_GE(g_scene_stats.riders, k_riders / 2) << "the player and its neighbours on the gate are drawn";
    EXPECT_GT(g_scene_stats.statues, 10) << "the gate pieces and tuff blocks";
    EXPECT_GT(g_scene_stats.billboards, 0) << "the starter and the trees";
    EXPECT_EQ(g_scene_stats.sky_faces, 5);
    matches_reference("scene-start-chase", frame, k_width, k_height, 2.0, 0.02);
}

TEST_F(SceneOnTarnwick, TheStartFromATracksideCamera) {
    start_race();
    // The first television camera, aimed at the riders on the gate with the view its size gives
    // (16 ft across at the riders), as the track-camera view shows them.
    ASSERT_GT(g_track_objects.cameras.count, 0);
    const TrackCamera& tv = g_track_objects.cameras[0];
    ASSERT_GT(tv.auto_fov_size, 0);
    const GateSlot& middle = g_track_objects.gates.slots[k_riders / 2];
    const double camera[3] = {tv.x, tv.y, tv.z};
    const double target[3] = {middle.x, ground(middle.x, middle.z) + 2, middle.z};
    double distance = std::sqrt((target[0] - camera[0]) * (target[0] - camera[0]) +
                                (target[1] - camera[1]) * (target[1] - camera[1]) +
                                (target[2] - camera[2]) * (target[2] - camera[2]));
    double fov = 2 * std::atan2(double(tv.auto_fov_size) * 2, distance) * 180 / 3.14159265358979323846;
    std::vector<uint8_t> frame = draw_looking_at(camera, target, fov);
    write_preview("scene-start-trackside", frame, k_width, k_height);
    EXPECT_GE(g_scene_stats.riders, k_riders / 2);
    // The settled riders' poses differ by a fraction of a pixel between compilers (the sanitizer
    // build uses another), which moves more of this close picture than of the others.
    matches_reference("scene-start-trackside", frame, k_width, k_height, 3.0, 0.02);
}

TEST_F(SceneOnTarnwick, TheFirstBermAndTheFirstTabletop) {
    start_race();
    // Turn 1, a left turn of 80 ft radius from the start straight (along z = 2050) to the run north
    // (along x = 1060): from above the straight's outside edge across the turn, its berm on the right.
    const double berm_eye[3] = {935, ground(935, 2068) + 14, 2068};
    const double berm_at[3] = {1045, ground(1045, 2005), 2005};
    std::vector<uint8_t> berm = draw_looking_at(berm_eye, berm_at);
    write_preview("scene-berm", berm, k_width, k_height);
    matches_reference("scene-berm", berm, k_width, k_height, 2.0, 0.02);
    // The first tabletop (its face from about z = 1910, its deck to z = 1852, on the run north along
    // x = 1060, 6 ft above the ground beside it), from above the spectators in the infield.
    const double jump_eye[3] = {1005, ground(1005, 1830) + 24, 1830};
    const double jump_at[3] = {1060, ground(1060, 1850), 1850};
    std::vector<uint8_t> jump = draw_looking_at(jump_eye, jump_at);
    write_preview("scene-jump", jump, k_width, k_height);
    matches_reference("scene-jump", jump, k_width, k_height, 2.0, 0.02);
}

TEST_F(SceneOnTarnwick, TheRidersOwnEyesSeeTheGateAndNotTheirOwnHead) {
    start_race();
    FrameCamera camera;
    g_loop.view = RiderView;
    ASSERT_TRUE(frame_camera(camera));
    ASSERT_EQ(camera.own_slot, 0);
    std::vector<uint8_t> frame = draw(camera.position, camera.rotation, camera.own_slot);
    write_preview("scene-start-rider", frame, k_width, k_height);
    EXPECT_GT(sky_share(frame), 0.5);
    // Hiding the own rider leaves its body out: fewer model vertices are drawn.
    long long with_body = g_scene_stats.model_vertices;
    g_scene_options.hide_rider = true;
    draw(camera.position, camera.rotation, camera.own_slot);
    EXPECT_LT(g_scene_stats.model_vertices, with_body);
}

bool hide_slot_2(int slot) {
    return slot == 2;
}

TEST_F(SceneOnTarnwick, ReplayedRidersFadeNearTheFollowedOneAndHiddenOnesAreLeftOut) {
    start_race();
    FrameCamera camera;
    g_loop.view = OrbitView;
    ASSERT_TRUE(frame_camera(camera));
    draw(camera.position, camera.rotation);
    const int all = g_scene_stats.riders;
    // Slot 1 stands 3.5 ft from the followed slot 0: as a replayed rider offline it is within half
    // the fade distance of 10 ft, so it is not drawn; further away than the fade distance it is.
    g_slots[1].kind = Replayed;
    struct Case {
        bool online;
        double fade_distance;
        int drawn;
    } cases[] = {{false, 10, all - 1}, {false, 3, all}, {true, 10, all}, {false, 0, all}};
    for (const Case& c : cases) {
        g_scene_options.online = c.online;
        g_scene_options.ghost_fade_distance = c.fade_distance;
        draw(camera.position, camera.rotation);
        EXPECT_EQ(g_scene_stats.riders, c.drawn) << "online " << c.online << ", fade " << c.fade_distance;
    }
    g_slots[1].kind = Robot;
    g_scene_options = SceneOptions{};
    // A rider the playback hides is neither drawn whole nor faded.
    g_scene_options.rider_hidden = hide_slot_2;
    draw(camera.position, camera.rotation);
    EXPECT_EQ(g_scene_stats.riders, all - 1);
}

TEST_F(SceneOnTarnwick, TheGatePiecesFallAtTheDrop) {
    start_race();
    FrameCamera camera;
    g_loop.view = OrbitView;
    ASSERT_TRUE(frame_camera(camera));
    std::vector<uint8_t> before = draw(camera.position, camera.rotation);
    // Two seconds past the drop: the pieces lie flat and the starter has walked off.
    for (g_world.clock = g_world.gate_drop_tick - 1; g_world.clock < g_world.gate_drop_tick + 256;
         ++g_world.clock)
        race_animate_gate();
    std::vector<uint8_t> after = draw(camera.position, camera.rotation);
    write_preview("scene-start-dropped", after, k_width, k_height);
    FrameDifference d = frame_difference(before, after);
    EXPECT_GT(d.far_share, 0.002) << "the raised pieces in front of the wheels are gone";
}

TEST_F(SceneOnTarnwick, FlatShadingStartsFromTheClearColourWithoutSky) {
    start_race();
    FrameCamera camera;
    g_loop.view = OrbitView;
    ASSERT_TRUE(frame_camera(camera));
    g_scene_options.flat_shading = true;
    glClearColor(1, 0, 1, 1);
    std::vector<uint8_t> frame = draw(camera.position, camera.rotation);
    EXPECT_EQ(g_scene_stats.sky_faces, 0);
    // The top rows, above the horizon, are the clear colour (through the fog, which is drawn only
    // over the world).
    const uint8_t* top = &frame[(size_t(k_height - 1) * k_width + k_width / 2) * 3];
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[1], 0);
    EXPECT_EQ(top[2], 255);
}

} // namespace
