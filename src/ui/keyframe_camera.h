#pragma once
// The keyframe camera of the track-camera view: camera placements taken at race-clock ticks, played
// back by smooth interpolation between them (a cubic through neighbouring keyframes for position and
// orientation, linear for the field of view). Orientations are unit quaternions (x, y, z, w) of the
// camera's rotation as render/camera.h defines it; a keyframe added and evaluated at its own tick
// gives back the camera it was taken from.
#include <cstdint>
#include <vector>

struct CameraKeyframe {
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1}; // x, y, z, w
    float fov = 90;                   // degrees
    int32_t tick = 0;                 // race clock
};

struct CameraPose {
    double position[3] = {0, 0, 0};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // row by row, columns the camera's axes
    double fov = 90;
};

// Rotation matrix (row by row) to unit quaternion and back.
void quaternion_from_rotation(const float rotation[9], float q[4]);
void rotation_from_quaternion(const float q[4], float rotation[9]);

// Inserts before the first keyframe with a later tick (keyframes at the same tick keep the order in
// which they were added).
void keyframes_insert(std::vector<CameraKeyframe>& keys, const CameraKeyframe& key);
// Removes the keyframe closest in time to `clock` of the two around it (the one just before and the
// one just after); a single keyframe empties the list. False when there was nothing to remove.
bool keyframes_remove_nearest(std::vector<CameraKeyframe>& keys, int32_t clock);
// The camera at race clock `clock`; false for an empty list.
bool keyframes_evaluate(const std::vector<CameraKeyframe>& keys, double clock, CameraPose& pose);
