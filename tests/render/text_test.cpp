#include "render/text.h"

#include "base/build_id.h"
#include "render/font.h"
#include "render/number_plate.h"
#include "render/render_fixture.h"
#include "render/shaders.h"
#include "render/title_screen.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string ESC = "\x1b";

// A font whose glyph widths are chosen by the test: "a" 0.5, "b" 0.75, "-" 0.25 (so space 0.25,
// tab stops every 2 units), every other printable character 1.
struct TextLayout : ::testing::Test {
    void SetUp() override {
        fonts_reset();
        for (int c = 33; c < 127; ++c)
            g_text_font.glyphs[c].width = 1;
        g_text_font.glyphs[int('a')].width = 0.5f;
        g_text_font.glyphs[int('b')].width = 0.75f;
        g_text_font.glyphs[int('-')].width = 0.25f;
        g_text_font.glyphs[int(' ')].width = 0.25f;
    }
    void TearDown() override { fonts_reset(); }
};

struct Collected {
    std::vector<TextQuad> quads;
};

std::vector<TextQuad> layout(const std::string& text, float r, float g, float b, int flags) {
    Collected c;
    text_layout(
        text.c_str(), r, g, b, 1, flags,
        [](const TextQuad& q, void* context) { static_cast<Collected*>(context)->quads.push_back(q); }, &c);
    return c.quads;
}

TEST_F(TextLayout, MeasuresTheLastLine) {
    struct Case {
        std::string text;
        float width;
    } cases[] = {
        {"", 0},
        {"ab", 1.25f},
        {"ab\ncd", 2},               // the last line only
        {"abab\rb", 0.75f},          // back to the line's start
        {"a b", 1.5f},               // a space is as wide as "-"
        {"\t", 2},                   // a tab at 0 goes to 8 spaces
        {"--------\t", 4},           // at exactly 8 spaces it goes to 16
        {"a\ta", 2.5f},              // from inside a stop to the next one
        {ESC + "[1;31mab", 1.25f},   // escapes take no room
        {"a" + ESC + "Xb", 1.25f},   // a sequence without "[" runs to its final byte
        {"ab" + ESC + "[31", 1.25f}, // cut off by the end of the text
        {"ab" + ESC, 1.25f},
        {"\xe9", k_font_missing_width}, // a byte the font lacks is an empty glyph
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(text_width(c.text.c_str()), c.width) << "\"" << c.text << "\"";
}

// Colours by escape and pass. The shadow pass (flags 48) changes colour only with 40-47, and a
// reset inside it keeps it a shadow pass.
TEST_F(TextLayout, EscapesSetColours) {
    const int caller = TextCallerColour, shadow = TextCallerColour | TextShadowPass;
    struct Case {
        const char* what;
        std::string text;
        float r, g, b;
        int flags;
        float expect[3];
    } cases[] = {
        {"caller's colour", "x", 0.2f, 0.4f, 0.6f, caller, {0.2f, 0.4f, 0.6f}},
        {"red", ESC + "[31mx", 1, 1, 1, caller, {0.75f, 0, 0}},
        {"bright red", ESC + "[1;31mx", 1, 1, 1, caller, {1, 0, 0}},
        {"bold after the colour", ESC + "[31m" + ESC + "[1mx", 1, 1, 1, caller, {1, 0, 0}},
        {"bold off", ESC + "[1;31;22mx", 1, 1, 1, caller, {0.75f, 0, 0}},
        {"reset", ESC + "[31m" + ESC + "[0mx", 0.2f, 0.4f, 0.6f, caller, {0.2f, 0.4f, 0.6f}},
        {"reset without parameters",
         ESC + "[31m" + ESC + "[mx",
         0.2f,
         0.4f,
         0.6f,
         caller,
         {0.2f, 0.4f, 0.6f}},
        {"bold white stays white", ESC + "[1mx", 1, 1, 1, caller, {1, 1, 1}},
        {"bold raises the caller's red", ESC + "[1mx", 0.75f, 0, 0, caller, {1, 0.25f, 0.25f}},
        {"shadow codes in the text pass", ESC + "[41mx", 1, 1, 1, caller, {1, 1, 1}},
        {"text codes in the shadow pass", ESC + "[31mx", 0, 0, 0, shadow, {0, 0, 0}},
        {"shadow colour", ESC + "[42mx", 0, 0, 0, shadow, {0, 0.75f, 0}},
        {"reset, then red, in the shadow pass", ESC + "[0m" + ESC + "[31mx", 0, 0, 0, shadow, {0, 0, 0}},
        {"shadow colour, then red", ESC + "[44m" + ESC + "[31mx", 0, 0, 0, shadow, {0, 0, 0.75f}},
        {"escapes without effect", ESC + "[31mx", 1, 1, 1, caller | TextNoEscapes, {1, 1, 1}},
        {"another final byte", ESC + "[31Hx", 1, 1, 1, caller, {1, 1, 1}},
        {"parameters past the 64th are left out",
         ESC + "[" + std::string(200, ';') + "31mx",
         1,
         1,
         1,
         caller,
         {1, 1, 1}},
        {"a huge parameter", ESC + "[99999999999999999999mx", 1, 1, 1, caller, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<TextQuad> q = layout(c.text, c.r, c.g, c.b, c.flags);
        ASSERT_EQ(q.size(), 1u) << c.what;
        EXPECT_EQ(q[0].byte, 'x') << c.what;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(q[0].rgba[k], c.expect[k]) << c.what << ", channel " << k;
        EXPECT_FLOAT_EQ(q[0].rgba[3], 1) << c.what;
    }
    // A sequence cut off by the end of the text ends the text; nothing after the terminating zero
    // is read (the bytes after it in the buffer would draw glyphs).
    const char cut[] = "a\x1b[3\0mxyz";
    EXPECT_EQ(layout(cut, 1, 1, 1, caller).size(), 1u);
    const char bare[] = "a\x1b\0xyz";
    EXPECT_EQ(layout(bare, 1, 1, 1, caller).size(), 1u);
}

TEST_F(TextLayout, PlacesGlyphsOnLines) {
    std::vector<TextQuad> q = layout("ab\n\tb", 1, 1, 1, TextCallerColour);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[1].x, 0.5f);
    EXPECT_FLOAT_EQ(q[1].y, 0);
    EXPECT_FLOAT_EQ(q[2].x, 2);
    EXPECT_FLOAT_EQ(q[2].y, -1);
    EXPECT_FLOAT_EQ(q[2].width, 0.75f);
}

TEST_F(TextLayout, WrapsAtSpacesAndInsideLongWords) {
    struct Case {
        std::string text;
        float width;
        std::string wrapped;
    } cases[] = {
        {"ab ab ab", 3, "ab ab\nab"}, // "ab ab" is 2.75 wide
        {"ab ab ab", 10, "ab ab ab"},
        {"ab ab ab", 1.5f, "ab\nab\nab"},
        {"xxxxx", 2, "xx\nxx\nx"}, // a word too long for a line is broken
        {"x xxxxx", 2, "x\nxx\nxx\nx"},
        {"ab\nab ab", 3, "ab\nab ab"},                    // existing line feeds start new lines
        {ESC + "[31mab ab ab", 3, ESC + "[31mab ab\nab"}, // escapes take no room and stay
        {"ab  ab", 1.5f, "ab \nab"},                      // the space at the break goes
        {"x", 0.1f, "x"},                                 // one glyph wider than the line stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_wrap(c.text.c_str(), c.width), c.wrapped) << "\"" << c.text << "\" in " << c.width;
}

TEST(TextPalette, HasEightColoursInTwoStrengths) {
    float red[3], bright_red[3], white[3];
    text_palette(1, red);
    text_palette(9, bright_red);
    text_palette(15, white);
    EXPECT_FLOAT_EQ(red[0], 0.75f);
    EXPECT_FLOAT_EQ(bright_red[0], 1);
    EXPECT_FLOAT_EQ(white[1], 1);
}

// ---- font sheets ----

// A sheet of RGBA pixels: separator magenta at the top-left; the test marks cells and bands.
struct Sheet {
    int w, h;
    std::vector<uint8_t> px;
    Sheet(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0) {
        for (size_t i = 0; i < px.size(); i += 4)
            px[i] = px[i + 1] = px[i + 2] = 200, px[i + 3] = 255;
    }
    void mark(int x, int y) {
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
    bool marked(int x, int y) const {
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    }
};

TEST(FontSheet, ReadsCellsAndBandsAndHidesTheMarkers) {
    // Two bands: [0, 4) with cells at 0, 3, 8 and [4, 10) with cells at 0, 5.
    Sheet s(12, 10);
    for (int x : {0, 3, 8})
        s.mark(x, 0);
    s.mark(0, 4);
    s.mark(5, 4);
    Font font;
    ASSERT_TRUE(font_parse_sheet(font, s.px.data(), s.w, s.h, "AB-DE"));
    struct Case {
        char c;
        int x0, x1, y0, y1;
    } cases[] = {
        {'A', 0, 3, 0, 4}, {'B', 3, 8, 0, 4}, {'-', 8, 12, 0, 4}, {'D', 0, 5, 4, 10}, {'E', 5, 12, 4, 10}};
    for (const Case& c : cases) {
        const FontGlyph& g = font.glyphs[int(c.c)];
        EXPECT_EQ(g.x0, c.x0) << c.c;
        EXPECT_EQ(g.x1, c.x1) << c.c;
        EXPECT_EQ(g.y0, c.y0) << c.c;
        EXPECT_EQ(g.y1, c.y1) << c.c;
        EXPECT_FLOAT_EQ(g.width, float(c.x1 - c.x0) / float(c.y1 - c.y0)) << c.c;
        EXPECT_FLOAT_EQ(g.s0, float(c.x0) / 12) << c.c;
        EXPECT_FLOAT_EQ(g.t1, float(c.y1) / 10) << c.c;
    }
    EXPECT_FLOAT_EQ(font.glyphs[int(' ')].width, 1);        // the width of "-"
    EXPECT_FLOAT_EQ(font.glyphs[int('Z')].width, 2.0f / 3); // not in the list
    for (int x : {0, 3, 8, 5})
        for (int y : {0, 4})
            EXPECT_FALSE(s.marked(x, y)) << x << "," << y;
    EXPECT_EQ(s.px[3], 0) << "markers become transparent";
}

TEST(FontSheet, StaysInsideAnyImage) {
    // Sheets of one colour, with more characters than cells, and one pixel wide: every glyph stays
    // inside the image and has a finite width.
    struct Case {
        int w, h;
    } cases[] = {{1, 1}, {1, 7}, {9, 1}, {16, 16}};
    for (const Case& c : cases) {
        std::vector<uint8_t> px(size_t(c.w) * c.h * 4, 255);
        Font font;
        ASSERT_TRUE(font_parse_sheet(font, px.data(), c.w, c.h, k_text_font_characters));
        for (const FontGlyph& g : font.glyphs) {
            EXPECT_TRUE(g.x0 >= 0 && g.x1 <= c.w && g.y0 >= 0 && g.y1 <= c.h);
            EXPECT_TRUE(std::isfinite(g.width));
        }
    }
    Font font;
    EXPECT_FALSE(font_parse_sheet(font, nullptr, 4, 4, "a"));
}

// ---- number plates ----

// Digit fonts painted by the test: "1" a 20 x 40 cell whose left half is white at half coverage
// and right half opaque white; the condensed "1" a 10 x 40 cell, opaque black.
struct NumberPlate : ::testing::Test {
    void SetUp() override {
        fonts_reset();
        make_font(g_digit_font, 20, 255, 128);
        make_font(g_condensed_digit_font, 10, 0, 255);
    }
    void TearDown() override { fonts_reset(); }
    static void make_font(Font& font, int cell, uint8_t grey, uint8_t left_alpha) {
        font.loaded = true;
        font.image.width = cell;
        font.image.height = 40;
        font.image.channels = 4;
        font.image.pixels.assign(size_t(cell) * 40 * 4, 0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < cell; ++x) {
                uint8_t* p = &font.image.pixels[(size_t(y) * cell + x) * 4];
                p[0] = p[1] = p[2] = grey;
                p[3] = x < cell / 2 ? left_alpha : 255;
            }
        FontGlyph& g = font.glyphs[int('1')];
        g.x0 = 0, g.x1 = cell, g.y0 = 0, g.y1 = 40;
    }
    static const uint8_t* pixel(const Image& image, int x, int y) {
        return &image.pixels[(size_t(y) * image.width + x) * 4];
    }
};

TEST_F(NumberPlate, PaintsCentredDigitsInThePlateColours) {
    const uint8_t fg[3] = {200, 0, 0}, bg[3] = {0, 0, 100};
    Image image = number_plate_image("11", 128, 128, fg, bg);
    ASSERT_EQ(image.width, 128);
    // 40 pixels of digits centred: from x = 44 to 84, y = 44 to 84.
    EXPECT_EQ(pixel(image, 43, 64)[3], 0);
    EXPECT_EQ(pixel(image, 84, 64)[3], 0);
    const uint8_t* solid = pixel(image, 60, 64); // right half of the first "1": opaque white
    EXPECT_EQ(solid[3], 255);
    EXPECT_EQ(solid[0], 200); // white paints the foreground
    EXPECT_EQ(solid[2], 0);
    // Half coverage over the transparent plate counts once: alpha 128, not 64.
    const uint8_t* half = pixel(image, 45, 64);
    EXPECT_NEAR(half[3], 128, 1);
    // Every level keeps a transparent rim.
    size_t offset = 0;
    for (int w = 128; w >= 1; w /= 2) {
        for (int k = 0; k < w; ++k) {
            EXPECT_EQ(image.pixels[offset + size_t(k) * 4 + 3], 0) << "level of width " << w;
            EXPECT_EQ(image.pixels[offset + (size_t(w - 1) * w + size_t(k)) * 4 + 3], 0) << "width " << w;
        }
        offset += size_t(w) * w * 4;
    }
}

TEST_F(NumberPlate, ManyDigitsUseTheCondensedFont) {
    const uint8_t fg[3] = {255, 255, 255}, bg[3] = {0, 0, 0};
    // Eight ordinary digits are 160 pixels, more than 9/8 of 128: the condensed digits (black,
    // so background-coloured) are used.
    Image wide = number_plate_image("11111111", 128, 128, fg, bg);
    EXPECT_EQ(pixel(wide, 64, 64)[0], 0);
    EXPECT_EQ(pixel(wide, 64, 64)[3], 255);
    Image narrow = number_plate_image("1111111", 128, 128, fg, bg); // 140 pixels: ordinary digits
    EXPECT_EQ(pixel(narrow, 66, 64)[0], 255);
    // Characters the fonts lack are left out; an empty number is a clear plate.
    Image none = number_plate_image("x", 128, 128, fg, bg);
    for (size_t i = 3; i < none.pixels.size(); i += 4)
        ASSERT_EQ(none.pixels[i], 0);
}

// ---- drawing with the shipped font ----

struct TextDrawing : RenderTest {
    void SetUp() override {
        RenderTest::SetUp();
        use_shipped_data();
        load_fonts();
        ASSERT_NE(g_text_font.texture, 0u) << "the data set has no font";
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, k_width, 0, k_height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }
};

TEST_F(TextDrawing, ALineOfTextMatchesItsReference) {
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::string lines[] = {
        "Korvane 0123456789",
        "The quick brown fox",
        ESC + "[31mred " + ESC + "[1;32mgreen " + ESC + "[0mplain",
        "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
    };
    float y = k_height - 40;
    for (const std::string& line : lines) {
        glLoadIdentity();
        glTranslatef(8, y, 0);
        glScalef(32, 32, 1);
        draw_text_shadowed(1, 1, 1, 1, line.c_str());
        y -= 44;
    }
    glLoadIdentity();
    glTranslatef(8, 20, 0);
    glScalef(16, 16, 1);
    draw_text_grey_shadowed("Wrapped and\tcentred text, tabs and all");
    std::vector<uint8_t> got = frame();
    write_preview("text", got, k_width, k_height);
    matches_reference("text", got, k_width, k_height, 1.0, 0.005);
}

TEST_F(TextDrawing, BlankTextDrawsNothing) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(10, 100, 0);
    glScalef(40, 40, 1);
    for (const char* text : {"", "   ", " \t\n ", static_cast<const char*>(nullptr)})
        draw_text_shadowed(1, 1, 1, 1, text);
    EXPECT_EQ(lit_share(frame()), 0);
    draw_text_white("W");
    EXPECT_GT(lit_share(frame()), 0.001);
}

TEST_F(TextDrawing, TheShadowStaysDarkThroughAReset) {
    // Black text on white: with a reset and a colour code inside, the shadow must stay black.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(8, 100, 0);
    glScalef(40, 40, 1);
    std::string text = ESC + "[0m" + ESC + "[31mMMMM";
    draw_text(0, 0, 0, 1, text.c_str(), TextCallerColour | TextShadowPass);
    std::vector<uint8_t> got = frame();
    size_t reddish = 0, dark = 0;
    for (size_t i = 0; i < got.size(); i += 3) {
        if (got[i] > got[i + 1] + 60) ++reddish;
        if (got[i] < 60 && got[i + 1] < 60) ++dark;
    }
    EXPECT_EQ(reddish, 0u);
    EXPECT_GT(dark, 100u);
}

TEST_F(TextDrawing, TheTitleScreenShowsTheMessageAndTheBuild) {
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_title_background(k_width, k_height, 90, "Loading tarnwick");
    std::vector<uint8_t> with_message = frame();
    draw_title_background(k_width, k_height, 90, "");
    std::vector<uint8_t> without = frame();
    fonts_free();
    draw_title_background(k_width, k_height, 90, "");
    std::vector<uint8_t> no_font = frame();
    write_preview("title-loading", with_message, k_width, k_height);
    // Rows are bottom first. The message is in the top-left corner, the build identification in
    // the bottom-right one.
    auto differs = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x0, int y0, int x1,
                      int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) {
                    size_t i = (size_t(y) * k_width + size_t(x)) * 3 + size_t(c);
                    if (a[i] != b[i]) return true;
                }
        return false;
    };
    EXPECT_TRUE(differs(with_message, without, 0, k_height - 24, k_width / 2, k_height)) << "no message";
    EXPECT_FALSE(differs(with_message, without, 0, 0, k_width, k_height / 2));
    EXPECT_TRUE(differs(without, no_font, k_width / 2, 0, k_width, 16)) << "no " << k_build_id;
    EXPECT_FALSE(differs(without, no_font, 0, 16, k_width, k_height));
}

} // namespace
