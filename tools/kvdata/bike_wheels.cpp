// The wheels: a knobby tyre whose outer radius is the simulated tyre's (ring + tube), on a rim
// laced with spokes to the hub, with the brake disc (front left, rear right) and the rear
// sprocket (left, where the chain runs). Everything turns with the wheel body about its x axis.
#include "bike_geometry.h"
#include "bike_models.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

struct WheelSize {
    double outer;      // tyre outer radius, the simulated ring + tube
    double knob;       // knob height above the carcass
    double half_width; // tyre half width at its widest
    double rim;        // rim radius (bead seat)
    double rim_half;   // rim half width
    double flange;     // hub flange distance from the centre
    double disc_x;     // brake disc plane (signed)
    double disc_outer; // brake disc radius
    double sprocket_x; // sprocket plane (signed), 0 for none
    double sprocket_r; // sprocket pitch radius
    double axle_half;  // axle and spacers reach to ± this
};

WheelSize size_of(bool front) {
    const BikeGeometry& g = bike_geometry();
    if (front)
        return WheelSize{tyre_outer_radius(g.front_ring, g.front_tube),
                         0.045,
                         0.15,
                         0.875,
                         0.085,
                         0.13,
                         -0.235,
                         0.43,
                         0,
                         0,
                         0.3};
    return WheelSize{tyre_outer_radius(g.rear_ring, g.rear_tube),
                     0.05,
                     0.2,
                     0.79,
                     0.11,
                     0.15,
                     0.225,
                     0.37,
                     -0.235,
                     0.4,
                     0.29};
}

const Frame k_axle_frame{}; // the wheel turns about x through its centre

// The tyre carcass as a revolved cross-section: bead, sidewall, shoulder and crown, each band
// textured from its own region. With modelled knobs the crown lies a knob's height inside the
// outer radius; without, the crown itself (painted with knobs) is the outer radius.
void tyre_carcass(Submesh& tyre, const WheelSize& w, int segments, bool tread_texture) {
    const double crown = tread_texture ? w.outer : w.outer - w.knob;
    const double hw = w.half_width;
    const double wall = w.rim + 0.5 * (crown - w.rim);
    std::vector<ProfilePoint> left = {{-w.rim_half * 0.95, w.rim + 0.005},
                                      {-hw * 0.9, w.rim + 0.07},
                                      {-hw, wall},
                                      {-hw * 0.93, crown - 0.06}};
    std::vector<ProfilePoint> top = {
        {-hw * 0.93, crown - 0.06}, {-hw * 0.72, crown - 0.016}, {-hw * 0.38, crown - 0.002}, {0, crown},
        {hw * 0.38, crown - 0.002}, {hw * 0.72, crown - 0.016},  {hw * 0.93, crown - 0.06}};
    std::vector<ProfilePoint> right;
    for (auto it = left.rbegin(); it != left.rend(); ++it)
        right.push_back({-it->x, it->r, false});
    AtlasRect wall_rect = wheel_region(WheelSidewall);
    mesh_revolve(tyre, k_axle_frame, left, segments, wall_rect);
    mesh_revolve(tyre, k_axle_frame, top, segments, wheel_region(tread_texture ? WheelTread : WheelKnob));
    // The right wall mirrors the left wall's picture (u runs from its crown edge to its bead).
    AtlasRect mirrored = wall_rect;
    std::swap(mirrored.u0, mirrored.u1);
    mesh_revolve(tyre, k_axle_frame, right, segments, mirrored);
}

// Radius of the carcass at axial position x (for seating knobs on the shoulders).
double carcass_radius(const WheelSize& w, double x) {
    double crown = w.outer - w.knob;
    double f = std::clamp(std::fabs(x) / (w.half_width * 0.93), 0.0, 1.0);
    return crown - 0.06 * f * f * f;
}

// Rows of knobs round the crown: a centre knob flanked by shoulder knobs, alternating with a pair
// of middle knobs. The centre knobs' tops lie exactly on the outer radius.
void tyre_knobs(Submesh& tyre, const WheelSize& w) {
    const double pitch = 0.17;
    const int rows = std::max(24, int(std::lround(2 * k_pi * w.outer / pitch)) / 2 * 2);
    const double hw = w.half_width;
    for (int row = 0; row < rows; ++row) {
        double theta = 2 * k_pi * row / rows;
        Vec3 radial{0, std::cos(theta), std::sin(theta)};
        Vec3 tangential{0, -std::sin(theta), std::cos(theta)};
        std::vector<double> positions = row % 2 == 0 ? std::vector<double>{0, -0.74 * hw, 0.74 * hw}
                                                     : std::vector<double>{-0.4 * hw, 0.4 * hw};
        for (double x : positions) {
            bool centre = x == 0;
            double base = carcass_radius(w, x) - 0.012;
            double top = centre ? w.outer : carcass_radius(w, x) + w.knob * 0.9;
            double half_x = centre ? 0.42 * hw * 0.5 : 0.3 * hw * 0.5 + 0.012;
            double half_l = 0.038;
            Frame f;
            f.ay = radial;
            f.ax = {1, 0, 0};
            f.az = tangential;
            f.origin = Vec3{x, 0, 0} + radial * ((base + top) / 2);
            // The knob's top corners stay within the outer radius.
            double half_h = (top - base) / 2 - (centre ? 0.0008 : 0);
            mesh_box(tyre, f, {half_x, half_h, half_l}, wheel_region(WheelKnob));
        }
    }
}

void rim(Submesh& metal, const WheelSize& w, int segments) {
    const double rh = w.rim_half, top = w.rim + 0.012, bottom = w.rim - 0.065;
    std::vector<ProfilePoint> loop = {
        {-rh, top, true}, {rh, top, true}, {rh, bottom, true}, {-rh, bottom, true}, {-rh, top, true}};
    mesh_revolve(metal, k_axle_frame, loop, segments, wheel_region(WheelRim));
}

void hub(Submesh& metal, const WheelSize& w, int segments) {
    const double f = w.flange, a = w.axle_half;
    std::vector<ProfilePoint> profile = {
        {-a, 0, true},          {-a, 0.06, true},        {-f - 0.02, 0.06, true}, {-f - 0.02, 0.2, true},
        {-f + 0.02, 0.2, true}, {-f + 0.02, 0.12, true}, {f - 0.02, 0.12, true},  {f - 0.02, 0.2, true},
        {f + 0.02, 0.2, true},  {f + 0.02, 0.06, true},  {a, 0.06, true},         {a, 0, true}};
    mesh_revolve(metal, k_axle_frame, profile, segments, wheel_region(WheelHub));
}

// 36 spokes, 18 from each flange, each leaving its flange hole and meeting the rim ahead of or
// behind it so that neighbours cross.
void spokes(Submesh& metal, const WheelSize& w, int sides) {
    const int per_side = 18;
    for (int side = 0; side < 2; ++side) {
        double x_hub = side == 0 ? -w.flange : w.flange;
        double x_rim = side == 0 ? -0.025 : 0.025;
        for (int k = 0; k < per_side; ++k) {
            double theta = 2 * k_pi * k / per_side + (side ? k_pi / per_side : 0);
            double lead = (k % 2 == 0 ? 1 : -1) * 0.62;
            Vec3 from{x_hub, 0.18 * std::cos(theta), 0.18 * std::sin(theta)};
            Vec3 to{x_rim, (w.rim - 0.06) * std::cos(theta + lead), (w.rim - 0.06) * std::sin(theta + lead)};
            TubeOptions o;
            o.sides = sides;
            o.rect = wheel_region(WheelSpoke);
            o.reference = {1, 0, 0};
            mesh_tube(metal, {from, to}, {0.011, 0.011}, o);
        }
    }
}

void disc(Submesh& metal, const WheelSize& w, int segments) {
    const double x0 = w.disc_x - 0.009, x1 = w.disc_x + 0.009, r0 = 0.13, r1 = w.disc_outer;
    std::vector<ProfilePoint> loop = {
        {x0, r0, true}, {x0, r1, true}, {x1, r1, true}, {x1, r0, true}, {x0, r0, true}};
    mesh_revolve(metal, k_axle_frame, loop, segments, wheel_region(WheelDisc));
}

// The sprocket: a toothed plate, both faces and the tooth edge.
void sprocket(Submesh& metal, const WheelSize& w, int teeth, bool toothed) {
    const double x = w.sprocket_x, half = 0.012, r0 = 0.16;
    auto radius = [&](double a) {
        if (!toothed) return w.sprocket_r;
        double phase = std::cos(a * 2 * k_pi * teeth);
        return w.sprocket_r - 0.02 + 0.045 * std::max(0.0, phase) * std::max(0.0, phase);
    };
    const int steps = toothed ? teeth * 6 : 48;
    AtlasRect rect = wheel_region(WheelSprocket);
    auto face = [&](double fx, bool outward) {
        SurfaceOptions o;
        o.steps_a = steps;
        o.steps_b = 1;
        o.rect = rect;
        o.flip = outward;
        mesh_surface(
            metal,
            [&, fx](double a, double b) {
                double t = 2 * k_pi * a, r = r0 + (radius(a) - r0) * b;
                return Vec3{fx, r * std::cos(t), r * std::sin(t)};
            },
            o);
    };
    // ∂a × ∂b on the plate points along -x (a round, b outwards), so the +x face is flipped.
    face(x - half, false);
    face(x + half, true);
    SurfaceOptions edge;
    edge.steps_a = steps;
    edge.steps_b = 1;
    edge.rect = rect;
    mesh_surface(
        metal,
        [&](double a, double b) {
            double t = 2 * k_pi * a, r = radius(a);
            return Vec3{x - half + 2 * half * b, r * std::cos(t), r * std::sin(t)};
        },
        edge);
}

} // namespace

ModelMesh bike_wheel_model(bool front, int detail) {
    const WheelSize w = size_of(front);
    ModelMesh model;
    model.form = ModelForm::Version1;
    Submesh tyre;
    tyre.material = Material{6, 1, 0.22, 0.22, 0.22};
    Submesh metal;
    metal.material = Material{48, 1, 0.75, 0.75, 0.75};
    const int segments = detail == 0 ? 72 : detail == 1 ? 36 : 16;
    tyre_carcass(tyre, w, segments, detail > 0);
    if (detail == 0) tyre_knobs(tyre, w);
    rim(metal, w, segments);
    hub(metal, w, detail == 2 ? 8 : 16);
    if (detail < 2) spokes(metal, w, detail == 0 ? 4 : 3);
    disc(metal, w, detail == 2 ? 12 : 32);
    if (w.sprocket_x != 0) sprocket(metal, w, 48, detail == 0);
    model.submeshes.push_back(std::move(tyre));
    model.submeshes.push_back(std::move(metal));
    return model;
}
