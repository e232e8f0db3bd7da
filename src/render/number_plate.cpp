/*
 * Renders a number onto a plate as a mipmapped RGBA image. Level 0 starts as transparent white,
 * and the string is measured, switching to the condensed digit font if it is too wide. The glyphs
 * are then blended in centred, and their grey levels are mapped from the background colour to the
 * foreground colour. The mip chain is then built and the border pixels of every level cleared.
 * make_number_texture uploads the result, or returns 0 when the image is refused.
 */
#include "render/number_plate.h"

#include "render/font.h"
#include "render/texture.h"

#include <algorithm>
#include <cstring>

namespace {

// Total pixel width and tallest glyph of the number in a font.
void measure(const Font& font, const char* number, int& total, int& tallest) {
    total = 0;
    tallest = 0;
    // Bytes index the glyph table as unsigned, so values above 127 never give a negative index.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(number); *p; ++p) {
        const FontGlyph& g = font.glyphs[*p];
        total += g.x1 - g.x0;
        tallest = std::max(tallest, g.y1 - g.y0);
    }
}

// Clears the outermost rows and columns of one level to transparent white.
void clear_edges(uint8_t* level, int w, int h) {
    auto clear = [&](int x, int y) {
        uint8_t* p = &level[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = 0;
    };
    for (int x = 0; x < w; ++x) {
        clear(x, 0);
        clear(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        clear(0, y);
        clear(w - 1, y);
    }
}

} // namespace

Image number_plate_image(const char* number, int width, int height, const uint8_t fg[3],
                         const uint8_t bg[3]) {
    Image image;
    // Refused sizes give an empty image, which make_number_texture turns into 0.
    if (width <= 0 || height <= 0 || width > k_image_max_side || height > k_image_max_side) return image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.mipmapped = true;
    // Sized and zeroed for the whole chain; only level 0 is filled before build_mip_chain.
    image.pixels.assign(mip_chain_bytes(width, height, 4), 0);
    uint8_t* level0 = image.pixels.data();
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        level0[i * 4] = level0[i * 4 + 1] = level0[i * 4 + 2] = 255;
        level0[i * 4 + 3] = 0;
    }
    // A null number draws a blank plate.
    if (!number) number = "";
    const Font* font = &g_digit_font;
    int total = 0, tallest = 0;
    measure(*font, number, total, tallest);
    // Condenses only beyond nine eighths of the width in integer arithmetic; e.g. width 64 allows
    // up to 72 pixels before switching.
    if (total > 9 * width / 8 && g_condensed_digit_font.loaded) {
        font = &g_condensed_digit_font;
        measure(*font, number, total, tallest);
    }
    const Image& sheet = font->image;
    if (font->loaded && !sheet.pixels.empty()) {
        // Centred by halves in integer arithmetic; e.g. width 64 and total 40 put the pen at 12.
        int pen = width / 2 - total / 2;
        int top = height / 2 - tallest / 2;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(number); *p; ++p) {
            const FontGlyph& g = font->glyphs[*p];
            for (int gy = g.y0; gy < g.y1; ++gy) {
                int y = top + gy - g.y0;
                // Rows and columns are clipped both to the plate and to the font sheet, so no
                // glyph rectangle can read or write outside either.
                if (y < 0 || y >= height || gy < 0 || gy >= sheet.height) continue;
                for (int gx = g.x0; gx < g.x1; ++gx) {
                    int x = pen + gx - g.x0;
                    if (x < 0 || x >= width || gx < 0 || gx >= sheet.width) continue;
                    const uint8_t* src = &sheet.pixels[(size_t(gy) * size_t(sheet.width) + size_t(gx)) * 4];
                    uint8_t* dst = &level0[(size_t(y) * size_t(width) + size_t(x)) * 4];
                    float a = src[3] / 255.0f;
                    for (int c = 0; c < 3; ++c)
                        dst[c] = uint8_t(dst[c] * (1 - a) + src[c] * a + 0.5f);
                    // The glyph's coverage counts once: the usual "over" of its alpha on the plate's.
                    dst[3] = uint8_t(std::min(255.0f, src[3] + dst[3] * (1 - a) + 0.5f));
                }
            }
            pen += g.x1 - g.x0;
        }
    }
    // Grey levels become the plate's colours.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        uint8_t* p = &level0[i * 4];
        int grey = p[0];
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t(bg[c] + (int(fg[c]) - int(bg[c])) * grey / 255);
    }
    // Built after colouring so every level holds the final colours. The borders are cleared
    // afterwards, so filtering during the build cannot spread them back in.
    build_mip_chain(image.pixels.data(), width, height, 4, false);
    size_t offset = 0;
    int w = width, h = height;
    // Walks the levels in the order they are stored, halving each side down to 1.
    for (int level = 0, levels = mip_level_count(width, height); level < levels; ++level) {
        clear_edges(image.pixels.data() + offset, w, h);
        offset += size_t(w) * size_t(h) * 4;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return image;
}

unsigned make_number_texture(const char* number, int width, int height, const uint8_t fg[3],
                             const uint8_t bg[3]) {
    Image image = number_plate_image(number, width, height, fg, bg);
    if (image.pixels.empty()) return 0;
    return create_texture(image, 0);
}
