#pragma once
// Font sheets: one RGBA image of proportional glyphs. The colour of the top-left pixel is the
// separator: pixels of that colour in a band's top row mark where glyph cells begin, pixels of that
// colour in the left column mark where bands begin. Glyphs follow the font's character list left to
// right, band after band; the last cell of a band reaches the image's right edge. Separator pixels
// are made transparent once read, so they never show.
//
// Three fonts load at start-up: the text font (made into a texture; its pixels are released) and
// the two digit fonts that number plates are painted from (pixels kept, no texture).
#include "data/image.h"

#include <cstdint>

constexpr int k_font_glyphs = 256;
// Width of a character the font does not hold, in line heights.
constexpr float k_font_missing_width = 2.0f / 3.0f;

struct FontGlyph {
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0; // texture coordinates, top left and bottom right
    float width = k_font_missing_width;   // glyph width / glyph height
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // pixel cell [x0, x1) x [y0, y1); empty when missing
};

struct Font {
    unsigned texture = 0;
    Image image; // RGBA level 0 (the digit fonts keep theirs)
    bool loaded = false;
    FontGlyph glyphs[k_font_glyphs];
};

extern Font g_text_font;
extern Font g_digit_font;
extern Font g_condensed_digit_font;

constexpr const char* k_text_font_file = "@font.png";
constexpr const char* k_digit_font_file = "@numbers.png";
constexpr const char* k_condensed_digit_font_file = "@numbers-condensed.png";
// The text font's characters: the printable ASCII characters "!" to "~".
extern const char k_text_font_characters[];
constexpr const char* k_digit_font_characters = "0123456789";

// Reads the glyph table of a sheet of width x height RGBA pixels for a character list (at most 256
// characters are taken) and clears its separator pixels. Every glyph stays inside the image
// whatever the pixels hold. False for an image without pixels.
bool font_parse_sheet(Font& font, uint8_t* rgba, int width, int height, const char* characters);
// Loads a font sheet by name; with `make_texture` the pixels become a texture and are released.
// A sheet that cannot be read gives "Can't open font '%.512s'" and leaves the font empty.
bool font_load(Font& font, const char* file, const char* characters, bool make_texture);
// Loads the three fonts (the text font needs a current OpenGL context).
void load_fonts();
// Deletes the text font's texture and forgets every font (at exit, with the context current).
void fonts_free();
// Forgets the fonts without OpenGL calls (tests, after their context is gone).
void fonts_reset();
