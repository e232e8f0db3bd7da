#pragma once
// The camera of each view mode: the viewed rider's own eyes, the chase camera behind the player's
// rider, the orbit camera round any other rider, and the trackside cameras (the track's television
// cameras, chosen by the checkpoint the viewed rider last passed, or the free camera). The frame's
// scene is drawn from it.
#include "game/main_loop.h"

struct Rider;

// A camera for one frame: where it is, how it is turned (row by row, its columns the camera's axes),
// its field of view, and which riders it belongs to.
struct FrameCamera {
    double position[3] = {0, 0, 0};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double fov = 90;   // degrees
    int own_slot = -1; // the rider whose eyes these are
    int followed = -1; // the rider the view follows
};

// The rider's own eyes: eye height and downward tilt (degrees) from the settings.
void rider_eyes_camera(const Rider& rider, double eye_height, double tilt_degrees, FrameCamera& camera);

// Where the orbit view stands for a rider: as the chase camera behind it (`chase`, the player's own
// rider) at the third-person distance and height, or on the orbit circle. `centre` is the point in
// the frame body's coordinates the camera looks at.
struct OrbitViewSettings {
    bool chase = true;
    bool rigid = false;
    double distance = 10, height = 5;
    double orbit_yaw = 0;
    double centre[3] = {0, 2.52, 0.52};
};
void orbit_view_camera(const Rider& rider, const OrbitViewSettings& settings, FrameCamera& camera);

// The position and velocity the trackside cameras aim at: the frame body's.
void rider_frame_motion(const Rider& rider, double position[3], double velocity[3]);

// The track's cameras as steerable cameras, made from the loaded track's camera list whenever the
// track changes (each starts level, looking along +z, with its field of view and size).
void track_cameras_sync();
// The camera steered and drawn in the track-camera view: the selected track camera, or the free
// camera.
AngleCamera& track_camera_in_use();
// The television choice: the camera that shows the checkpoint of the rider's latest mark, or -1 when
// that checkpoint has none (or the rider has passed no mark).
int track_camera_for_rider(const Rider& rider);
// Once per tick in the track-camera view with a track camera selected: switches to the camera of the
// checkpoint the viewed rider passed last, when that is another camera.
void track_camera_follow_checkpoints();

// The camera of the frame for the current view mode and viewed rider. False when the view has no
// scene camera (no track, the editor, a first-person or chase view without a rider to look from).
bool frame_camera(FrameCamera& camera);

// Draws the frame's world for the current view mode into a width x height window: the scene's
// options from the settings, the camera from frame_camera. False when nothing was drawn.
bool draw_view(int width, int height);

void view_camera_reset();
