/*
 * A small software rasteriser for preview pictures. soft_begin makes a colour buffer at twice the
 * asked width and height, filled with a vertical sky gradient, and a depth buffer cleared to far.
 * soft_draw and soft_ground then project triangle lists through a look-at camera, cull back faces,
 * depth-test, interpolate normals and texture coordinates perspective-correctly, sample
 * bilinearly, light and alpha-blend into that buffer. soft_write_png averages each 2 × 2 block
 * down to the asked size and writes it with libpng, so the order is begin, any number of draws,
 * then write.
 */
#include "tools/soft_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <png.h>

namespace {

struct V3 {
    double x, y, z;
};
V3 sub(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot3(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross3(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 norm3(V3 a) {
    double l = std::sqrt(dot3(a, a));
    // A zero-length vector becomes straight up instead of dividing by zero.
    return l > 0 ? V3{a.x / l, a.y / l, a.z / l} : V3{0, 1, 0};
}
V3 of(const double p[3]) {
    return {p[0], p[1], p[2]};
}

struct View {
    V3 eye, right, up, forward;
    double focal, cx, cy;
};

// Builds an orthonormal basis with right = forward × up and up recomputed from those two, so the
// camera's up only has to lie off the view direction. The focal length is in supersampled pixels:
// a 90° field on a 960-row buffer gives 480 / tan 45° = 480.
View view_of(const SoftImage& image, const SoftCamera& c) {
    View v;
    v.eye = of(c.eye);
    v.forward = norm3(sub(of(c.target), v.eye));
    v.right = norm3(cross3(v.forward, of(c.up)));
    v.up = cross3(v.right, v.forward);
    v.focal = image.height / 2.0 / std::tan(c.fov_y_degrees * 3.14159265358979323846 / 360);
    v.cx = image.width / 2.0;
    v.cy = image.height / 2.0;
    return v;
}

// Coordinates are clamped to [0, 1], so nothing wraps, and texel centres sit at half-integers: u =
// 0 gives x = −0.5, which blends texel 0 with its clamped neighbour, itself. A missing or empty
// texture samples as opaque white.
void sample(const RgbaImage* texture, double u, double t, double out[4]) {
    if (!texture || texture->width == 0) {
        out[0] = out[1] = out[2] = out[3] = 1;
        return;
    }
    double x = std::clamp(u, 0.0, 1.0) * texture->width - 0.5,
           y = std::clamp(t, 0.0, 1.0) * texture->height - 0.5;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    double fx = x - x0, fy = y - y0;
    auto px = [&](int xx, int yy, int c) {
        xx = std::clamp(xx, 0, texture->width - 1);
        yy = std::clamp(yy, 0, texture->height - 1);
        return texture->pixels[(size_t(yy) * size_t(texture->width) + size_t(xx)) * 4 + size_t(c)] / 255.0;
    };
    for (int c = 0; c < 4; ++c)
        out[c] = (px(x0, y0, c) * (1 - fx) + px(x0 + 1, y0, c) * fx) * (1 - fy) +
                 (px(x0, y0 + 1, c) * (1 - fx) + px(x0 + 1, y0 + 1, c) * fx) * fy;
}

} // namespace

// A 640 × 480 request gives a 1280 × 960 buffer. Depth starts at 1e30 so the first surface at any
// pixel always passes. The gradient runs from sky_top on row 0 to sky_bottom on the last row.
SoftImage soft_begin(int width, int height, const double sky_top[3], const double sky_bottom[3]) {
    SoftImage image;
    image.width = width * 2;
    image.height = height * 2;
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    image.depth.assign(size_t(image.width) * size_t(image.height), 1e30);
    for (int y = 0; y < image.height; ++y) {
        double f = double(y) / (image.height - 1);
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3 + size_t(c)] =
                    sky_top[c] + (sky_bottom[c] - sky_top[c]) * f;
    }
    return image;
}

void soft_draw(SoftImage& image, const SoftCamera& camera, const std::vector<SoftVertex>& triangles,
               const RgbaImage* texture, double opacity) {
    const View view = view_of(image, camera);
    const V3 light = norm3({0.45, 0.8, -0.4});
    // Vertices past the last whole group of three are ignored.
    for (size_t k = 0; k + 2 < triangles.size(); k += 3) {
        double sx[3], sy[3], iz[3];
        bool behind = false;
        for (int i = 0; i < 3; ++i) {
            V3 d = sub(of(triangles[k + size_t(i)].position), view.eye);
            double z = dot3(d, view.forward);
            // There is no clipping: a triangle with any vertex nearer than 0.05 along the view
            // direction is dropped whole, so large polygons crossing the camera plane vanish
            // entirely.
            if (z < 0.05) behind = true;
            sx[i] = view.cx + dot3(d, view.right) / z * view.focal;
            sy[i] = view.cy - dot3(d, view.up) / z * view.focal;
            iz[i] = 1 / z;
        }
        if (behind) continue;
        // Twice the signed screen area, with screen y pointing down; it also normalises the
        // barycentric weights below.
        double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (area >= 0) continue; // seen from behind (counter-clockwise faces the viewer)
        // The triangle's pixel bounding box, clamped to the image.
        int x0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        int x1 = std::min(image.width - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        int y0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        int y1 = std::min(image.height - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double px = x + 0.5, py = y + 0.5;
                // Edge functions at the pixel centre divided by the area give the barycentric
                // weights; the pixel is kept only when all three are non-negative, so a pixel
                // exactly on a shared edge may be drawn by both triangles.
                double w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
                double w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
                double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                // 1/z is what varies linearly on screen. Example: vertices at depths 1 and 3,
                // halfway between on screen: inv = (1 + 1/3) / 2 = 2/3, z = 1.5, and the
                // reweighted b = (0.5·1·1.5, 0.5·(1/3)·1.5) = (0.75, 0.25).
                double inv = w0 * iz[0] + w1 * iz[1] + w2 * iz[2];
                double z = 1 / inv;
                size_t at = size_t(y) * size_t(image.width) + size_t(x);
                if (z >= image.depth[at]) continue;
                double b[3] = {w0 * iz[0] * z, w1 * iz[1] * z, w2 * iz[2] * z};
                const SoftVertex* v[3] = {&triangles[k], &triangles[k + 1], &triangles[k + 2]};
                V3 n{0, 0, 0};
                double u = 0, t = 0;
                for (int i = 0; i < 3; ++i) {
                    n = {n.x + v[i]->normal[0] * b[i], n.y + v[i]->normal[1] * b[i],
                         n.z + v[i]->normal[2] * b[i]};
                    u += v[i]->u * b[i];
                    t += v[i]->t * b[i];
                }
                n = norm3(n);
                double c[4];
                sample(texture, u, t, c);
                double alpha = c[3] * opacity;
                // Almost transparent texels touch neither colour nor depth.
                if (alpha < 0.02) continue;
                // Ambient 0.42 plus 0.65 times the cosine to the sun; a surface facing the sun
                // gets 1.07, and each channel is capped at 1 after the texture multiply.
                double lit = 0.42 + 0.65 * std::max(0.0, dot3(n, light));
                for (int ch = 0; ch < 3; ++ch) {
                    double& dst = image.rgb[at * 3 + size_t(ch)];
                    dst = dst * (1 - alpha) + std::min(1.0, c[ch] * lit) * alpha;
                }
                // Only mostly opaque pixels write depth, so translucent surfaces do not hide what
                // is drawn behind them later; blending still depends on drawing order.
                if (alpha > 0.5) image.depth[at] = z;
            }
    }
}

void soft_ground(SoftImage& image, const SoftCamera& camera, double y, double cx, double cz, double half,
                 const double colour[3]) {
    // In tiles, so that the ones behind the camera can be left out whole.
    std::vector<SoftVertex> quad;
    // Example: half = 150 gives 150 × 150 tiles, each 2 units on a side, so a distant or near tile
    // can be culled by itself.
    const int tiles = std::max(1, int(half));
    const double step = 2 * half / tiles;
    // Two triangles per tile, sharing the (0,0)–(1,1) diagonal.
    const double corners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < tiles; ++i)
        for (int j = 0; j < tiles; ++j)
            for (const auto& c : corners) {
                SoftVertex v{
                    {cx - half + (i + c[0]) * step, y, cz - half + (j + c[1]) * step}, {0, 1, 0}, 0, 0};
                quad.push_back(v);
            }
    RgbaImage flat;
    flat.width = flat.height = 1;
    // A 1 × 1 texture, so every sample returns this colour; the conversion truncates, 0.55
    // becoming 140.
    flat.pixels = {uint8_t(colour[0] * 255), uint8_t(colour[1] * 255), uint8_t(colour[2] * 255), 255};
    soft_draw(image, camera, quad, &flat);
}

bool soft_write_png(const SoftImage& image, const std::string& path) {
    // Each output pixel is the mean of its 2 × 2 block, clamped to [0, 1] and rounded to 8 bits.
    const int w = image.width / 2, h = image.height / 2;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum +=
                            image.rgb[((size_t(2 * y + dy)) * size_t(image.width) + size_t(2 * x + dx)) * 3 +
                                      size_t(c)];
                rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] =
                    uint8_t(std::lround(std::clamp(sum / 4, 0.0, 1.0) * 255));
            }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the structures and file are released and false
    // is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, &rgb[size_t(y) * size_t(w) * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // A failure to flush on close also counts as failure.
    return fclose(f) == 0;
}
