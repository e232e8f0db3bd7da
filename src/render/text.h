#pragma once
// Text drawn from the text font. A line is 1 unit high and a glyph as wide as its width value; the
// pen starts at (0, 0) and lines go downwards by 1 unit; the caller places and scales text with
// the modelview matrix.
//
// Texts may carry escape sequences: ESC "[" parameters ";"-separated, ending in a byte from "@" to
// "~". "m" sets the colour: 0 (or none) back to the caller's colour, 1 bold (brighter), 22 bold
// off, 30-37 a palette colour for the text, 40-47 a palette colour for the shadow. Names and chat
// arrive from the network, so a sequence cut off by the end of the text just ends it. Other control
// bytes: carriage return (back to the line's start), line feed (next line), tab (next multiple of
// eight space widths).
#include <string>

// Flags of draw_text.
enum TextFlag : int {
    TextPaletteMask = 15, // palette colour in use while TextCallerColour is clear
    TextBold = 8,
    TextCallerColour = 16, // the caller's colour (raised by 0.25 while bold)
    TextShadowPass = 32,   // colour codes 40-47 apply instead of 30-37
    TextNoEscapes = 64,    // sequences are skipped without effect
};

// Palette entries 0-15: eight colours at 0.75, then the same at full strength (bold).
void text_palette(int index, float rgb[3]);

// The width of the text's last line, in line heights (glyphs, spaces and tabs since the last line
// break; escape sequences take no room).
float text_width(const char* text);
// The text with line feeds put in so that no line is wider than `width`: at the last space that
// fits (the space is replaced), or inside a word too long for a line of its own. Existing line
// feeds stay; escape sequences are kept and take no room.
std::string text_wrap(const char* text, float width);

// Draws the text (nothing for an empty or blank text, or without the font's texture). Uses
// blending, texturing with modulation and fixed-function drawing; leaves texturing and blending on.
void draw_text(float r, float g, float b, float a, const char* text, int flags);
void draw_text_colour(float r, float g, float b, float a, const char* text);
void draw_text_white(const char* text);
// A black copy at half alpha offset by (1/16, -1/16) first, then the text.
void draw_text_shadowed(float r, float g, float b, float a, const char* text);
void draw_text_grey_shadowed(const char* text);
// Centred between left and right, or ending at right.
void draw_text_centred(float r, float g, float b, float a, float left, float right, const char* text);
void draw_text_centred_shadowed(float r, float g, float b, float a, float left, float right,
                                const char* text);
void draw_text_right_shadowed(float r, float g, float b, float a, float right, const char* text);

// One glyph as the layout places it (for tests and measuring): the byte, its quad and colour.
struct TextQuad {
    unsigned char byte;
    float x, y, width; // quad from (x, y) to (x + width, y + 1)
    float rgba[4];
};
// Lays the text out as draw_text would, calling `emit` for each glyph quad; returns the pen's final
// x. Works without OpenGL and without a font (every glyph then has the missing width).
float text_layout(const char* text, float r, float g, float b, float a, int flags,
                  void (*emit)(const TextQuad& quad, void* context), void* context);
