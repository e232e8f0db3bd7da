#pragma once
// Cameras of the scene. A camera is a position and a rotation: 3 x 3 floats stored row by row whose
// columns are the camera's x, y and z axes in world coordinates; the camera looks along its -z axis
// with its y axis up on screen. These functions build such rotations for the cameras the game offers
// (the rider's eyes, the chase and orbit cameras, cameras given by a yaw and a pitch, cameras aimed at
// a point) and need no OpenGL.
struct Terrain;

// The rotation of a camera given by a yaw and a pitch (radians): yaw 0 looks along +z, a positive yaw
// turns the view towards +x and a positive pitch looks up. The view direction is
// (sin yaw cos pitch, sin pitch, cos yaw cos pitch).
void camera_rotation_from_angles(double yaw, double pitch, float rotation[9]);

// The rotation of a camera at `eye` looking at `target` with the world's y axis up. A target straight
// above or below (or at the eye) keeps the camera's x axis along world +x.
void camera_rotation_looking_at(const double eye[3], const double target[3], float rotation[9]);

// The unit direction a camera looks along (its -z axis).
void camera_view_direction(const float rotation[9], double direction[3]);
void camera_view_direction(const float rotation[9], float direction[3]);

// The rider's own eyes: the rider body's position and rotation (row by row, columns the body's axes
// in world coordinates), the eye height setting (0 at the default eye point, 1 one step higher and
// further forward) and the downward tilt in degrees.
// The eye point in body coordinates at eye height 0, and where eye height 1 moves it.
constexpr double k_rider_eye_low[3] = {0, 0.5, -0.4};
constexpr double k_rider_eye_high[3] = {0, 1.0583830, -1.1933695};
void rider_camera_pose(const double body_position[3], const double body_rotation[9], double eye_height,
                       double tilt_degrees, double eye[3], float rotation[9]);

// The camera of the orbit view, placed round a target point (the viewed rider's frame at the chase
// centre offset).
struct OrbitCameraInput {
    double target[3] = {0, 0, 0};
    // Chase camera (the viewed rider is the player's own): behind the rider along its heading.
    bool chase = true;
    bool rigid = false;                  // follow the body's heading alone, never its velocity
    double body_forward[3] = {0, 0, -1}; // the frame's forward axis (its -z) in world coordinates
    double velocity[3] = {0, 0, 0};      // the frame's velocity
    double distance = 10;                // behind the target
    double height = 5;                   // above the target
    // Orbit camera (any other rider): on a circle round the target.
    double orbit_yaw = 0;
};
// Below this speed (ft/s) the chase camera trails the bike's heading rather than its velocity;
// from k_chase_velocity_speed on it trails the velocity alone.
constexpr double k_chase_heading_speed = 10;
constexpr double k_chase_velocity_speed = 30;
// The orbit camera never comes closer to the ground under it than this.
constexpr double k_orbit_ground_clearance = 5;
// The camera's position: the chase camera `distance` behind the target against its direction of
// travel, the orbit camera `distance` away at the orbit yaw; then at least `height` above the target
// and k_orbit_ground_clearance above the ground under it. The camera looks at the target.
void orbit_camera_position(const OrbitCameraInput& input, const Terrain* terrain, double position[3]);
