// Fuzz target: the font sheet reader over arbitrary pixels. The first two bytes give the sheet's
// width and height (1 to 256), the next byte how many characters of the text font's list to read,
// the rest the RGBA pixels (padded with zeros).
//
// Built and run by scripts/fuzz.sh (fuzz/README.md).
#include "fuzz_support.h"

#include "render/font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Seeds: corners of the shipped font sheets, with a few character counts.
void fuzz_seeds(FuzzSeeds& seeds) {
    int made = 0;
    for (const char* name : {"@font.png", "@numbers.png"}) {
        FuzzPicture p = fuzz_picture(name, 64);
        if (p.channels != 4) continue;
        for (int characters : {1, 10, 94}) {
            std::string bytes = {char(p.width - 1), char(p.height - 1), char(characters)};
            bytes.append(p.pixels.begin(), p.pixels.end());
            seeds.add("sheet" + std::to_string(made++), bytes);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int width = data[0] + 1, height = data[1] + 1;
    size_t characters = data[2] % (strlen(k_text_font_characters) + 1);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    memcpy(pixels.data(), data + 3, std::min(pixels.size(), size - 3));
    std::vector<char> list(k_text_font_characters, k_text_font_characters + characters);
    list.push_back(0);
    static Font font;
    font_parse_sheet(font, pixels.data(), width, height, list.data());
    for (const FontGlyph& g : font.glyphs)
        if (g.x0 < 0 || g.x1 > width || g.y0 < 0 || g.y1 > height || g.x1 < g.x0 || g.y1 < g.y0) abort();
    return 0;
}
