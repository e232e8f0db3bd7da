#pragma once
// Trackside cameras for the television-style view, read from the track's "cameras" file, and the map
// from checkpoints to the camera that shows them.
struct DataStream;
struct Terrain;
struct TrackObjects;

constexpr float k_camera_default_fov = 90.0f;

struct TrackCamera {
    float x, y, z; // y absolute
    float fov;     // degrees
    float auto_fov_size;
};

// Reads "cameras" line by line: "addcamera x y z", "fov f", "autofovsize s", "gate i j ...". Gate
// indices outside 0 ... 255 are ignored.
void read_cameras_stream(DataStream* stream, TrackObjects& objects, const Terrain& terrain);
void read_cameras(const char* path, TrackObjects& objects, const Terrain& terrain);
