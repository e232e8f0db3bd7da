#pragma once
// Statues: placed 3-D models with an optional collision shape, read from the track's "statues" file
// (the gate pieces come from the timing gates), their orientation on the ground, and the 8 x 8 grid
// of bins that finds the statues near a rider.
#include "track/lighting.h"

#include <cstdint>
#include <string>

struct CollisionShape;
struct DataStream;
struct Model;
struct Terrain;
struct TrackObjects;

// Angles from this on turn the statue towards the viewer (from 2^angle ft away); angles at or below
// k_statue_upright stand it exactly upright instead of tilting it onto the ground.
constexpr float k_statue_turn_angle = 3.25f;
constexpr float k_statue_upright = float(-2 * 3.14159265358979323846);
constexpr int k_statue_bins_side = 8;
constexpr int k_statue_bins = k_statue_bins_side * k_statue_bins_side;

// A collision shape named by the track's statues: loaded once per track and shared by every statue
// that names the same file (the contact step transforms it for one test at a time).
struct StatueShape {
    char* name;            // owned
    CollisionShape* shape; // owned copy; null when the file did not load
    float bound;           // bounding radius
};

struct Statue {
    Model* model;          // shared, owned by the model loader; null without a model
    CollisionShape* shape; // the track's copy (shapes[shape_index]); null without a shape
    int shape_index;       // into the track's shapes; -1 when the statue names none
    TrackTexture texture;
    int normal_map, specular_map;
    float x, y, z; // y absolute
    float y_offset;
    float angle;
    float orientation[9]; // row by row; the columns are the model's x, y and z axes in world space
    float turn_distance;  // 2^angle for angles of k_statue_turn_angle and more, else 0
    int spare;
    float shape_bound;  // bounding radius of the shape (0 without one)
    int32_t touch_tick; // race clock at the last rider contact, -1 before any
    int gate_piece;     // made for a starting-gate slot
    char* model_name;   // owned; null for none
};

// The model's axes at (x, z) for a heading: upright for angles of k_statue_turn_angle and more (the
// statue faces the viewer) and at k_statue_upright or below; otherwise turned by the heading and
// tilted onto the terrain's slope there (estimated from the heights at (x, z), (x + 1, z) and
// (x, z + 1)). Row by row, columns are the axes.
void object_orientation(const Terrain& terrain, float x, float z, float angle, float out[9]);

// Creates a statue at (x, terrain height + y_offset, z): loads the model, and with a model and a
// texture the texture and its companion maps, and the shape ("Warning: missing shape file ..." when
// it does not load), all through the track hooks; names from files are confined to the data
// (`source` names the file for messages). Returns its index.
int add_statue(TrackObjects& objects, const Terrain& terrain, float x, float y_offset, float z, float angle,
               const char* model, const char* texture, const char* shape, const char* source);
// Releases a statue's names (the shapes are the track's).
void statue_free(Statue& statue);
// The shape file a statue names, or null.
const char* statue_shape_name(const TrackObjects& objects, const Statue& statue);

// Reads "statues": "[ x y z ] angle model texture shape" records until one does not scan.
void read_statues_stream(DataStream* stream, TrackObjects& objects, const Terrain& terrain);
void read_statues(const char* path, TrackObjects& objects, const Terrain& terrain);
// Writes the statues read from the file (not the gate pieces) into the folder's "statues". 1 on
// success, 0 when it cannot be written (the old file stays).
int write_statues(const TrackObjects& objects, const std::string& folder);

// The bin column (or row) of a coordinate: the grid covers the middle three quarters of the
// terrain, and everything outside falls into the border bins.
int statue_bin_of(float coordinate, float extent);
// Empties the bins and enters every statue with a shape into each bin its bounding circle overlaps.
void statue_bins_build(TrackObjects& objects, const Terrain& terrain);
