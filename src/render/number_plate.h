#pragma once
// Number-plate textures: a rider's number painted from the digit fonts into a 128 x 128 RGBA
// texture, in the plate's foreground colour over its background colour, transparent around the
// digits so the plate model's own colour shows there.
#include "data/image.h"

#include <cstdint>

constexpr int k_number_plate_size = 128;

// Paints the number into an RGBA image with its mip chain (no OpenGL): transparent white, the
// digits laid over it centred (from the condensed digits when the ordinary ones are wider than
// 9/8 of the image and the condensed font exists), each pixel then coloured background +
// (foreground - background) x its grey level, and the outermost rows and columns of every level
// left transparent so nothing bleeds at the plate's edges. Characters the fonts lack are left out.
Image number_plate_image(const char* number, int width, int height, const uint8_t foreground[3],
                         const uint8_t background[3]);
// The same made into a clamped, uncompressed texture; 0 without a context or a usable image.
unsigned make_number_texture(const char* number, int width, int height, const uint8_t foreground[3],
                             const uint8_t background[3]);
