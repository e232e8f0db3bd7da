#include "bike_geometry.h"

const BikeGeometry& bike_geometry() {
    static const BikeGeometry geometry;
    return geometry;
}

Vec3 fork_axis() {
    const BikeGeometry& g = bike_geometry();
    return unit(g.steering_head - g.fork_lower);
}

Vec3 fork_forward() {
    Vec3 u = fork_axis();
    return Vec3{0, u.z, -u.y};
}

Vec3 fork_point(double along, double ahead, double side) {
    return bike_geometry().fork_lower + fork_axis() * along + fork_forward() * ahead + Vec3{side, 0, 0};
}

namespace {

constexpr PixelRect k_bike_regions[RegionCount] = {
    {0, 0, 192, 128},     // shroud
    {192, 0, 320, 128},   // side panel
    {320, 0, 448, 128},   // front plate
    {448, 0, 512, 128},   // fork guard
    {0, 128, 192, 224},   // rear fender
    {192, 128, 352, 224}, // front fender
    {352, 128, 512, 224}, // tank
    {0, 224, 256, 288},   // seat
    {256, 224, 384, 288}, // frame metal
    {384, 224, 512, 288}, // swingarm metal
    {0, 288, 128, 352},   // engine cases
    {128, 288, 192, 352}, // cylinder
    {192, 288, 256, 352}, // radiator
    {256, 288, 320, 352}, // header pipe
    {320, 288, 448, 352}, // silencer
    {448, 288, 512, 352}, // silencer cap
    {0, 352, 64, 416},    // stanchion
    {64, 352, 128, 416},  // slider
    {128, 352, 192, 416}, // triple clamp
    {192, 352, 256, 416}, // black plastic
    {256, 352, 384, 416}, // chain
    {384, 352, 448, 416}, // shock spring
    {448, 352, 512, 416}, // dark metal
    {0, 416, 64, 512},    // handlebar
    {64, 416, 128, 512},  // grip
    {128, 416, 192, 512}, // bar pad
    {192, 416, 256, 512}, // peg
    {256, 416, 320, 512}, // lever
};

constexpr PixelRect k_wheel_regions[WheelRegionCount] = {
    {0, 0, 64, 256},      // tread
    {64, 0, 112, 256},    // sidewall
    {112, 0, 144, 64},    // knob rubber
    {112, 64, 144, 256},  // rim
    {144, 0, 160, 128},   // spoke
    {160, 0, 208, 128},   // hub
    {144, 128, 256, 256}, // disc
    {208, 0, 256, 128},   // sprocket
};

} // namespace

PixelRect bike_region_pixels(BikeRegion region) {
    return k_bike_regions[region];
}

AtlasRect bike_region(BikeRegion region) {
    return atlas_inset(k_bike_regions[region], k_bike_texture_size, 3);
}

PixelRect wheel_region_pixels(WheelRegion region) {
    return k_wheel_regions[region];
}

AtlasRect wheel_region(WheelRegion region) {
    return atlas_inset(k_wheel_regions[region], k_wheel_texture_size, 2);
}
