#pragma once
// The bike's build-pose geometry that every catalogue model shares (feet, y up, the bike built
// pointing towards -z, +x on the rider's right), and the texture atlas layouts of the bike and
// wheel textures. Each drawn part is placed by its rigid body, so its model is written relative
// to that body's build position.
#include "mesh_builder.h"
#include "texture_paint.h"

struct BikeGeometry {
    Vec3 front_axle{0, 1.09, 1.11};
    double front_ring = 0.833333, front_tube = 0.333333;
    Vec3 rear_axle{0, 1.04, 6.0};
    double rear_ring = 0.75, rear_tube = 0.333333;
    Vec3 frame{0, 1.98, 3.6};
    Vec3 steering_head{0, 2.9, 2.16};
    Vec3 swingarm{0, 1.34, 4.99};
    Vec3 swingarm_pivot{0, 1.6, 4.08};
    Vec3 fork_lower{0, 1.77, 1.59};
    double fork_width = 0.833333;
    Vec3 rider{0, 4.5, 4.12};
    // Reference points: handlebar grips on the fork upper, foot points on the frame.
    Vec3 grip_right{1.097, 1.145, 0.753};
    Vec3 foot_right{0.6, -0.557, 0.584};
};

const BikeGeometry& bike_geometry();

// Outer radius of a tyre: the torus the simulation rolls on reaches ring + tube from the axle.
inline double tyre_outer_radius(double ring, double tube) {
    return ring + tube;
}

// The fork's direction (from the lower fork body towards the steering head, unit) and the
// perpendicular in the bike's mid-plane that points forwards.
Vec3 fork_axis();
Vec3 fork_forward();
// A point on the fork: `along` feet along the axis from the lower fork body's build position,
// `ahead` feet forwards of the axis, `side` feet to the right.
Vec3 fork_point(double along, double ahead, double side);

// --- atlases ----------------------------------------------------------------------------------
// Regions of the bike texture (512 × 512). The plate regions are the number-plate backgrounds.
enum BikeRegion {
    RegionShroud,
    RegionSidePanel,
    RegionFrontPlate,
    RegionForkGuard,
    RegionRearFender,
    RegionFrontFender,
    RegionTank,
    RegionSeat,
    RegionFrameMetal,
    RegionSwingarmMetal,
    RegionEngine,
    RegionCylinder,
    RegionRadiator,
    RegionHeader,
    RegionSilencer,
    RegionSilencerCap,
    RegionStanchion,
    RegionSlider,
    RegionClamp,
    RegionBlackPlastic,
    RegionChain,
    RegionSpring,
    RegionDarkMetal,
    RegionHandlebar,
    RegionGrip,
    RegionBarPad,
    RegionPeg,
    RegionLever,
    RegionCount
};
constexpr int k_bike_texture_size = 512;
PixelRect bike_region_pixels(BikeRegion region);
// The region as texture coordinates, kept a little inside its bounds so that the smaller mip
// levels do not mix in the neighbours.
AtlasRect bike_region(BikeRegion region);

// Revolved parts take u across their profile and t round the wheel.
enum WheelRegion {
    WheelTread,    // the knobs seen from outside, for the simpler levels
    WheelSidewall, // tyre sidewall
    WheelKnob,     // plain rubber of a modelled knob
    WheelRim,
    WheelSpoke,
    WheelHub,
    WheelDisc,
    WheelSprocket,
    WheelRegionCount
};
constexpr int k_wheel_texture_size = 256;
PixelRect wheel_region_pixels(WheelRegion region);
AtlasRect wheel_region(WheelRegion region);
