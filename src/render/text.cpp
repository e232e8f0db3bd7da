/*
 * Lays out and draws single-byte text from g_text_font as textured quads in the fixed-function
 * pipeline. text_layout is the one walk over the bytes. It advances the pen, follows control
 * bytes, and hands ESC sequences to escape_sequence, which updates the running colour flags. It
 * then passes each glyph quad and its colour to a callback. draw_text sets OpenGL state and passes
 * batch_add as that callback, which collects quads in the shared g_batch; batch_flush draws them
 * when the batch is full and at the end. text_width runs the same walk with no callback, and
 * text_wrap repeats the pen arithmetic itself to place line breaks.
 */
#include "render/text.h"

#include "render/font.h"
#include "render/shaders.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr unsigned char k_escape = 27;
// Parameters one escape sequence may carry; further ones are skipped.
constexpr int k_escape_parameters = 64;
// Quads drawn per batch.
constexpr int k_text_batch = 256;
// Bits that belong to the pass rather than to the colour, kept through every escape.
constexpr int k_pass_flags = TextShadowPass | TextNoEscapes;

// Indexed by the low four bits of the flags. Because TextBold is 8, setting bold on a palette
// colour moves it from entries 0-7 to the full-strength entries 8-15.
const float k_palette[16][3] = {
    {0, 0, 0},     {0.75f, 0, 0},     {0, 0.75f, 0},     {0.75f, 0.75f, 0},
    {0, 0, 0.75f}, {0.75f, 0, 0.75f}, {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f},
    {0, 0, 0},     {1, 0, 0},         {0, 1, 0},         {1, 1, 0},
    {0, 0, 1},     {1, 0, 1},         {0, 1, 1},         {1, 1, 1},
};

// Every byte value, control bytes included, indexes the font's glyph table directly.
float glyph_width(unsigned char c) {
    return g_text_font.glyphs[c].width;
}

float space_width() {
    return glyph_width(' ');
}

// A sequence ends at a byte from '@' to '~'; every other byte belongs to its body.
bool final_byte(unsigned char c) {
    return c >= '@' && c <= '~';
}

// Skips an escape sequence starting at text[i] (the ESC byte) and applies an "m" sequence to the
// flags. Never reads past the terminating zero. Returns the index after the sequence.
size_t escape_sequence(const char* text, size_t i, int& flags) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    ++i;
    // Anything other than ESC '[' is skipped up to and including its final byte, with no effect on
    // the flags.
    if (p[i] != '[') {
        while (p[i] && !final_byte(p[i]))
            ++i;
        // When the text ends first, i stays on the zero so the caller's loop stops there.
        return p[i] ? i + 1 : i;
    }
    ++i;
    int parameters[k_escape_parameters];
    int count = 0;
    bool started = false;
    long value = 0;
    for (; p[i] && !final_byte(p[i]); ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
            // The value is capped at 100000 so a long run of digits cannot overflow; a capped
            // value matches no code.
            value = std::min(value * 10 + (p[i] - '0'), 100000L);
            started = true;
        } else if (p[i] == ';') {
            // A ';' ends a parameter even when it is empty, and an empty one counts as 0:
            // "ESC[;31m" gives 0, then 31.
            if (count < k_escape_parameters) parameters[count++] = int(value);
            value = 0;
            started = true;
        }
    }
    if (!p[i]) return i; // cut off by the end of the text: nothing applies
    // The last parameter is stored only if a digit or ';' was seen, so "ESC[m" has no parameters
    // and resets like 0.
    if (started && count < k_escape_parameters) parameters[count++] = int(value);
    unsigned char final = p[i];
    // Sequences other than "m", and every sequence under TextNoEscapes, are consumed without
    // changing the colour.
    if (final != 'm' || (flags & TextNoEscapes)) return i + 1;
    const int pass = flags & k_pass_flags;
    if (count == 0) flags = TextCallerColour | pass;
    for (int k = 0; k < count; ++k) {
        int code = parameters[k];
        // Bold is read again for each parameter so that "ESC[1;31m" keeps it: 1 sets bit 8, then
        // 31 gives 1 | 8 = 9, which is palette entry 9, full red.
        int bold = flags & TextBold;
        if (code == 0) {
            flags = TextCallerColour | pass;
        } else if (code == 1) {
            flags |= TextBold;
        } else if (code == 22) {
            flags &= ~TextBold;
        } else if (code >= 30 && code <= 37) {
            // Text colours are ignored on the shadow pass and shadow colours on the text pass.
            // Either kind clears TextCallerColour.
            if (!(flags & TextShadowPass)) flags = (code - 30) | bold | pass;
        } else if (code >= 40 && code <= 47) {
            if (flags & TextShadowPass) flags = (code - 40) | bold | pass;
        }
    }
    return i + 1;
}

// With the caller's colour, bold adds 0.25 to each channel and clamps at 1, so 0.9 becomes 1.0 and
// 0.5 becomes 0.75. Palette colours ignore r, g and b but keep the caller's alpha.
void glyph_colour(int flags, float r, float g, float b, float a, float out[4]) {
    if (flags & TextCallerColour) {
        float raise = (flags & TextBold) ? 0.25f : 0;
        out[0] = std::min(r + raise, 1.0f);
        out[1] = std::min(g + raise, 1.0f);
        out[2] = std::min(b + raise, 1.0f);
    } else {
        const float* c = k_palette[flags & TextPaletteMask];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    }
    out[3] = a;
}

// True for null and for text made only of spaces and bytes 9-13 (tab, line feed, vertical tab,
// form feed, carriage return).
bool blank(const char* text) {
    if (!text) return true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (!(*p == ' ' || (*p >= '\t' && *p <= '\r'))) return false;
    return true;
}

// The batch being collected: two triangles per quad.
struct Batch {
    // Four corners per quad, held in parallel arrays that batch_flush hands to the vertex,
    // texture-coordinate and colour pointers.
    float vertices[k_text_batch * 4][2];
    float texcoords[k_text_batch * 4][2];
    float colours[k_text_batch * 4][4];
    // With at most 256 quads the highest index is 1023, which fits in unsigned short.
    unsigned short indices[k_text_batch * 6];
    int quads = 0;
};
// One batch shared by all drawing; draw_text empties it before each layout.
Batch g_batch;

// Draws the collected quads from client-side arrays and disables the array states again. An empty
// batch issues no OpenGL call.
void batch_flush() {
    Batch& b = g_batch;
    if (b.quads == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, b.vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, b.texcoords);
    glColorPointer(4, GL_FLOAT, 0, b.colours);
    glDrawElements(GL_TRIANGLES, b.quads * 6, GL_UNSIGNED_SHORT, b.indices);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    b.quads = 0;
}

void batch_add(const TextQuad& q, void*) {
    Batch& b = g_batch;
    // A full batch is drawn before the next quad is added, so one text can span many batches.
    if (b.quads == k_text_batch) batch_flush();
    const FontGlyph& g = g_text_font.glyphs[q.byte];
    int v = b.quads * 4;
    // The top edge, y + 1, takes texture row t0 and the bottom edge, y, takes t1.
    const float corners[4][4] = {
        {q.x, q.y + 1, g.s0, g.t0},
        {q.x, q.y, g.s0, g.t1},
        {q.x + q.width, q.y, g.s1, g.t1},
        {q.x + q.width, q.y + 1, g.s1, g.t0},
    };
    for (int k = 0; k < 4; ++k) {
        b.vertices[v + k][0] = corners[k][0];
        b.vertices[v + k][1] = corners[k][1];
        b.texcoords[v + k][0] = corners[k][2];
        b.texcoords[v + k][1] = corners[k][3];
        memcpy(b.colours[v + k], q.rgba, sizeof q.rgba);
    }
    // Corners 0-1-2 and 0-2-3 split the quad into two triangles.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k)
        b.indices[b.quads * 6 + k] = static_cast<unsigned short>(v + order[k]);
    ++b.quads;
}

} // namespace

// Only the low four bits select the entry, so 17 gives entry 1.
void text_palette(int index, float rgb[3]) {
    const float* c = k_palette[index & 15];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}

float text_layout(const char* text, float r, float g, float b, float a, int flags,
                  void (*emit)(const TextQuad& quad, void* context), void* context) {
    float x = 0, y = 0;
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; p[i];) {
        unsigned char c = p[i];
        if (c == k_escape) {
            // The sequence may change the flags for every later glyph of this text.
            i = escape_sequence(text, i, flags);
            continue;
        }
        ++i;
        if (c == ' ') {
            x += space_width();
        } else if (c == '\r') {
            x = 0;
        } else if (c == '\n') {
            // Lines go downwards: the second line is laid at y = -1.
            y -= 1;
            x = 0;
        } else if (c == '\t') {
            float tab = 8 * space_width();
            // Moves to the next tab stop strictly after x. With a space width of 0.5 the stops are
            // 4 apart, so x = 5 goes to 8 and x = 4 also goes to 8. A font with no space width
            // leaves tabs without effect.
            if (tab > 0) x = (std::floor(x / tab) + 1) * tab;
        } else {
            TextQuad q;
            q.byte = c;
            q.x = x;
            q.y = y;
            q.width = glyph_width(c);
            glyph_colour(flags, r, g, b, a, q.rgba);
            // Without emit the walk only measures, and the pen still advances.
            if (emit) emit(q, context);
            x += q.width;
        }
    }
    // Only the last line's width is returned, because x resets at every line break.
    return x;
}

float text_width(const char* text) {
    // Colours do not affect the width; only the returned pen x is used.
    return text_layout(text, 1, 1, 1, 1, TextCallerColour, nullptr, nullptr);
}

std::string text_wrap(const char* text, float width) {
    // Works on a copy, and breaks are written into it in place.
    std::string out = text ? text : "";
    // Walks the text keeping the pen's x; remembers the last space of the line as a break point.
    size_t line_start = 0;
    size_t last_space = std::string::npos;
    float x = 0;
    // TextNoEscapes makes escape_sequence only skip sequences here, so they take no width and the
    // colour does not matter.
    int flags = TextCallerColour | TextNoEscapes;
    for (size_t i = 0; i < out.size();) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == k_escape) {
            i = escape_sequence(out.c_str(), i, flags);
            continue;
        }
        // Existing breaks, '\r' included, start a new line that has no earlier break point.
        if (c == '\n' || c == '\r') {
            x = 0;
            line_start = i + 1;
            last_space = std::string::npos;
            ++i;
            continue;
        }
        float advance = 0;
        if (c == ' ')
            advance = space_width();
        else if (c == '\t') {
            float tab = 8 * space_width();
            // The tab advance is the distance to the next stop, computed as in text_layout.
            advance = tab > 0 ? (std::floor(x / tab) + 1) * tab - x : 0;
        } else
            advance = glyph_width(c);
        // A space always fits, so spaces overrun the width rather than force a break; the space
        // then becomes the break point.
        bool fits = x + advance <= width || c == ' ';
        // Example with width 10 and every glyph and space 1 wide: in "aaaa bbbbbbb" the sixth b
        // would reach x = 11. The space at index 4 becomes '\n' and the scan restarts at index 5
        // with x = 0.
        if (!fits && last_space != std::string::npos) {
            // Break at the last space: the line restarts after it.
            out[last_space] = '\n';
            i = last_space + 1;
            x = 0;
            line_start = i;
            last_space = std::string::npos;
            continue;
        }
        // Applies only when the line already holds something. A single glyph wider than the width
        // stays alone on its line, since otherwise every pass would insert another break before
        // it.
        if (!fits && i > line_start) {
            // A word longer than a line is broken before this glyph.
            out.insert(i, 1, '\n');
            // i now points past the inserted line feed, at the glyph that did not fit, which is
            // measured again at x = 0.
            ++i;
            x = 0;
            line_start = i;
            continue;
        }
        if (c == ' ') last_space = i;
        x += advance;
        ++i;
    }
    return out;
}

void draw_text(float r, float g, float b, float a, const char* text, int flags) {
    // Returns before any state change for blank text or a missing font texture.
    if (blank(text) || !g_text_font.texture) return;
    use_program(0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, g_text_font.texture);
    // Quads left over from elsewhere are discarded so that only this text is drawn.
    g_batch.quads = 0;
    text_layout(text, r, g, b, a, flags, batch_add, nullptr);
    batch_flush();
}

void draw_text_colour(float r, float g, float b, float a, const char* text) {
    draw_text(r, g, b, a, text, TextCallerColour);
}

void draw_text_white(const char* text) {
    draw_text(1, 1, 1, 1, text, TextCallerColour);
}

void draw_text_shadowed(float r, float g, float b, float a, const char* text) {
    if (blank(text)) return;
    glPushMatrix();
    // The shadow copy is laid 1/16 of a line right and down and is drawn first, so the text covers
    // it.
    glTranslatef(1.0f / 16, -1.0f / 16, 0);
    // TextShadowPass makes colour codes 40-47 colour the shadow instead of the text.
    draw_text(0, 0, 0, a / 2, text, TextCallerColour | TextShadowPass);
    glPopMatrix();
    draw_text(r, g, b, a, text, TextCallerColour);
}

void draw_text_grey_shadowed(const char* text) {
    if (blank(text)) return;
    glPushMatrix();
    glTranslatef(1.0f / 16, -1.0f / 16, 0);
    draw_text(0, 0, 0, 0.5f, text, TextCallerColour | TextShadowPass);
    glPopMatrix();
    draw_text(0.75f, 0.75f, 0.75f, 1, text, TextCallerColour);
}

void draw_text_centred(float r, float g, float b, float a, float left, float right, const char* text) {
    glPushMatrix();
    // Places the text's left edge so that it is centred: with left 0, right 10 and a width of 4 it
    // starts at 3. text_width measures only the last line, so text of several lines is centred by
    // that line.
    glTranslatef(left + (right - left - text_width(text)) / 2, 0, 0);
    draw_text_colour(r, g, b, a, text);
    glPopMatrix();
}

void draw_text_centred_shadowed(float r, float g, float b, float a, float left, float right,
                                const char* text) {
    glPushMatrix();
    glTranslatef(left + (right - left - text_width(text)) / 2, 0, 0);
    draw_text_shadowed(r, g, b, a, text);
    glPopMatrix();
}

void draw_text_right_shadowed(float r, float g, float b, float a, float right, const char* text) {
    glPushMatrix();
    // The text starts at right minus its last line's width, so it ends at right.
    glTranslatef(right - text_width(text), 0, 0);
    draw_text_shadowed(r, g, b, a, text);
    glPopMatrix();
}
