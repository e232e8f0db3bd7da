/*
 * Keeps the terrain's composed ground textures on the card: a 4 x 4 window of slots per ring level
 * that follows the camera, region textures that cover the whole terrain, and low-detail shading
 * textures cut into overlapping blocks. create_ground_textures chooses the method, sizes
 * everything within the budgets through ground_texture_plan and fills every texture with
 * placeholders. Each update_ground_textures call moves the windows to the camera, composes all
 * regions still stamped -1, and then composes one texture: the first slot not ready, else the
 * oldest pending refresh. Height edits go through ground_textures_region_changed, which recomputes
 * shading and marks blocks dirty; refresh_shading_blocks uploads them and stamps the tiles. A
 * stamp of 0 means nothing is pending and a positive stamp is the frame a refresh was asked in.
 */
#include "render/ground_textures.h"

#include "base/debug.h"
#include "base/messages.h"
#include "data/image.h"
#include "platform/log.h"
#include "render/gl_caps.h"
#include "render/shaders.h"
#include "render/terrain_renderer.h"
#include "render/texture.h"
#include "track/terrain.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A level's slots are 16 consecutive entries, row t and column s of its window; level 2, s = 1, t
// = 3 gives 32 + 12 + 1 = 45.
int ring_slot_index(int level, int s, int t) {
    return level * 16 + t * 4 + s;
}

// Ring levels this terrain has: a level's block may not be larger than the terrain.
int ring_level_limit(int size_log2) {
    // Level o's blocks are 1 << o tiles wide, and block_inside counts 1 << (size_log2 - o) of them
    // per side, so levels above size_log2 would not fit.
    return std::min(k_ring_levels - 1, size_log2);
}

int first_ring_level(int size_log2, int levels_dropped) {
    // levels_dropped is clamped to 0 ... limit + 1; the top value leaves no ring level, and
    // ground_first_level then answers k_region_level.
    return std::min(std::max(levels_dropped, 0), ring_level_limit(size_log2) + 1);
}

int shading_blocks_per_side(int size_log2) {
    // Two cells per tile, as in ground_level_cells; size_log2 = 9 gives 1024 cells, 1024 / 128 = 8
    // and (8 + 2) / 3 = 3 blocks per side.
    int cells = 2 << size_log2;
    // At least one block: a terrain smaller than 128 cells fits in one.
    return std::max(1, (cells / 128 + 2) / 3);
}

int shading_block_side(int size_log2, int i) {
    int cells = 2 << size_log2;
    // The samples from block i's start to the terrain's end plus both margins; side becomes the
    // smallest power of two covering them, capped at k_shading_max_side, so a need of 300 gives
    // 512 when the cap allows it.
    int need = cells - k_shading_step * i + 2 * k_shading_margin;
    int side = 1;
    while (side < need && side < k_shading_max_side)
        side *= 2;
    return side;
}

// Under the copy method the driver regenerates the chain whenever level 0 changes; mipmapped
// textures take the nearest level and filter linearly within it.
void set_min_filter(int method, bool mipmaps) {
    GLint filter = GL_NEAREST;
    if (mipmaps) {
        if (method == GroundCopy) {
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        }
        filter = GL_LINEAR_MIPMAP_NEAREST;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// A ground texture of side n with the image's levels (a chain when mipmaps).
unsigned create_ground_gl_texture(const GroundTextures& g, const Image& image, bool mipmaps) {
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The image holds the whole chain level after level, so each level's pixels start where the
    // previous w x h x 3 bytes end.
    int levels = mipmaps ? mip_level_count(image.width, image.height) : 1;
    // Without a chain, level 0 is the only level, which keeps the texture complete.
    if (!mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    set_min_filter(g.method, mipmaps);
    size_t offset = 0;
    int w = image.width, h = image.height;
    for (int level = 0; level < levels; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     image.pixels.data() + offset);
        // Counted at 4 bytes per texel, the same rate ground_texture_bytes plans with.
        g_texture_memory += int64_t(w) * h * 4;
        offset += size_t(w) * h * 3;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// Checkerboard placeholder: squares `square` texels wide, white ones at `bright` (0 ... 255).
Image checkerboard(int side, int square, int bright) {
    Image image;
    image.width = image.height = side;
    image.channels = 3;
    image.mipmapped = true;
    // Room for the whole chain; build_mip_chain fills the lower levels from level 0.
    image.pixels.assign(mip_chain_bytes(side, side, 3), 0);
    square = std::max(1, square);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t v = ((x / square + y / square) & 1) ? 0 : uint8_t(bright);
            uint8_t* p = &image.pixels[(size_t(y) * side + x) * 3];
            p[0] = p[1] = p[2] = v;
        }
    // With side 256 and square 64 the pattern is 4 x 4 squares, alternating between bright and
    // black.
    build_mip_chain(image.pixels.data(), side, side, 3, false);
    return image;
}

Image flat_image(int side, uint8_t r, uint8_t g, uint8_t b) {
    Image image;
    image.width = image.height = side;
    image.channels = 3;
    image.mipmapped = true;
    image.pixels.assign(mip_chain_bytes(side, side, 3), 0);
    // Every byte of every level holds the colour, so the chain needs no building.
    for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

// The name is zeroed, so a second call on the same slot does nothing.
void delete_texture(unsigned& name) {
    if (name) {
        GLuint n = name;
        glDeleteTextures(1, &n);
    }
    name = 0;
}

// Normal and specular textures are created only under shaders; a new slot is not ready and has no
// stamp, so update_ground_textures composes it once it is in use.
void create_slot(GroundTextures& g, GroundSlot& slot, const Image& placeholder, const Image& flat_normal,
                 const Image& flat_specular) {
    slot.colour = create_ground_gl_texture(g, placeholder, g.mipmaps);
    if (g.shaders) {
        slot.normal = create_ground_gl_texture(g, flat_normal, g.mipmaps);
        slot.specular = create_ground_gl_texture(g, flat_specular, g.mipmaps);
    }
    slot.ready = false;
    slot.stamp = 0;
}

// Shading data of one sample: the stored shading, or the normal data under terrain shaders.
const uint8_t* shading_source(const Terrain& t, const GroundTextures& g, size_t index) {
    // Under shaders the shading textures carry the encoded normal data instead of the lit colour.
    return g.shaders ? &g.normal_data[index * 3] : &t.shading[index * 3];
}

void upload_shading_block(const Terrain& t, GroundTextures& g, int i, int j) {
    // Block (i, j) starts k_shading_step * i - k_shading_margin samples in; margin texels past the
    // terrain repeat the edge sample through the clamps.
    int bi = j * g.shading_per_side + i;
    int side = g.shading_sides[size_t(bi)];
    int last = t.samples_per_side - 1;
    std::vector<uint8_t> texels(size_t(side) * side * 3);
    for (int v = 0; v < side; ++v) {
        int row = std::clamp(k_shading_step * j - k_shading_margin + v, 0, last);
        for (int u = 0; u < side; ++u) {
            int col = std::clamp(k_shading_step * i - k_shading_margin + u, 0, last);
            const uint8_t* s = shading_source(t, g, size_t(row) * t.samples_per_side + col);
            uint8_t* d = &texels[(size_t(v) * side + u) * 3];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    unsigned& name = g.shading_textures[size_t(bi)];
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The first upload creates the texture at its planned side; later uploads overwrite it in
    // place, since shading_sides does not change after creation.
    if (!name) {
        GLuint n = 0;
        glGenTextures(1, &n);
        name = n;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        g_texture_memory += int64_t(side) * side * 4;
    } else {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Normal data of one sample from the current heights and shadows.
void compute_normal_data(const Terrain& t, GroundTextures& g, int col, int row) {
    // x and z are stored around 128, 127 per unit and clamped, so n.x = 0.5 gives 128 + 63 = 191
    // and -1 gives 1; the middle byte is 255 minus the shadow, 255 when unshadowed.
    TerrainVec n = terrain_vertex_normal(t, col, row);
    size_t i = size_t(row) * t.samples_per_side + col;
    auto byte = [](float v) { return uint8_t(128 + std::clamp(int(127 * v), -127, 127)); };
    g.normal_data[i * 3] = byte(n.x);
    g.normal_data[i * 3 + 1] = uint8_t(255 - (t.shadow.empty() ? 0 : t.shadow[i]));
    g.normal_data[i * 3 + 2] = byte(n.z);
}

// An earlier pending stamp is kept, so repeated edits cannot keep postponing a refresh.
bool stamp_pending(GroundSlot& slot, int frame) {
    if (slot.stamp > 0) return false;
    slot.stamp = frame;
    return true;
}

// Gives every ground texture over tiles [tc0, tc1] x [tr0, tr1] a refresh stamp unless one is pending.
void stamp_tiles(const Terrain& t, GroundTextures& g, int tc0, int tr0, int tc1, int tr1) {
    // The tile range is clamped to the terrain; an empty range stamps nothing.
    int last = t.tiles_per_side - 1;
    tc0 = std::max(tc0, 0);
    tr0 = std::max(tr0, 0);
    tc1 = std::min(tc1, last);
    tr1 = std::min(tr1, last);
    if (tc1 < tc0 || tr1 < tr0) return;
    // At least 1, because a stamp of 0 means nothing is pending.
    int frame = std::max(g.frame, 1);
    for (int rz = tr0 / g.region_tiles; rz <= tr1 / g.region_tiles; ++rz)
        for (int rx = tc0 / g.region_tiles; rx <= tc1 / g.region_tiles; ++rx) {
            GroundSlot& region = g.regions[size_t(rz * g.regions_per_side + rx)];
            // Regions still at -1 are skipped: their first composition will read the current data
            // anyway.
            if (region.stamp >= 0) stamp_pending(region, frame);
        }
    for (int o = g.first_level; o <= ring_level_limit(g.size_log2); ++o)
        for (int t2 = 0; t2 < k_ring_side; ++t2)
            for (int s = 0; s < k_ring_side; ++s) {
                int bx = g.window_x[o] + s, bz = g.window_z[o] + t2;
                // Block bx covers tiles bx << o ... ((bx + 1) << o) - 1; with o = 2 and bx = 3
                // that is 12 ... 15, skipped when tc0 = 16.
                if ((bx + 1) << o <= tc0 || bx << o > tc1 || (bz + 1) << o <= tr0 || bz << o > tr1) continue;
                GroundSlot& slot = g.ring[ring_slot_index(o, s, t2)];
                // Slots not ready get composed fresh, so only ready ones need a stamp.
                if (slot.ready) stamp_pending(slot, frame);
            }
}

// Moves level o's slots to the window at (wx, wz): every slot keeps the block it was composed for;
// new blocks take the textures that left the window, not ready. Without a camera seen before, every
// slot is not ready.
void ring_move(GroundTextures& g, int o, int wx, int wz, bool forget) {
    // When the window moves one block right, new columns 0 ... 2 take old columns 1 ... 3 with
    // their textures and state, and new column 3 takes old column 0's textures, not ready. With
    // forget set, every slot is reassigned in order and reset.
    GroundSlot old[16];
    for (int i = 0; i < 16; ++i)
        old[i] = g.ring[o * 16 + i];
    GroundSlot moved[16];
    bool taken[16] = {}, filled[16] = {};
    if (!forget)
        for (int t = 0; t < k_ring_side; ++t)
            for (int s = 0; s < k_ring_side; ++s) {
                int os = wx + s - g.window_x[o], ot = wz + t - g.window_z[o];
                if (os < 0 || ot < 0 || os >= k_ring_side || ot >= k_ring_side) continue;
                moved[t * 4 + s] = old[ot * 4 + os];
                taken[ot * 4 + os] = filled[t * 4 + s] = true;
            }
    // Each kept slot marks exactly one old entry taken, so untaken entries match the unfilled
    // positions and next stays below 16.
    int next = 0;
    for (int i = 0; i < 16; ++i) {
        if (filled[i]) continue;
        while (taken[next])
            ++next;
        taken[next] = true;
        moved[i] = old[next];
        moved[i].ready = false;
        moved[i].stamp = 0;
    }
    for (int i = 0; i < 16; ++i)
        g.ring[o * 16 + i] = moved[i];
    g.window_x[o] = wx;
    g.window_z[o] = wz;
}

bool block_inside(const GroundTextures& g, int o, int bx, int bz) {
    // Level o has 1 << (size_log2 - o) blocks per side; with size_log2 = 3 and o = 2 there are 2,
    // so window columns 2 and 3 fall outside.
    int blocks = 1 << (g.size_log2 - o);
    return bx < blocks && bz < blocks;
}

} // namespace

int64_t ground_texture_bytes(int n, bool mipmaps) {
    // 4 bytes per texel, and a chain adds about a third; n = 256 gives 262144 bytes, or 349525
    // with mipmaps.
    int64_t bytes = int64_t(n) * n * 4;
    return mipmaps ? bytes * 4 / 3 : bytes;
}

GroundPlan ground_texture_plan(int size_log2, const GroundTextureOptions& options, int method, bool shaders,
                               int window_side) {
    GroundPlan plan;
    // The request is rounded down to a power of two within 32 ... 1024, so 300 gives 256.
    int wanted = std::clamp(floor_power_of_two(std::max(options.size, 32)), 32, 1024);
    // Only the framebuffer method may go above 256.
    int size = method == GroundFramebuffer ? wanted : std::min(wanted, 256);
    // The copy method composes in the window, so the size also fits the viewport's smaller side:
    // 600 pixels allow at most 512.
    if (method == GroundCopy && window_side > 0)
        size = std::min(size, std::max(32, floor_power_of_two(window_side)));
    int first = first_ring_level(size_log2, options.levels_dropped);
    plan.ring_levels_used = std::max(0, ring_level_limit(size_log2) - first + 1);
    plan.textures_per_slot = shaders ? 3 : 1;
    int region_tiles = std::min(k_region_tiles, 1 << size_log2);
    int64_t regions = int64_t(std::max(1, (1 << size_log2) / k_region_tiles));
    regions *= regions;
    // Regions show at least a texel per tile, so that composition never samples a tile boundary.
    int region_min = std::max(32, region_tiles);
    int region = std::max(size, region_min);
    auto region_cost = [&](int r) {
        return regions * plan.textures_per_slot * ground_texture_bytes(r, options.mipmaps);
    };
    // Region textures are halved until their total fits k_region_texture_budget, never below
    // region_min.
    while (region > region_min && region_cost(region) > k_region_texture_budget) {
        region /= 2;
        plan.reduced = true;
    }
    plan.region_size = region;
    plan.region_bytes = region_cost(region);
    // Each block is planned at the larger of its column's and its row's side, as
    // create_ground_textures allocates it.
    if (method != GroundSoftware) {
        int n = shading_blocks_per_side(size_log2);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                int a = shading_block_side(size_log2, i), b = shading_block_side(size_log2, j);
                int side = std::max(a, b);
                plan.shading_bytes += int64_t(side) * side * 4;
            }
    }
    auto ring_cost = [&](int p) {
        return int64_t(plan.ring_levels_used) * 16 * plan.textures_per_slot *
               ground_texture_bytes(p, options.mipmaps);
    };
    // The ring size is halved until ring, region and shading bytes together fit
    // k_ground_texture_budget, or it reaches 32.
    while (size > 32 && ring_cost(size) + plan.region_bytes + plan.shading_bytes > k_ground_texture_budget) {
        size /= 2;
        plan.reduced = true;
    }
    plan.size = size;
    // Regions are kept no larger than the ring size, unless region_min asks for more.
    plan.region_size = std::min(plan.region_size, std::max(size, region_min));
    plan.region_bytes = region_cost(plan.region_size);
    plan.ring_bytes = ring_cost(size);
    return plan;
}

int ground_ring_origin(int size_log2, int o, int camera_cell) {
    // A level-o block spans 2 << o cells; camera cell 10 at level 0 gives (9 >> 1) - 1 = 3, blocks
    // 3 ... 6 over cells 6 ... 13, and at level 1 gives (8 >> 2) - 1 = 1, blocks 1 ... 4 over
    // cells 4 ... 19. The clamp keeps the window on the terrain.
    int t = ((camera_cell - (1 << o)) >> (o + 1)) - 1;
    return std::clamp(t, 0, std::max(0, (1 << (size_log2 - o)) - 4));
}

int ground_first_level(const TerrainRenderer& r) {
    const GroundTextures& g = r.ground;
    // With every ring level dropped, drawing starts at the regions.
    return g.first_level <= ring_level_limit(g.size_log2) ? g.first_level : k_region_level;
}

int ground_level_cells(const TerrainRenderer& r, int level) {
    // A region covers region_tiles tiles of two cells each; a ring level covers 1 << level tiles.
    if (level >= k_region_level) return 2 * r.ground.region_tiles;
    return 2 << level;
}

bool create_ground_textures(Terrain& t, TerrainRenderer& r, int method, bool shaders,
                            const GroundTextureOptions& options) {
    GroundTextures& g = r.ground;
    free_ground_textures(g);
    if (t.size_log2 < 0 || t.heights.empty()) return false;
    int v = t.size_log2;
    g.size_log2 = v;
    // The method in effect.
    int in_effect = GroundSoftware;
    if (method == GroundFramebuffer && g_gl_caps.has_framebuffer_object && g_gl.GenFramebuffersEXT) {
        GLuint fb = 0;
        g_gl.GenFramebuffersEXT(1, &fb);
        if (fb) {
            g.framebuffer = fb;
            in_effect = GroundFramebuffer;
        }
    } else if (method == GroundCopy) {
        in_effect = GroundCopy;
    }
    g.method = in_effect;
    add_message(in_effect == GroundFramebuffer ? "Terrain texture rendering with framebuffer objects"
                : in_effect == GroundCopy      ? "Terrain texture rendering with CopyTexSubImage"
                                               : "Terrain texture rendering with TexSubImage");
    // Terrain shaders need a card method and both programs linked.
    g.shaders = shaders && in_effect != GroundSoftware && program_handle(ProgramTerrain) != 0 &&
                program_handle(ProgramTerrainNormals) != 0;
    // The copy method makes its chains through automatic mipmap generation, so without it no
    // mipmaps are used.
    g.mipmaps = options.mipmaps && !(in_effect == GroundCopy && !g_gl_caps.has_generate_mipmap);
    int window_side = 0;
    if (in_effect == GroundCopy) {
        // The viewport's smaller side caps the copy method's texture size in the plan.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        window_side = std::max(1, std::min(viewport[2], viewport[3]));
    }
    g.plan = ground_texture_plan(v, options, in_effect, g.shaders, window_side);
    if (g.plan.reduced)
        log_printf("Ground textures limited to %dx%d (regions %dx%d) to stay within %lld MB\n", g.plan.size,
                   g.plan.size, g.plan.region_size, g.plan.region_size,
                   static_cast<long long>(k_ground_texture_budget >> 20));
    g.first_level = first_ring_level(v, options.levels_dropped);
    g.region_tiles = std::min(k_region_tiles, 1 << v);
    g.regions_per_side = std::max(1, (1 << v) / k_region_tiles);
    g.camera_cell_x = g.camera_cell_z = k_no_camera_cell;
    g.frame = 1;

    if (g.shaders) {
        show_progress_and_log("Creating terrain normals");
        // Normal data is built before the shading blocks, because under shaders
        // upload_shading_block reads it.
        g.normal_data.assign(size_t(t.samples_per_side) * t.samples_per_side * 3, 0);
        for (int row = 0; row < t.samples_per_side; ++row)
            for (int col = 0; col < t.samples_per_side; ++col)
                compute_normal_data(t, g, col, row);
    }
    if (in_effect != GroundSoftware) {
        show_progress_and_log("Creating low detail textures");
        int n = shading_blocks_per_side(v);
        g.shading_per_side = n;
        g.shading_textures.assign(size_t(n) * n, 0);
        g.shading_sides.assign(size_t(n) * n, 0);
        g.shading_dirty.assign(size_t(n) * n, 0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                g.shading_sides[size_t(j * n + i)] =
                    std::max(shading_block_side(v, i), shading_block_side(v, j));
                upload_shading_block(t, g, i, j);
            }
        if (g_debug_level >= 1) log_printf("%dx%d low detail textures needed for %dx%d field\n", n, n, v, v);
    } else {
        // Software composition blends into this buffer of ring size.
        g.buffer.assign(size_t(g.plan.size) * g.plan.size * 3, 0);
    }

    show_progress_and_log("Creating LOD textures");
    Image normal_p = flat_image(g.plan.size, 128, 255, 128),
          specular_p = flat_image(g.plan.size, 0, 255, 255);
    for (int o = g.first_level; o <= ring_level_limit(v); ++o) {
        // Levels 0 ... 3 get brightness 255, 212, 170 and 127 and squares 64, 32, 16 and 8 texels
        // wide; from level 7 on, the square width of 0 becomes 1.
        Image placeholder = checkerboard(g.plan.size, 64 >> o, (1530 - 255 * o) / 6);
        for (int i = 0; i < 16; ++i)
            create_slot(g, g.ring[o * 16 + i], placeholder, normal_p, specular_p);
    }
    // Brightness 0 makes both squares black, so the region placeholder is uniformly black.
    Image region_placeholder = checkerboard(g.plan.region_size, 16, 0);
    Image normal_r = flat_image(g.plan.region_size, 128, 255, 128),
          specular_r = flat_image(g.plan.region_size, 0, 255, 255);
    g.regions.assign(size_t(g.regions_per_side) * g.regions_per_side, GroundSlot{});
    for (GroundSlot& region : g.regions) {
        create_slot(g, region, region_placeholder, normal_r, specular_r);
        // -1 has update_ground_textures compose every region on its first call; regions count as
        // ready, since they always cover the terrain.
        region.stamp = -1;
        region.ready = true;
    }
    return true;
}

void free_ground_textures(GroundTextures& g) {
    for (GroundSlot& slot : g.ring) {
        delete_texture(slot.colour);
        delete_texture(slot.normal);
        delete_texture(slot.specular);
    }
    for (GroundSlot& slot : g.regions) {
        delete_texture(slot.colour);
        delete_texture(slot.normal);
        delete_texture(slot.specular);
    }
    for (unsigned& name : g.shading_textures)
        delete_texture(name);
    if (g.framebuffer && g_gl.DeleteFramebuffersEXT) {
        GLuint fb = g.framebuffer;
        g_gl.DeleteFramebuffersEXT(1, &fb);
    }
    // After the names are released, every field returns to its default.
    g = GroundTextures{};
}

void update_ground_textures(Terrain& t, TerrainRenderer& r) {
    GroundTextures& g = r.ground;
    // Nothing happens without a method or when the terrain's size has changed since creation.
    if (!g.method || t.size_log2 != g.size_log2) return;
    static bool renderer_checked = false;
    if (!renderer_checked) {
        renderer_checked = true;
        if (g_gl_caps.gl_renderer.find("ATI Radeon X1270") != std::string::npos) {
            log_printf("Working around ATI Radeon X1270 bug\n");
            g.ati_workaround = true;
        }
    }
    int rt = g.region_tiles;
    // Every region still at -1 is composed in this call, so the first call can compose many
    // textures.
    for (int i = 0; i < int(g.regions.size()); ++i) {
        GroundSlot& region = g.regions[size_t(i)];
        if (region.stamp != -1) continue;
        compose_ground_texture(t, r, (i % g.regions_per_side) * rt, (i / g.regions_per_side) * rt, rt,
                               g.plan.region_size, region);
        region.stamp = 0;
    }
    int cx = r.camera_cell_x, cz = r.camera_cell_z;
    // No camera cell seen before: every level's window is rebuilt from nothing.
    bool forget = g.camera_cell_x < -999999 || g.camera_cell_z < -999999;
    int top = ring_level_limit(g.size_log2);
    // All windows move before anything is chosen, so a composition never goes to a block that is
    // leaving its window.
    for (int o = top; o >= g.first_level; --o)
        ring_move(g, o, ground_ring_origin(g.size_log2, o, cx), ground_ring_origin(g.size_log2, o, cz),
                  forget);
    g.camera_cell_x = cx;
    g.camera_cell_z = cz;
    // One composition per frame: the first slot not ready, coarse levels first.
    for (int o = top; o >= g.first_level; --o)
        for (int t2 = 0; t2 < k_ring_side; ++t2)
            for (int s = 0; s < k_ring_side; ++s) {
                int bx = g.window_x[o] + s, bz = g.window_z[o] + t2;
                GroundSlot& slot = g.ring[ring_slot_index(o, s, t2)];
                if (slot.ready || !block_inside(g, o, bx, bz)) continue;
                slot.ready = true;
                slot.stamp = 0;
                compose_ground_texture(t, r, bx << o, bz << o, 1 << o, g.plan.size, slot);
                return;
            }
    // Else the oldest pending refresh: lower ring levels first on a tie, then regions.
    GroundSlot* best = nullptr;
    int best_tx = 0, best_tz = 0, best_tiles = 0, best_side = 0;
    for (int o = g.first_level; o <= top; ++o)
        for (int t2 = 0; t2 < k_ring_side; ++t2)
            for (int s = 0; s < k_ring_side; ++s) {
                GroundSlot& slot = g.ring[ring_slot_index(o, s, t2)];
                // Only a strictly older stamp replaces the best, so on a tie the first found wins:
                // lower levels, then regions.
                if (slot.stamp <= 0 || (best && slot.stamp >= best->stamp)) continue;
                best = &slot;
                best_tx = (g.window_x[o] + s) << o;
                best_tz = (g.window_z[o] + t2) << o;
                best_tiles = 1 << o;
                best_side = g.plan.size;
            }
    for (int i = 0; i < int(g.regions.size()); ++i) {
        GroundSlot& region = g.regions[size_t(i)];
        if (region.stamp <= 0 || (best && region.stamp >= best->stamp)) continue;
        best = &region;
        best_tx = (i % g.regions_per_side) * rt;
        best_tz = (i / g.regions_per_side) * rt;
        best_tiles = rt;
        best_side = g.plan.region_size;
    }
    if (best) {
        // The stamp is cleared before composing, so stamps set while it is composed still count.
        best->stamp = 0;
        compose_ground_texture(t, r, best_tx, best_tz, best_tiles, best_side, *best);
    }
}

void refresh_shading_blocks(Terrain& t, TerrainRenderer& r, int count) {
    GroundTextures& g = r.ground;
    int blocks = int(g.shading_dirty.size());
    // The cursor keeps its place between calls, so uploads go round all blocks; count caps the
    // uploads and visited caps the scan at one pass.
    for (int visited = 0; visited < blocks && count > 0; ++visited) {
        int b = g.shading_cursor;
        g.shading_cursor = (g.shading_cursor + 1) % blocks;
        if (!g.shading_dirty[size_t(b)]) continue;
        g.shading_dirty[size_t(b)] = 0;
        --count;
        int i = b % g.shading_per_side, j = b / g.shading_per_side;
        upload_shading_block(t, g, i, j);
        // The samples this block holds, as tiles.
        int c0 = k_shading_step * i - k_shading_margin, r0 = k_shading_step * j - k_shading_margin;
        int side = g.shading_sides[size_t(b)];
        // Samples become tiles two samples wide; c0 = 10 with side 64 stamps tiles 4 ... 36.
        stamp_tiles(t, g, (c0 - 1) >> 1, (r0 - 1) >> 1, (c0 + side - 1) >> 1, (r0 + side - 1) >> 1);
    }
}

void ground_textures_region_changed(Terrain& t, TerrainRenderer& r, int c0, int r0, int c1, int r1) {
    GroundTextures& g = r.ground;
    if (t.heights.empty()) return;
    int last = t.samples_per_side - 1;
    // A sample's normal reads its eight neighbours: the samples around the rectangle change too.
    int lo_c = std::min(c0, c1), hi_c = std::max(c0, c1), lo_r = std::min(r0, r1), hi_r = std::max(r0, r1);
    c0 = std::clamp(lo_c - 1, 0, last);
    r0 = std::clamp(lo_r - 1, 0, last);
    c1 = std::clamp(hi_c + 1, 0, last);
    r1 = std::clamp(hi_r + 1, 0, last);
    // Shading is recomputed only when the array covers every sample. Sun colour 1, ambient 0.2 and
    // full light give (1 + 0.2) * 0.5 * 255 = 153.
    if (t.shading.size() == size_t(t.samples_per_side) * t.samples_per_side * 3) {
        for (int row = r0; row <= r1; ++row)
            for (int col = c0; col <= c1; ++col) {
                TerrainVec n = terrain_vertex_normal(t, col, row);
                size_t i = size_t(row) * t.samples_per_side + col;
                double lit = n.x * g.sun_vector[0] + n.y * g.sun_vector[1] + n.z * g.sun_vector[2];
                double shadow = t.shadow.empty() ? 0 : t.shadow[i];
                double w = std::clamp(lit, 0.0, 1.0) * (1 - shadow / 255);
                for (int k = 0; k < 3; ++k) {
                    double v = std::trunc((g.sun_color[k] * w + g.ambient[k]) * 0.5 * 255);
                    t.shading[i * 3 + k] = uint8_t(std::clamp(v, 0.0, 255.0));
                }
                if (g.shaders && !g.normal_data.empty()) compute_normal_data(t, g, col, row);
            }
    }
    if (!g.method) return;
    if (g.method == GroundSoftware) {
        // Software composition has no shading textures, so the tiles are stamped at once.
        stamp_tiles(t, g, (c0 - 1) >> 1, (r0 - 1) >> 1, c1 >> 1, r1 >> 1);
        return;
    }
    for (int j = 0; j < g.shading_per_side; ++j)
        for (int i = 0; i < g.shading_per_side; ++i) {
            int b0 = k_shading_step * i - k_shading_margin, z0 = k_shading_step * j - k_shading_margin;
            int side = g.shading_sides[size_t(j * g.shading_per_side + i)];
            // Blocks overlapping the changed samples are only marked here; refresh_shading_blocks
            // uploads them and stamps their tiles.
            if (b0 > c1 || b0 + side - 1 < c0 || z0 > r1 || z0 + side - 1 < r0) continue;
            g.shading_dirty[size_t(j * g.shading_per_side + i)] = 1;
        }
}

bool ground_texture_for(const Terrain& t, const TerrainRenderer& r, int col, int row, int level,
                        unsigned& colour, unsigned& normal, unsigned& specular) {
    const GroundTextures& g = r.ground;
    colour = normal = specular = 0;
    if (!g.method) return false;
    const GroundSlot* slot = nullptr;
    if (level >= k_region_level) {
        // The region index is clamped, so columns and rows past the last full region use the edge
        // region.
        int rx = std::clamp(col / g.region_tiles, 0, g.regions_per_side - 1);
        int rz = std::clamp(row / g.region_tiles, 0, g.regions_per_side - 1);
        slot = &g.regions[size_t(rz * g.regions_per_side + rx)];
    } else {
        if (level < g.first_level || level > ring_level_limit(g.size_log2)) return false;
        // Ring levels answer only inside the level's window and for ready slots; otherwise all
        // three names stay 0 and the result is false.
        int s = (col >> level) - g.window_x[level], t2 = (row >> level) - g.window_z[level];
        if (s < 0 || t2 < 0 || s >= k_ring_side || t2 >= k_ring_side) return false;
        slot = &g.ring[ring_slot_index(level, s, t2)];
        if (!slot->ready) return false;
    }
    (void)t;
    colour = slot->colour;
    normal = slot->normal;
    specular = slot->specular;
    return true;
}
