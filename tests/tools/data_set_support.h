#pragma once
// Readers for the built data set, kept deliberately independent of the game's own readers so
// that the builder's output is checked against the file formats themselves.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The entries of a ".saf" archive in header order; false when the header is malformed or the
// sizes do not add up to the file.
bool saf_entries(const std::string& bytes, std::vector<std::pair<std::string, std::string>>& entries);

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // RGBA, rows top first
};
// Decodes PNG bytes into RGBA (grey, RGB and palette expanded, alpha 255 where absent).
bool png_decode(const std::string& bytes, RgbaImage& image);

// A track's height field read from "terrain.hf" bytes with its ':' block of samples.
struct TerrainGrid {
    int size_log2 = 0, samples = 0;
    double cell_size = 1, min_height = 0, max_height = 0;
    std::vector<uint16_t> raw;
    double height(int col, int row) const;      // indices clamped to the grid
    double height_at(double x, double z) const; // bilinear between samples
};
bool terrain_grid_read(const std::string& hf, TerrainGrid& grid);
