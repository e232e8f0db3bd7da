/*
 * Reads hand-made Netpbm, compact J6/J7 and PNG files through the image readers and checks the
 * pixels, channel counts, mip chains, descriptions and error reporting that result. PNG fixtures
 * come from write_test_png, which drives libpng directly from a PngFixture. level0 and level_at
 * cut single levels out of Image::pixels, which holds level 0 followed by each smaller level when
 * the image is mip-mapped. Every failing read must leave a non-empty image_error(). A seeded
 * random test flips and cuts bytes of valid files and checks that no successful read gives a
 * buffer that disagrees with its size.
 */
#include "data/image.h"

#include "base/messages.h"
#include "data/stream.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a byte string from small integers so binary payloads can follow a text header; values
// above 127 are stored through char as their low byte.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// Parameters for write_test_png in aggregate order: size, libpng colour type and bit depth, raw
// rows, text chunks placed before and after the image data, an optional palette and tRNS alphas,
// and whether to write Adam7.
struct PngFixture {
    int width, height, colour, depth;
    std::vector<uint8_t> data; // rows, tightly packed, 16-bit samples high byte first
    std::vector<std::string> texts_before, texts_after;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;
    bool interlaced = false;
};

// A PNG made with libpng directly, so the readers are checked against files they did not write.
void write_test_png(const std::string& path, const PngFixture& fixture) {
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT_TRUE and FAIL return only from this helper; the calling test goes on and then fails
    // when it reads a missing or partial file.
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point, where the file is closed and the test
    // is marked failed.
    if (setjmp(png_jmpbuf(png))) {
        fclose(f);
        FAIL() << "libpng failed writing the fixture";
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.depth, fixture.colour,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency are set only when given, so the same helper can write grey, RGB and
    // palette images.
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), int(fixture.palette.size()));
    if (!fixture.trns.empty())
        png_set_tRNS(png, info, fixture.trns.data(), int(fixture.trns.size()), nullptr);
    std::vector<png_text> texts;
    for (const std::string& t : fixture.texts_before)
        texts.push_back(png_text{PNG_TEXT_COMPRESSION_NONE, (char*)"Comment", (char*)t.c_str(), t.size(), 0,
                                 nullptr, nullptr});
    // Text set before png_write_info is written ahead of the image data.
    if (!texts.empty()) png_set_text(png, info, texts.data(), int(texts.size()));
    png_write_info(png, info);
    // With interlacing, png_set_interlace_handling returns the seven Adam7 passes. Every pass is
    // fed all rows, and libpng takes from them the pixels that belong to that pass.
    int passes = fixture.interlaced ? png_set_interlace_handling(png) : 1;
    // Rows are tightly packed, so the row length is the data size divided by the height; a one-bit
    // 2 × 1 grey image gives one byte.
    size_t row_bytes = fixture.data.size() / fixture.height;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < fixture.height; ++y)
            png_write_row(png, fixture.data.data() + row_bytes * y);
    std::vector<png_text> after;
    for (const std::string& t : fixture.texts_after)
        after.push_back(png_text{PNG_TEXT_COMPRESSION_NONE, (char*)"Comment", (char*)t.c_str(), t.size(), 0,
                                 nullptr, nullptr});
    // Text on a separate end info struct is written by png_write_end, after the image data.
    png_infop end = png_create_info_struct(png);
    if (!after.empty()) png_set_text(png, end, after.data(), int(after.size()));
    png_write_end(png, end);
    png_destroy_info_struct(png, &end);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// Copies the first width × height × channels bytes, which is the full-size level. A shorter buffer
// is copied whole, so the comparison fails instead of reading past the end.
std::vector<uint8_t> level0(const Image& image) {
    size_t n = size_t(image.width) * image.height * image.channels;
    return std::vector<uint8_t>(image.pixels.begin(),
                                image.pixels.begin() + std::min(n, image.pixels.size()));
}

// One input file and what reading it must give; failing rows leave the size and pixel fields
// unused.
struct FileCase {
    const char* label;
    std::string content;
    bool ok;
    int width, height, channels;
    std::vector<uint8_t> pixels; // level 0
};

TEST(ImageReaders, NetpbmAndCompactFilesGiveTheirPixelsOrFailCleanly) {
    // Worked values: with maximum 15, the sample 7 becomes 7 × 255 / 15 = 119. With maximum 65535,
    // the sample 32768 scales to 127.5 and is kept as 127. Plain values above the maximum are held
    // at it, so 200 with maximum 100 gives 255. In "j6 predictions" the last pixel predicts 30 +
    // 15 − 10 = 35 and adds 1, giving 36. In the wrap case the prediction 200 + 200 − 0 is clamped
    // to 255, and 255 + 255 wraps to 254.
    const FileCase cases[] = {
        {"raw ppm", "P6\n2 1\n255\n" + bytes({1, 2, 3, 4, 5, 6}), true, 2, 1, 3, {1, 2, 3, 4, 5, 6}},
        {"comments before numbers",
         "P6\n# made by hand\n2\n#x\n1 255\n" + bytes({1, 2, 3, 4, 5, 6}),
         true,
         2,
         1,
         3,
         {1, 2, 3, 4, 5, 6}},
        {"ppm scaled from maximum 15", "P6 1 1 15\n" + bytes({15, 0, 7}), true, 1, 1, 3, {255, 0, 119}},
        {"ppm with two-byte samples",
         "P6 1 1 65535\n" + bytes({255, 255, 128, 0, 0, 0}),
         true,
         1,
         1,
         3,
         {255, 127, 0}},
        {"plain ppm", "P3 1 1 255\n10 # red\n20 30\n", true, 1, 1, 3, {10, 20, 30}},
        {"plain ppm values above the maximum are held", "P3 1 1 100 100 200 0", true, 1, 1, 3, {255, 255, 0}},
        {"raw pgm", "P5 2 1 255\n" + bytes({9, 200}), true, 2, 1, 1, {9, 200}},
        {"plain pgm of maximum 1", "P2 2 1 1 0 1", true, 2, 1, 1, {0, 255}},
        {"j6 of one pixel", "J6 1 1\n" + bytes({10, 20, 30}), true, 1, 1, 3, {10, 20, 30}},
        {"j7 of zero differences", "J7 2 2\n" + std::string(16, '\0'), true, 2, 2, 4,
         std::vector<uint8_t>(16, 0)},
        // Predictions: left on the first row, above in the first column, else the clamped gradient.
        {"j6 predictions",
         "J6 2 2\n" + bytes({10, 10, 10, 5, 5, 5, 20, 20, 20, 1, 1, 1}),
         true,
         2,
         2,
         3,
         {10, 10, 10, 15, 15, 15, 30, 30, 30, 36, 36, 36}},
        {"j6 clamped prediction wraps the difference",
         "J6 2 2\n" + bytes({0, 0, 0, 200, 200, 200, 200, 200, 200, 255, 255, 255}),
         true,
         2,
         2,
         3,
         {0, 0, 0, 200, 200, 200, 200, 200, 200, 254, 254, 254}},
        {"maximum value 0", "P6 1 1 0\n" + bytes({1, 2, 3}), false, 0, 0, 0, {}},
        {"negative maximum", "P5 1 1 -4\n" + bytes({1}), false, 0, 0, 0, {}},
        {"zero width", "P6 0 5 255\n", false, 0, 0, 0, {}},
        {"negative height", "P5 3 -1 255\n", false, 0, 0, 0, {}},
        {"size missing", "P6 # nothing\n", false, 0, 0, 0, {}},
        {"size too large to allocate", "P6 100000 100000 255\n" + bytes({1, 2, 3}), false, 0, 0, 0, {}},
        {"pixel count too large", "J7 30000 30000\n" + bytes({1, 2, 3}), false, 0, 0, 0, {}},
        {"truncated raw ppm", "P6 4 4 255\n" + bytes({1, 2, 3}), false, 0, 0, 0, {}},
        {"truncated plain pgm", "P2 2 2 255 1 2 3", false, 0, 0, 0, {}},
        {"truncated j6", "J6 2 1\n" + bytes({1, 2, 3}), false, 0, 0, 0, {}},
        {"j6 of zero size", "J6 0 0\n", false, 0, 0, 0, {}},
        {"texture-manager file", "LINK other.png\n", false, 0, 0, 0, {}},
        {"animation file", "ANIM1 0.5 2\n", false, 0, 0, 0, {}},
        {"unknown words are tried as png", "GIF89a....", false, 0, 0, 0, {}},
        {"empty file", "", false, 0, 0, 0, {}},
    };
    TempFolder folder;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = folder / "image";
        // Every row overwrites the same file, so each read sees only its own content.
        write_file(path, c.content);
        Image image;
        bool ok = read_image_file(path.c_str(), image);
        // ASSERT stops the loop on a wrong verdict, because the pixel checks after it would be
        // meaningless.
        ASSERT_EQ(ok, c.ok) << image_error();
        if (!ok) {
            // A refusal must come with a message.
            EXPECT_STRNE(image_error(), "");
            continue;
        }
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.channels, c.channels);
        EXPECT_EQ(level0(image), c.pixels);
    }
}

TEST(ImageReaders, PgmHasNoChainWhileColourImagesCarryOne) {
    TempFolder folder;
    write_file(folder / "a.pgm", "P5 4 4 255\n" + std::string(16, 'x'));
    write_file(folder / "a.ppm", "P6 4 4 255\n" + std::string(48, 'x'));
    Image grey, colour;
    ASSERT_TRUE(read_image_file((folder / "a.pgm").c_str(), grey));
    ASSERT_TRUE(read_image_file((folder / "a.ppm").c_str(), colour));
    // A grey image keeps exactly width × height bytes, 16 here, with no smaller levels after them.
    EXPECT_FALSE(grey.mipmapped);
    EXPECT_EQ(grey.pixels.size(), 16u);
    EXPECT_TRUE(colour.mipmapped);
    EXPECT_EQ(colour.pixels.size(), mip_chain_bytes(4, 4, 3));
}

TEST(ImageReaders, PngColourTypesBecomeRgbOrRgba) {
    struct PngCase {
        const char* label;
        PngFixture fixture;
        int channels;
        std::vector<uint8_t> pixels;
    };
    std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}};
    // Expected pixels: the one-bit byte 0x80 holds the bits 1 and 0, giving white then black.
    // Palette indexes 1 and 0 pick the second colour, then the first. A tRNS list of one alpha
    // covers only index 0, so index 1 keeps alpha 255. Sixteen-bit samples keep their high bytes
    // 1, 3, 5 and 7.
    const PngCase cases[] = {
        {"rgb", {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}, {}, {}}, 3, {1, 2, 3, 4, 5, 6}},
        {"grey expanded to rgb",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}, {}, {}, {}, {}},
         3,
         {7, 7, 7, 9, 9, 9}},
        {"one-bit grey", {2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}, {}, {}, {}, {}}, 3, {255, 255, 255, 0, 0, 0}},
        {"palette",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {}, {}, palette, {}},
         3,
         {40, 50, 60, 10, 20, 30}},
        {"palette with transparency",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {}, {}, palette, {128}},
         4,
         {40, 50, 60, 255, 10, 20, 30, 128}},
        {"sixteen-bit rgba stripped",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, {}, {}},
         4,
         {1, 3, 5, 7}},
        {"grey with alpha",
         {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {90, 45}, {}, {}, {}, {}},
         4,
         {90, 90, 90, 45}},
    };
    TempFolder folder;
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = folder / "p.png";
        write_test_png(path, c.fixture);
        Image image;
        ASSERT_TRUE(read_image_file(path.c_str(), image)) << image_error();
        EXPECT_EQ(image.channels, c.channels);
        EXPECT_EQ(level0(image), c.pixels);
        EXPECT_TRUE(image.mipmapped);
        // Every PNG comes back with its full chain, whatever its colour type.
        EXPECT_EQ(image.pixels.size(), mip_chain_bytes(image.width, image.height, image.channels));
    }
}

TEST(ImageReaders, DamagedPngFailsCleanly) {
    TempFolder folder;
    std::string path = folder / "p.png";
    write_test_png(path, {4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(48, 77), {}, {}, {}, {}});
    std::string good = read_file(path);
    // Damage is placed using the PNG layout. The 8-byte signature is followed by the IHDR chunk,
    // whose width lies at bytes 16 to 19 and whose checksum starts at byte 29. A cut at 40 keeps
    // that header and little more.
    struct Damage {
        const char* label;
        std::string content;
    } damages[] = {
        {"cut after the header", good.substr(0, 40)},
        {"cut inside the data", good.substr(0, good.size() - 20)},
        {"signature only", good.substr(0, 8)},
        {"corrupted header checksum", good.substr(0, 29) + char(good[29] ^ 0x55) + good.substr(30)},
        {"huge declared width", good.substr(0, 16) + bytes({0, 0x7f, 0xff, 0xff}) + good.substr(20)},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        write_file(path, d.content);
        Image image;
        EXPECT_FALSE(read_image_file(path.c_str(), image));
        EXPECT_STRNE(image_error(), "");
        std::vector<uint16_t> samples;
        int w = 0, h = 0;
        // The grey reader takes its own path through libpng and must refuse the same damage.
        EXPECT_FALSE(read_png_grey16(path.c_str(), samples, w, h));
    }
}

TEST(ImageReaders, DescriptionJoinsTextChunksAndInfoFile) {
    TestHome home;
    std::string path = home.data_root() + "tex/desc.png";
    write_file(path, "");
    write_test_png(path, {1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}, {"[compress]", "b"}, {"c"}, {}, {}});
    write_file(path + ".info", "[mip_max_alpha]\n");
    Image image;
    ASSERT_TRUE(read_image_file("@tex/desc.png", image)) << image_error();
    // Text chunks are joined in file order with no separator, first those before the image and
    // then those after it. The '.info' file beside the image is appended last.
    EXPECT_EQ(image.description, "[compress]bc[mip_max_alpha]\n");

    write_test_png(home.data_root() + "tex/plain.png",
                   {1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}, {}, {}, {}, {}});
    // The same Image is reused, so an empty result shows that the description is replaced rather
    // than added to.
    ASSERT_TRUE(read_image_file("@tex/plain.png", image));
    EXPECT_EQ(image.description, "");
}

// Level n of a chain, starting after all larger levels.
const uint8_t* level_at(const Image& image, int level, int* w = nullptr, int* h = nullptr) {
    int lw = image.width, lh = image.height;
    size_t offset = 0;
    // Each level is skipped by its own byte size before halving. Halving rounds down and stops at
    // 1, so 5 × 3 goes to 2 × 1 and then 1 × 1.
    for (int k = 0; k < level; ++k) {
        offset += size_t(lw) * lh * image.channels;
        lw = std::max(1, lw / 2);
        lh = std::max(1, lh / 2);
    }
    if (w) *w = lw;
    if (h) *h = lh;
    return image.pixels.data() + offset;
}

TEST(MipChain, OddSidesDropTheirLastRowAndColumn) {
    // A 5 x 3 image whose value is x * 10 + y * 50: levels 2 x 1 and 1 x 1.
    TempFolder folder;
    std::string content = "P6 5 3 255\n";
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            content += std::string(3, char(x * 10 + y * 50));
    write_file(folder / "odd.ppm", content);
    Image image;
    ASSERT_TRUE(read_image_file((folder / "odd.ppm").c_str(), image));
    EXPECT_EQ(mip_level_count(5, 3), 3);
    // Levels of 5 × 3, 2 × 1 and 1 × 1 hold 18 pixels, yet the buffer holds 19, and a lone 1 × 1
    // RGBA image takes 8 bytes. The chain is therefore sized one pixel larger than its levels.
    EXPECT_EQ(image.pixels.size(), size_t(3 * (15 + 2 + 1 + 1)));
    int w = 0, h = 0;
    const uint8_t* one = level_at(image, 1, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // Level 1 pixel 0 averages 0, 10, 50 and 60 into 30, and pixel 1 averages 20, 30, 70 and 80
    // into 50. Column x = 4 and row y = 2 take no part.
    EXPECT_EQ(one[0], 30);
    EXPECT_EQ(one[3], 50);
    // Level 2 averages 30 and 50 into 40.
    EXPECT_EQ(level_at(image, 2)[0], 40);
    EXPECT_EQ(mip_level_count(1, 1), 1);
    EXPECT_EQ(mip_chain_bytes(1, 1, 4), 8u);
}

TEST(MipChain, AlphaWeightsKeepTransparentColourOut) {
    // Each row filters one 2 × 2 RGBA block into the single level-1 pixel at bytes 16 to 19.
    // Colour is averaged with alpha as its weight, and alpha is averaged plainly. In the weighted
    // row, red is (100 × 200 + 0 × 100) / 300 = 66.7, kept as 66, and alpha is (200 + 100) / 4 =
    // 75. With no alpha at all, colour falls back to the plain mean (8 + 0 + 0 + 4) / 4 = 3. With
    // max_alpha, the largest alpha, 255, replaces the mean 63.
    struct AlphaCase {
        const char* label;
        uint8_t block[16];
        bool max_alpha;
        uint8_t expected[4];
    } cases[] = {
        {"one opaque pixel",
         {200, 100, 50, 255, 0, 0, 0, 0, 9, 9, 9, 0, 1, 1, 1, 0},
         false,
         {200, 100, 50, 63}},
        {"one opaque pixel, largest alpha",
         {200, 100, 50, 255, 0, 0, 0, 0, 9, 9, 9, 0, 1, 1, 1, 0},
         true,
         {200, 100, 50, 255}},
        {"all transparent average plainly",
         {8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 8, 0, 4, 4, 4, 0},
         false,
         {3, 3, 3, 0}},
        {"all opaque average plainly",
         {8, 0, 0, 255, 0, 8, 0, 255, 0, 0, 8, 255, 4, 4, 4, 255},
         false,
         {3, 3, 3, 255}},
        {"weighted", {100, 0, 0, 200, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0}, false, {66, 0, 0, 75}},
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The buffer has room for the whole chain but only level 0 is filled; build_mip_chain
        // writes the smaller levels in place after it.
        std::vector<uint8_t> chain(mip_chain_bytes(2, 2, 4));
        memcpy(chain.data(), c.block, 16);
        build_mip_chain(chain.data(), 2, 2, 4, c.max_alpha);
        EXPECT_EQ(std::vector<uint8_t>(chain.begin() + 16, chain.begin() + 20),
                  std::vector<uint8_t>(c.expected, c.expected + 4));
    }
    // A row of two: the special sums are 0 and 510.
    std::vector<uint8_t> pair = {100, 0, 0, 255, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // An alpha sum of 255 is neither special value, so red keeps 100 from the opaque pixel and the
    // transparent pixel's green is dropped. Alpha becomes 255 / 2 = 127.5, kept as 127.
    build_mip_chain(pair.data(), 2, 1, 4, false);
    EXPECT_EQ(std::vector<uint8_t>(pair.begin() + 8, pair.begin() + 12),
              (std::vector<uint8_t>{100, 0, 0, 127}));
}

TEST(MipChain, CustomLevelsAreCopiedFromTheBottomThird) {
    TestHome home;
    // Each pixel holds its own position: red = x, green = y.
    PngFixture fixture{64, 96, PNG_COLOR_TYPE_RGB, 8, {}, {"[mip_custom]"}, {}, {}, {}};
    // With the [mip_custom] text, the 64 × 96 picture splits into a 64 × 64 level 0 on top and a
    // 64 × 32 strip below that holds the smaller levels.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 64; ++x)
            fixture.data.insert(fixture.data.end(), {uint8_t(x), uint8_t(y), 0});
    write_file(home.data_root() + "custom.png", "");
    write_test_png(home.data_root() + "custom.png", fixture);
    Image image;
    ASSERT_TRUE(read_image_file("@custom.png", image)) << image_error();
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
    EXPECT_EQ(image.pixels.size(), mip_chain_bytes(64, 64, 3));
    // Top-left corners of the levels in the source picture. Level 1 sits at the left of the strip,
    // at row 64. Each smaller level follows below the one before it, from column 32, at rows 64,
    // 80 and 88.
    struct Corner {
        int level, x, y;
    } corners[] = {{0, 0, 0}, {1, 0, 64}, {2, 32, 64}, {3, 32, 80}, {4, 32, 88}};
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.level);
        const uint8_t* p = level_at(image, c.level);
        EXPECT_EQ(p[0], c.x);
        EXPECT_EQ(p[1], c.y);
    }
    // The last level is 1 x 1 and filled.
    EXPECT_EQ(level_at(image, 6)[1], 94);

    // A height not divisible by 3 warns and keeps the whole image as level 0.
    messages_clear();
    fixture.height = 64;
    // The first 64 rows of the old data remain, so red still equals x.
    fixture.data.resize(64 * 64 * 3);
    write_test_png(home.data_root() + "custom.png", fixture);
    ASSERT_TRUE(read_image_file("@custom.png", image));
    EXPECT_EQ(image.height, 64);
    EXPECT_STREQ(message_line(0), "Warning: Invalid height for custom MIP map in '@custom.png'");
    EXPECT_EQ(level_at(image, 6)[0], 31); // built by filtering: mean of x over the whole image, truncated
}

TEST(ImageReaders, Grey16ReaderWidensAndConverts) {
    struct GreyCase {
        const char* label;
        PngFixture fixture;
        std::vector<uint16_t> samples;
    };
    std::vector<png_color> palette = {{0, 0, 0}, {255, 255, 255}};
    // Samples come back 16 bits wide, with 8-bit values multiplied by 257: 255 gives 65535, 1
    // gives 257 and 10 gives 2570. Colour is reduced to grey and alpha is ignored, so palette
    // index 1 is white even with alpha 0.
    const GreyCase cases[] = {
        {"sixteen-bit",
         {2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xff, 0xfe}, {}, {}, {}, {}},
         {0x1234, 0xfffe}},
        {"eight-bit widened", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {255, 1}, {}, {}, {}, {}}, {65535, 257}},
        {"rgb to grey", {2, 1, PNG_COLOR_TYPE_RGB, 8, {255, 255, 255, 0, 0, 0}, {}, {}, {}, {}}, {65535, 0}},
        {"palette with alpha dropped",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {}, {}, palette, {0, 0}},
         {65535, 0}},
        {"grey with alpha dropped", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 0}, {}, {}, {}, {}}, {2570}},
    };
    TempFolder folder;
    for (const GreyCase& c : cases) {
        SCOPED_TRACE(c.label);
        write_test_png(folder / "g.png", c.fixture);
        std::vector<uint16_t> samples;
        int w = 0, h = 0;
        ASSERT_TRUE(read_png_grey16((folder / "g.png").c_str(), samples, w, h)) << image_error();
        // Only the width is checked directly; the expected sample list also fixes the height.
        EXPECT_EQ(w, c.fixture.width);
        EXPECT_EQ(samples, c.samples);
    }
}

// An interlaced PNG arrives as seven reduced images; put together they give the same pixels as the
// same picture stored plainly, whatever its size and pixel layout.
TEST(ImageReaders, InterlacedPngGivesThePixelsOfThePlainOne) {
    struct Layout {
        int colour, depth, samples; // samples a pixel in the file
    } layouts[] = {{PNG_COLOR_TYPE_RGB_ALPHA, 8, 4},
                   {PNG_COLOR_TYPE_RGB, 8, 3},
                   {PNG_COLOR_TYPE_GRAY, 16, 1},
                   {PNG_COLOR_TYPE_GRAY, 8, 1}};
    // Sizes such as 1 × 1, 17 × 2 and 2 × 17 leave some Adam7 passes empty.
    const int sizes[][2] = {{1, 1}, {3, 5}, {9, 7}, {17, 2}, {2, 17}, {8, 8}, {13, 11}};
    TempFolder folder;
    for (const Layout& l : layouts) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " colour " +
                         std::to_string(l.colour) + " depth " + std::to_string(l.depth));
            PngFixture plain{size[0], size[1], l.colour, l.depth, {}, {}, {}, {}, {}};
            // Bytes per file; a 16-bit grey sample takes two bytes.
            size_t bytes = size_t(size[0]) * size[1] * l.samples * (l.depth / 8);
            for (size_t i = 0; i < bytes; ++i)
                plain.data.push_back(uint8_t(i * 37 + i / 7));
            PngFixture interlaced = plain;
            interlaced.interlaced = true;
            write_test_png(folder / "plain.png", plain);
            write_test_png(folder / "interlaced.png", interlaced);
            Image a, b;
            ASSERT_TRUE(read_png_image((folder / "plain.png").c_str(), a)) << image_error();
            ASSERT_TRUE(read_png_image((folder / "interlaced.png").c_str(), b)) << image_error();
            // The whole buffers must match, smaller levels included.
            EXPECT_EQ(a.pixels, b.pixels);
            std::vector<uint16_t> ga, gb;
            int w = 0, h = 0;
            ASSERT_TRUE(read_png_grey16((folder / "plain.png").c_str(), ga, w, h)) << image_error();
            ASSERT_TRUE(read_png_grey16((folder / "interlaced.png").c_str(), gb, w, h)) << image_error();
            EXPECT_EQ(ga, gb);
        }
    }
}

// The description keeps at most k_image_description_max bytes of text chunks and ".info" file.
TEST(ImageReaders, DescriptionIsCapped) {
    TestHome home;
    std::string path = home.data_root() + "long.png";
    std::string text(40000, 't');
    // The text before and after the image plus the '.info' file far exceed the limit; the check
    // shows that the kept part begins with the first chunk.
    write_test_png(path, {1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}, {"[compress]" + text}, {text}, {}, {}});
    write_file(path + ".info", std::string(100000, 'i'));
    Image image;
    ASSERT_TRUE(read_png_image("@long.png", image)) << image_error();
    EXPECT_EQ(image.description.size(), k_image_description_max);
    EXPECT_EQ(image.description.compare(0, 10, "[compress]"), 0);
}

TEST(ImageWriters, PngWritersRoundTrip) {
    TempFolder folder;
    std::string grey = folder / "g.png";
    std::vector<uint16_t> samples = {0, 1, 0x1234, 65535, 300, 40000};
    DataStream* s = stream_open(grey.c_str(), "wb");
    ASSERT_TRUE(s);
    // The samples include both extremes and values whose low byte matters, so any loss of
    // precision would show.
    ASSERT_TRUE(write_png_grey16(s, samples.data(), 3, 2));
    stream_close(s);
    std::vector<uint16_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png_grey16(grey.c_str(), back, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(back, samples);

    // Screenshots: the last buffer row becomes the first image row.
    std::string shot = folder / "shot.png";
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(write_png_rgb(shot.c_str(), rgb, 1, 2));
    Image image;
    ASSERT_TRUE(read_image_file(shot.c_str(), image));
    // Buffer row 1, holding 4 5 6, is read back as the first pixel.
    EXPECT_EQ(level0(image), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(ImageReaders, FontEntryPointAlwaysGivesAlpha) {
    TempFolder folder;
    write_file(folder / "font.j6", "J6 1 1\n" + bytes({10, 20, 30}));
    write_file(folder / "font.j7", "J7 1 1\n" + bytes({10, 20, 30, 40}));
    write_test_png(folder / "font.png", {1, 1, PNG_COLOR_TYPE_RGB, 8, {7, 8, 9}, {}, {}, {}, {}});
    struct FontCase {
        const char* name;
        std::vector<uint8_t> pixel;
    } cases[] = {{"font.j6", {10, 20, 30, 255}}, {"font.j7", {10, 20, 30, 40}}, {"font.png", {7, 8, 9, 255}}};
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        // read_rgba_image gives four channels in every case, adding alpha 255 where the file has
        // none.
        ASSERT_TRUE(read_rgba_image((folder / c.name).c_str(), image)) << image_error();
        EXPECT_EQ(image.channels, 4);
        EXPECT_EQ(level0(image), c.pixel);
    }
    // A J6 image asked for four channels through the compact reader itself keeps alpha 0.
    write_file(folder / "x.j6", "J6 1 1\n" + bytes({10, 20, 30}));
    DataStream* s = stream_open((folder / "x.j6").c_str(), "rb");
    char magic[16];
    // The magic word is read first, and read_compact_image takes it together with the same stream.
    ASSERT_TRUE(read_image_magic(s, magic));
    Image image;
    ASSERT_TRUE(read_compact_image(magic, s, 4, image));
    stream_close(s);
    EXPECT_EQ(level0(image), (std::vector<uint8_t>{10, 20, 30, 0}));
}

TEST(ImageReaders, DamagedFilesNeverGiveInconsistentImages) {
    // Bytes of valid files flipped and cut at random: every read either fails or gives an image whose
    // buffer matches its size.
    TempFolder folder;
    std::string png_path = folder / "base.png";
    std::vector<uint8_t> rgba(8 * 6 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 37);
    // The PNG carries [mip_custom], and 6 is a multiple of 3, so damage also reaches the
    // custom-level split.
    write_test_png(png_path, {8, 6, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba, {"[mip_custom]"}, {}, {}, {}});
    const std::string bases[] = {
        "P6 4 3 255\n" + std::string(36, 'a'),
        "P3 2 1 255 1 2 3 4 5 6",
        "P5 # c\n4 4 65535\n" + std::string(32, 'b'),
        "J7 3 3\n" + std::string(36, 'c'),
        read_file(png_path),
    };
    // A fixed seed makes the damaged files the same on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::string path = folder / "damaged";
    for (const std::string& base : bases) {
        for (int round = 0; round < 100; ++round) {
            std::string damaged = base;
            // One to three bytes get random values, and one round in four is also cut to a random
            // shorter length.
            int flips = 1 + int(random() % 3);
            for (int k = 0; k < flips; ++k)
                damaged[random() % damaged.size()] = char(random());
            if (random() % 4 == 0) damaged.resize(random() % damaged.size());
            write_file(path, damaged);
            Image image;
            // A refusal is an accepted outcome; only successful reads are checked.
            if (!read_image_file(path.c_str(), image)) continue;
            ASSERT_GT(image.width, 0);
            ASSERT_GT(image.height, 0);
            // The expected size follows the mipmapped flag, so both a chain and a single level are
            // checked.
            size_t expected = image.mipmapped ? mip_chain_bytes(image.width, image.height, image.channels)
                                              : size_t(image.width) * image.height * image.channels;
            ASSERT_EQ(image.pixels.size(), expected);
        }
    }
}

} // namespace
