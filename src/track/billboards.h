#pragma once
// Billboards: camera-facing sprites (trees, spectators, banners, the flaggers and the pool of roost
// sprites), read from the track's "billboards" file and written back by the editor.
#include "track/lighting.h"

#include <cstdint>
#include <string>

struct DataStream;
struct Terrain;
struct TrackObjects;

// The blank sprites made for every track, whose indices the roost particles draw from.
constexpr int k_sprite_pool_size = 2000;

struct Billboard {
    float x, y, z; // y absolute: the bottom edge
    float size;    // the quad's height
    float y_offset;
    float aspect;  // width / height
    int depth_key; // the scene's depth sort key
    TrackTexture texture;
    uint8_t colour[4]; // r, g, b, a (a always 255)
};

// Two ints per billboard that the scene's depth sort works in.
struct BillboardSortScratch {
    int key, next;
};

// The colour prefix of a billboard name: "#rrggbb#" followed by the texture name. True with the
// colour and the texture name after the prefix; false (white, the whole name) otherwise.
bool billboard_colour_prefix(const char* name, uint8_t colour[3], const char** texture);

// Creates a billboard at (x, terrain height + y_offset, z), taking a colour prefix off the name and
// loading the texture through the track hooks (a name from a file is confined to the data). Returns
// its index.
int add_billboard(TrackObjects& objects, const Terrain& terrain, float x, float y_offset, float z, float size,
                  float aspect, const char* name, const char* source);

// Reads "billboards": "[ x y z ] size aspect name" records until one does not scan.
void read_billboards_stream(DataStream* stream, TrackObjects& objects, const Terrain& terrain);
void read_billboards(const char* path, TrackObjects& objects, const Terrain& terrain);
// Writes the billboards read from the file (not the flaggers' nor the sprites) that have a texture
// into the folder's "billboards". 1 on success, 0 when it cannot be written (the old file stays).
int write_billboards(const TrackObjects& objects, const std::string& folder);
