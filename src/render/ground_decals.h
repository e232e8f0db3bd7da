#pragma once
// Ground decals in the ground textures: the bins that find the decals over a block, and their drawing
// into a composed texture (alpha-blended rotated rectangles) by the processor and by the card.
//
// Decal d, centre (x, z), angle a, size s, aspect k, is the rectangle with corners
// (x, z) +- (k s / 2)(cos a, -sin a) +- (s / 2)(sin a, cos a); texture coordinates run 0 ... 1 along
// the first axis (u) and the second (v).
#include <cstdint>
#include <vector>

struct GroundTextures;
struct Terrain;

constexpr int k_decal_bins = 8; // per side over the terrain

// Enters decal `index` of the terrain's list into the bins its bounding box touches (the track's
// decal_insert hook; indices arrive in increasing order).
void ground_decal_insert(Terrain& terrain, int index);
// The decals whose bounding boxes touch the block of `tiles` x `tiles` tiles from tile (tx, tz), each
// once, in list order.
void ground_decals_in_block(const Terrain& terrain, const GroundTextures& ground, int tx, int tz, int tiles,
                            std::vector<int>& out);
// Blends the block's decals into a side x side RGB buffer (row 0 along the lowest z), nearest texel of
// the mip level a nearest-mipmap sampler would use.
void ground_decals_blend_software(const Terrain& terrain, const GroundTextures& ground, int tx, int tz,
                                  int tiles, int side, std::vector<uint8_t>& buffer);
// What the card draws of the block's decals.
enum DecalPass { DecalColour, DecalNormal, DecalSpecular };
// Draws the block's decals with the composition's projection (the block from (-1, -1) to (1, 1) at
// z = -1): colour textures, normal maps (through the terrain-normals program, the normal data bound on
// unit 1 by the caller) or specular maps, alpha-blended. Returns the number of quads drawn.
int ground_decals_draw(const Terrain& terrain, GroundTextures& ground, int tx, int tz, int tiles,
                       DecalPass pass);
