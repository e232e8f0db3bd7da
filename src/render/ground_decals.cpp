/*
 * Decals are sorted into a grid of bins over the terrain extent by ground_decal_insert, and that
 * grid is what every later lookup reads, so a decal shows up in a block only after it has been
 * inserted. For one ground block, ground_decals_in_block collects the decals in the overlapping
 * bins, keeps those whose box meets the block, and sorts and deduplicates them. The software path
 * alpha-blends each decal into an RGB buffer, reading one mip level by nearest texel. The card
 * path draws each decal as textured quads in the block's -1..1 frame, with nearest filtering
 * switched on only for the draw.
 */
#include "render/ground_decals.h"

#include "data/image.h"
#include "render/ground_textures.h"
#include "render/terrain_renderer.h"
#include "track/terrain.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// The decal's axes: u along (cos a, -sin a) over k s feet, v along (sin a, cos a) over s feet.
struct DecalFrame {
    // Centre, the unit u and v axes, and the decal's length in feet along each axis.
    double x, z, ux, uz, vx, vz, length_u, length_v;
};

// Example: angle 0 gives u = (1, 0) and v = (0, 1); aspect 2 with size 10 gives a decal 20 ft
// along u and 10 ft along v.
DecalFrame decal_frame(const Decal& d) {
    double c = std::cos(double(d.angle)), s = std::sin(double(d.angle));
    return DecalFrame{d.x, d.z, c, -s, s, c, double(d.aspect) * d.size, double(d.size)};
}

// The world rectangle the decal's corners span.
void decal_box(const Decal& d, double& x0, double& z0, double& x1, double& z1) {
    DecalFrame f = decal_frame(d);
    // Each half-extent adds the absolute projections of both half-axes. Example: a 20 x 10 decal
    // turned 90° has u = (0, -1) and v = (1, 0), so it spans 10 ft in x and 20 ft in z.
    double ex = std::fabs(f.ux) * f.length_u / 2 + std::fabs(f.vx) * f.length_v / 2;
    double ez = std::fabs(f.uz) * f.length_u / 2 + std::fabs(f.vz) * f.length_v / 2;
    x0 = f.x - ex;
    x1 = f.x + ex;
    z0 = f.z - ez;
    z1 = f.z + ez;
}

int bin_of(double v, double extent) {
    // A non-positive or NaN extent puts everything in bin 0. Positions below 0 clamp to the first
    // bin, positions at or past the extent clamp to the last, and a non-finite quotient also falls
    // to 0.
    if (!(extent > 0)) return 0;
    double b = std::floor(v / extent * k_decal_bins);
    return int(std::clamp(std::isfinite(b) ? b : 0.0, 0.0, double(k_decal_bins - 1)));
}

// A decal failing this is never binned, so neither composing path ever draws it.
bool usable(const Decal& d) {
    return std::isfinite(d.x) && std::isfinite(d.z) && std::isfinite(d.angle) && d.size > 0 && d.aspect > 0 &&
           std::isfinite(d.size) && std::isfinite(d.aspect);
}

// Level of a chain that a nearest-mipmap sampler uses when `texel_ft` feet of ground fall on one
// destination texel and the image spans length_u x length_v feet.
int decal_level(const Image& image, double texel_ft, double length_u, double length_v) {
    // rho is the number of image texels per destination texel along the denser axis. Example: 256
    // texels over 32 ft at 0.5 ft per texel gives rho 4 and lambda 2, so the level is ceil(2.5) -
    // 1 = 2. Any lambda of 0.5 or less uses level 0.
    double rho = std::max(image.width * texel_ft / length_u, image.height * texel_ft / length_v);
    double lambda = std::log2(rho);
    int level = lambda > 0.5 ? int(std::ceil(lambda + 0.5)) - 1 : 0;
    return std::clamp(level, 0, mip_level_count(image.width, image.height) - 1);
}

} // namespace

// Needs t.renderer. A large decal lands in several bins, and inserting the same index twice adds
// it twice; ground_decals_in_block removes such repeats.
void ground_decal_insert(Terrain& t, int index) {
    TerrainRenderer* r = t.renderer;
    if (!r || index < 0 || index >= int(t.decals.size())) return;
    const Decal& d = t.decals[size_t(index)];
    if (!usable(d)) return;
    double x0, z0, x1, z1;
    decal_box(d, x0, z0, x1, z1);
    GroundTextures& g = r->ground;
    for (int bz = bin_of(z0, t.extent); bz <= bin_of(z1, t.extent); ++bz)
        for (int bx = bin_of(x0, t.extent); bx <= bin_of(x1, t.extent); ++bx)
            g.decal_bins[size_t(bz * k_decal_bins + bx)].push_back(index);
}

void ground_decals_in_block(const Terrain& t, const GroundTextures& g, int tx, int tz, int tiles,
                            std::vector<int>& out) {
    out.clear();
    if (t.decals.empty()) return;
    // Block bounds in feet. The upper edge may reach one bin past the block, and the box test
    // below discards anything from it that does not overlap.
    double bx0 = tx * double(t.tile_size), bz0 = tz * double(t.tile_size);
    double bx1 = (tx + tiles) * double(t.tile_size), bz1 = (tz + tiles) * double(t.tile_size);
    for (int bz = bin_of(bz0, t.extent); bz <= bin_of(bz1, t.extent); ++bz)
        for (int bx = bin_of(bx0, t.extent); bx <= bin_of(bx1, t.extent); ++bx)
            for (int i : g.decal_bins[size_t(bz * k_decal_bins + bx)]) {
                // Indices beyond the current decal list are skipped.
                if (i >= int(t.decals.size())) continue;
                double x0, z0, x1, z1;
                decal_box(t.decals[size_t(i)], x0, z0, x1, z1);
                // Boxes that only touch the block's edge still count as overlapping.
                if (x1 < bx0 || x0 > bx1 || z1 < bz0 || z0 > bz1) continue;
                out.push_back(i);
            }
    // Ascending index order means later decals blend over earlier ones. unique drops decals found
    // in more than one bin.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void ground_decals_blend_software(const Terrain& t, const GroundTextures& g, int tx, int tz, int tiles,
                                  int side, std::vector<uint8_t>& buffer) {
    std::vector<int> list;
    ground_decals_in_block(t, g, tx, tz, tiles, list);
    // Feet of ground per destination texel. Example: 4 tiles of 16 ft onto 128 texels gives 0.5.
    double texel_ft = tiles * double(t.tile_size) / side;
    double ox = tx * double(t.tile_size), oz = tz * double(t.tile_size);
    for (int i : list) {
        const Decal& d = t.decals[size_t(i)];
        const Image* image = d.image;
        if (!image || image->channels != 4 || !image->mipmapped) continue;
        DecalFrame f = decal_frame(d);
        int level = decal_level(*image, texel_ft, f.length_u, f.length_v);
        int w = image->width, h = image->height;
        size_t offset = 0;
        for (int k = 0; k < level; ++k) {
            offset += size_t(w) * h * 4;
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        const uint8_t* pixels = image->pixels.data() + offset;
        double x0, z0, x1, z1;
        decal_box(d, x0, z0, x1, z1);
        // Clamps the decal's box to the block's texels. Texels inside the box but outside the
        // turned rectangle are rejected below.
        int c0 = std::max(0, int(std::floor((x0 - ox) / texel_ft))),
            c1 = std::min(side - 1, int((x1 - ox) / texel_ft));
        int r0 = std::max(0, int(std::floor((z0 - oz) / texel_ft))),
            r1 = std::min(side - 1, int((z1 - oz) / texel_ft));
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x) {
                // Moves the texel centre into decal space: projecting onto each axis, dividing by
                // the length and adding 0.5 maps the rectangle onto 0..1.
                double px = ox + (x + 0.5) * texel_ft - f.x, pz = oz + (y + 0.5) * texel_ft - f.z;
                double u = (px * f.ux + pz * f.uz) / f.length_u + 0.5,
                       v = (px * f.vx + pz * f.vz) / f.length_v + 0.5;
                if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) continue;
                const uint8_t* p =
                    pixels +
                    (size_t(std::min(h - 1, int(v * h))) * w + size_t(std::min(w - 1, int(u * w)))) * 4;
                uint8_t* o = &buffer[(size_t(y) * side + x) * 3];
                // Alpha 255 gives the decal colour and 0 leaves the buffer as it was. min guards
                // against the two rounded products adding past 255.
                int a = p[3];
                for (int c = 0; c < 3; ++c)
                    o[c] = uint8_t(std::min(255, ground_mul255(p[c], a) + ground_mul255(o[c], 255 - a)));
            }
    }
}

// Returns the number of quads drawn. Blending is left disabled and no texture is bound afterwards.
// With the composer's frustum, z = -1 shows exactly -1..1, so the block fills the viewport.
int ground_decals_draw(const Terrain& t, GroundTextures& g, int tx, int tz, int tiles, DecalPass pass) {
    std::vector<int> list;
    ground_decals_in_block(t, g, tx, tz, tiles, list);
    if (list.empty()) return 0;
    double block_ft = tiles * double(t.tile_size);
    double ox = tx * double(t.tile_size), oz = tz * double(t.tile_size);
    int quads = 0;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int i : list) {
        const Decal& d = t.decals[size_t(i)];
        // A zero texture means the decal lacks that pass's map, and it is skipped.
        int texture = pass == DecalColour   ? d.texture
                      : pass == DecalNormal ? d.normal_texture
                                            : d.specular_texture;
        if (!texture) continue;
        DecalFrame f = decal_frame(d);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        GLint saved_min = GL_LINEAR, saved_mag = GL_LINEAR;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &saved_min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &saved_mag);
        // Any minification filter other than GL_NEAREST or GL_LINEAR is a mipmap filter, so the
        // nearest-mipmap mode keeps the mip chain in use.
        bool mipmapped = saved_min != GL_NEAREST && saved_min != GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // A driver that mishandles large quads gets the decal as a grid of smaller ones.
        int m = 1;
        // m doubles until size / m is at most 256. Example: size 600 gives m = 4, which is 16
        // quads of 150 ft.
        if (g.ati_workaround && d.size > 256)
            for (m = 2; d.size / m > 256; m *= 2) {
            }
        glBegin(GL_QUADS);
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < m; ++k) {
                // Sub-quad (k, j) covers u from k/m to (k+1)/m and v from j/m to (j+1)/m, with
                // corners in the same order as add_quad.
                double us[4] = {double(k) / m, double(k + 1) / m, double(k + 1) / m, double(k) / m};
                double vs[4] = {double(j) / m, double(j) / m, double(j + 1) / m, double(j + 1) / m};
                for (int c = 0; c < 4; ++c) {
                    double wx = f.x + (us[c] - 0.5) * f.length_u * f.ux + (vs[c] - 0.5) * f.length_v * f.vx;
                    double wz = f.z + (us[c] - 0.5) * f.length_u * f.uz + (vs[c] - 0.5) * f.length_v * f.vz;
                    glTexCoord2d(us[c], vs[c]);
                    // World feet map to the block's frame: ox becomes -1 and ox + block_ft becomes
                    // +1.
                    glVertex3d(-1 + 2 * (wx - ox) / block_ft, -1 + 2 * (wz - oz) / block_ft, -1);
                }
                ++quads;
            }
        glEnd();
        // Puts back the texture's own filters, which were read before the draw.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, saved_min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, saved_mag);
    }
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    return quads;
}
