// Composition of one ground texture from the tiles of a block, its decals and the terrain shading, by
// the software method (processor, then upload) or on the graphics card (back buffer and copy, or a
// framebuffer object).
#include "base/messages.h"
#include "data/image.h"
#include "render/gl_caps.h"
#include "render/ground_decals.h"
#include "render/ground_textures.h"
#include "render/shaders.h"
#include "render/terrain_renderer.h"
#include "track/terrain.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The tile image (software method) and texture (card methods) of a tile type, as track loading
// loaded them; a type without one is white.
const Image* tile_image(const Terrain& t, int type) {
    if (type < 0 || type >= int(t.tiles.size())) return nullptr;
    const Image* image = t.tiles[size_t(type)].image;
    return image && image->channels == 4 && image->mipmapped ? image : nullptr;
}

unsigned tile_texture(const Terrain& t, int type) {
    if (type < 0 || type >= int(t.tiles.size())) return 0;
    return unsigned(t.tiles[size_t(type)].texture);
}

// Byte offset of a level in an RGBA chain, and its size.
size_t chain_level(const Image& image, int level, int& w, int& h) {
    size_t offset = 0;
    w = image.width;
    h = image.height;
    for (int k = 0; k < level; ++k) {
        offset += size_t(w) * h * 4;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return offset;
}

// Bilinear weight of a sample fraction, in 1/256.
int fraction_weight(double f) {
    return std::clamp(int(std::floor(f * 256.0 + 0.5)), 0, 256);
}

// Shading as the card applies it: the factor interpolated between the four samples with 8-bit
// weights, rounded after each direction as a texture sampler does, then blended in twice (the
// product colour * shading / 255 rounded, doubled and limited to 255). Done in one step the sum of
// weight * shading * colour needs 33 bits; here no intermediate exceeds 17.
inline int lerp8(int a, int b, int w) {
    return (a * (256 - w) + b * w + 128) >> 8;
}
inline int shade(int colour, int factor) {
    return std::min(255, 2 * ground_mul255(colour, factor));
}

void upload_levels(const GroundTextures& g, unsigned texture, std::vector<uint8_t>& level0, int side) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, level0.data());
    if (g.mipmaps) {
        std::vector<uint8_t> level = level0, next;
        int w = side;
        for (int k = 1; w > 1; ++k) {
            int nw = w / 2;
            next.assign(size_t(nw) * nw * 3, 0);
            for (int y = 0; y < nw; ++y)
                for (int x = 0; x < nw; ++x)
                    for (int c = 0; c < 3; ++c) {
                        int sum = level[(size_t(2 * y) * w + 2 * x) * 3 + c] +
                                  level[(size_t(2 * y) * w + 2 * x + 1) * 3 + c] +
                                  level[(size_t(2 * y + 1) * w + 2 * x) * 3 + c] +
                                  level[(size_t(2 * y + 1) * w + 2 * x + 1) * 3 + c];
                        next[(size_t(y) * nw + x) * 3 + c] = uint8_t((sum + 2) / 4);
                    }
            glTexSubImage2D(GL_TEXTURE_2D, k, 0, 0, nw, nw, GL_RGB, GL_UNSIGNED_BYTE, next.data());
            level.swap(next);
            w = nw;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- Card methods

struct QuadVertex {
    float s, t, x, y, z;
};

void draw_quads(const std::vector<QuadVertex>& v) {
    if (v.empty()) return;
    glInterleavedArrays(GL_T2F_V3F, 0, v.data());
    glDrawArrays(GL_QUADS, 0, GLsizei(v.size()));
}

void add_quad(std::vector<QuadVertex>& v, float x0, float y0, float x1, float y1, float s0, float t0,
              float s1, float t1) {
    v.push_back({s0, t0, x0, y0, -1});
    v.push_back({s1, t0, x1, y0, -1});
    v.push_back({s1, t1, x1, y1, -1});
    v.push_back({s0, t1, x0, y1, -1});
}

// The shading block holding a ground block's samples and the texture-matrix range over them.
struct ShadingPick {
    unsigned texture = 0;
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
};

ShadingPick shading_for(const GroundTextures& g, int tx, int tz, int tiles) {
    ShadingPick pick;
    if (g.shading_per_side <= 0) return pick;
    int first_c = 2 * tx, first_r = 2 * tz, cells = 2 * tiles;
    int i = std::min(first_c / k_shading_step, g.shading_per_side - 1);
    int j = std::min(first_r / k_shading_step, g.shading_per_side - 1);
    int b = j * g.shading_per_side + i;
    float side = float(g.shading_sides[size_t(b)]);
    int base_c = k_shading_step * i - k_shading_margin, base_r = k_shading_step * j - k_shading_margin;
    pick.texture = g.shading_textures[size_t(b)];
    pick.s0 = (float(first_c - base_c) + 0.5f) / side;
    pick.s1 = (float(first_c + cells - base_c) + 0.5f) / side;
    pick.t0 = (float(first_r - base_r) + 0.5f) / side;
    pick.t1 = (float(first_r + cells - base_r) + 0.5f) / side;
    return pick;
}

// Draws a full-size quad textured with the block's shading data (shading, or normal data).
void draw_shading_quad(const ShadingPick& pick) {
    glBindTexture(GL_TEXTURE_2D, pick.texture);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(pick.s0, pick.t0, 0);
    glScalef(pick.s1 - pick.s0, pick.t1 - pick.t0, 1);
    std::vector<QuadVertex> v;
    add_quad(v, -1, -1, 1, 1, 0, 0, 1, 1);
    draw_quads(v);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Points drawing at a target: the framebuffer with `texture` attached (method 3), else the back
// buffer. False when the framebuffer is not complete (the back buffer is drawn instead, and the
// texture keeps its content).
bool target_begin(GroundTextures& g, unsigned texture) {
    if (g.method != GroundFramebuffer) return true;
    g_gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, g.framebuffer);
    g_gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    GLenum status = g_gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        add_messagef("Framebuffer error %x", unsigned(status));
        g_gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return false;
    }
    return true;
}

void target_end(GroundTextures& g, unsigned texture, int side, bool drawn_to_texture) {
    if (g.method == GroundFramebuffer) {
        g_gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        g_gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        if (drawn_to_texture && g.mipmaps && g_gl.GenerateMipmapEXT) {
            glBindTexture(GL_TEXTURE_2D, texture);
            g_gl.GenerateMipmapEXT(GL_TEXTURE_2D);
        }
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, side, side);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Tile textures are read by nearest texel and nearest mip level while composing, as the software
// method reads them; their own filters are put back afterwards.
struct FilterSave {
    GLint min = GL_LINEAR, mag = GL_LINEAR;
};

void compose_colour_gl(const Terrain& t, GroundTextures& g, int tx, int tz, int tiles) {
    // Tiles grouped by type, one texture bind per type.
    std::vector<std::vector<QuadVertex>> by_type(t.tiles.size());
    float step = 2.0f / float(tiles);
    for (int j = 0; j < tiles; ++j)
        for (int i = 0; i < tiles; ++i) {
            int type = t.tile_map[size_t(tz + j) * t.tiles_per_side + size_t(tx + i)];
            if (type >= int(by_type.size())) continue;
            float x0 = -1 + step * float(i), y0 = -1 + step * float(j);
            add_quad(by_type[size_t(type)], x0, y0, x0 + step, y0 + step, 1.0f / 16, 1.0f / 16, 15.0f / 16,
                     15.0f / 16);
        }
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t type = 0; type < by_type.size(); ++type) {
        if (by_type[type].empty()) continue;
        unsigned texture = tile_texture(t, int(type));
        glBindTexture(GL_TEXTURE_2D, texture);
        FilterSave saved;
        if (texture) {
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &saved.min);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &saved.mag);
            bool mipmapped = saved.min != GL_NEAREST && saved.min != GL_LINEAR;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        draw_quads(by_type[type]);
        if (texture) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, saved.min);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, saved.mag);
        }
        g.quads_composed += int(by_type[type].size() / 4);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    g.quads_composed += ground_decals_draw(t, g, tx, tz, tiles, DecalColour);
}

void compose_gl(Terrain& t, TerrainRenderer& r, int tx, int tz, int tiles, int side, GroundSlot& slot) {
    GroundTextures& g = r.ground;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    int previous_program = current_program();
    use_program(ProgramFixed);
    if (g_gl_caps.has_multitexture && g_gl.ActiveTextureARB) g_gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, side, side);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);

    ShadingPick shading = shading_for(g, tx, tz, tiles);
    bool drawn = target_begin(g, slot.colour);
    compose_colour_gl(t, g, tx, tz, tiles);
    if (!g.shaders) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        draw_shading_quad(shading);
        glDisable(GL_BLEND);
        g.quads_composed += 1;
    }
    target_end(g, slot.colour, side, drawn);

    if (g.shaders) {
        // Normal texture: the block's normal data, then the decals' normal maps turned onto it by the
        // terrain-normals program, which reads the normal data under each fragment from unit 1.
        drawn = target_begin(g, slot.normal);
        draw_shading_quad(shading);
        if (g_gl.ActiveTextureARB) {
            g_gl.ActiveTextureARB(GL_TEXTURE1_ARB);
            glBindTexture(GL_TEXTURE_2D, shading.texture);
            glMatrixMode(GL_TEXTURE);
            glPushMatrix();
            glLoadIdentity();
            glTranslatef(shading.s0, shading.t0, 0);
            glScalef(shading.s1 - shading.s0, shading.t1 - shading.t0, 1);
            glTranslatef(0.5f, 0.5f, 0);
            glScalef(0.5f, 0.5f, 1);
            glMatrixMode(GL_MODELVIEW);
            g_gl.ActiveTextureARB(GL_TEXTURE0_ARB);
            use_program(ProgramTerrainNormals);
            g.quads_composed += ground_decals_draw(t, g, tx, tz, tiles, DecalNormal);
            use_program(ProgramFixed);
            g_gl.ActiveTextureARB(GL_TEXTURE1_ARB);
            glMatrixMode(GL_TEXTURE);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
            glBindTexture(GL_TEXTURE_2D, 0);
            g_gl.ActiveTextureARB(GL_TEXTURE0_ARB);
        }
        target_end(g, slot.normal, side, drawn);
        // Specular texture: no shine and full light, then the decals' specular maps.
        drawn = target_begin(g, slot.specular);
        glClearColor(0, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        g.quads_composed += ground_decals_draw(t, g, tx, tz, tiles, DecalSpecular);
        target_end(g, slot.specular, side, drawn);
        g.quads_composed += 1;
    }

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
    use_program(previous_program);
}

} // namespace

int ground_tile_mip_level(int width, int height, int texels) {
    if (width <= 0 || height <= 0 || texels <= 0) return 0;
    // lambda = log2(max side * 14/16 / texels); nearest-mipmap takes ceil(lambda + 1/2) - 1 above 1/2.
    double lambda = std::log2(double(std::max(width, height)) * 14.0 / 16.0 / double(texels));
    int level = lambda > 0.5 ? int(std::ceil(lambda + 0.5)) - 1 : 0;
    int levels = mip_level_count(width, height);
    return std::clamp(level, 0, levels - 1);
}

void compose_ground_software(const Terrain& t, const GroundTextures& g, int tx, int tz, int tiles, int side,
                             std::vector<uint8_t>& out) {
    out.assign(size_t(side) * side * 3, 255);
    int n = std::max(1, side / tiles); // texels per tile
    // Tiles: nearest texel of the inner 14/16 of the level a nearest-mipmap sampler would use.
    std::vector<int> index(static_cast<size_t>(n), 0);
    for (int j = 0; j < tiles; ++j)
        for (int i = 0; i < tiles; ++i) {
            int type = t.tile_map[size_t(tz + j) * t.tiles_per_side + size_t(tx + i)];
            const Image* image = tile_image(t, type);
            if (!image) continue; // untextured: white
            int level = ground_tile_mip_level(image->width, image->height, n);
            int w = 0, h = 0;
            size_t offset = chain_level(*image, level, w, h);
            const uint8_t* pixels = image->pixels.data() + offset;
            for (int k = 0; k < n; ++k)
                index[size_t(k)] =
                    std::min(w - 1, int(std::floor((1.0 / 16 + (k + 0.5) / n * (14.0 / 16)) * w)));
            for (int y = 0; y < n; ++y) {
                int sy = std::min(h - 1, int(std::floor((1.0 / 16 + (y + 0.5) / n * (14.0 / 16)) * h)));
                uint8_t* row = &out[(size_t(j * n + y) * side + size_t(i * n)) * 3];
                for (int x = 0; x < n; ++x) {
                    const uint8_t* p = pixels + (size_t(sy) * w + size_t(index[size_t(x)])) * 4;
                    row[x * 3] = p[0];
                    row[x * 3 + 1] = p[1];
                    row[x * 3 + 2] = p[2];
                }
            }
        }
    ground_decals_blend_software(t, g, tx, tz, tiles, side, out);
    // Shading, interpolated between the samples at each texel's centre.
    if (t.shading.size() != size_t(t.samples_per_side) * t.samples_per_side * 3) return;
    double cells_per_texel = 2.0 * tiles / side;
    int last = t.samples_per_side - 1;
    std::vector<int> c0(static_cast<size_t>(side), 0), wc(static_cast<size_t>(side), 0);
    for (int x = 0; x < side; ++x) {
        double p = 2.0 * tx + (x + 0.5) * cells_per_texel;
        int i0 = int(std::floor(p));
        c0[size_t(x)] = i0;
        wc[size_t(x)] = fraction_weight(p - i0);
    }
    for (int y = 0; y < side; ++y) {
        double p = 2.0 * tz + (y + 0.5) * cells_per_texel;
        int r0 = int(std::floor(p));
        int wr = fraction_weight(p - r0);
        int ra = std::min(r0, last), rb = std::min(r0 + 1, last);
        const uint8_t* line_a = &t.shading[size_t(ra) * t.samples_per_side * 3];
        const uint8_t* line_b = &t.shading[size_t(rb) * t.samples_per_side * 3];
        uint8_t* row = &out[size_t(y) * side * 3];
        for (int x = 0; x < side; ++x) {
            int ca = std::min(c0[size_t(x)], last), cb = std::min(c0[size_t(x)] + 1, last);
            int w = wc[size_t(x)];
            for (int k = 0; k < 3; ++k) {
                int a = lerp8(line_a[ca * 3 + k], line_a[cb * 3 + k], w);
                int b = lerp8(line_b[ca * 3 + k], line_b[cb * 3 + k], w);
                row[x * 3 + k] = uint8_t(shade(row[x * 3 + k], lerp8(a, b, wr)));
            }
        }
    }
}

void compose_ground_texture(Terrain& t, TerrainRenderer& r, int tx, int tz, int tiles, int side,
                            GroundSlot& slot) {
    GroundTextures& g = r.ground;
    if (t.tile_map.size() != size_t(t.tiles_per_side) * t.tiles_per_side) return;
    ++g.textures_composed;
    if (g.method == GroundSoftware) {
        compose_ground_software(t, g, tx, tz, tiles, side, g.buffer);
        g.quads_composed += tiles * tiles + 1;
        upload_levels(g, slot.colour, g.buffer, side);
        return;
    }
    compose_gl(t, r, tx, tz, tiles, side, slot);
}
