#pragma once
// The sky box: five textured faces (north, east, south, west and up) of a cube centred on the
// camera, drawn first behind everything else. It stands inside the far plane in use, so that no
// clip plane cuts a corner off the sky.
#include "track/lighting.h"

// Half the side of the sky cube under the default clip planes: its corners, 2886 x sqrt(3) ft away,
// lie inside a far plane of 5000 ft.
constexpr double k_sky_half_side = 2886;

// The half-side drawn with a far plane: k_sky_half_side, or less so that the corners stay inside a
// nearer far plane (always beyond the near plane).
double sky_half_side(double near_plane, double far_plane);

// One face of the cube: its corners (top-left, bottom-left, bottom-right, top-right) on the unit cube.
struct SkyFace {
    float corners[4][3];
};
extern const SkyFace k_sky_faces[SkySides];

// Texture coordinates of each face stay half a texel of a 64-texel side inside the picture, so
// that the edges of neighbouring faces never pick up the colour across the seam.
constexpr float k_sky_texture_inset = 1.0f / 128;

// Draws the sky with the model view holding the camera's rotation alone (no translation): depth
// writes off while drawing, blending off, the face textures replacing the colour. Faces without a
// texture are left out. Returns the number of faces drawn.
int sky_draw(const TrackLighting& lighting, double near_plane, double far_plane);
