/*
 * Turns separator-marked RGBA font sheets into per-character glyph tables and owns the three
 * global fonts. font_load reads the image, and font_parse_sheet fills the glyphs and clears the
 * markers in the pixels. The pixels then either become a texture or stay in the Font. load_fonts,
 * fonts_free and fonts_reset act on all three globals together; only fonts_free deletes the
 * texture.
 */
#include "render/font.h"

#include "base/messages.h"
#include "render/texture.h"
#include "render/texture_manager.h"

#include <GL/gl.h>

#include <cstring>

Font g_text_font;
Font g_digit_font;
Font g_condensed_digit_font;

const char k_text_font_characters[] =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

namespace {

struct Sheet {
    uint8_t* rgba;
    int width, height;
    uint8_t separator[4];

    // An exact 4-byte match against the separator, alpha included.
    bool is_separator(int x, int y) const {
        return memcmp(&rgba[(size_t(y) * size_t(width) + size_t(x)) * 4], separator, 4) == 0;
    }
    // A cleared pixel becomes transparent white.
    void clear(int x, int y) const {
        uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = 0;
    }
    // The first x from `from` in row y holding the separator; the width when none.
    int next_column(int from, int y) const {
        int x = from;
        while (x < width && !is_separator(x, y))
            ++x;
        return x;
    }
    // The first y from `from` in the left column holding the separator; the height when none.
    int next_row(int from) const {
        int y = from;
        while (y < height && !is_separator(0, y))
            ++y;
        return y;
    }
};

void clear_glyphs(Font& font) {
    for (FontGlyph& g : font.glyphs)
        g = FontGlyph{};
}

} // namespace

bool font_parse_sheet(Font& font, uint8_t* rgba, int width, int height, const char* characters) {
    // Cleared first, so a rejected sheet leaves every glyph missing, with k_font_missing_width.
    clear_glyphs(font);
    if (!rgba || width <= 0 || height <= 0 || !characters) return false;
    Sheet sheet{rgba, width, height, {rgba[0], rgba[1], rgba[2], rgba[3]}};
    // The current band [y0, y1) and the boundary where the next cell starts.
    int y0 = 0, y1 = sheet.next_row(1);
    int x0 = 0;
    std::vector<int> band_tops = {0};
    size_t count = strnlen(characters, k_font_glyphs);
    for (size_t i = 0; i < count; ++i) {
        // The previous cell reached the right edge. The next band starts at the row found, or back
        // at row 0 when no separator row remained, so extra characters reuse the top band's cells.
        if (x0 >= width) {
            y0 = y1 >= height ? 0 : y1;
            y1 = sheet.next_row(y0 + 1);
            x0 = 0;
            band_tops.push_back(y0);
        }
        // Starting at x0 + 1 skips the marker at the cell's own start. A cell with no marker after
        // it reaches the right edge.
        int x1 = sheet.next_column(x0 + 1, y0);
        // Indexed as unsigned char so characters above 127 land in 128 .. 255 rather than at a
        // negative index. A repeated character keeps its last cell.
        FontGlyph& g = font.glyphs[static_cast<unsigned char>(characters[i])];
        g.x0 = x0;
        g.x1 = x1;
        g.y0 = y0;
        g.y1 = y1;
        g.s0 = float(x0) / float(width);
        g.s1 = float(x1) / float(width);
        g.t0 = float(y0) / float(height);
        g.t1 = float(y1) / float(height);
        // y1 > y0 always holds because the row search starts at y0 + 1. Example: a cell 12 pixels
        // wide in a 24-pixel band gets width 0.5.
        g.width = float(x1 - x0) / float(y1 - y0);
        x0 = x1;
    }
    FontGlyph& space = font.glyphs[static_cast<unsigned char>(' ')];
    space = FontGlyph{};
    // The space gets no cell and takes the width of '-'. When the list has no '-', that width is
    // k_font_missing_width.
    space.width = font.glyphs[static_cast<unsigned char>('-')].width;
    // The markers never show: separators in the top row of every band used and in the left column.
    for (int top : band_tops)
        for (int x = 0; x < width; ++x)
            if (sheet.is_separator(x, top)) sheet.clear(x, top);
    // Markers are cleared only after every cell is found, because the searches above depend on
    // them.
    for (int y = 0; y < height; ++y)
        if (sheet.is_separator(0, y)) sheet.clear(0, y);
    return true;
}

bool font_load(Font& font, const char* file, const char* characters, bool make_texture) {
    // The old texture name is deleted before the reset, because Font{} would drop it.
    if (font.texture) glDeleteTextures(1, &font.texture);
    font = Font{};
    Image image;
    // Only 4-channel images are accepted, because the parser reads 4 bytes per pixel.
    if (!read_rgba_image(file, image) || image.channels != 4) {
        add_messagef("Can't open font '%.512s'", file);
        return false;
    }
    // The parse result is not checked; loaded is set for any readable 4-channel sheet.
    font_parse_sheet(font, image.pixels.data(), image.width, image.height, characters);
    font.loaded = true;
    if (!make_texture) {
        // Keeps only the first width × height × 4 bytes, the level 0 pixels, and marks the image
        // as unmipmapped.
        image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
        image.mipmapped = false;
        font.image = std::move(image);
        return true;
    }
    // The chain was built before the markers were cleared.
    image.mipmapped = true;
    build_mip_chain(image.pixels.data(), image.width, image.height, 4, false);
    int w = 0, h = 0;
    texture_file_size(image.width, image.height, w, h);
    // Resampled only when texture_file_size gives a different size.
    if (w != image.width || h != image.height) image_resample(image, w, h, false);
    font.texture = create_texture(image, g_texture_compression == CompressNo ? 0 : TextureCompress);
    // image is local, so its pixels are released on return and the Font keeps just the texture
    // name.
    return font.texture != 0;
}

void load_fonts() {
    // The two digit fonts share one character list and keep their pixels without a texture. No
    // result is checked.
    font_load(g_text_font, k_text_font_file, k_text_font_characters, true);
    font_load(g_digit_font, k_digit_font_file, k_digit_font_characters, false);
    font_load(g_condensed_digit_font, k_condensed_digit_font_file, k_digit_font_characters, false);
}

void fonts_free() {
    for (Font* font : {&g_text_font, &g_digit_font, &g_condensed_digit_font}) {
        if (font->texture) glDeleteTextures(1, &font->texture);
        *font = Font{};
    }
}

// The same reset as fonts_free but without glDeleteTextures, so it makes no OpenGL call.
void fonts_reset() {
    for (Font* font : {&g_text_font, &g_digit_font, &g_condensed_digit_font})
        *font = Font{};
}
