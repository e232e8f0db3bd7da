#pragma once
// Trackside statues, each with its origin on the ground (y = 0) and its long side along x unless
// said otherwise:
// - hay bale: a small square bale, 3.2 × 1.25 × 1.5 ft, tied with two twines;
// - tuff block: a moulded plastic barrier block, 4 × 1.5 × 1.4 ft;
// - start gate piece: a steel grating 3.3 ft wide hinged about the model's x axis through the
//   origin, lying flat over z from -3.35 to 3.35 when the gate is down. Raised, the gate turns the
//   piece about that axis by 3π/16; the half that rises is the gate, the other half sinks under the
//   ground. The riders stand on the +z side: when raising turns +z upwards, the rising half's edge
//   stands just ahead of their front wheels;
// - start gate post: a steel post 2.3 ft tall on a base plate, to stand between gate pieces on the
//   hinge line;
// - banner frame: two poles 12 ft apart holding a banner from 5 to 7.5 ft above the ground, facing
//   ±z, readable from both sides.
#include "mesh_builder.h"
#include "output.h"

ModelMesh haybale_model(int detail);
ModelMesh tuffblock_model(int detail);
ModelMesh startgate_model();
ModelMesh startgate_post_model();
ModelMesh bannerframe_model();

// Their pictures with companions: the colour picture, the normal map and the specular map.
struct StatuePictures {
    Bytes colour, normals, specular;
};
StatuePictures haybale_pictures();
StatuePictures tuffblock_pictures();
// The start gate's colour picture is a PPM ("P6"), the format its default name asks for.
StatuePictures startgate_pictures();
StatuePictures bannerframe_pictures();
