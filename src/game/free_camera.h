#pragma once
// The free camera of the track-camera view: it flies where it looks, throttle speeding it up and the
// front brake backing it off, and never goes into the ground.
#include "game/main_loop.h"

struct Terrain;

// Forward speed limits (ft/s), gain and decay (ft/s per second).
constexpr double k_free_camera_max_speed = 100;
constexpr double k_free_camera_gain = 80;
constexpr double k_free_camera_decay = 60;
// The camera keeps this far above the ground level around it, measured over this radius.
constexpr double k_free_camera_clearance = 2;
constexpr double k_free_camera_ground_radius = 2;

// The unit direction a camera given by yaw and pitch looks (and flies) along.
void angle_camera_direction(const AngleCamera& camera, double direction[3]);

// One tick of the free camera's motion: the speed follows throttle and front brake and decays towards
// 0; the camera moves along its view direction by speed x tick and then stays clear of the ground
// (`terrain` may be empty: no ground then).
void free_camera_move(AngleCamera& camera, double& speed, const float inputs[ControlCount],
                      const Terrain& terrain);
