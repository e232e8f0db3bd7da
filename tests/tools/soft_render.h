#pragma once
// A small software renderer for looking at the built models without a GL context: perspective
// camera, depth buffer, back faces culled, textured triangles lit by one sun and an ambient
// term, 2 × 2 supersampling. Used for preview pictures of the stock models.
#include "tools/data_set_support.h"

#include <cstdint>
#include <string>
#include <vector>

struct SoftVertex {
    double position[3];
    double normal[3];
    double u, t; // image fractions: t counts down from the first row
};

struct SoftCamera {
    double eye[3], target[3], up[3];
    double fov_y_degrees = 35;
};

struct SoftImage {
    int width = 0, height = 0;
    std::vector<double> rgb;   // width × height × 3 at the supersampled size
    std::vector<double> depth; // width × height
};

SoftImage soft_begin(int width, int height, const double sky_top[3], const double sky_bottom[3]);
// Draws a triangle list (three vertices per triangle) with the texture (null: white), blended
// over what is there by the texture's alpha times `opacity`.
void soft_draw(SoftImage& image, const SoftCamera& camera, const std::vector<SoftVertex>& triangles,
               const RgbaImage* texture, double opacity = 1);
// A flat ground square at height y around (x, z).
void soft_ground(SoftImage& image, const SoftCamera& camera, double y, double cx, double cz, double half,
                 const double colour[3]);
// Down-samples to width / 2 × height / 2 and writes an RGB PNG.
bool soft_write_png(const SoftImage& image, const std::string& path);
