// The swingarm: two tapering arms from the pivot (inside the frame's pivot plates) to the axle
// blocks, the cross brace ahead of the tyre, the linkage below the pivot, the axle, the rear
// brake caliper (right) and, on the left, the chain round both sprockets with its guide.
#include "bike_geometry.h"
#include "bike_models.h"

#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

Vec3 P(double x, double y, double z) {
    return Vec3{x, y, z};
}

TubeOptions tube(const AtlasRect& rect, int sides) {
    TubeOptions o;
    o.rect = rect;
    o.sides = sides;
    return o;
}

// The chain loop in the plane x = `x`, round the countershaft sprocket (front) and the rear
// sprocket: the two straight runs touch both circles.
std::vector<std::vector<Vec3>> chain_runs(double x, int arc_steps) {
    const BikeGeometry& g = bike_geometry();
    // (z, y) pairs.
    const double fz = 3.85, fy = 1.72, rf = 0.15, rz = g.rear_axle.z, ry = g.rear_axle.y, rr = 0.41;
    const double dz = rz - fz, dy = ry - fy, length_ = std::hypot(dz, dy);
    const double ez = dz / length_, ey = dy / length_; // front to rear
    const double nz = -ey, ny = ez;                    // upwards normal of that line
    const double s = (rr - rf) / length_, c = std::sqrt(1 - s * s);
    // Contact normals of the upper and the lower run.
    const double uz = nz * c - ez * s, uy = ny * c - ey * s;
    const double lz = -nz * c - ez * s, ly = -ny * c - ey * s;
    auto arc = [&](double cz, double cy, double r, double from, double to) {
        std::vector<Vec3> points;
        for (int i = 0; i <= arc_steps; ++i) {
            double a = from + (to - from) * i / arc_steps;
            points.push_back(P(x, cy + r * std::sin(a), cz + r * std::cos(a)));
        }
        return points;
    };
    // Angles from +z towards +y: the upper contacts lie a little ahead of straight up, the lower
    // ones a little ahead of straight down. The rear arc runs back round through 0, the front arc
    // forwards round through π.
    const double upper = std::atan2(uy, uz), lower = std::atan2(ly, lz);
    std::vector<std::vector<Vec3>> runs;
    runs.push_back({P(x, fy + rf * uy, fz + rf * uz), P(x, ry + rr * uy, rz + rr * uz)});
    runs.push_back(arc(rz, ry, rr, upper, lower));
    runs.push_back({P(x, ry + rr * ly, rz + rr * lz), P(x, fy + rf * ly, fz + rf * lz)});
    runs.push_back(arc(fz, fy, rf, lower + 2 * k_pi, upper));
    return runs;
}

} // namespace

ModelMesh bike_swingarm_model(int detail) {
    const BikeGeometry& g = bike_geometry();
    const int sides = detail == 0 ? 12 : detail == 1 ? 8 : 4;
    Submesh m;
    m.material = Material{40, 1, 0.6, 0.6, 0.6};
    // Arms: tall near the pivot, slimmer at the axle blocks.
    for (double sign : {-1.0, 1.0}) {
        std::vector<Vec3> arm = {P(0.28 * sign, g.swingarm_pivot.y, g.swingarm_pivot.z - 0.05),
                                 P(0.31 * sign, 1.33, 5.0),
                                 P(0.33 * sign, g.rear_axle.y, g.rear_axle.z + 0.16)};
        arm = spline_points(arm, detail == 0 ? 8 : 2);
        std::vector<double> tall, wide;
        for (size_t i = 0; i < arm.size(); ++i) {
            double s = double(i) / double(arm.size() - 1);
            tall.push_back(0.15 - 0.06 * s);
            wide.push_back(0.05);
        }
        TubeOptions o = tube(bike_region(RegionSwingarmMetal), sides);
        o.radius_b = wide;
        o.exponent = 0.5;
        o.rotate = k_pi / sides; // flat faces top and bottom
        o.cap_start = o.cap_end = true;
        o.cap = bike_region(RegionSwingarmMetal);
        o.reference = {0, 1, 0};
        mesh_tube(m, arm, tall, o);
    }
    TubeOptions cross_tube = tube(bike_region(RegionSwingarmMetal), sides);
    cross_tube.cap_start = cross_tube.cap_end = true;
    cross_tube.cap = bike_region(RegionDarkMetal);
    // Pivot tube, axle.
    mesh_tube(
        m,
        {P(-0.34, g.swingarm_pivot.y, g.swingarm_pivot.z), P(0.34, g.swingarm_pivot.y, g.swingarm_pivot.z)},
        {0.085, 0.085}, cross_tube);
    TubeOptions axle = tube(bike_region(RegionDarkMetal), 8);
    axle.cap_start = axle.cap_end = true;
    axle.cap = bike_region(RegionDarkMetal);
    mesh_tube(m, {g.rear_axle + P(-0.42, 0, 0), g.rear_axle + P(0.42, 0, 0)}, {0.045, 0.045}, axle);
    if (detail == 2) {
        Frame Z;
        Z.origin = -g.swingarm;
        mesh_place(m, 0, Z);
        ModelMesh model;
        model.submeshes.push_back(std::move(m));
        return model;
    }
    // Cross brace ahead of the tyre and the linkage below the pivot.
    mesh_tube(m, {P(-0.3, 1.48, 4.55), P(0.3, 1.48, 4.55)}, {0.07, 0.07}, cross_tube);
    Frame link = frame_from_y(P(0, 1.3, 4.56), P(0, 1, -0.2), P(1, 0, 0));
    mesh_ellipsoid(m, link, {0.08, 0.2, 0.11}, 0.4, 12, 6, bike_region(RegionDarkMetal));
    // Axle blocks.
    for (double sign : {-1.0, 1.0}) {
        Frame block;
        block.origin = g.rear_axle + P(0.33 * sign, 0, 0.04);
        mesh_box(m, block, {0.06, 0.08, 0.13}, bike_region(RegionDarkMetal));
    }
    // Rear caliper on the right, below and ahead of the axle.
    Frame caliper = frame_from_y(g.rear_axle + P(0.225, -0.28, -0.14), P(0, 0.45, 0.9), P(1, 0, 0));
    mesh_ellipsoid(m, caliper, {0.065, 0.12, 0.08}, 0.4, 12, 6, bike_region(RegionDarkMetal));
    // Chain guide under the left arm, ahead of the sprocket.
    Frame guide = frame_from_y(P(-0.235, 0.82, 5.45), P(0, 1, 0.3), P(1, 0, 0));
    mesh_box(m, guide, {0.035, 0.12, 0.24}, bike_region(RegionBlackPlastic));
    // The chain, each straight run and arc textured along its own length.
    for (const std::vector<Vec3>& run : chain_runs(-0.235, detail == 0 ? 16 : 6)) {
        TubeOptions o = tube(bike_region(RegionChain), detail == 0 ? 6 : 4);
        o.reference = {1, 0, 0};
        o.radius_b = std::vector<double>(run.size(), 0.032);
        o.exponent = 0.5;
        mesh_tube(m, run, std::vector<double>(run.size(), 0.038), o);
    }
    Frame to_body;
    to_body.origin = -g.swingarm;
    mesh_place(m, 0, to_body);
    ModelMesh model;
    model.form = ModelForm::Version1;
    model.submeshes.push_back(std::move(m));
    return model;
}
