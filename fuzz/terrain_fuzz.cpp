// A track's "terrain.hf" (header, then a block of samples or a "terrain.png" beside it), loaded with
// the track loader together with fixed companion files for a grid of 4 x 4 tiles, so that inputs of
// that size load completely.
#include "fuzz_support.h"

#include "track/terrain.h"

#include <cstdio>

void fuzz_setup() {
    std::string shading = "P6\n9 9\n255\n" + std::string(9 * 9 * 3, '\x80');
    fuzz_write("tracks/f/shading.ppm", shading);
    fuzz_write("tracks/f/tileinfo", "texture @none.png\nfriction 1 10\naddtile\n");
    fuzz_write("tracks/f/tilemap", std::string(16, '\0'));
}

void fuzz_seeds(FuzzSeeds& seeds) {
    std::string shipped = fuzz_data_file("@tracks/testbed/terrain.hf");
    size_t colon = shipped.find(':');
    if (colon == std::string::npos) return;
    int size_log2 = 0;
    float cell = 0, low = 0, high = 0;
    if (sscanf(shipped.c_str(), "%d %f %f %f", &size_log2, &cell, &low, &high) != 4) return;
    char header[128];
    snprintf(header, sizeof header, "2 %f %f %f\n", double(cell), double(low), double(high));
    // The shipped samples, as many as a grid of 9 x 9 takes.
    seeds.add("block.hf", std::string(header) + ":" + shipped.substr(colon + 1, 9 * 9 * 2));
    seeds.add("png.hf", header);
    seeds.add("shipped-head.hf", shipped.substr(0, colon + 1 + 64));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("tracks/f/terrain.hf", data, size);
    Terrain terrain;
    if (load_terrain(terrain, "@tracks/f", 0)) {
        // The queries every contact makes, at a few places in and around the grid.
        for (float x : {-3.0f, 0.0f, 5.5f, 17.0f, 1e9f})
            for (float z : {-1.0f, 2.25f, 15.9f}) {
                terrain_height_at(terrain, x, z);
                terrain_triangle_normal(terrain, x, z);
                terrain_tile_at(terrain, x, z);
                terrain_ground_level(terrain, x, z, 3.0f);
            }
    }
    free_terrain(terrain);
    return 0;
}
