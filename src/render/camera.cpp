/*
 * Builds camera rotations and eye positions with plain arithmetic on arrays. Each builder computes
 * the camera's x, y and z axes as world vectors, and set_columns stores them as the columns of a
 * row-by-row float rotation. camera_view_direction reads the view back as the negated third
 * column. The orbit position samples the terrain so the camera stays above the ground.
 */
#include "render/camera.h"

#include "track/terrain.h"

#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

// Writes the three axes as the columns of a row-by-row rotation.
void set_columns(const double x[3], const double y[3], const double z[3], float r[9]) {
    for (int row = 0; row < 3; ++row) {
        r[row * 3 + 0] = float(x[row]);
        r[row * 3 + 1] = float(y[row]);
        r[row * 3 + 2] = float(z[row]);
    }
}

void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double length(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

void camera_rotation_from_angles(double yaw, double pitch, float r[9]) {
    double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Example: yaw 0 and pitch 0 give x = (-1, 0, 0), y = (0, 1, 0) and z = (0, 0, -1), so the
    // view -z is +z. Since x × y = z, the axes are right-handed.
    const double x[3] = {-cy, 0, sy};
    const double y[3] = {-sp * sy, cp, -sp * cy};
    const double z[3] = {-sy * cp, -sp, -cp * cy};
    set_columns(x, y, z, r);
}

void camera_rotation_looking_at(const double eye[3], const double target[3], float r[9]) {
    double back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    double n = length(back);
    // Also taken for NaN coordinates. An eye on its target gets the identity rotation, which looks
    // along -z.
    if (!(n > 0)) {
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        set_columns(x, y, z, r);
        return;
    }
    double z[3] = {back[0] / n, back[1] / n, back[2] / n};
    const double up[3] = {0, 1, 0};
    double x[3];
    // up × z is horizontal and perpendicular to the back axis. Its length is the sine of the angle
    // between them, which is near 0 when looking straight up or down.
    cross(up, z, x);
    double xn = length(x);
    if (xn < 1e-9) {
        // Straight up or down: any horizontal x axis will do; keep world +x.
        x[0] = 1;
        x[1] = x[2] = 0;
    } else {
        for (double& v : x)
            v /= xn;
    }
    double y[3];
    // y completes the right-handed set. It is normalised again only to remove rounding, since z
    // and x are unit and perpendicular.
    cross(z, x, y);
    double yn = length(y);
    for (double& v : y)
        v /= yn;
    set_columns(x, y, z, r);
}

void camera_view_direction(const float r[9], double d[3]) {
    for (int k = 0; k < 3; ++k)
        d[k] = -double(r[k * 3 + 2]);
}

void camera_view_direction(const float r[9], float d[3]) {
    for (int k = 0; k < 3; ++k)
        d[k] = -r[k * 3 + 2];
}

void rider_camera_pose(const double p[3], const double b[9], double eye_height, double tilt_degrees,
                       double eye[3], float r[9]) {
    double local[3];
    for (int k = 0; k < 3; ++k)
        local[k] = k_rider_eye_low[k] + eye_height * (k_rider_eye_high[k] - k_rider_eye_low[k]);
    for (int row = 0; row < 3; ++row)
        eye[row] = p[row] + b[row * 3 + 0] * local[0] + b[row * 3 + 1] * local[1] + b[row * 3 + 2] * local[2];
    double a = tilt_degrees * k_pi / 180;
    double ca = std::cos(a), sa = std::sin(a);
    double x[3], y[3], z[3];
    // Rotates the body's y and z columns about its x axis by the tilt. The view -z then gains
    // -y·sin a, so a positive tilt turns the view down.
    for (int row = 0; row < 3; ++row) {
        double by = b[row * 3 + 1], bz = b[row * 3 + 2];
        x[row] = b[row * 3 + 0];
        y[row] = by * ca - bz * sa;
        z[row] = by * sa + bz * ca;
    }
    set_columns(x, y, z, r);
}

void orbit_camera_position(const OrbitCameraInput& in, const Terrain* terrain, double pos[3]) {
    if (in.chase) {
        // The heading: the body's forward axis on the ground, blended into the velocity with speed.
        double a[3] = {in.body_forward[0], 0, in.body_forward[2]};
        double d[3] = {a[0], 0, a[2]};
        if (!in.rigid) {
            double v[3] = {in.velocity[0], 0, in.velocity[2]};
            double s = length(v);
            if (s >= k_chase_velocity_speed) {
                d[0] = v[0];
                d[2] = v[2];
            } else {
                // Example: at 20 ft/s, k = (20 - 10) / 20 = 0.5, so d lies halfway between the
                // unit heading and the velocity vector. At 10 ft/s or less, k = 0 and the heading
                // alone counts. Only d's direction is used afterwards.
                double k = (s - k_chase_heading_speed) / (k_chase_velocity_speed - k_chase_heading_speed);
                k = k < 0 ? 0 : k > 1 ? 1 : k;
                d[0] = a[0] + k * (v[0] - a[0]);
                d[2] = a[2] + k * (v[2] - a[2]);
            }
        }
        double n = length(d);
        if (!(n > 1e-9)) {
            // A bike standing on its nose or tail, not moving: look along -z rather than nowhere.
            d[0] = 0;
            d[2] = -1;
            n = 1;
        }
        // Normalising d keeps the camera exactly distance away whatever the speed.
        pos[0] = in.target[0] - d[0] / n * in.distance;
        pos[2] = in.target[2] - d[2] / n * in.distance;
    } else {
        // An orbit_yaw of 0 puts the camera distance along +z from the target.
        pos[0] = in.target[0] + std::sin(in.orbit_yaw) * in.distance;
        pos[2] = in.target[2] + std::cos(in.orbit_yaw) * in.distance;
    }
    double y = in.target[1] + in.height;
    if (terrain && !terrain->heights.empty()) {
        // The terrain is sampled only when it has heights. Ground plus clearance can only raise
        // the camera, never lower it below target + height.
        double ground = terrain_height_at(*terrain, float(pos[0]), float(pos[2])) + k_orbit_ground_clearance;
        if (ground > y) y = ground;
    }
    pos[1] = y;
}
