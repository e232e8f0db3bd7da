/*
 * Paints the three same-sized layers of a texture region by region and encodes them. Each painter
 * goes through each_pixel, which clips a rectangle to the image and passes the callback a flat
 * pixel index with u and t at pixel centres. paint_normal_png turns the bump heights into a
 * tangent-space normal map, and the colour helpers serve the painters' callbacks.
 */
#include "texture_paint.h"

#include "image_writer.h"

#include <algorithm>
#include <cmath>

PaintLayers paint_make(int width, int height, Colour base, Colour spec) {
    PaintLayers layers;
    layers.width = width;
    layers.height = height;
    layers.colour = canvas_make(width, height, base);
    layers.bumps.assign(size_t(width) * size_t(height), 0.0);
    layers.spec = canvas_make(width, height, spec);
    return layers;
}

namespace {

// u and t stay relative to the unclipped rectangle, so a rectangle partly off the image keeps its
// mapping. Setting w and h to at least 1 avoids a division by zero, and an empty rectangle paints
// nothing. In {0, 0, 256, 160}, pixel x = 0 gets u = 0.5/256.
template <typename Each> void each_pixel(const PaintLayers& layers, PixelRect r, Each each) {
    const int x0 = std::max(0, r.x0), y0 = std::max(0, r.y0);
    const int x1 = std::min(layers.width, r.x1), y1 = std::min(layers.height, r.y1);
    const double w = std::max(1, r.x1 - r.x0), h = std::max(1, r.y1 - r.y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            each(size_t(y) * size_t(layers.width) + size_t(x), (x - r.x0 + 0.5) / w, (y - r.y0 + 0.5) / h);
}

} // namespace

void paint_colour(PaintLayers& layers, PixelRect r, const std::function<Colour(double, double)>& f) {
    each_pixel(layers, r, [&](size_t i, double u, double t) {
        Colour c = f(u, t);
        double* p = &layers.colour.rgba[4 * i];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    });
}

void paint_bumps(PaintLayers& layers, PixelRect r, const std::function<double(double, double)>& f) {
    each_pixel(layers, r, [&](size_t i, double u, double t) { layers.bumps[i] = f(u, t); });
}

void paint_spec(PaintLayers& layers, PixelRect r, Colour highlight, double shininess) {
    each_pixel(layers, r, [&](size_t i, double, double) {
        double* p = &layers.spec.rgba[4 * i];
        p[0] = highlight.r, p[1] = highlight.g, p[2] = highlight.b;
        // Shininess 30 gives 0.234; any value above 126 stops at 126/128.
        p[3] = std::clamp(shininess / 128.0, 0.0, 126.0 / 128.0);
    });
}

Bytes paint_normal_png(const PaintLayers& layers, double strength) {
    const int w = layers.width, h = layers.height;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return layers.bumps[size_t(y) * size_t(w) + size_t(x)];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Central differences, with at clamping to the border so that edge pixels repeat. A
            // slope of 2 per pixel at strength 0.6 gives dx = 1.2, the normal (−1.2, 0, 1)/1.56,
            // and red 30.
            double dx = (at(x + 1, y) - at(x - 1, y)) * 0.5 * strength;
            double dy = (at(x, y + 1) - at(x, y - 1)) * 0.5 * strength;
            double nx = -dx, ny = -dy, nz = 1, l = std::sqrt(nx * nx + ny * ny + nz * nz);
            uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = uint8_t(std::lround(128 + 127 * nx / l));
            p[1] = uint8_t(std::lround(128 + 127 * ny / l));
            p[2] = uint8_t(std::lround(128 + 127 * nz / l));
        }
    return png_encode(rgb.data(), w, h, 3);
}

Bytes paint_spec_png(const PaintLayers& layers) {
    return canvas_png(layers.spec, true);
}

Colour colour_mix(Colour a, Colour b, double t) {
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour colour_scale(Colour c, double s) {
    return Colour{std::clamp(c.r * s, 0.0, 1.0), std::clamp(c.g * s, 0.0, 1.0), std::clamp(c.b * s, 0.0, 1.0),
                  c.a};
}

Colour colour_rgb(int r, int g, int b) {
    return Colour{r / 255.0, g / 255.0, b / 255.0, 1};
}

double smooth01(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double band(double v, double from, double to, double soft) {
    if (soft <= 0) return v >= from && v <= to ? 1 : 0;
    // Each factor rises across a window soft wide centred on its edge, so v = from gives 0.5.
    // Reaching 1 needs v within [from + soft/2, to − soft/2], so a band narrower than soft never
    // reaches 1.
    return smooth01((v - from) / soft + 0.5) * smooth01((to - v) / soft + 0.5);
}
