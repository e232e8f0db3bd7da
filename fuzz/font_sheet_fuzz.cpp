// Fuzz target: the font sheet reader over arbitrary pixels. The first two bytes give the sheet's
// width and height (1 to 256), the next byte how many characters of the text font's list to read,
// the rest the RGBA pixels (padded with zeros).
//
// Built with libFuzzer against the program's sources, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DdDOUBLE -Isrc fuzz/font_sheet_fuzz.cpp \
//       src/render/font.cpp src/render/texture*.cpp src/render/gl_caps.cpp src/render/shaders.cpp src/data/*.cpp src/base/*.cpp src/platform/*.cpp \
//       $(pkg-config --cflags --libs sdl2 libpng zlib ode) -lGL -o build/font_sheet_fuzz
#include "render/font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
