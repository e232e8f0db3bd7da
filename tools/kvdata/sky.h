#pragma once
// The sky of the shipped tracks: five faces of a sky box (north -z, east +x, south +z, west -x
// and up), an environment map for chrome, the textures of the sun's lens flare, and the
// "lighting" file that names them with the sun, ambient light, fog and clip planes.
//
// Every picture is a function of the view direction only (a gradient from the horizon's haze to
// the zenith, the sun and its glow, a layer of clouds, and two ranges of distant hills round the
// horizon), so neighbouring faces meet without a seam. A face is drawn with texture coordinates
// 1/128 … 127/128 across the cube's side, and its pixels are placed accordingly.
//
// The sun stands where the terrain's shading was lit from: towards (1, 1, 1), south-east and
// about 35 degrees up, white, with ambient light 0.5.
#include "output.h"

#include <string>
#include <vector>

struct SkyFiles {
    std::vector<std::string> names; // file names within the track folder
    std::vector<Bytes> files;       // their PNG bytes
    std::string lighting;           // the "lighting" file
    Bytes preview;                  // the box unfolded (a cross) with the environment map, for people
};

// folder: the track folder, data-relative (e.g. "tracks/tarnwick"); faces of `face_size` pixels.
SkyFiles sky_build(const std::string& folder, int face_size);
