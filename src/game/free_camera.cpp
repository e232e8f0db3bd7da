/*
 * Moves the free camera one tick at a time. free_camera_move turns throttle and front brake into a
 * speed and flies along the direction angle_camera_direction gives for the current yaw and pitch.
 * It then lifts the camera over the sampled ground.
 */
#include "game/free_camera.h"

#include "render/camera.h"
#include "track/terrain.h"

#include <cmath>

void angle_camera_direction(const AngleCamera& camera, double direction[3]) {
    float rotation[9];
    camera_rotation_from_angles(camera.yaw, camera.pitch, rotation);
    camera_view_direction(rotation, direction);
}

void free_camera_move(AngleCamera& cam, double& speed, const float in[ControlCount], const Terrain& terrain) {
    const double dt = k_tick_length;
    if (in[Throttle] > 0.5f) speed = std::fmin(speed + k_free_camera_gain * dt, k_free_camera_max_speed);
    if (in[FrontBrake] > 0.5f) speed = std::fmax(speed - k_free_camera_gain * dt, -k_free_camera_max_speed);
    double decay = k_free_camera_decay * dt;
    // With throttle held the speed gains (80 - 60) × tick each tick and settles just under 100,
    // since the cap is applied before the decay. With both pedals held the gains cancel and the
    // speed decays to 0.
    if (speed > decay)
        speed -= decay;
    else if (speed < -decay)
        speed += decay;
    else
        speed = 0;
    if (std::fabs(speed) <= 0.0001) return;
    // Along the direction the camera is drawn looking at, so throttle flies into the picture.
    double d[3];
    angle_camera_direction(cam, d);
    for (int k = 0; k < 3; ++k)
        cam.position[k] += d[k] * speed * dt;
    if (terrain.heights.empty()) return;
    double ground = terrain_ground_level(terrain, float(cam.position[0]), float(cam.position[2]),
                                         float(k_free_camera_ground_radius));
    // Only the height is corrected, against the ground sampled at the new horizontal position.
    if (cam.position[1] < ground + k_free_camera_clearance)
        cam.position[1] = ground + k_free_camera_clearance;
}
