#pragma once
// Ground textures: square textures composed from the tile textures, the ground decals and the
// terrain's shading, laid by the terrain renderer over its quadtree nodes.
//
// Ring levels 0 ... 5: a window of 4 x 4 blocks of 2^o x 2^o tiles around the camera per level o, each
// block shown by one slot texture of P x P texels. Level 6: one coarse texture per region of 64 x 64
// tiles (a smaller terrain is one region of its own size). Slots move with their blocks when the
// window moves, so a one-block step re-composes one row or column of four.
//
// Methods: 1 composes on the processor and uploads (software), 2 draws into the back buffer and
// copies, 3 draws straight into the texture through a framebuffer object. Under terrain shaders every
// slot and region has a normal texture and a specular texture beside its colour texture.
//
// Composition reads tile textures by nearest texel (the inner 14/16 of each, at the mip level a
// GPU's nearest-mipmap rule picks), so every method produces the same texels, within one unit per
// channel where the shading is interpolated.
//
// Memory: ground textures of one terrain stay within k_ground_texture_budget. P (and the region size
// R <= P) are lowered by halving until the ring, the regions and the shading textures fit; see
// ground_texture_plan.
#include <cstdint>
#include <vector>

struct Terrain;

constexpr int k_ring_levels = 6;  // ring levels 0 ... 5
constexpr int k_region_level = 6; // the texture level of the coarse region textures
constexpr int k_ring_side = 4;    // slots per side of a ring window
constexpr int k_region_tiles = 64;
// Every ground texture of a terrain (ring, regions, companions, shading blocks), counted at 4 bytes
// per texel with their mip chains: a software OpenGL keeps all of it in host memory.
constexpr int64_t k_ground_texture_budget = int64_t(256) << 20;
// Region textures may take at most this share of the budget (they scale with the terrain's area).
constexpr int64_t k_region_texture_budget = k_ground_texture_budget / 4;
// Shading blocks: 384 x 384 samples with a 64-sample margin, at most 512 texels per side.
constexpr int k_shading_step = 384;
constexpr int k_shading_margin = 64;
constexpr int k_shading_max_side = 512;
// No camera seen yet (a camera cell below this one).
constexpr int k_no_camera_cell = -1000000;

enum GroundMethod { GroundSoftware = 1, GroundCopy = 2, GroundFramebuffer = 3 };

// What the configuration asks of the ground textures (copied at start-up from the settings).
struct GroundTextureOptions {
    int size = 128;         // ground_texture_dim: 32 ... 1024
    int levels_dropped = 1; // ring levels below this number are not used (0 ... 10)
    bool mipmaps = true;
};

// Texture sizes and memory for one terrain and configuration.
struct GroundPlan {
    int size = 0;        // P, ring slot textures
    int region_size = 0; // R, region textures
    int ring_levels_used = 0;
    int textures_per_slot = 1; // 3 under terrain shaders
    int64_t ring_bytes = 0, region_bytes = 0, shading_bytes = 0;
    int64_t total_bytes() const { return ring_bytes + region_bytes + shading_bytes; }
    bool reduced = false; // P or R was lowered to fit the budget
};
// method is the method in effect; window_side the largest square the back buffer holds (method 2
// composes there; 0: no limit).
GroundPlan ground_texture_plan(int size_log2, const GroundTextureOptions& options, int method, bool shaders,
                               int window_side);
// Bytes of one texture of side n at 4 bytes per texel, with its mip chain when mipmaps.
int64_t ground_texture_bytes(int n, bool mipmaps);

struct GroundSlot {
    unsigned colour = 0, normal = 0, specular = 0;
    bool ready = false;
    int stamp = 0; // frame of a pending refresh (> 0), or 0; regions: -1 until first composed
};

struct GroundTextures {
    int method = 0; // in effect; 0 before create_ground_textures
    bool shaders = false;
    bool mipmaps = false;
    GroundPlan plan;
    int size_log2 = 0;
    int first_level = 0; // first ring level in use
    // Ring slots, level o slot (s, t) at o * 16 + t * 4 + s, and each level's window origin in blocks.
    GroundSlot ring[k_ring_levels * 16];
    int window_x[k_ring_levels] = {}, window_z[k_ring_levels] = {};
    int camera_cell_x = k_no_camera_cell, camera_cell_z = k_no_camera_cell;
    // Regions: region_tiles x region_tiles tiles each, regions_per_side^2 of them, row by row.
    int region_tiles = k_region_tiles;
    int regions_per_side = 0;
    std::vector<GroundSlot> regions;
    // Shading blocks (methods 2, 3): shading, or the normal data under terrain shaders.
    int shading_per_side = 0;
    std::vector<unsigned> shading_textures;
    std::vector<int> shading_sides; // texels per side of each block's texture
    std::vector<uint8_t> shading_dirty;
    int shading_cursor = 0;
    // Per-sample normal data under terrain shaders: 128 + 127 nx, lit amount (255 lit), 128 + 127 nz.
    std::vector<uint8_t> normal_data;
    // Software composition buffer (P x P RGB) and the framebuffer of method 3.
    std::vector<uint8_t> buffer;
    unsigned framebuffer = 0;
    int frame = 1; // refresh stamp: advanced after every draw, wrapping to 1
    bool ati_workaround = false;
    // Decal indices per bin of an 8 x 8 grid over the terrain, in increasing order.
    std::vector<int> decal_bins[64];
    // Light used when shading is recomputed after edits.
    float sun_vector[3] = {0.57735026f, 0.57735026f, 0.57735026f};
    float sun_color[3] = {1, 1, 1};
    float ambient[3] = {0.5f, 0.5f, 0.5f};
    // Textures composed since the terrain was loaded, and textured quads composed since the last drawn
    // view (draw_terrain takes it into its counters).
    int textures_composed = 0;
    int quads_composed = 0;
};

struct TerrainRenderer;

// Chooses the method in effect and the sizes, creates the shading textures (methods 2, 3), the normal
// data (terrain shaders) and the placeholder ring and region textures. method is the one wanted
// (1 software, 2 copy, 3 framebuffer). False when the terrain cannot have ground textures.
bool create_ground_textures(Terrain& terrain, TerrainRenderer& renderer, int method, bool shaders,
                            const GroundTextureOptions& options);
// Deletes every texture and the framebuffer.
void free_ground_textures(GroundTextures& ground);
// Once before each draw of the terrain: composes the regions never composed, moves the ring windows to
// the camera, then composes at most one slot: the first not ready (coarse levels first), else the
// oldest pending refresh.
void update_ground_textures(Terrain& terrain, TerrainRenderer& renderer);
// Re-uploads up to `count` dirty shading blocks and stamps the ground textures over them.
void refresh_shading_blocks(Terrain& terrain, TerrainRenderer& renderer, int count);
// Heights changed in the sample rectangle: recomputes the shading (and normal data) of the samples
// whose normals it touches and marks the textures over them for refresh.
void ground_textures_region_changed(Terrain& terrain, TerrainRenderer& renderer, int c0, int r0, int c1,
                                    int r1);
// The textures that show tile (col, row) at a texture level (0 ... 5 ring, 6 region). False when the
// level's window does not hold the tile or its slot is not composed yet (level 6 always has one).
bool ground_texture_for(const Terrain& terrain, const TerrainRenderer& renderer, int col, int row, int level,
                        unsigned& colour, unsigned& normal, unsigned& specular);
// The first ring level in use, or k_region_level when none is.
int ground_first_level(const TerrainRenderer& renderer);
// Cells per side of the area one texture of a level covers.
int ground_level_cells(const TerrainRenderer& renderer, int level);

// The window origin (in blocks) of ring level o for a camera cell along one axis.
int ground_ring_origin(int size_log2, int level, int camera_cell);

// ---- Composition (ground_compose.cpp)

// Composes the colour (and, under terrain shaders, normal and specular) texture of a block of
// `tiles` x `tiles` tiles from tile (tx, tz) into `slot`, whose textures have `side` texels.
void compose_ground_texture(Terrain& terrain, TerrainRenderer& renderer, int tx, int tz, int tiles, int side,
                            GroundSlot& slot);
// The software method's colour texels of a block (side x side RGB, row 0 along the lowest z), without
// uploading: tiles, decals and shading.
void compose_ground_software(const Terrain& terrain, const GroundTextures& ground, int tx, int tz, int tiles,
                             int side, std::vector<uint8_t>& out);
// The product of two 0 ... 255 factors scaled back to 0 ... 255, rounded as fixed-point blending
// hardware does it: (p + p / 256 + 128) / 256 with p = a * b.
inline int ground_mul255(int a, int b) {
    int p = a * b;
    return (p + (p >> 8) + 128) >> 8;
}
// The mip level a nearest-mipmap sampler uses for a tile image of this size drawn at `texels` texels
// per tile (inner 14/16 of the image).
int ground_tile_mip_level(int width, int height, int texels);
