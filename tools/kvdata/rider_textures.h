#pragma once
// The rider's gear: body pictures (jersey, pants, gloves, boots) and helmet pictures in the
// default look and three variants, over the atlases of rider_models.h, with one normal map and
// one specular map per atlas.
#include "output.h"

#include <string>
#include <vector>

struct GearScheme {
    std::string file; // archive name
    double main[3], second[3], accent[3];
    double pants[3], boots[3], gloves[3];
};

// The default body first ("rider.png"), then "rider_body-alt1.png" … "-alt3.png".
const std::vector<GearScheme>& body_schemes();
// The default head first ("helmet.png"), then "rider_head-alt1.png" … "-alt3.png".
const std::vector<GearScheme>& head_schemes();

Bytes body_texture(const GearScheme& scheme);
Bytes body_normal_map();
Bytes body_specular_map();
Bytes head_texture(const GearScheme& scheme);
Bytes head_normal_map();
Bytes head_specular_map();
