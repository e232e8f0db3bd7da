// The cameras of the view modes follow the viewed rider: the rider's own eyes look where the bike
// points, the chase camera sits behind the player's rider (behind its travel once it is fast), the
// orbit camera circles any other rider, and the trackside view switches to the camera of each
// checkpoint the viewed rider passes.
#include "game/command_line.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "game/view_camera.h"
#include "race/race.h"
#include "race/race_reset.h"
#include "race/timing.h"
#include "render/camera.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

struct ViewCameras : testing::Test {
    Rider* rider = nullptr;
    Settings saved_settings = g_settings;
    LaunchOptions saved_launch = g_launch;

    void SetUp() override {
        loop_state_reset();
        view_camera_reset();
        race_state_reset();
        g_terrain = Terrain{};
        ASSERT_TRUE(world_create());
        rider = rider_create("450sxf(2016)", 1, "7", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(rider, nullptr);
    }
    void TearDown() override {
        g_slots[0] = RiderSlot{};
        rider_destroy(rider);
        world_destroy();
        race_state_reset();
        view_camera_reset();
        loop_state_reset();
        g_settings = saved_settings;
        g_launch = saved_launch;
    }
    // The rider in slot 0, viewed, standing at (x, y, z) turned by `angle` (0 faces -z).
    void view(SlotKind kind, double x, double y, double z, double angle) {
        race_place_rider(*rider, x, y, z, angle);
        g_slots[0] = RiderSlot{rider, kind};
        g_viewed_slot = 0;
    }
    static void direction(const FrameCamera& c, double d[3]) { camera_view_direction(c.rotation, d); }
    void frame_point(double lx, double ly, double lz, double out[3]) const {
        dVector3 p;
        dBodyGetRelPointPos(rider->bodies[BodyFrame], lx, ly, lz, p);
        for (int k = 0; k < 3; ++k)
            out[k] = p[k];
    }
};

// The unit direction a rider turned by `angle` rides along.
void forward_of(double angle, double d[3]) {
    d[0] = -std::sin(angle);
    d[1] = 0;
    d[2] = -std::cos(angle);
}

TEST_F(ViewCameras, TheRidersEyesLookWhereTheBikePoints) {
    struct Case {
        double x, z, angle, tilt; // tilt in degrees, downwards
    } cases[] = {
        {0, 0, 0, 0}, {100, -40, k_pi / 2, 0}, {-250, 80, -2.0, 0}, {30, 30, 1.0, 20}, {0, 0, 3.0, -10}};
    for (const Case& c : cases) {
        view(Local, c.x, 10, c.z, c.angle);
        g_loop.view = RiderView;
        g_settings.first_person_height = 0;
        g_settings.first_person_angle = c.tilt;
        FrameCamera cam;
        ASSERT_TRUE(frame_camera(cam));
        EXPECT_EQ(cam.own_slot, 0) << "the rider sees its own first-person body";
        double f[3], d[3];
        forward_of(c.angle, f);
        direction(cam, d);
        double t = c.tilt * k_pi / 180;
        EXPECT_NEAR(d[0], f[0] * std::cos(t), 1e-5) << c.angle;
        EXPECT_NEAR(d[1], -std::sin(t), 1e-5) << c.angle;
        EXPECT_NEAR(d[2], f[2] * std::cos(t), 1e-5) << c.angle;
        // The eyes are over the rider body, half a foot up and 0.4 ft ahead of it.
        const dReal* body = dBodyGetPosition(rider->bodies[BodyRider]);
        EXPECT_NEAR(cam.position[1] - body[1], 0.5, 1e-5);
        EXPECT_NEAR(cam.position[0] - body[0], 0.4 * f[0], 1e-5);
        EXPECT_NEAR(cam.position[2] - body[2], 0.4 * f[2], 1e-5);
        // Higher eyes sit further up and forward, over the bars.
        g_settings.first_person_height = 1;
        FrameCamera high;
        ASSERT_TRUE(frame_camera(high));
        EXPECT_GT(high.position[1], cam.position[1] + 0.5);
        double ahead =
            (high.position[0] - cam.position[0]) * f[0] + (high.position[2] - cam.position[2]) * f[2];
        EXPECT_GT(ahead, 0.7);
    }
}

TEST_F(ViewCameras, TheChaseCameraSitsBehindThePlayersRider) {
    struct Case {
        double angle;
        double velocity[3]; // of every body
        double behind[3];   // the horizontal direction from the rider to the camera
        double distance, height;
        bool rigid;
    } cases[] = {
        {0, {0, 0, 0}, {0, 0, 1}, 10, 5, false},
        {k_pi / 2, {0, 0, 0}, {1, 0, 0}, 10, 5, false},
        {-2.0, {0, 0, 0}, {std::sin(-2.0), 0, std::cos(-2.0)}, 14, 3, false},
        // Fast: behind its travel, whichever way the bike points.
        {0, {40, 0, 0}, {-1, 0, 0}, 10, 5, false},
        {1.0, {0, 0, 35}, {0, 0, -1}, 8, 4, false},
        // Rigid: behind the bike however it travels.
        {0, {40, 0, 0}, {0, 0, 1}, 10, 5, true},
        // Slow travel blends the heading (a unit axis) into the velocity: at 20 ft/s half way, so
        // (0, 0, -1) + (20 - (0, 0, -1)) / 2 = (10, 0, -0.5).
        {0, {20, 0, 0}, {-10 / std::hypot(10.0, 0.5), 0, 0.5 / std::hypot(10.0, 0.5)}, 10, 5, false},
        // Below 10 ft/s the heading alone.
        {0, {8, 0, 0}, {0, 0, 1}, 10, 5, false},
    };
    for (const Case& c : cases) {
        view(Local, 50, 20, -60, c.angle);
        for (dBodyID b : rider->bodies)
            dBodySetLinearVel(b, c.velocity[0], c.velocity[1], c.velocity[2]);
        g_loop.view = OrbitView;
        g_settings.third_person_distance = c.distance;
        g_settings.third_person_height = c.height;
        g_settings.rigid_camera = c.rigid ? ChoiceYes : ChoiceNo;
        FrameCamera cam;
        ASSERT_TRUE(frame_camera(cam));
        double target[3];
        frame_point(g_launch.chase_center[0], g_launch.chase_center[1], g_launch.chase_center[2], target);
        EXPECT_NEAR(cam.position[0] - target[0], c.behind[0] * c.distance, 1e-3) << c.angle;
        EXPECT_NEAR(cam.position[2] - target[2], c.behind[2] * c.distance, 1e-3) << c.angle;
        EXPECT_NEAR(cam.position[1] - target[1], c.height, 1e-4) << c.angle;
        // It looks at the rider.
        double d[3],
            to[3] = {target[0] - cam.position[0], target[1] - cam.position[1], target[2] - cam.position[2]};
        double n = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        direction(cam, d);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(d[k], to[k] / n, 1e-5) << c.angle;
        EXPECT_EQ(cam.own_slot, -1) << "the player's rider is seen from outside";
    }
}

TEST_F(ViewCameras, TheOrbitCameraCirclesAnyOtherRider) {
    struct Case {
        double yaw, distance, height;
    } cases[] = {{0, 10, 5}, {k_pi / 2, 20, 2}, {-2.5, 6, 9}};
    for (const Case& c : cases) {
        view(Robot, -30, 4, 70, 0.7);
        g_loop.view = OrbitView;
        g_loop.orbit_yaw = c.yaw;
        g_loop.orbit_distance = c.distance;
        g_loop.orbit_height = c.height;
        FrameCamera cam;
        ASSERT_TRUE(frame_camera(cam));
        double target[3];
        frame_point(g_launch.chase_center[0], g_launch.chase_center[1], g_launch.chase_center[2], target);
        EXPECT_NEAR(cam.position[0] - target[0], std::sin(c.yaw) * c.distance, 1e-4);
        EXPECT_NEAR(cam.position[2] - target[2], std::cos(c.yaw) * c.distance, 1e-4);
        EXPECT_NEAR(cam.position[1] - target[1], c.height, 1e-4);
    }
}

TEST_F(ViewCameras, TheChaseCameraStaysAboveTheGround) {
    // Ground 50 ft up everywhere, the rider standing below it (in a ditch): the camera keeps 5 ft
    // over the ground under it.
    terrain_generate(g_terrain, 2, 4, [](double, double) { return 50.0; });
    view(Local, 16, 10, 16, 0);
    g_loop.view = OrbitView;
    FrameCamera cam;
    ASSERT_TRUE(frame_camera(cam));
    EXPECT_NEAR(cam.position[1], 55, 1e-4);
    g_terrain = Terrain{};
}

TEST_F(ViewCameras, TheTrackCameraViewShowsTheSelectedCamera) {
    view(Robot, 0, 0, 0, 0);
    g_loop.view = TrackCameraView;
    g_loop.track_camera = -1;
    g_loop.free_camera.position[0] = 5;
    g_loop.free_camera.position[1] = 6;
    g_loop.free_camera.position[2] = 7;
    g_loop.free_camera.yaw = 0.5;
    g_loop.free_camera.pitch = -0.25;
    g_loop.free_camera.fov = 70;
    FrameCamera cam;
    ASSERT_TRUE(frame_camera(cam));
    EXPECT_DOUBLE_EQ(cam.position[0], 5);
    EXPECT_DOUBLE_EQ(cam.fov, 70);
    double d[3];
    direction(cam, d);
    EXPECT_NEAR(d[0], std::sin(0.5) * std::cos(-0.25), 1e-6);
    EXPECT_NEAR(d[1], std::sin(-0.25), 1e-6);
}

// Three track cameras; checkpoints 0 and 1 are shown by camera 0, 2 by camera 2 and 3 by none. The
// lap lists run 0, 1, 2, 3 and then 1, 2, 3, 0.
struct TrackCameraChoice : ViewCameras {
    void SetUp() override {
        ViewCameras::SetUp();
        track_objects_free(g_track_objects);
        g_track_objects = track_objects_empty();
        for (int i = 0; i < 3; ++i) {
            TrackCamera& c = track_array_push(g_track_objects.cameras);
            c.x = 100.0f * float(i);
            c.y = 10;
            c.fov = 50;
            c.auto_fov_size = 16;
        }
        g_track_objects.camera_for_checkpoint[0] = 0;
        g_track_objects.camera_for_checkpoint[1] = 0;
        g_track_objects.camera_for_checkpoint[2] = 2;
        TimingGates& g = g_track_objects.gates;
        g.checkpoint_count = 4;
        for (int i = 0; i < 4; ++i) {
            g.first_lap.entries[i] = i;
            g.normal_lap.entries[i] = (i + 1) % 4;
        }
        g.first_lap.count = g.normal_lap.count = 4;
        g.first_lap.unmarked = g.normal_lap.unmarked = 4;
        g.enabled = 1;
        view(Robot, 0, 0, 0, 0);
        g_loop.view = TrackCameraView;
    }
    void TearDown() override {
        timing_clear(rider->timing);
        track_objects_free(g_track_objects);
        ViewCameras::TearDown();
    }
    void pass(int marks) {
        for (int m = rider->timing.marks_passed; m < marks; ++m)
            timing_set_mark_tick(rider->timing, m, 100 * m);
        timing_set_marks_passed(rider->timing, marks);
    }
};

TEST_F(TrackCameraChoice, TheCameraSwitchesAtItsCheckpoints) {
    track_cameras_sync();
    EXPECT_EQ(g_loop.track_camera_count, 3);
    g_loop.track_camera = 1; // picked by hand before the rider reaches a checkpoint
    struct Step {
        int marks;  // passed so far
        int camera; // selected afterwards
        bool switched;
    } steps[] = {
        {0, 1, false}, // no mark yet: the hand-picked camera stays
        {1, 0, true},  // checkpoint 0: camera 0
        {2, 0, false}, // checkpoint 1: camera 0 already
        {3, 2, true},  // checkpoint 2
        {4, 2, false}, // checkpoint 3 has no camera: the picture stays
        {5, 0, true},  // the second lap's first mark is checkpoint 1
        {6, 2, true},  // checkpoint 2 again
    };
    for (const Step& s : steps) {
        pass(s.marks);
        g_loop.track_camera_switched = false;
        track_camera_follow_checkpoints();
        EXPECT_EQ(g_loop.track_camera, s.camera) << "after " << s.marks << " marks";
        EXPECT_EQ(g_loop.track_camera_switched, s.switched) << "after " << s.marks << " marks";
    }
    // A camera picked by hand keeps the picture until the next checkpoint.
    g_loop.track_camera = 1;
    track_camera_follow_checkpoints();
    EXPECT_EQ(g_loop.track_camera, 1);
    pass(8); // checkpoints 3 and then 0
    track_camera_follow_checkpoints();
    EXPECT_EQ(g_loop.track_camera, 0);
}

TEST_F(TrackCameraChoice, TheFreeCameraIsNeverTakenAway) {
    track_cameras_sync();
    g_loop.track_camera = -1;
    pass(3);
    track_camera_follow_checkpoints();
    EXPECT_EQ(g_loop.track_camera, -1);
}

TEST_F(TrackCameraChoice, ASwitchedCameraTurnsToTheRiderAtOnce) {
    // The rider stands 60 ft from camera 2 along +z of it; a tick of the loop's camera steering after
    // the switch aims camera 2 at the rider and sizes its view to the rider.
    race_place_rider(*rider, 200, 10, 60, 0);
    track_cameras_sync();
    g_loop.track_camera = 0;
    pass(3);
    g_loop.inputs[SitDab] = 0;
    ASSERT_TRUE(g_loop.camera_follow) << "track cameras follow the viewed rider from the start";
    track_camera_follow_checkpoints();
    ASSERT_EQ(g_loop.track_camera, 2);
    double position[3], velocity[3];
    rider_frame_motion(*rider, position, velocity);
    steer_track_camera(track_camera_in_use(), g_loop.inputs, true, g_loop.track_camera_switched, position,
                       velocity);
    FrameCamera cam;
    ASSERT_TRUE(frame_camera(cam));
    double d[3];
    camera_view_direction(cam.rotation, d);
    double to[3] = {position[0] - cam.position[0], position[1] - cam.position[1],
                    position[2] - cam.position[2]};
    double n = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    EXPECT_GT((d[0] * to[0] + d[1] * to[1] + d[2] * to[2]) / n, 0.999) << "looking at the rider";
    EXPECT_NEAR(cam.fov, 2 * std::atan2(16, n) * 180 / k_pi, 1e-6);
}

} // namespace
