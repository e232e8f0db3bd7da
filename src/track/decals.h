#pragma once
// Decals: textured quads laid on the ground (start and finish lines, marks), read with the terrain
// from the track's "decals" file and written back with it. The ground textures draw them.
#include <string>

struct DataStream;
struct Image;
struct Terrain;

struct Decal {
    const Image* image = nullptr; // in-memory image for the software ground method (shared)
    int texture = 0;              // OpenGL texture for the other methods
    int normal_texture = 0;       // "_tnorm" companion under terrain shaders
    int specular_texture = 0;     // "_tspec" companion under terrain shaders
    float x = 0, z = 0;
    float angle = 0; // radians
    float size = 0;
    float aspect = 0;
    float sin_angle = 0, cos_angle = 1;
    std::string name; // texture (or image) name as read
};

// Reads "[ x z ] angle size aspect name" records until one does not scan, appending to the terrain's
// decals. The texture loads through the track hooks (an image for method 1); a decal whose texture
// the loader cannot read is dropped. Without a loader the names are kept.
void read_decals_stream(DataStream* stream, Terrain& terrain, int method, bool terrain_shaders);
// Writes the decals as "[x z] angle size aspect name" lines. False when a write fails.
bool write_decals_stream(DataStream* stream, const Terrain& terrain);
