/*
 * Exercises the texture manager through a real GL window: each test writes files under a temporary
 * data root, asks for them by "@"-prefixed names and reads the resulting GL textures back through
 * texture parameters, level sizes and texels. The fixture resets the manager and the message ring
 * before the window is created, and purges every texture before the window is torn down, so GL
 * objects are deleted while a context still exists. Globals that a test changes (skip level, debug
 * level, compression setting) are reset or set explicitly. Most checks compare texture ids, so
 * they also show when two requests share one record.
 */
#include "render/texture_manager.h"

#include "base/debug.h"
#include "base/messages.h"
#include "gl_window_fixture.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/texture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Builds a binary P6 file of one flat colour: a text header, then w*h RGB byte triples. For
// example, ppm(2, 2, 1, 1, 1) is the header plus 12 bytes.
std::string ppm(int w, int h, int r, int g, int b) {
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; ++i) {
        s += static_cast<char>(r);
        s += static_cast<char>(g);
        s += static_cast<char>(b);
    }
    return s;
}

// A one-pixel J7 image: the first pixel is predicted as 0, so its differences are its values.
std::string j7_pixel(int r, int g, int b, int a) {
    // The header line is followed directly by the four channel bytes, with no separator.
    return std::string("J7 1 1\n") + char(r) + char(g) + char(b) + char(a);
}

// Searches the message ring from index 0 and stops at the first empty line, so it only sees
// messages written since the last messages_clear().
bool message_shown(const char* part) {
    for (int i = 0; i < k_message_ring_size; ++i) {
        const char* line = message_line(i);
        if (!line[0]) return false;
        if (strstr(line, part)) return true;
    }
    return false;
}

// Each test starts with a cleared manager and message ring, and only then brings up the window and
// data root that the test writes into.
struct TextureManager : GlWindowTest {
    void SetUp() override {
        texture_manager_reset();
        messages_clear();
        GlWindowTest::SetUp();
    }
    void TearDown() override {
        // The purge runs only when a window exists and comes before the base TearDown, because it
        // deletes GL textures and needs the context still alive.
        if (window) purge_textures(true);
        GlWindowTest::TearDown();
        texture_manager_reset();
        // These globals outlive a test, so they are put back here so that later tests load at full
        // detail and default debug output.
        g_texture_skip = 0;
        g_debug_level = 0;
        messages_clear();
    }
    // Takes names relative to the data root, without the "@" that load_texture requests carry.
    void data(const std::string& name, const std::string& bytes) const {
        write_file(home.data_root() + name, bytes);
    }
    // Leaves the texture bound to GL_TEXTURE_2D as a side effect.
    static GLint parameter(unsigned texture, GLenum name) {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }
    static int width_of(unsigned texture) {
        GLint w = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        return w;
    }
    // The first texel of level 0 as RGBA.
    static std::array<int, 4> texel(unsigned texture) {
        // glGetTexImage writes the whole level, so the buffer is sized from the level's width and
        // height even though only the first texel is returned.
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        // Sets pack alignment to 1 so that the readback fills exactly w*h*4 bytes whatever
        // alignment earlier code left set.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return {pixels[0], pixels[1], pixels[2], pixels[3]};
    }
};

TEST_F(TextureManager, NamesShareOneTextureWhateverTheirCaseOrPrefix) {
    data("a.ppm", ppm(2, 2, 10, 20, 30));
    unsigned first = load_texture("@a.ppm");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(load_texture("@a.ppm"), first);
    // A leading "!" does not make a separate record; it resolves to the same texture.
    EXPECT_EQ(load_texture("!@a.ppm"), first);
    EXPECT_FALSE(message_shown("case mismatch"));
    // The match ignores case, but a differing case is reported once as a warning naming the exact
    // request.
    EXPECT_EQ(load_texture("@A.PPM"), first);
    EXPECT_TRUE(message_shown("Warning: case mismatch on '@A.PPM'"));
    EXPECT_EQ(texture_record_count(), 1);
    // The record keeps the spelling of the first request.
    EXPECT_STREQ(texture_name_of(first), "@a.ppm");
    // A missing file returns 0 and adds no record, so the count stays at 1.
    EXPECT_EQ(load_texture("@missing.png"), 0u);
    EXPECT_EQ(texture_record_count(), 1);
}

TEST_F(TextureManager, FullDetailPrefixKeepsEveryLevel) {
    // A skip of 2 asks to drop two mipmap levels. A 256-wide image would reach 64, but dropping
    // stops once a side is no longer above 128, so the reduced texture is 128 wide.
    g_texture_skip = 2;
    data("big.ppm", ppm(256, 256, 1, 2, 3));
    data("big2.ppm", ppm(256, 256, 1, 2, 3));
    unsigned reduced = load_texture("@big.ppm");
    unsigned full = load_texture("!@big2.ppm");
    EXPECT_EQ(width_of(reduced), 128) << "levels are dropped only while both sides exceed 128";
    EXPECT_EQ(width_of(full), 256);
    // The "!" is stripped from the stored name, so a later plain request for the same file reuses
    // the full-detail texture.
    EXPECT_STREQ(texture_name_of(full), "@big2.ppm");
    EXPECT_EQ(load_texture("@big2.ppm"), full);
}

TEST_F(TextureManager, NameSuffixesChooseWrapping) {
    struct Case {
        const char* name;
        GLint s, t;
    } cases[] = {
        {"@w-repeat.ppm", GL_REPEAT, GL_REPEAT},
        {"@w-hrepeat.ppm", GL_REPEAT, GL_CLAMP_TO_EDGE},
        {"@w-vrepeat.ppm", GL_CLAMP_TO_EDGE, GL_REPEAT},
        {"@w.ppm", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"@w-repeated.ppm", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
    };
    for (const Case& k : cases) {
        // k.name + 1 drops the "@" to get the file name in the data root. "-repeated" shows that
        // only the exact suffixes switch wrapping on.
        data(k.name + 1, ppm(2, 2, 0, 0, 0));
        unsigned texture = load_texture(k.name);
        ASSERT_NE(texture, 0u) << k.name;
        EXPECT_EQ(parameter(texture, GL_TEXTURE_WRAP_S), k.s) << k.name;
        EXPECT_EQ(parameter(texture, GL_TEXTURE_WRAP_T), k.t) << k.name;
    }
}

// File extensions are ignored: "ppm.png" is read as PPM and "real.dat" as PNG, each by its
// content.
TEST_F(TextureManager, TheFirstWordChoosesTheReader) {
    std::string png_path = home.data_root() + "real.dat";
    const uint8_t rgb[3] = {90, 80, 70};
    ASSERT_TRUE(write_png_rgb(png_path.c_str(), rgb, 1, 1));
    struct Case {
        const char* name;
        std::string content; // empty: the PNG above
        bool loads;
        std::array<int, 4> texel;
    } cases[] = {
        {"ppm.png", ppm(1, 1, 200, 100, 50), true, {200, 100, 50, 255}},
        {"plain.ppm", "P3 1 1 255 1 2 3", true, {1, 2, 3, 255}},
        {"rgba.j7", j7_pixel(10, 20, 30, 40), true, {10, 20, 30, 40}},
        {"rgb.j6", "J6 1 1\n" + std::string{char(7), char(8), char(9)}, true, {7, 8, 9, 255}},
        {"real.dat", "", true, {90, 80, 70, 255}},
        {"short.ppm", "P6 4 4 255\nabc", false, {}}, // too few pixels, and not a PNG either
        {"zero.ppm", "P6 1 1 0\nabc", false, {}},    // a maximum of 0 is refused
        {"text.png", "hello", false, {}},
        {"grey.pgm", "P5 1 1 255\nx", false, {}}, // grey images are not textures
    };
    for (const Case& k : cases) {
        // An empty content means the PNG written above is used instead of a new file.
        if (!k.content.empty()) data(k.name, k.content);
        unsigned texture = load_texture(("@" + std::string(k.name)).c_str());
        EXPECT_EQ(texture != 0, k.loads) << k.name;
        // Texels are read only for cases expected to load, so a wrongly loaded failure case shows
        // up only in the loads check.
        if (texture && k.loads) {
            EXPECT_EQ(texel(texture), k.texel) << k.name;
        }
    }
    // Files that are there but unusable say why in the log, from the reader their first word chose.
    std::string log = read_file(log_path);
    // Each failing reader writes its own reason to the log, which the test reads back as text.
    EXPECT_NE(log.find("Can't read texture '@zero.ppm': bad maximum value 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't read texture '@text.png'"), std::string::npos) << log;
}

// "Compress Textures": "Yes" follows a PNG's "[compress]" marker, "No" never compresses, "Always"
// compresses every PNG. The program's own formats and PPM are never compressed.
TEST_F(TextureManager, CompressionSettingAppliesToPngTextures) {
    // Every file holds the same flat 8 x 8 image, so the only differences between cases are the
    // format and the "[compress]" marker.
    std::vector<uint8_t> rgb(8 * 8 * 3, 90);
    ASSERT_TRUE(write_png_rgb((home.data_root() + "marked.png").c_str(), rgb.data(), 8, 8));
    data("marked.png.info", "[compress]");
    ASSERT_TRUE(write_png_rgb((home.data_root() + "plain.png").c_str(), rgb.data(), 8, 8));
    data("plain.ppm", ppm(8, 8, 90, 90, 90));
    data("plain.j6", "J6 8 8\n" + std::string(8 * 8 * 3, '\0'));
    std::string j7 = "J7 8 8\n" + std::string(8 * 8 * 4, '\0');
    // The header "J7 8 8\n" is 7 bytes, so index 10 is the alpha byte of the first pixel.
    j7[7 + 3] = char(255); // opaque
    data("plain.j7", j7);
    struct Case {
        TextureCompression setting;
        const char* file;
        bool compressed;
    } cases[] = {
        {CompressNo, "marked.png", false},    {CompressYes, "marked.png", true},
        {CompressYes, "plain.png", false},    {CompressAlways, "plain.png", true},
        {CompressAlways, "plain.ppm", false}, {CompressAlways, "plain.j6", false},
        {CompressAlways, "plain.j7", false},
    };
    for (const Case& c : cases) {
        // Purging and resetting between cases is needed because marked.png and plain.png are
        // requested more than once; a cached texture would keep the compression chosen by an
        // earlier setting.
        purge_textures(true);
        texture_manager_reset();
        g_texture_compression = c.setting;
        unsigned texture = load_texture(("@" + std::string(c.file)).c_str());
        ASSERT_NE(texture, 0u) << c.file;
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint compressed = 0, format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(compressed != 0, c.compressed)
            << c.file << " with setting " << c.setting << ", format 0x" << std::hex << format;
    }
    // Choice indices 0 and 2 map to No and Always; 7 shows that an index outside those falls back
    // to Yes.
    EXPECT_EQ(texture_compression_from_choice(0), CompressNo);
    EXPECT_EQ(texture_compression_from_choice(2), CompressAlways);
    EXPECT_EQ(texture_compression_from_choice(7), CompressYes);
}

TEST_F(TextureManager, NonPowerOfTwoFilesAreResizedWithAWarning) {
    data("odd.ppm", ppm(100, 50, 5, 5, 5));
    unsigned texture = load_texture("@odd.ppm");
    ASSERT_NE(texture, 0u);
    // A 100 x 50 image is scaled to power-of-two sides, here 64 wide.
    EXPECT_EQ(width_of(texture), 64);
    EXPECT_TRUE(message_shown("Warning: Non power of 2 texture '@odd.ppm'"));
}

TEST_F(TextureManager, PurgeFreesExactlyTheTexturesOfOldGenerations) {
    for (const char* name : {"perm.ppm", "a.ppm", "b.ppm", "c.ppm"})
        data(name, ppm(2, 2, 1, 1, 1));
    // Loaded before any generation advance, so no purge(false) frees it.
    unsigned perm = load_texture("@perm.ppm"); // before the first track: permanent
    texture_generation_advance();
    unsigned a = load_texture("@a.ppm");
    unsigned b = load_texture("@b.ppm");
    // Directly after one advance, textures of the current generation and the permanent one all
    // stay, so nothing is freed yet.
    purge_textures(false);
    EXPECT_EQ(texture_record_count(), 3);

    // The next track uses b again and c for the first time; a is left behind.
    texture_generation_advance();
    // Zeroing the counter here makes the next check count only what the following request adds.
    g_texture_memory = 0; // the track loader's reset
    EXPECT_EQ(load_texture("@b.ppm"), b);
    // Reusing b adds its size again. For the 2 x 2 image the expected total is written as (4 + 1)
    // * 3.
    EXPECT_EQ(g_texture_memory, (4 + 1) * 3) << "a re-used texture is counted again";
    unsigned c = load_texture("@c.ppm");
    // a was last used a generation ago and is freed along with its record. b was reused and c is
    // new, so both stay with perm.
    purge_textures(false);
    EXPECT_FALSE(glIsTexture(a));
    EXPECT_EQ(texture_name_of(a), nullptr);
    for (unsigned kept : {perm, b, c}) {
        EXPECT_TRUE(glIsTexture(kept));
        EXPECT_NE(texture_name_of(kept), nullptr);
    }
    EXPECT_EQ(texture_record_count(), 3);

    // After another advance with no loads, b and c are old too and go; only the permanent texture
    // is left.
    texture_generation_advance();
    purge_textures(false);
    EXPECT_EQ(texture_record_count(), 1);
    EXPECT_STREQ(texture_name_of(perm), "@perm.ppm");
    // purge_textures(true) frees the permanent texture as well.
    purge_textures(true);
    EXPECT_EQ(texture_record_count(), 0);
    EXPECT_FALSE(glIsTexture(perm));
}

TEST_F(TextureManager, LinksReachTheirTargetAndCyclesAreRefused) {
    data("target.ppm", ppm(1, 1, 50, 60, 70));
    data("to-target.lnk", "LINK\n  @target.ppm  \n");
    data("to-link.lnk", "LINK @to-target.lnk");
    data("x.lnk", "LINK @y.lnk");
    data("y.lnk", "LINK @x.lnk");
    data("self.lnk", "LINK @SELF.lnk");
    data("broken.lnk", "LINK @nothing.png");
    data("colors/white.png", ppm(1, 1, 255, 255, 255));

    // Follows a link to a link. The stored record is the final target, under the target's name;
    // the surrounding whitespace in to-target.lnk is ignored.
    unsigned target = load_texture("@to-link.lnk");
    ASSERT_NE(target, 0u);
    EXPECT_EQ(load_texture("@target.ppm"), target);
    EXPECT_EQ(load_texture("@to-target.lnk"), target);
    EXPECT_STREQ(texture_name_of(target), "@target.ppm");
    EXPECT_EQ(texture_record_count(), 1) << "link files make no records of their own";

    // A link whose target fails (a cycle, a missing file) gives the white texture, on the first
    // request and on every later one.
    unsigned white = load_texture("@colors/white.png");
    ASSERT_NE(white, 0u);
    for (const char* name : {"@x.lnk", "@self.lnk"}) {
        messages_clear();
        EXPECT_EQ(load_texture(name), white) << name;
        EXPECT_TRUE(message_shown("Link cycle through texture")) << name;
        // The second request shows that the failure is remembered and still gives white.
        EXPECT_EQ(load_texture(name), white) << name << " stays white";
    }
    // y.lnk was visited while following x.lnk's cycle, so it already resolves to white without a
    // request of its own.
    EXPECT_EQ(load_texture("@y.lnk"), white) << "found white while following @x.lnk";
    EXPECT_EQ(load_texture("@broken.lnk"), white);
    EXPECT_EQ(load_texture("@broken.lnk"), white) << "a link to a missing file stays white";
    // Only target.ppm and the white texture have records; the failed links add none.
    EXPECT_EQ(texture_record_count(), 2);
}

// A link may only name a texture inside the data; anything else is refused and shows white.
TEST_F(TextureManager, LinkTargetsStayInsideTheData) {
    data("colors/white.png", ppm(1, 1, 255, 255, 255));
    write_file(home.home.path + "/outside.ppm", ppm(1, 1, 1, 2, 3));
    struct Case {
        const char* file;
        std::string content;
        const char* message;
    } cases[] = {
        {"absolute.lnk", "LINK " + home.home.path + "/outside.ppm", "not a data-relative name"},
        {"climbs.lnk", "LINK @../outside.ppm", "\"..\" in the path"},
        {"rooted.lnk", "LINK @/etc/passwd", "absolute path"},
        {"empty.lnk", "LINK   \n", "Empty link file"},
    };
    // Loading white first gives the single record that the final count expects.
    unsigned white = load_texture("@colors/white.png");
    ASSERT_NE(white, 0u);
    for (const Case& c : cases) {
        messages_clear();
        data(c.file, c.content);
        EXPECT_EQ(load_texture(("@" + std::string(c.file)).c_str()), white) << c.file;
        // The message line is printed on failure to show which reason was actually given.
        EXPECT_TRUE(message_shown(c.message)) << c.file << ": " << message_line(0);
    }
    EXPECT_EQ(texture_record_count(), 1) << "nothing outside the data was loaded";
}

// Without a white texture in the data a failed link gives nothing, also when the white texture's
// name is itself a broken link.
TEST_F(TextureManager, FailedLinksWithoutAWhiteTextureGiveNothing) {
    data("broken.lnk", "LINK @nothing.png");
    EXPECT_EQ(load_texture("@broken.lnk"), 0u);
    data("colors/white.png", "LINK @broken.lnk");
    // The reset drops the earlier result, so the next request reads the link files again now that
    // the white name is itself a link.
    texture_manager_reset();
    EXPECT_EQ(load_texture("@broken.lnk"), 0u);
    // Asking for the white name directly follows the same broken link and gives 0, not a loop.
    EXPECT_EQ(load_texture("@colors/white.png"), 0u);
    EXPECT_EQ(texture_record_count(), 0);
}

// Three one-pixel images (red, green, blue) and a frame table of `frames`.
std::string animation(const std::string& header, const std::string& frames, int images = 3) {
    // The header fields, as the cases below use them, are frame count, image count, frame period
    // and a loop flag. The next line lists the image index shown by each frame.
    std::string s = "ANIM1 " + header + "\n" + frames + "\n";
    const int colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < images; ++i)
        s += j7_pixel(colours[i][0], colours[i][1], colours[i][2], 255);
    return s;
}

// For once (period 100, no loop), frame = now / 100, held at the last frame: t = 199 gives frame
// 1, and t = 1000000 gives frame 2. For loop (period 10, four frames), frame = (now / 10) mod 4: t
// = 199 gives 19 mod 4 = 3, image 1; t = 1000000 gives 0, image 2. Negative times show frame 0.
TEST_F(TextureManager, AnimationFrameFollowsTheClock) {
    data("once.seq", animation("3 3 100 0", "0 1 2"));
    data("loop.seq", animation("4 3 10 1", "2 1 0 1"));
    unsigned once = load_texture("@once.seq");
    unsigned loop = load_texture("@loop.seq");
    ASSERT_NE(once, 0u);
    ASSERT_NE(loop, 0u);
    EXPECT_EQ(animation_count(), 2);
    EXPECT_EQ(animation_shown_image(loop), 2);

    struct Step {
        int64_t now;
        int once_image, loop_image;
    } steps[] = {{0, 0, 2},  {99, 0, 1}, {100, 1, 0},     {199, 1, 1}, {200, 2, 2},
                 {15, 0, 1}, {35, 0, 1}, {1000000, 2, 2}, {-50, 0, 2}};
    for (const Step& step : steps) {
        update_animations(step.now);
        EXPECT_EQ(animation_shown_image(once), step.once_image) << "t=" << step.now;
        EXPECT_EQ(animation_shown_image(loop), step.loop_image) << "t=" << step.now;
    }
    // The texture itself shows the image.
    update_animations(150);
    // At t = 150 once is on frame 1, image 1, which is the green pixel.
    EXPECT_EQ(texel(once), (std::array<int, 4>{0, 255, 0, 255}));

    // While paused, the shown image stays at the one from t = 150, even at t = 250.
    pause_animation(once);
    update_animations(250);
    EXPECT_EQ(animation_shown_image(once), 1) << "paused";
    // Restarting at 1000 counts time from there: 1099 is 99 in, frame 0; 1100 is frame 1.
    restart_animation(once, 1000);
    update_animations(1099);
    EXPECT_EQ(animation_shown_image(once), 0) << "restarted at 1000";
    update_animations(1100);
    EXPECT_EQ(animation_shown_image(once), 1);

    texture_generation_advance();
    purge_textures(false);
    // Both animations were made before the first advance, so the purge keeps them.
    EXPECT_EQ(animation_count(), 2) << "textures made before the first track are permanent";
}

// Each bad file must load as 0 and leave no animation or texture record. Some cases also require a
// specific message, and others require the ring to stay empty.
TEST_F(TextureManager, BadAnimationsAreRefusedWithAMessage) {
    std::string png_path = home.data_root() + "rgb.png";
    const uint8_t rgb[3] = {1, 2, 3};
    ASSERT_TRUE(write_png_rgb(png_path.c_str(), rgb, 1, 1));
    struct Case {
        const char* name;
        std::string content;
        const char* message; // null: refused without a message
    } cases[] = {
        {"period0.seq", animation("3 3 0 1", "0 1 2"), "Bad frame period 0"},
        {"negative.seq", animation("3 3 -5 1", "0 1 2"), "Bad frame period -5"},
        {"beyond.seq", animation("3 3 10 1", "0 3 2"), "shows image 3 of 3"},
        {"below.seq", animation("3 3 10 1", "0 -1 2"), "shows image -1 of 3"},
        {"noframes.seq", animation("0 3 10 1", ""), nullptr},
        {"short.seq", "ANIM1 3 1 10 1\n0 0", nullptr},
        {"word.seq", "ANIM1 1 1 10 0\n0\nGIF x", "Error reading .seq frame 0"},
        {"eof.seq", animation("1 4 10 0", "0"), "EOF while reading .seq"},
        {"png.seq", "ANIM1 1 1 10 0\n0\nPNG  @nothing.png  \n", "Can't read @nothing.png"},
        {"size.seq", "ANIM1 1 2 10 0\n0\n" + j7_pixel(1, 1, 1, 1) + "J7 2 1\n" + std::string(8, '\0'),
         "Width/height mismatch reading .seq"},
        {"depth.seq", "ANIM1 2 2 10 0\n0 1\n" + j7_pixel(1, 1, 1, 1) + "PNG @rgb.png\n",
         "Depth mismatch reading .seq"},
    };
    for (const Case& k : cases) {
        messages_clear();
        data(k.name, k.content);
        EXPECT_EQ(load_texture(("@" + std::string(k.name)).c_str()), 0u) << k.name;
        if (k.message) {
            EXPECT_TRUE(message_shown(k.message)) << k.name << ": " << message_line(0);
        } else {
            // Cases without an expected message check that the ring is empty, so no message at all
            // was written.
            EXPECT_STREQ(message_line(0), "") << k.name;
        }
    }
    EXPECT_EQ(animation_count(), 0);
    EXPECT_EQ(texture_record_count(), 0);
    // A PNG frame between J7 frames of the same size and depth is accepted.
    const uint8_t rgba_png[3] = {4, 5, 6};
    ASSERT_TRUE(write_png_rgb((home.data_root() + "frame.png").c_str(), rgba_png, 1, 1));
    data("mixed.seq", "ANIM1 2 2 10 0\n1 0\nPNG @frame.png\nPNG @rgb.png\n");
    unsigned mixed = load_texture("@mixed.seq");
    ASSERT_NE(mixed, 0u);
    // Frame 0 shows image 1, which is rgb.png, so the first texel is {1, 2, 3} made opaque.
    EXPECT_EQ(texel(mixed), (std::array<int, 4>{1, 2, 3, 255}));
}

TEST_F(TextureManager, InMemoryImagesAreSharedRgba) {
    data("pic.j6", "J6 1 1\n" + std::string{char(10), char(20), char(30)});
    // A three-channel J6 image is stored as RGBA, with alpha filled in as 255.
    const Image* image = load_image("@pic.j6");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->channels, 4);
    EXPECT_EQ(image->pixels[0], 10);
    EXPECT_EQ(image->pixels[3], 255) << "an image without alpha is opaque";
    EXPECT_EQ(load_image("@pic.j6"), image);
    // Records are looked up by their pixel pointer.
    EXPECT_STREQ(image_name_of(image->pixels.data()), "@pic.j6");
    EXPECT_EQ(load_image("@none.png"), nullptr);
    EXPECT_EQ(image_record_count(), 1);
    // Two advances and a purge would free anything generational; the image was loaded before the
    // first advance, so it stays.
    texture_generation_advance();
    texture_generation_advance();
    purge_textures(false);
    EXPECT_EQ(image_record_count(), 1) << "made before the first track";
}

TEST_F(TextureManager, CompanionsAreFoundBesideTheTextureOrTheModel) {
    for (const char* name :
         {"statue.png", "statue_norm.png", "wall-repeat.png", "wall_spec-repeat.png", "m_spec.png"})
        data(name, ppm(1, 1, 0, 0, 0));
    // Both outputs start nonzero, so the next check shows that the call writes 0 when shaders are
    // off.
    unsigned normal = 1, specular = 1;
    find_companion_textures("@statue.png", "@m.jm", normal, specular);
    EXPECT_EQ(normal, 0u) << "without shader programs nothing is looked up";
    EXPECT_EQ(specular, 0u);

    g_render_choices.shaders_active = true;
    // statue_norm.png sits beside the texture, and m_spec.png beside the model "@m.jm".
    find_companion_textures("@statue.png", "@m.jm", normal, specular);
    EXPECT_STREQ(texture_name_of(normal), "@statue_norm.png");
    EXPECT_STREQ(texture_name_of(specular), "@m_spec.png");
    // For "-repeat" names the "_spec" part goes before the suffix, as in wall_spec-repeat.png.
    // There is no matching normal map, so that output is 0.
    find_companion_textures("@wall-repeat.png", "@other.jm", normal, specular);
    EXPECT_EQ(normal, 0u);
    EXPECT_STREQ(texture_name_of(specular), "@wall_spec-repeat.png");
}

TEST(TextureVariants, ListsPngFilesByPrefix) {
    TestHome home;
    for (const char* name :
         {"rider_body-red.png", "rider_body-red_norm.png", "rider_body-red_spec.png",
          "gear/rider_body-blue.png", "rider_body-green.ppm", "rider_head-red.png", "xrider_body-no.png"})
        write_file(home.data_root() + name, "x");
    // The list leaves out _norm and _spec companions, non-PNG files and files whose names do not
    // start with the prefix. It includes matches in subdirectories, each labelled by the part
    // after the prefix.
    std::vector<TextureVariant> list = list_texture_variants("rider_body-");
    std::vector<std::pair<std::string, std::string>> got;
    for (const TextureVariant& v : list)
        got.emplace_back(v.name, v.label);
    // Sorting starts after the first element, so the "default" entry keeps its first place and
    // only the found files are ordered.
    std::sort(got.begin() + 1, got.end());
    std::vector<std::pair<std::string, std::string>> want = {
        {"", "default"}, {"@gear/rider_body-blue.png", "blue"}, {"@rider_body-red.png", "red"}};
    EXPECT_EQ(got, want);
    // The prefix is the bare file name without directories or extension, followed by "-".
    EXPECT_EQ(texture_variant_prefix("@bike_cr.png"), "bike_cr-");
    EXPECT_EQ(texture_variant_prefix("@models/bike_kx.png"), "bike_kx-");
}

} // namespace
