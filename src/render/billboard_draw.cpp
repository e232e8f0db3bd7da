/*
 * Sorts a frame's visible billboards back to front and draws each one as a camera-facing textured
 * quad. billboards_draw drives it: it derives the horizontal right vector from the camera
 * rotation, then billboards_sort fills the BillboardOrder with the indices and depth keys of
 * drawable billboards and radix-sorts them. billboards_batch then reorders within a lookahead to
 * group textures where no overlap forbids it, and the draw loop binds a texture only when it
 * changes. The BillboardOrder's vectors persist across calls and only grow, and indices and keys
 * stay paired through every step.
 */
#include "render/billboard_draw.h"

#include "track/billboards.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// Never shrinks. All four vectors get at least count entries, so sorting can write every kept
// index and the ping-pong buffers match order and keys in size.
void grow(BillboardOrder& o, int count) {
    if (int(o.order.size()) >= count) return;
    size_t n = size_t(count);
    o.order.resize(n);
    o.scratch.resize(n);
    o.keys.resize(n);
    o.key_scratch.resize(n);
}

// Least-significant-digit radix sort of order[0 .. count) by keys, four stable passes of a byte each.
void radix_sort(BillboardOrder& o) {
    // Needs n > 1, which the caller checks, because the skip test below reads key_from[0].
    int n = o.count;
    int* from = o.order.data();
    int* to = o.scratch.data();
    uint32_t* key_from = o.keys.data();
    uint32_t* key_to = o.key_scratch.data();
    for (int shift = 0; shift < 32; shift += 8) {
        // Byte value b is counted at b + 1, so after the prefix sum counts[b] holds the first
        // output slot for byte b.
        int counts[257] = {};
        for (int i = 0; i < n; ++i)
            ++counts[((key_from[i] >> shift) & 0xff) + 1];
        if (counts[((key_from[0] >> shift) & 0xff) + 1] == n) continue; // every key shares this byte
        for (int b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        for (int i = 0; i < n; ++i) {
            int at = counts[(key_from[i] >> shift) & 0xff]++;
            to[at] = from[i];
            key_to[at] = key_from[i];
        }
        // Each pass leaves its output in the buffers now called from. A skipped pass swaps
        // nothing, so the number of passes actually run decides which buffer ends up holding the
        // result.
        std::swap(from, to);
        std::swap(key_from, key_to);
    }
    // After an odd number of passes the sorted data sits in the scratch buffers and is copied
    // back. After an even number it is already in order and keys.
    if (from != o.order.data()) {
        for (int i = 0; i < n; ++i) {
            o.order[size_t(i)] = from[i];
            o.keys[size_t(i)] = key_from[i];
        }
    }
}

double half_width(const Billboard& b) {
    return b.aspect * b.size * 0.5;
}

} // namespace

bool billboard_depth_key(double depth, double camera_depth, uint32_t& key) {
    // Whole steps of both depths, compared as the integers they are: a billboard in the camera's own
    // step is not in front of it.
    double k = std::floor(depth * k_billboard_key_steps);
    double c = std::floor(camera_depth * k_billboard_key_steps);
    // The negated test also rejects NaN depths.
    if (!(k < c)) return false;
    // Example: camera_depth 10.0 gives c = 10240, and depth 9.0 gives k = 9216, ahead = 1024 and
    // key 0x80000000 - 1024 = 0x7FFFFC00. Farther billboards get smaller keys, so ascending keys
    // mean farthest first.
    double ahead = c - k; // steps in front of the camera, at least 1
    // The clamp keeps the key at 0 or above. Every key is at most 0x7FFFFFFF, so it fits the int
    // depth_key field.
    if (ahead > double(k_billboard_key_zero)) ahead = double(k_billboard_key_zero);
    key = uint32_t(double(k_billboard_key_zero) - ahead);
    return true;
}

void billboards_sort(Billboard* list, int count, int sprite_count, const float back[3],
                     const double camera[3], BillboardOrder& o) {
    grow(o, count);
    o.count = 0;
    const double f[3] = {back[0], back[1], back[2]};
    double camera_depth = f[0] * camera[0] + f[1] * camera[1] + f[2] * camera[2];
    for (int i = 0; i < count; ++i) {
        Billboard& b = list[i];
        // Skipped billboards keep whatever depth_key they held before.
        if (!b.texture.texture || b.colour[3] == 0) continue;
        double depth = f[0] * b.x + f[1] * b.y + f[2] * b.z;
        // Only the first sprite_count billboards get their full width (aspect × size, twice
        // half_width) added along back. They therefore sort by that pushed-back depth.
        if (i < sprite_count) depth += double(b.aspect) * b.size;
        uint32_t key = 0;
        if (!billboard_depth_key(depth, camera_depth, key)) continue;
        b.depth_key = int(key);
        o.order[size_t(o.count)] = i;
        o.keys[size_t(o.count)] = key;
        ++o.count;
    }
    // A count of 0 or 1 is already in order, and radix_sort must not see 0.
    if (o.count > 1) radix_sort(o);
}

bool billboards_overlap(const Billboard& a, const Billboard& b, const double r[3], const double c[3]) {
    // Left (A) and right (B) ends of each horizontal segment, relative to the camera.
    auto ends = [&](const Billboard& q, double left[2], double right[2]) {
        double w = half_width(q);
        left[0] = q.x - r[0] * w - c[0];
        left[1] = q.z - r[2] * w - c[2];
        right[0] = q.x + r[0] * w - c[0];
        right[1] = q.z + r[2] * w - c[2];
    };
    auto cross = [](const double u[2], const double v[2]) { return u[0] * v[1] - u[1] * v[0]; };
    double al[2], ar[2], bl[2], br[2];
    ends(a, al, ar);
    ends(b, bl, br);
    // The ends are relative to the camera, so the sign of each 2D cross product tells which side
    // of one end's ray from the camera the other end lies on. Both negative means the two spans,
    // as seen from the camera, interleave. Only x and z are used, so height and depth along the
    // view are not compared.
    return cross(br, al) < 0 && cross(ar, bl) < 0;
}

void billboards_batch(const Billboard* list, BillboardOrder& o, int lookahead, const double r[3],
                      const double c[3]) {
    // With a lookahead of 1 or less there is no later position to pull from.
    if (lookahead <= 1) return;
    int n = o.count;
    int* order = o.order.data();
    for (int i = 0; i < n; ++i) {
        int texture = list[order[i]].texture.texture;
        int h = -1;
        for (int j = i + 1; j < n && j < i + lookahead; ++j)
            if (list[order[j]].texture.texture == texture) {
                h = j;
                break;
            }
        // h is -1 when no match was found and i + 1 when the match is already next. Both cases
        // leave the order alone.
        if (h <= i + 1) continue;
        const Billboard& moving = list[order[h]];
        bool blocked = false;
        // Only the billboards the moved one would jump past are tested. Any overlap keeps the
        // depth order there.
        for (int j = i + 1; j < h && !blocked; ++j)
            blocked = billboards_overlap(list[order[j]], moving, r, c);
        if (blocked) continue;
        int index = order[h];
        uint32_t key = o.keys[size_t(h)];
        // Shifts order[i + 1 .. h - 1] one slot down and puts the match at i + 1, with keys moving
        // alongside. Example with lookahead 4 and textures A B C A: if the last A overlaps neither
        // B nor C, the order becomes A A B C. The loop then continues from the moved entry, which
        // may pull a further A. Keys are no longer ascending after a move.
        for (int j = h; j > i + 1; --j) {
            order[j] = order[j - 1];
            o.keys[size_t(j)] = o.keys[size_t(j - 1)];
        }
        order[i + 1] = index;
        o.keys[size_t(i + 1)] = key;
    }
}

int billboards_draw(Billboard* list, int count, int sprite_count, const float rotation[9],
                    const double camera[3], int lookahead, BillboardOrder& o, int& binds) {
    // The third column of a row-by-row rotation is rotation[2], [5] and [8], the camera's back
    // axis.
    const float back[3] = {rotation[2], rotation[5], rotation[8]};
    double horizontal = std::sqrt(double(back[0]) * back[0] + double(back[2]) * back[2]);
    o.count = 0;
    // Also returns for a NaN length.
    if (!(horizontal > 1e-9)) return 0;
    // This is back's horizontal part turned a quarter turn about y and normalised: the unit
    // across-the-view direction along which quads extend.
    const double r[3] = {back[2] / horizontal, 0, -back[0] / horizontal};
    billboards_sort(list, count, sprite_count, back, camera, o);
    billboards_batch(list, o, lookahead, r, camera);
    if (o.count == 0) return 0;

    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Culling is off so the quad shows whatever its winding. Depth writes are off so blended quads
    // do not hide one another through depth. Depth testing itself is not touched.
    glDepthMask(GL_FALSE);
    // Starting at -1 forces a bind for the first billboard. binds counts only texture changes, so
    // the grouping from billboards_batch lowers it.
    int bound = -1;
    for (int i = 0; i < o.count; ++i) {
        const Billboard& b = list[o.order[size_t(i)]];
        if (b.texture.texture != bound) {
            bound = b.texture.texture;
            glBindTexture(GL_TEXTURE_2D, GLuint(bound));
            ++binds;
        }
        double w = half_width(b);
        double x0 = b.x - r[0] * w, z0 = b.z - r[2] * w;
        double x1 = b.x + r[0] * w, z1 = b.z + r[2] * w;
        // The quad stands on b.y and reaches b.size upward. Texture t = 1 is at the bottom edge
        // and t = 0 at the top.
        double y0 = b.y, y1 = b.y + b.size;
        glColor4ub(b.colour[0], b.colour[1], b.colour[2], b.colour[3]);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex3d(x0, y0, z0);
        glTexCoord2f(1, 1);
        glVertex3d(x1, y0, z1);
        glTexCoord2f(1, 0);
        glVertex3d(x1, y1, z1);
        glTexCoord2f(0, 0);
        glVertex3d(x0, y1, z0);
        glEnd();
    }
    // Restores depth writes, culling and a white current colour for later drawing.
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
    return o.count;
}
