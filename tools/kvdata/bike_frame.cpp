// The frame body: twin-spar frame with cradle and subframe, the engine, radiators, tank, seat,
// radiator shrouds, number-plate side panels, rear fender, airbox, pegs and levers, the shock and
// the exhaust. Shapes are laid out in the bike's build coordinates and moved to the frame body's
// origin at the end.
#include "bike_geometry.h"
#include "bike_models.h"

#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

Vec3 P(double x, double y, double z) {
    return Vec3{x, y, z};
}

// A panel in the side view between a top and a bottom curve (control points as (0, y, z)), at
// the distance x(a, b) from the mid-plane; a runs along the curves, b from the top edge down.
// Built on the right (+x) side, facing outwards.
int side_panel(Submesh& mesh, const std::vector<Vec3>& top, const std::vector<Vec3>& bottom,
               const std::function<double(double, double)>& x, int steps_a, int steps_b,
               const AtlasRect& rect) {
    SurfaceOptions o;
    o.steps_a = steps_a;
    o.steps_b = steps_b;
    o.rect = rect;
    return mesh_surface_outward(
        mesh,
        [&](double a, double b) {
            Vec3 p = lerp(spline_at(top, a), spline_at(bottom, a), b);
            p.x = x(a, b);
            return p;
        },
        o, P(-10, 2.5, 4));
}

// A swept shape along z whose cross-section is the upper part of a superellipse: from the left
// lower edge over the top to the right lower edge. top(z), drop(z) and half(z) give the crown
// height, the depth of the sides and the half width; `exponent` the squareness.
struct Lengthwise {
    std::vector<Vec3> top;   // (0, y, z) control points of the crown line, front to back
    std::vector<Vec3> shape; // (half width, side drop, 0) per control point
    double exponent = 0.6;
    double taper = 0; // rounds the ends off over this share of the length
};
int lengthwise(Submesh& mesh, const Lengthwise& l, int steps_a, int steps_b, const AtlasRect& rect) {
    SurfaceOptions o;
    o.steps_a = steps_a;
    o.steps_b = steps_b;
    o.rect = rect;
    Vec3 inside = spline_at(l.top, 0.5) - Vec3{0, 0.6, 0};
    return mesh_surface_outward(
        mesh,
        [&](double a, double b) {
            Vec3 crown = spline_at(l.top, a), s = spline_at(l.shape, a);
            double end = 1;
            if (l.taper > 0) {
                double d = std::min(a, 1 - a) / l.taper;
                end = d >= 1 ? 1 : std::sqrt(std::max(0.0, 1 - (1 - d) * (1 - d)));
            }
            double theta = (b - 0.5) * k_pi; // -π/2 left edge … π/2 right edge
            double sx = std::sin(theta), cy = std::cos(theta);
            auto pw = [&](double v) { return v < 0 ? -std::pow(-v, l.exponent) : std::pow(v, l.exponent); };
            double half = s.x * std::max(end, 0.05), drop = s.y * std::max(end, 0.2);
            return Vec3{half * pw(sx), crown.y - drop + drop * pw(cy) - (1 - end) * 0.02, crown.z};
        },
        o, inside);
}

TubeOptions tube(const AtlasRect& rect, int sides) {
    TubeOptions o;
    o.rect = rect;
    o.sides = sides;
    return o;
}

std::vector<double> same(size_t n, double r) {
    return std::vector<double>(n, r);
}

void frame_tubes(Submesh& m, int detail) {
    const BikeGeometry& g = bike_geometry();
    const Vec3 u = fork_axis();
    const int sides = detail == 0 ? 12 : detail == 1 ? 8 : 5;
    const int steps = detail == 0 ? 16 : detail == 1 ? 8 : 4;
    // Head tube round the steering axis.
    TubeOptions head = tube(bike_region(RegionFrameMetal), sides);
    head.cap_start = head.cap_end = true;
    head.cap = bike_region(RegionFrameMetal);
    mesh_tube(m, {g.steering_head + u * -0.08, g.steering_head + u * 0.7}, {0.11, 0.11}, head);
    // Main spars from the head tube over the engine to the swingarm pivot: tall, narrow beams.
    std::vector<Vec3> spar = spline_points({P(0.1, 3.25, 2.5), P(0.27, 3.1, 3.0), P(0.35, 2.82, 3.55),
                                            P(0.39, 2.3, 3.95), P(0.41, 1.85, 4.1), P(0.41, 1.42, 4.12)},
                                           steps);
    TubeOptions beam = tube(bike_region(RegionFrameMetal), sides);
    beam.radius_b = same(spar.size(), 0.05);
    beam.exponent = 0.55;
    beam.reference = {0, 1, 0.4};
    int first = mesh_tube(m, spar, same(spar.size(), 0.1), beam);
    mesh_mirror_x(m, first);
    // Pivot bosses.
    TubeOptions boss = tube(bike_region(RegionFrameMetal), sides);
    boss.cap_start = boss.cap_end = true;
    boss.cap = bike_region(RegionDarkMetal);
    first = mesh_tube(
        m, {P(0.34, g.swingarm_pivot.y, g.swingarm_pivot.z), P(0.48, g.swingarm_pivot.y, g.swingarm_pivot.z)},
        {0.1, 0.1}, boss);
    mesh_mirror_x(m, first);
    // Down tube in front of the engine, splitting into the cradle rails beneath it.
    std::vector<Vec3> down =
        spline_points({P(0, 2.86, 2.2), P(0, 2.3, 2.37), P(0, 1.6, 2.6), P(0, 1.35, 2.72)}, steps / 2 + 1);
    mesh_tube(m, down, same(down.size(), 0.07), tube(bike_region(RegionFrameMetal), sides));
    if (detail < 2) {
        std::vector<Vec3> rail = spline_points({P(0, 1.45, 2.66), P(0.14, 1.18, 2.9), P(0.17, 1.06, 3.35),
                                                P(0.2, 1.1, 3.85), P(0.32, 1.36, 4.08)},
                                               steps);
        first = mesh_tube(m, rail, same(rail.size(), 0.055), tube(bike_region(RegionFrameMetal), sides));
        mesh_mirror_x(m, first);
        // Subframe: upper rails under the seat and the struts from the pivot plates.
        first = mesh_tube(
            m, spline_points({P(0.31, 2.95, 3.7), P(0.26, 3.02, 4.6), P(0.2, 3.06, 5.65)}, steps / 2),
            same(size_t(steps / 2 + 1), 0.04), tube(bike_region(RegionFrameMetal), sides - 2));
        mesh_mirror_x(m, first);
        first = mesh_tube(m, {P(0.35, 2.05, 4.12), P(0.22, 2.98, 5.3)}, {0.035, 0.035},
                          tube(bike_region(RegionFrameMetal), sides - 2));
        mesh_mirror_x(m, first);
    }
}

void engine(Submesh& m, int detail) {
    const int round = detail == 0 ? 20 : detail == 1 ? 12 : 6;
    const int down = detail == 0 ? 12 : detail == 1 ? 8 : 4;
    Frame cases;
    cases.origin = P(0, 1.56, 3.33);
    mesh_ellipsoid(m, cases, {0.24, 0.43, 0.56}, 0.35, round, down, bike_region(RegionEngine));
    // Clutch cover (right) and ignition cover (left).
    Frame clutch;
    clutch.origin = P(0.22, 1.6, 3.45);
    mesh_ellipsoid(m, clutch, {0.1, 0.33, 0.35}, 0.7, round, down, bike_region(RegionEngine));
    Frame ignition;
    ignition.origin = P(-0.22, 1.66, 3.18);
    mesh_ellipsoid(m, ignition, {0.09, 0.27, 0.29}, 0.7, round, down, bike_region(RegionEngine));
    // Gearbox behind the crank, rising towards the swingarm pivot.
    Frame gearbox;
    gearbox.origin = P(0, 1.86, 3.7);
    mesh_ellipsoid(m, gearbox, {0.22, 0.32, 0.28}, 0.45, round, down, bike_region(RegionEngine));
    // Cylinder leaning forwards, finned (the fins are in the texture and normal map), and its head.
    Frame cylinder = frame_from_y(P(0, 2.25, 3.05), P(0, 1, -0.3), P(1, 0, 0));
    mesh_box(m, cylinder, {0.2, 0.34, 0.24}, bike_region(RegionCylinder));
    Frame head = frame_from_y(P(0, 2.69, 2.92), P(0, 1, -0.3), P(1, 0, 0));
    mesh_ellipsoid(m, head, {0.22, 0.16, 0.27}, 0.35, round, down, bike_region(RegionCylinder));
    if (detail < 2) {
        // Throttle body and the intake boot back to the airbox.
        Frame throttle = frame_from_y(P(0, 2.56, 3.46), P(0, 1, 0.3), P(1, 0, 0));
        mesh_ellipsoid(m, throttle, {0.13, 0.11, 0.13}, 0.5, round / 2 + 2, down / 2 + 2,
                       bike_region(RegionDarkMetal));
        std::vector<Vec3> intake = spline_points({P(0, 2.48, 3.25), P(0, 2.6, 3.6), P(0, 2.74, 4.3)}, 6);
        TubeOptions boot = tube(bike_region(RegionBlackPlastic), detail == 0 ? 10 : 6);
        mesh_tube(m, intake, same(intake.size(), 0.1), boot);
    }
    if (detail < 2) {
        // Countershaft sprocket and its cover, on the left.
        TubeOptions o = tube(bike_region(RegionDarkMetal), round);
        o.cap_start = o.cap_end = true;
        o.cap = bike_region(RegionDarkMetal);
        mesh_tube(m, {P(-0.24, 1.72, 3.85), P(-0.31, 1.72, 3.85)}, {0.13, 0.13}, o);
    }
}

void radiators(Submesh& m) {
    Frame r = frame_from_y(P(0.3, 2.72, 2.78), fork_axis(), P(1, 0, 0));
    int first = mesh_box(m, r, {0.05, 0.42, 0.2}, bike_region(RegionRadiator));
    mesh_mirror_x(m, first);
}

void tank(Submesh& m, int detail) {
    Lengthwise t;
    t.top = {P(0, 3.4, 2.45), P(0, 3.46, 2.8), P(0, 3.42, 3.2), P(0, 3.33, 3.68)};
    t.shape = {P(0.2, 0.55, 0), P(0.3, 0.6, 0), P(0.3, 0.6, 0), P(0.22, 0.5, 0)};
    t.exponent = 0.45;
    t.taper = 0.08;
    lengthwise(m, t, detail == 0 ? 12 : 6, detail == 0 ? 12 : 6, bike_region(RegionTank));
}

void seat(Submesh& m, int detail) {
    Lengthwise s;
    s.top = {P(0, 3.43, 3.2), P(0, 3.34, 3.7), P(0, 3.3, 4.4), P(0, 3.32, 5.2), P(0, 3.36, 5.95)};
    s.shape = {P(0.16, 0.2, 0), P(0.21, 0.22, 0), P(0.24, 0.24, 0), P(0.24, 0.24, 0), P(0.21, 0.2, 0)};
    s.exponent = 0.5;
    s.taper = 0.06;
    lengthwise(m, s, detail == 0 ? 24 : detail == 1 ? 12 : 6, detail == 0 ? 12 : 6, bike_region(RegionSeat));
}

// Radiator shrouds: from ahead of the radiators back along the tank to the seat.
void shrouds(Submesh& m, int detail) {
    std::vector<Vec3> top = {P(0, 3.36, 2.4), P(0, 3.42, 2.8), P(0, 3.38, 3.2), P(0, 3.3, 3.58)};
    std::vector<Vec3> bottom = {P(0, 2.28, 2.62), P(0, 2.2, 2.98), P(0, 2.36, 3.32), P(0, 2.78, 3.66)};
    auto x = [](double a, double b) {
        return 0.29 + 0.14 * std::pow(b, 0.6) * (1 - 0.55 * a) +
               0.03 * std::sin(k_pi * a) * std::sin(k_pi * b);
    };
    int first =
        side_panel(m, top, bottom, x, detail == 0 ? 12 : 6, detail == 0 ? 10 : 4, bike_region(RegionShroud));
    if (detail < 2) mesh_backface(m, first, 0.015);
    mesh_mirror_x(m, first);
}

// The number-plate side panels below the seat.
const std::vector<Vec3> k_side_top = {P(0, 3.13, 4.12), P(0, 3.15, 4.75), P(0, 3.17, 5.42)};
const std::vector<Vec3> k_side_bottom = {P(0, 2.58, 4.24), P(0, 2.64, 4.8), P(0, 2.84, 5.32)};
double side_panel_x(double a, double b) {
    return 0.365 - 0.035 * a + 0.012 * std::sin(k_pi * a) * std::sin(k_pi * b);
}

void side_panels(Submesh& m, int detail) {
    int first = side_panel(m, k_side_top, k_side_bottom, side_panel_x, detail == 0 ? 10 : 4,
                           detail == 0 ? 8 : 3, bike_region(RegionSidePanel));
    if (detail < 2) mesh_backface(m, first, 0.015);
    mesh_mirror_x(m, first);
}

void rear_fender(Submesh& m, int detail) {
    Lengthwise f;
    f.top = {P(0, 3.16, 5.05), P(0, 3.2, 5.8), P(0, 3.3, 6.4), P(0, 3.44, 6.88)};
    f.shape = {P(0.33, 0.26, 0), P(0.31, 0.2, 0), P(0.28, 0.14, 0), P(0.22, 0.08, 0)};
    f.exponent = 0.35;
    int first = lengthwise(m, f, detail == 0 ? 16 : 6, detail == 0 ? 10 : 4, bike_region(RegionRearFender));
    if (detail < 2) mesh_backface(m, first, 0.015);
}

void airbox(Submesh& m) {
    Frame box;
    box.origin = P(0, 2.85, 4.75);
    mesh_box(m, box, {0.27, 0.24, 0.5}, bike_region(RegionBlackPlastic));
}

void controls(Submesh& m, int detail) {
    // Footpegs (their tops carry the rider's feet) and their mounts.
    const BikeGeometry& g = bike_geometry();
    Vec3 foot = g.frame + g.foot_right;
    Frame peg;
    peg.origin = P(foot.x - 0.06, foot.y - 0.045, foot.z);
    int first = mesh_box(m, peg, {0.2, 0.04, 0.1}, bike_region(RegionPeg));
    Frame mount;
    mount.origin = P(0.33, foot.y - 0.03, foot.z + 0.03);
    mesh_box(m, mount, {0.07, 0.07, 0.08}, bike_region(RegionDarkMetal));
    mesh_mirror_x(m, first);
    if (detail == 2) return;
    TubeOptions lever = tube(bike_region(RegionLever), 6);
    lever.cap_end = true;
    lever.cap = bike_region(RegionLever);
    // Brake pedal (right) and gear lever (left), ahead of the pegs.
    mesh_tube(m, spline_points({P(0.36, 1.48, 4.05), P(0.42, 1.43, 3.72), P(0.48, 1.5, 3.45)}, 6),
              same(7, 0.03), lever);
    mesh_tube(m, spline_points({P(-0.33, 1.75, 3.82), P(-0.46, 1.64, 3.58), P(-0.56, 1.64, 3.5)}, 6),
              same(7, 0.028), lever);
}

void shock(Submesh& m, int detail) {
    const Vec3 top = P(0, 2.86, 4.36), bottom = P(0, 1.5, 4.56);
    const Vec3 axis = unit(top - bottom);
    TubeOptions body = tube(bike_region(RegionDarkMetal), detail == 0 ? 12 : 6);
    body.cap_start = body.cap_end = true;
    body.cap = bike_region(RegionDarkMetal);
    mesh_tube(m, {lerp(bottom, top, 0.55), top}, {0.1, 0.1}, body);
    mesh_tube(m, {bottom, lerp(bottom, top, 0.6)}, {0.035, 0.035}, tube(bike_region(RegionStanchion), 6));
    if (detail > 0) {
        TubeOptions spring = tube(bike_region(RegionSpring), 8);
        mesh_tube(m, {lerp(bottom, top, 0.14), lerp(bottom, top, 0.74)}, {0.14, 0.14}, spring);
        return;
    }
    // The spring as a coil.
    Frame f = frame_from_y(bottom, axis, P(1, 0, 0));
    std::vector<Vec3> coil;
    const double turns = 7.5, from = 0.14, to = 0.74, length_ = ::length(top - bottom);
    for (int i = 0; i <= 150; ++i) {
        double s = double(i) / 150, angle = 2 * k_pi * turns * s;
        coil.push_back(frame_point(
            f, {0.135 * std::cos(angle), length_ * (from + (to - from) * s), 0.135 * std::sin(angle)}));
    }
    TubeOptions wire = tube(bike_region(RegionSpring), 6);
    wire.reference = axis;
    mesh_tube(m, coil, same(coil.size(), 0.026), wire);
}

void exhaust(Submesh& m, Submesh& chrome, int detail) {
    const int sides = detail == 0 ? 12 : detail == 1 ? 8 : 6;
    if (detail < 2) {
        std::vector<Vec3> header =
            spline_points({P(0, 2.56, 2.84), P(0.04, 2.5, 2.6), P(0.22, 2.3, 2.52), P(0.35, 2.05, 2.78),
                           P(0.34, 1.98, 3.3), P(0.33, 2.08, 3.95), P(0.38, 2.24, 4.4), P(0.43, 2.34, 4.62)},
                          detail == 0 ? 40 : 16);
        mesh_tube(m, header, same(header.size(), 0.068), tube(bike_region(RegionHeader), sides));
    }
    // Silencer: a cone from the header, then an oval can up to the tail, closed by an end cap.
    const Vec3 start = P(0.43, 2.34, 4.55), end = P(0.45, 2.84, 6.3);
    std::vector<Vec3> can;
    std::vector<double> ra, rb;
    const int n = detail == 0 ? 12 : 6;
    for (int i = 0; i <= n; ++i) {
        double s = double(i) / n;
        can.push_back(lerp(start, end, s));
        double grow = std::min(1.0, s / 0.16);
        ra.push_back(0.07 + 0.09 * std::sqrt(grow));
        rb.push_back(0.07 + 0.06 * std::sqrt(grow));
    }
    TubeOptions o = tube(bike_region(RegionSilencer), sides + 4);
    o.radius_b = rb;
    o.reference = {0, 1, 0};
    o.cap_end = true;
    o.cap = bike_region(RegionSilencerCap);
    mesh_tube(m, can, ra, o);
    // Outlet pipe, with a polished overlay for the reflection pass.
    const std::vector<Vec3> outlet = {end + P(0, 0.02, -0.02), end + P(0, 0.03, 0.12)};
    TubeOptions tip = tube(bike_region(RegionSilencerCap), sides);
    mesh_tube(m, outlet, {0.045, 0.045}, tip);
    mesh_tube(chrome, outlet, {0.046, 0.046}, tip);
}

ModelMesh finish(Submesh body, Submesh chrome, const Vec3& origin) {
    Frame to_body;
    to_body.origin = -origin;
    mesh_place(body, 0, to_body);
    mesh_place(chrome, 0, to_body);
    ModelMesh model;
    model.form = ModelForm::Version1;
    model.submeshes.push_back(std::move(body));
    if (!chrome.vertices.empty()) model.submeshes.push_back(std::move(chrome));
    return model;
}

} // namespace

ModelMesh bike_frame_model(int detail) {
    Submesh m;
    m.material = Material{24, 1, 0.55, 0.55, 0.55};
    Submesh chrome;
    chrome.material = Material{k_shininess_chrome, 0.35, 1, 1, 1};
    frame_tubes(m, detail);
    engine(m, detail);
    radiators(m);
    tank(m, detail);
    seat(m, detail);
    shrouds(m, detail);
    side_panels(m, detail);
    rear_fender(m, detail);
    airbox(m);
    controls(m, detail);
    shock(m, detail);
    exhaust(m, chrome, detail);
    return finish(std::move(m), detail == 0 ? std::move(chrome) : Submesh{}, bike_geometry().frame);
}

PlateSpot bike_side_plate_spot() {
    const double h = 1e-3;
    auto at = [](double a, double b) {
        Vec3 p = lerp(spline_at(k_side_top, a), spline_at(k_side_bottom, a), b);
        p.x = side_panel_x(a, b);
        return p;
    };
    PlateSpot spot;
    spot.centre = at(0.5, 0.45);
    Vec3 n = cross(at(0.5 + h, 0.45) - at(0.5 - h, 0.45), at(0.5, 0.45 + h) - at(0.5, 0.45 - h));
    spot.normal = unit(n.x < 0 ? -n : n);
    spot.half_width = 0.45;
    spot.half_height = 0.45;
    return spot;
}

ModelMesh bike_side_plates_model() {
    // The number texture holds its digits in the middle half of its height, so the quad is square
    // and twice the height of the digits; the rest of it is transparent.
    const PlateSpot spot = bike_side_plate_spot();
    Submesh plate;
    plate.material = Material{20, 1, 0.3, 0.3, 0.3};
    Vec3 up{0, 1, 0};
    // Right side: seen from the right the bike's front is on the right, so the text runs to -z.
    Vec3 across = unit(cross(up, spot.normal));
    Vec3 y = unit(cross(spot.normal, across));
    Vec3 c = spot.centre + spot.normal * 0.012;
    int first = int(plate.vertices.size());
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& k : corners) {
        MeshVertex v;
        v.position = c + across * (k[0] * spot.half_width) + y * (k[1] * spot.half_height);
        v.normal = spot.normal;
        v.u = (k[0] + 1) / 2;
        v.t = (1 - k[1]) / 2;
        plate.vertices.push_back(v);
    }
    plate.triangles.push_back({first, first + 1, first + 2});
    plate.triangles.push_back({first, first + 2, first + 3});
    // Left side: the same quad mirrored, its text turned to read from the left.
    int left = mesh_mirror_x(plate, first);
    for (int i = left; i < left + 4; ++i)
        plate.vertices[size_t(i)].u = 1 - plate.vertices[size_t(i)].u;
    return finish(std::move(plate), Submesh{}, bike_geometry().frame);
}
