#pragma once
// The 3-D world for one camera: sky, fog, sun and ambient light, the terrain, the riders on their
// bikes (faded replayed riders last), the statues, the billboards and sprites depth-sorted, and the
// lens flares over the finished picture. The camera is a position and a rotation (row by row, its
// columns the camera's x, y and z axes in the world; it looks along -z).
//
// The scene reads the loaded track (g_terrain, g_track_objects), the rider slots and their visuals,
// and the race clock; the caller brings the flaggers up to date for the frame before drawing.
#include <cstdint>

// What the game hands the scene (the scene never reads the game's settings itself).
struct SceneOptions {
    int width = 0, height = 0;       // the window
    double fov = 110;                // degrees, the horizontal angle of a 4:3 view
    bool flat_shading = false;       // no sky: the frame starts from the clear colour
    bool hide_rider = false;         // the own rider is not drawn in its first-person view
    double model_detail = 50;        // 0 ... 100; at 10 and below far statues are left out
    int billboard_lookahead = 8;     // texture batching of billboards (1 or less: none)
    bool lens_flares = true;         // lens flares drawn
    double ghost_fade_distance = 10; // ft: a replayed rider is fully visible this far from the followed one
    bool online = false;             // connected: replayed riders are drawn whole
    // The riders that must be neither drawn nor heard this frame (playback's visibility rule, handed
    // in by the game); null shows every rider.
    bool (*rider_hidden)(int slot) = nullptr;
};
extern SceneOptions g_scene_options;

// Counts of the last frame drawn, for the debug display.
struct SceneStats {
    long long model_vertices = 0, model_triangles = 0;
    int texture_binds = 0;    // statues and billboards
    int program_switches = 0; // at the end of the frame
    int billboards = 0;       // drawn
    int statues = 0;          // drawn
    int riders = 0;           // drawn, faded ones included
    int sky_faces = 0;
    int flares = 0; // flares drawn
};
extern SceneStats g_scene_stats;

// The passes of a frame, in drawing order.
enum ScenePass {
    PassSetUp,
    PassSky,
    PassTerrain,
    PassRiders,
    PassStatues,
    PassBillboards,
    PassFlares,
    ScenePasses
};
// Called after each pass (null: nothing). A benchmark waits for the card there to time the passes.
extern void (*g_scene_pass_done)(ScenePass pass);

// No rider slot (no first-person camera in use).
constexpr int k_scene_no_slot = -1;

// Draws one frame of the world seen from `camera` turned by `rotation`. `own_slot` is the rider whose
// first-person camera is in use (drawn hidden or as its first-person body), or k_scene_no_slot.
// `followed_slot` is the rider the view follows (replayed riders fade near it), or k_scene_no_slot.
// Leaves fixed-function drawing, the identity model view and fog off.
void draw_scene(const double camera[3], const float rotation[9], int own_slot, int followed_slot);
// The same for a camera at `camera` looking at `target` with the world's y axis up.
void draw_scene_looking_at(const double camera[3], const double target[3], int followed_slot);

// How visible a replayed rider is at distance `distance` from the followed rider: invisible within
// half the fade distance, growing linearly to fully visible at the fade distance. A fade distance
// of 0 or less leaves every rider fully visible.
double ghost_opacity(double distance, double fade_distance);

// Whether a statue is left out for the model detail setting: at detail 10 and below a statue farther
// than 20 x detail^2 ft from the camera.
bool statue_beyond_detail(double distance, double model_detail);
// Whether a statue with turn distance D turns to face a camera `distance` away, for the model
// level-of-detail scale and bias.
bool statue_turns(double distance, double turn_distance, double lod_scale, double lod_bias);
// The rotation (row by row, columns the axes) of an upright statue at `position` facing the camera:
// y up, z the horizontal direction towards the camera, x = y cross z. False (nothing written) when
// the camera is straight above or below it.
bool statue_facing_rotation(const float position[3], const double camera[3], float rotation[9]);

// Forgets the options, counters and pass hook (tests).
void scene_reset();
