#pragma once
// The bike and wheel textures: one picture per colour scheme over the atlas of bike_geometry.h,
// sharing one normal map and one specular map (the schemes differ only in colour). Each bike
// picture carries the colours of its number plates as text tags, "[numberbackground:r,g,b]"
// and "[numberforeground:r,g,b]" with components from 0 to 1: the plate background is painted
// in the picture, the digits (and their outline in the background colour) come at run time.
#include "output.h"

#include <string>
#include <vector>

struct BikeScheme {
    std::string file; // archive name
    double plastic[3], trim[3], accent[3];
    double plate[3], digits[3];
    double frame[3], anodised[3], seat[3];
    int pattern; // 0 band, 1 chevrons, 2 fade, 3 split
};

// The schemes: the catalogue's graphics first, then the roster's alternatives.
const std::vector<BikeScheme>& bike_schemes();
Bytes bike_texture(const BikeScheme& scheme);
// The description text of a scheme's picture (the plate colour tags).
std::string bike_texture_tags(const BikeScheme& scheme);
Bytes bike_normal_map();
Bytes bike_specular_map();

struct WheelScheme {
    std::string file;
    double rim[3], hub[3], sprocket[3];
};
const std::vector<WheelScheme>& wheel_schemes();
Bytes wheel_texture(const WheelScheme& scheme);
Bytes wheel_normal_map();
Bytes wheel_specular_map();
