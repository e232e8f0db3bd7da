// The free camera flies where it looks and keeps clear of the ground.
#include "game/free_camera.h"

#include "render/camera.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

double distance(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// Where a point straight ahead of the camera appears: its eye-space z (negative in front).
double eye_depth(const AngleCamera& cam, const double point[3]) {
    float r[9];
    camera_rotation_from_angles(cam.yaw, cam.pitch, r);
    double d[3] = {point[0] - cam.position[0], point[1] - cam.position[1], point[2] - cam.position[2]};
    return r[2] * d[0] + r[5] * d[1] + r[8] * d[2]; // the camera's z axis (third column) . d
}

TEST(FreeCamera, ThrottleFliesIntoThePictureAndTheBrakeBacksAway) {
    struct Case {
        double yaw, pitch;
    } cases[] = {{0, 0}, {k_pi / 2, 0}, {-2.5, 0.3}, {1, -0.7}, {3, 1.2}};
    Terrain none;
    for (const Case& k : cases) {
        for (int input : {Throttle, FrontBrake}) {
            AngleCamera cam{};
            cam.position[1] = 1000;
            cam.yaw = k.yaw;
            cam.pitch = k.pitch;
            // A point the camera sees in the middle of its view, 500 ft away.
            double look[3];
            angle_camera_direction(cam, look);
            double target[3];
            for (int i = 0; i < 3; ++i)
                target[i] = cam.position[i] + 500 * look[i];
            ASSERT_NEAR(eye_depth(cam, target), -500, 1e-3) << "the target is in front, in the middle";
            double before = distance(cam.position, target);
            float in[ControlCount] = {};
            in[input] = 1;
            double speed = 0;
            for (int tick = 0; tick < 128; ++tick)
                free_camera_move(cam, speed, in, none);
            double after = distance(cam.position, target);
            if (input == Throttle) {
                EXPECT_LT(after, before - 5) << "yaw " << k.yaw << " pitch " << k.pitch;
                EXPECT_GT(speed, 0);
            } else {
                EXPECT_GT(after, before + 5) << "yaw " << k.yaw << " pitch " << k.pitch;
                EXPECT_LT(speed, 0);
            }
            // Straight along the line of sight: the target stays in the middle of the view.
            double dz = eye_depth(cam, target);
            EXPECT_NEAR(std::fabs(dz), after, 1e-3);
        }
    }
}

TEST(FreeCamera, SpeedIsLimitedAndDecays) {
    Terrain none;
    AngleCamera cam{};
    double speed = 0;
    float in[ControlCount] = {};
    in[Throttle] = 1;
    for (int tick = 0; tick < 2000; ++tick)
        free_camera_move(cam, speed, in, none);
    EXPECT_NEAR(speed, k_free_camera_max_speed - k_free_camera_decay * k_tick_length, 1e-9);
    float idle[ControlCount] = {};
    for (int tick = 0; tick < 2 * 128 && speed != 0; ++tick)
        free_camera_move(cam, speed, idle, none);
    EXPECT_EQ(speed, 0) << "coasts to a stop within two seconds";
}

TEST(FreeCamera, KeepsClearOfTheGroundAroundIt) {
    // Bumpy ground: ridges every 8 ft, 6 ft high, and one narrow spike.
    Terrain t;
    terrain_generate(t, 5, 2, [](double x, double z) {
        if (x == 64 && z == 64) return 30.0;
        return 3 + 3 * std::sin(x * k_pi / 4) * std::cos(z * k_pi / 8);
    });
    AngleCamera cam{};
    cam.position[0] = 20;
    cam.position[1] = 40;
    cam.position[2] = 20;
    cam.yaw = k_pi / 4; // across the grid towards the spike, diving
    cam.pitch = -0.6;
    double speed = 0;
    float in[ControlCount] = {};
    in[Throttle] = 1;
    for (int tick = 0; tick < 3 * 128; ++tick) {
        free_camera_move(cam, speed, in, t);
        double level = terrain_ground_level(t, float(cam.position[0]), float(cam.position[2]),
                                            float(k_free_camera_ground_radius));
        ASSERT_GE(cam.position[1], level + k_free_camera_clearance - 1e-4) << "tick " << tick;
    }
    EXPECT_GT(cam.position[0], 60) << "it flew on along the ground";
}

} // namespace
