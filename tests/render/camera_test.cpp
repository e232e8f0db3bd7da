// Camera rotations and placements: where each camera looks, where its up is, and where the chase and
// orbit cameras stand round their rider.
#include "render/camera.h"

#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

void column(const float r[9], int c, double out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = r[k * 3 + c];
}

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The columns of a camera rotation are a right-handed orthonormal frame.
void expect_frame(const float r[9]) {
    double x[3], y[3], z[3];
    column(r, 0, x);
    column(r, 1, y);
    column(r, 2, z);
    EXPECT_NEAR(dot(x, x), 1, 1e-6);
    EXPECT_NEAR(dot(y, y), 1, 1e-6);
    EXPECT_NEAR(dot(z, z), 1, 1e-6);
    EXPECT_NEAR(dot(x, y), 0, 1e-6);
    EXPECT_NEAR(dot(y, z), 0, 1e-6);
    EXPECT_NEAR(dot(x, z), 0, 1e-6);
    double xy[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    EXPECT_NEAR(dot(xy, z), 1, 1e-6);
}

TEST(CameraRotation, YawAndPitchAimTheView) {
    struct Case {
        double yaw, pitch;
        double look[3];  // view direction
        double right[3]; // the camera's x axis: right on screen
    } cases[] = {
        {0, 0, {0, 0, 1}, {-1, 0, 0}},          // yaw 0 looks along +z; +x is then on the left
        {k_pi / 2, 0, {1, 0, 0}, {0, 0, 1}},    // a positive yaw turns the view towards +x
        {-k_pi / 2, 0, {-1, 0, 0}, {0, 0, -1}}, //
        {k_pi, 0, {0, 0, -1}, {1, 0, 0}},       //
        {0, k_pi / 4, {0, std::sqrt(0.5), std::sqrt(0.5)}, {-1, 0, 0}}, // a positive pitch looks up
        {0, -k_pi / 2, {0, -1, 0}, {-1, 0, 0}},                         // straight down
    };
    for (const Case& k : cases) {
        float r[9];
        camera_rotation_from_angles(k.yaw, k.pitch, r);
        expect_frame(r);
        double d[3], x[3];
        camera_view_direction(r, d);
        column(r, 0, x);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(d[i], k.look[i], 1e-6) << "yaw " << k.yaw << " pitch " << k.pitch;
            EXPECT_NEAR(x[i], k.right[i], 1e-6) << "yaw " << k.yaw << " pitch " << k.pitch;
        }
    }
}

TEST(CameraRotation, LookingAtATargetKeepsTheHorizonLevel) {
    struct Case {
        double eye[3], target[3];
    } cases[] = {
        {{0, 0, 0}, {0, 0, -10}},      {{5, 2, 5}, {0, 0, 0}},
        {{-100, 50, 20}, {30, 1, -7}}, {{0, 10, 0}, {0, 0, 0}}, // straight down
        {{0, 0, 0}, {0, 10, 0}},                                // straight up
        {{1, 1, 1}, {1, 1, 1}},                                 // at the target: some frame, never NaN
    };
    for (const Case& k : cases) {
        float r[9];
        camera_rotation_looking_at(k.eye, k.target, r);
        expect_frame(r);
        double d[3] = {k.target[0] - k.eye[0], k.target[1] - k.eye[1], k.target[2] - k.eye[2]};
        double n = std::sqrt(dot(d, d));
        if (n == 0) continue;
        double look[3], x[3], y[3];
        camera_view_direction(r, look);
        column(r, 0, x);
        column(r, 1, y);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(look[i], d[i] / n, 1e-6);
        EXPECT_NEAR(x[1], 0, 1e-6) << "the camera's x axis stays horizontal";
        EXPECT_GE(y[1], 0) << "up is up";
    }
}

TEST(RiderCamera, EyeSitsOnTheRiderBodyAndTiltsDown) {
    // A rider body turned a quarter turn about y (its -z forward axis pointing along world -x).
    const double p[3] = {100, 10, 200};
    const double turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}; // columns: x -> -z, y -> y, z -> x
    struct Case {
        double height, tilt;
        double eye[3];  // expected, world
        double look[3]; // expected view direction
    } cases[] = {
        // Eye height 0: body point (0, 0.5, -0.4) -> world (100 - 0.4, 10.5, 200).
        {0, 0, {99.6, 10.5, 200}, {-1, 0, 0}},
        // Eye height 1: body point (0, 1.0583830, -1.1933695).
        {1, 0, {100 - 1.1933695, 11.0583830, 200}, {-1, 0, 0}},
        // Tilted down by 30 degrees: still facing -x, looking down.
        {0, 30, {99.6, 10.5, 200}, {-std::cos(k_pi / 6), -std::sin(k_pi / 6), 0}},
    };
    for (const Case& k : cases) {
        double eye[3];
        float r[9];
        rider_camera_pose(p, turned, k.height, k.tilt, eye, r);
        expect_frame(r);
        double look[3];
        camera_view_direction(r, look);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(eye[i], k.eye[i], 1e-6) << "height " << k.height;
            EXPECT_NEAR(look[i], k.look[i], 1e-6) << "tilt " << k.tilt;
        }
    }
}

TEST(OrbitCamera, ChaseAndOrbitPlacesAroundTheRider) {
    Terrain flat;
    terrain_generate(flat, 3, 4, [](double, double) { return 0.0; });
    Terrain hill; // a ridge at z = 16 rising 40 ft
    terrain_generate(hill, 3, 4, [](double, double z) { return z >= 16 && z <= 24 ? 40.0 : 0.0; });
    struct Case {
        const char* what;
        OrbitCameraInput in;
        const Terrain* ground;
        double position[3];
    } cases[] = {
        // Standing still: behind the bike along its heading (bike facing -z).
        {"still", {{20, 3, 20}, true, false, {0, 0, -1}, {0, 0, 0}, 10, 5, 0}, &flat, {20, 8, 30}},
        // Fast: behind the velocity, whatever the heading.
        {"fast", {{20, 3, 20}, true, false, {0, 0, -1}, {40, 0, 0}, 10, 5, 0}, &flat, {10, 8, 20}},
        // Half way between the two speeds: half way from the heading to the velocity.
        {"blended",
         {{20, 3, 20}, true, false, {0, 0, -1}, {20, 0, 0}, 10, 5, 0},
         &flat,
         {20 - 100 / std::sqrt(100.25), 8, 20 + 5 / std::sqrt(100.25)}},
        // Rigid: the heading alone, even at speed; the height of the axis is ignored.
        {"rigid", {{20, 3, 20}, true, true, {0, 0.6, -0.8}, {40, 0, 0}, 10, 5, 0}, &flat, {20, 8, 30}},
        // Orbit at yaw 90 degrees: towards +x.
        {"orbit", {{20, 3, 20}, false, false, {0, 0, -1}, {0, 0, 0}, 6, 2, k_pi / 2}, &flat, {26, 5, 20}},
        // Over the ridge: 5 ft above the ground rather than under it.
        {"ridge", {{20, 3, 10}, true, false, {0, 0, -1}, {0, 0, 0}, 10, 5, 0}, &hill, {20, 45, 20}},
    };
    for (const Case& k : cases) {
        double pos[3];
        orbit_camera_position(k.in, k.ground, pos);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pos[i], k.position[i], 1e-6) << k.what << " axis " << i;
    }
}

} // namespace
