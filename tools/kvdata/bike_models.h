#pragma once
// The bike as the parts the simulation moves, each written relative to its rigid body's build
// position: frame (with engine, tank, seat, plastics, exhaust, pegs and shock), fork upper
// (stanchions, triple clamps, handlebar, front plate), fork lower (sliders, brace, front fender,
// caliper), swingarm (with chain and rear caliper) and both wheels (tyre with knobs, rim, spokes,
// hub, brake disc, sprocket). The number-plate models are single quads over the plate
// backgrounds, for the number texture made at run time.
//
// Detail 0 is the full model, 1 the model seen from 32 ft on, 2 from 128 ft on.
#include "mesh_builder.h"

constexpr int k_bike_detail_levels = 3;

ModelMesh bike_frame_model(int detail);
ModelMesh bike_fork_upper_model(int detail);
ModelMesh bike_fork_lower_model(int detail);
ModelMesh bike_swingarm_model(int detail);
ModelMesh bike_wheel_model(bool front, int detail);

ModelMesh bike_side_plates_model();
ModelMesh bike_front_plate_model();

// Plate backgrounds (the bike texture's plate regions) as placed on the bike, for the tests and
// previews: centre and outward normal in bike build coordinates, and the quad's half size.
struct PlateSpot {
    Vec3 centre, normal;
    double half_width, half_height;
};
PlateSpot bike_side_plate_spot(); // the right-hand one; the left mirrors it
PlateSpot bike_front_plate_spot();
