#pragma once
// The rider: a body skinned to a nine-bone skeleton whose rest pose is a T-pose (arms out along x,
// legs straight down, facing -z), the same body without head room for the rider's own camera,
// the back number plate, and the helmet, which is placed on its own at the neck.
//
// Skeleton order and rest joints (feet): 0 left forearm (-1.456, 0.875), 1 right forearm
// (1.456, 0.875), 2 left upper arm (-0.556, 0.875), 3 right upper arm (0.556, 0.875), 4 left shin
// (-0.269, -2.208), 5 right shin (0.269, -2.208), 6 left thigh (-0.269, -0.88), 7 right thigh
// (0.269, -0.88), 8 pelvis and torso (0, -0.88); all at z = 0.01. The hands close round a bar
// along z at (±2.606, 0.875), the soles rest on (±0.269, -3.909), the neck is at (0, 1.243).
#include "mesh_builder.h"
#include "texture_paint.h"

constexpr int k_rider_bones = 9;
constexpr int k_rider_detail_levels = 3;

ModelMesh rider_body_model(int detail);
ModelMesh rider_first_person_model();
ModelMesh rider_plate_model();
// The head: origin at the neck, looking along -z with y up.
ModelMesh helmet_model(int detail);

// Body texture regions (512 × 512).
enum BodyRegion {
    BodyTorso,   // jersey and the top of the pants, u round from the front (0) by the left to the back (0.5)
    BodySleeve,  // upper arm
    BodyForearm, // forearm sleeve
    BodyGlove,
    BodyThigh,
    BodyKnee,
    BodyShin,
    BodyBootShaft,
    BodyBootFoot,
    BodySole,
    BodyRegionCount
};
constexpr int k_body_texture_size = 512;
PixelRect body_region_pixels(BodyRegion region);
AtlasRect body_region(BodyRegion region);

// Helmet texture regions (256 × 256).
enum HeadRegion {
    HeadShell, // u round from the back (0) by the right (0.25) to the front (0.5), t from the crown down
    HeadPeak,
    HeadChin,
    HeadGoggles, // lens in the middle, frame round it
    HeadStrap,
    HeadDark,
    HeadRegionCount
};
constexpr int k_head_texture_size = 256;
PixelRect head_region_pixels(HeadRegion region);
AtlasRect head_region(HeadRegion region);
