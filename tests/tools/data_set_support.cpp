/*
 * Independent readers for the built data set: saf_entries splits an archive into named entries,
 * png_decode turns PNG bytes into 8-bit RGBA through libpng with an in-memory read callback, and
 * terrain_grid_read parses a height-field header and its 16-bit samples into a TerrainGrid.
 * TerrainGrid::height scales one stored sample into the height range, and height_at blends four of
 * them. Each reader reports malformed input by returning false rather than through test
 * assertions.
 */
#include "tools/data_set_support.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

// The header is lines of "size name", split at the first space and ended by a line "-"; the entry
// bytes follow in header order. For example "3 a\n2 b\n-\nxyzpq" gives a = "xyz" and b = "pq",
// while one more byte at the end makes the final check fail. A header with no "-" line fails at
// the first missing newline.
bool saf_entries(const std::string& bytes, std::vector<std::pair<std::string, std::string>>& entries) {
    entries.clear();
    size_t pos = 0;
    std::vector<std::pair<std::string, size_t>> header;
    for (;;) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) return false;
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (line == "-") break;
        size_t space = line.find(' ');
        if (space == std::string::npos || space == 0) return false;
        header.push_back({line.substr(space + 1), size_t(std::stoul(line.substr(0, space)))});
    }
    for (const auto& [name, size] : header) {
        if (pos + size > bytes.size()) return false;
        entries.push_back({name, bytes.substr(pos, size)});
        pos += size;
    }
    return pos == bytes.size();
}

namespace {

// The cursor that png_source_read moves through the in-memory PNG bytes.
struct PngSource {
    const std::string* bytes;
    size_t pos;
};

void png_source_read(png_structp png, png_bytep out, png_size_t size) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error jumps back to the setjmp in png_decode, so a truncated file ends in false instead
    // of copying past the string.
    if (source->pos + size > source->bytes->size()) png_error(png, "short");
    memcpy(out, source->bytes->data() + source->pos, size);
    source->pos += size;
}

} // namespace

bool png_decode(const std::string& bytes, RgbaImage& image) {
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{&bytes, 0};
    // libpng reports errors by jumping back here, and this branch frees both structs, so every
    // decoding failure, short reads included, leaves through this one path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, png_source_read);
    png_read_info(png, info);
    // These transforms make any input come out as 8-bit RGBA: palettes and low-bit grey expand,
    // 16-bit channels drop to 8 bits, grey becomes RGB and an alpha of 0xff is added where none
    // exists. png_read_update_info must follow them so the reported layout reflects them.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    image.pixels.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    // Each row pointer points into image.pixels, so libpng writes straight into the output, top
    // row first.
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[size_t(y)] = &image.pixels[size_t(y) * size_t(image.width) * 4];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

double TerrainGrid::height(int col, int row) const {
    // Clamping lets height_at read one sample past the grid's edge without going out of bounds.
    col = std::clamp(col, 0, samples - 1);
    row = std::clamp(row, 0, samples - 1);
    // Raw 0 maps to min_height and 65535 to max_height, linearly in between.
    return min_height +
           raw[size_t(row) * size_t(samples) + size_t(col)] * (max_height - min_height) / 65535.0;
}

// Example: with cell_size 2, x = 3 and z = 1 give column 1 with u = 0.5 and row 0 with v = 0.5, so
// the result is the mean of the four surrounding samples.
double TerrainGrid::height_at(double x, double z) const {
    double fx = x / cell_size, fz = z / cell_size;
    int c = int(std::floor(fx)), r = int(std::floor(fz));
    double u = fx - c, v = fz - r;
    return (height(c, r) * (1 - u) + height(c + 1, r) * u) * (1 - v) +
           (height(c, r + 1) * (1 - u) + height(c + 1, r + 1) * u) * v;
}

bool terrain_grid_read(const std::string& hf, TerrainGrid& grid) {
    int consumed = 0;
    float cell = 0, lo = 0, hi = 0;
    // %n stores how many characters the header used, trailing whitespace included; it does not
    // count toward sscanf's return value, hence the comparison with 4.
    if (sscanf(hf.c_str(), "%d %f %f %f %n", &grid.size_log2, &cell, &lo, &hi, &consumed) != 4) return false;
    if (size_t(consumed) >= hf.size() || hf[size_t(consumed)] != ':') return false;
    grid.cell_size = cell, grid.min_height = lo, grid.max_height = hi;
    // There are 2·2^size_log2 + 1 samples per side, so size_log2 = 6 gives 129 per side and 16641
    // in all.
    grid.samples = 2 * (1 << grid.size_log2) + 1;
    size_t count = size_t(grid.samples) * size_t(grid.samples);
    // The input must be exactly the header, the ':' and two bytes per sample, with nothing after
    // them.
    if (hf.size() != size_t(consumed) + 1 + 2 * count) return false;
    grid.raw.resize(count);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(hf.data()) + consumed + 1;
    for (size_t i = 0; i < count; ++i)
        grid.raw[i] = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
    return true;
}
