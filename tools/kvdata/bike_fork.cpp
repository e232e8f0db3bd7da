// The fork: the upper body steers and carries the stanchions, both triple clamps, the handlebar
// with grips and levers and the front number plate; the lower body slides along the fork axis
// and carries the sliders, the axle, the brace over the tyre with the front fender, the fork
// guards and the front brake caliper. Positions along the fork are measured from the lower fork
// body's build position along the fork axis.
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

std::vector<double> same(size_t n, double r) {
    return std::vector<double>(n, r);
}

// Where the parts sit along the fork (feet from the lower fork body along the axis).
constexpr double k_stanchion_bottom = 0.08, k_lower_clamp = 1.17, k_top_clamp = 2.0;
constexpr double k_slider_bottom = -0.93, k_slider_top = 0.2;

double half_fork() {
    return bike_geometry().fork_width / 2;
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

// The handlebar's right half, centre to bar end, in build coordinates.
std::vector<Vec3> bar_right() {
    const BikeGeometry& g = bike_geometry();
    Vec3 grip = g.steering_head + g.grip_right;
    return {P(0, 3.77, 2.68),
            P(0.3, 3.78, 2.69),
            P(0.58, 3.91, 2.79),
            P(0.82, 4.0, 2.875),
            grip,
            grip + P(0.24, 0.025, 0.022)};
}

// The front plate: a rounded plate ahead of the top clamp, bulging forwards across its width.
constexpr double k_plate_along = 1.8, k_plate_ahead = 0.3, k_plate_half_width = 0.46,
                 k_plate_half_height = 0.4;
Vec3 front_plate_point(double x, double y, double lift) {
    double bulge = 0.05 * (1 - (x / k_plate_half_width) * (x / k_plate_half_width));
    return fork_point(k_plate_along + y, k_plate_ahead + bulge + lift, x);
}

void front_plate(Submesh& m, int detail) {
    SurfaceOptions o;
    o.steps_a = detail == 0 ? 32 : 12;
    o.steps_b = detail == 0 ? 4 : 2;
    const AtlasRect r = bike_region(RegionFrontPlate);
    int first = int(m.vertices.size());
    // a round the plate's outline (a superellipse), b from the centre out.
    mesh_surface_outward(
        m,
        [](double a, double b) {
            double phi = 2 * k_pi * a;
            auto pw = [](double v) { return v < 0 ? -std::pow(-v, 0.45) : std::pow(v, 0.45); };
            return front_plate_point(k_plate_half_width * b * pw(std::cos(phi)),
                                     k_plate_half_height * b * pw(std::sin(phi)), 0);
        },
        o, fork_point(k_plate_along, 0, 0));
    // Plane texture: the plate region spread over the plate's bounds.
    const Vec3 centre = fork_point(k_plate_along, k_plate_ahead, 0), up = fork_axis();
    for (size_t i = size_t(first); i < m.vertices.size(); ++i) {
        Vec3 d = m.vertices[i].position - centre;
        double u = 0.5 - 0.5 * d.x / k_plate_half_width, t = 0.5 - 0.5 * dot(d, up) / k_plate_half_height;
        m.vertices[i].u = r.u0 + (r.u1 - r.u0) * u;
        m.vertices[i].t = r.t0 + (r.t1 - r.t0) * t;
    }
    mesh_backface(m, first, 0.015);
}

} // namespace

ModelMesh bike_fork_upper_model(int detail) {
    const BikeGeometry& g = bike_geometry();
    const Vec3 u = fork_axis();
    const int sides = detail == 0 ? 14 : detail == 1 ? 8 : 6;
    Submesh m;
    m.material = Material{32, 1, 0.6, 0.6, 0.6};
    Submesh chrome;
    chrome.material = Material{k_shininess_chrome, 0.4, 1, 1, 1};
    // Stanchions, polished: drawn lit and again in the reflection pass.
    for (double side : {-half_fork(), half_fork()}) {
        TubeOptions o = tube(bike_region(RegionStanchion), sides);
        o.cap_end = true;
        o.cap = bike_region(RegionClamp);
        std::vector<Vec3> path = {fork_point(k_stanchion_bottom, 0, side),
                                  fork_point(k_top_clamp + 0.08, 0, side)};
        mesh_tube(m, path, {0.072, 0.072}, o);
        if (detail == 0)
            mesh_tube(chrome, {path[0], fork_point(k_lower_clamp - 0.05, 0, side)}, {0.0725, 0.0725}, o);
    }
    // Triple clamps and the steering stem's top nut.
    for (double along : {k_lower_clamp, k_top_clamp}) {
        Frame f = frame_from_y(fork_point(along, 0.02, 0), u, P(1, 0, 0));
        mesh_ellipsoid(m, f, {0.56, along == k_top_clamp ? 0.05 : 0.065, 0.16}, 0.3, detail == 0 ? 24 : 12,
                       detail == 0 ? 8 : 4, bike_region(RegionClamp));
    }
    TubeOptions nut = tube(bike_region(RegionDarkMetal), sides);
    nut.cap_end = true;
    nut.cap = bike_region(RegionDarkMetal);
    mesh_tube(m, {fork_point(k_top_clamp, 0, 0), fork_point(k_top_clamp + 0.1, 0, 0)}, {0.07, 0.07}, nut);
    // Bar risers and clamps.
    for (double side : {-0.16, 0.16}) {
        Vec3 base = fork_point(k_top_clamp + 0.04, 0.03, side);
        Vec3 top = P(side, 3.74, 2.68);
        mesh_tube(m, {base, top}, {0.05, 0.05}, tube(bike_region(RegionClamp), sides));
        Frame clamp;
        clamp.origin = P(side, 3.77, 2.68);
        mesh_box(m, clamp, {0.06, 0.06, 0.07}, bike_region(RegionClamp));
    }
    // The handlebar, one tube from the left bar end to the right, tapering towards the ends.
    std::vector<Vec3> right = spline_points(bar_right(), detail == 0 ? 20 : 8);
    std::vector<Vec3> bar;
    for (auto it = right.rbegin(); it != right.rend(); ++it)
        bar.push_back(P(-it->x, it->y, it->z));
    bar.insert(bar.end(), right.begin() + 1, right.end());
    std::vector<double> radius;
    for (const Vec3& p : bar)
        radius.push_back(std::fabs(p.x) < 0.45 ? 0.048 : 0.037);
    TubeOptions bar_options = tube(bike_region(RegionHandlebar), sides);
    bar_options.cap_start = bar_options.cap_end = true;
    bar_options.cap = bike_region(RegionHandlebar);
    bar_options.reference = {0, 1, 0};
    mesh_tube(m, bar, radius, bar_options);
    if (detail == 0) mesh_tube(chrome, bar, radius, bar_options);
    // Crossbar pad, grips, levers, master cylinder and throttle housing.
    TubeOptions pad = tube(bike_region(RegionBarPad), sides);
    pad.cap_start = pad.cap_end = true;
    pad.cap = bike_region(RegionBarPad);
    mesh_tube(m, {P(-0.3, 3.8, 2.685), P(0.3, 3.8, 2.685)}, {0.085, 0.085}, pad);
    Vec3 grip = g.steering_head + g.grip_right;
    for (double sign : {-1.0, 1.0}) {
        auto mirror = [sign](Vec3 p) { return P(p.x * sign, p.y, p.z); };
        TubeOptions o = tube(bike_region(RegionGrip), sides);
        o.cap_end = true;
        o.cap = bike_region(RegionGrip);
        mesh_tube(m, {mirror(grip + P(-0.23, -0.006, -0.01)), mirror(grip + P(0.215, 0.02, 0.02))},
                  {0.058, 0.06}, o);
        if (detail == 2) continue;
        TubeOptions lever = tube(bike_region(RegionLever), 6);
        lever.radius_b = same(5, 0.018);
        lever.cap_end = true;
        lever.cap = bike_region(RegionLever);
        mesh_tube(
            m,
            spline_points(
                {mirror(P(0.76, 3.97, 2.8)), mirror(P(0.92, 3.98, 2.72)), mirror(P(1.24, 4.0, 2.73))}, 4),
            same(5, 0.03), lever);
        Frame perch;
        perch.origin = mirror(P(0.72, 3.98, 2.82));
        mesh_box(m, perch, {0.06, 0.05, 0.07}, bike_region(RegionDarkMetal));
    }
    front_plate(m, detail);
    return finish(std::move(m), std::move(chrome), g.steering_head);
}

ModelMesh bike_fork_lower_model(int detail) {
    const BikeGeometry& g = bike_geometry();
    const Vec3 u = fork_axis(), f = fork_forward();
    const int sides = detail == 0 ? 14 : detail == 1 ? 8 : 6;
    Submesh m;
    m.material = Material{28, 1, 0.5, 0.5, 0.5};
    for (double side : {-half_fork(), half_fork()}) {
        // Slider with its dust seal, and the axle lug reaching forwards round the axle.
        TubeOptions o = tube(bike_region(RegionSlider), sides);
        o.cap_start = true;
        o.cap = bike_region(RegionSlider);
        mesh_tube(m, {fork_point(k_slider_bottom, 0, side), fork_point(k_slider_top - 0.06, 0, side)},
                  {0.1, 0.096}, o);
        TubeOptions seal = tube(bike_region(RegionBlackPlastic), sides);
        seal.cap_end = true;
        seal.cap = bike_region(RegionBlackPlastic);
        mesh_tube(m, {fork_point(k_slider_top - 0.07, 0, side), fork_point(k_slider_top, 0, side)},
                  {0.1, 0.085}, seal);
        Frame lug = frame_from_y(fork_point(-0.84, 0.06, side), u, P(1, 0, 0));
        mesh_ellipsoid(m, lug, {0.105, 0.16, 0.15}, 0.6, sides, 8, bike_region(RegionSlider));
        if (detail < 2) {
            // Fork guard: a half shell over the front of the slider.
            SurfaceOptions s;
            s.steps_a = detail == 0 ? 8 : 4;
            s.steps_b = detail == 0 ? 10 : 5;
            s.rect = bike_region(RegionForkGuard);
            int first = mesh_surface_outward(
                m,
                [&, side](double a, double b) {
                    double along = -0.72 + 0.8 * a, theta = (b - 0.5) * k_pi * 1.1;
                    return fork_point(along, 0.13 * std::cos(theta), side + 0.13 * std::sin(theta));
                },
                s, fork_point(-0.3, 0, side));
            mesh_backface(m, first, 0.012);
        }
    }
    // Axle and nuts.
    TubeOptions axle = tube(bike_region(RegionDarkMetal), 8);
    axle.cap_start = axle.cap_end = true;
    axle.cap = bike_region(RegionDarkMetal);
    mesh_tube(m, {g.front_axle + P(-0.52, 0, 0), g.front_axle + P(0.52, 0, 0)}, {0.045, 0.045}, axle);
    // The brace arching over the tyre, and the fender on it.
    std::vector<Vec3> brace =
        spline_points({fork_point(0.06, 0.08, -half_fork()), P(-0.3, 2.16, 1.47), P(0, 2.33, 1.44),
                       P(0.3, 2.16, 1.47), fork_point(0.06, 0.08, half_fork())},
                      detail == 0 ? 16 : 6);
    TubeOptions brace_options = tube(bike_region(RegionSlider), sides);
    brace_options.radius_b = same(brace.size(), 0.035);
    brace_options.reference = f;
    mesh_tube(m, brace, same(brace.size(), 0.055), brace_options);
    {
        // Fender: a shell along the tyre's circumference, from behind the brace to a beak in front.
        const double from = -0.7, to = 0.8; // radians from the top, positive forwards
        SurfaceOptions s;
        s.steps_a = detail == 0 ? 24 : detail == 1 ? 10 : 5;
        s.steps_b = detail == 0 ? 10 : 4;
        s.rect = bike_region(RegionFrontFender);
        Vec3 axle_centre = g.front_axle;
        int first = mesh_surface_outward(
            m,
            [&](double a, double b) {
                double alpha = from + (to - from) * a;
                double reach = 1.34 + 0.16 * std::max(0.0, alpha - 0.35) / (to - 0.35);
                Vec3 radial{0, std::cos(alpha), -std::sin(alpha)};
                double theta = (b - 0.5) * k_pi;
                double half = 0.27 - 0.05 * std::max(0.0, alpha - 0.3) / (to - 0.3);
                double sx = std::sin(theta), cy = std::cos(theta);
                double px = sx < 0 ? -std::pow(-sx, 0.5) : std::pow(sx, 0.5);
                return axle_centre + radial * (reach - 0.11 + 0.11 * std::pow(cy, 0.5)) +
                       Vec3{half * px, 0, 0};
            },
            s, axle_centre);
        if (detail < 2) mesh_backface(m, first, 0.015);
    }
    if (detail < 2) {
        // Brake caliper on the left, gripping the disc's rear edge.
        Vec3 at = g.front_axle + P(-0.235, 0.2, 0.3);
        Frame caliper = frame_from_y(at, P(0, 0.83, -0.55), P(1, 0, 0));
        mesh_ellipsoid(m, caliper, {0.07, 0.14, 0.08}, 0.4, 12, 6, bike_region(RegionDarkMetal));
    }
    return finish(std::move(m), Submesh{}, g.fork_lower);
}

PlateSpot bike_front_plate_spot() {
    PlateSpot spot;
    spot.centre = front_plate_point(0, 0, 0);
    spot.normal = fork_forward();
    spot.half_width = 0.38;
    spot.half_height = 0.38;
    return spot;
}

ModelMesh bike_front_plate_model() {
    // A strip that follows the plate's bulge just in front of it. Seen from ahead, the bike's
    // right (+x) is on the viewer's left, so the text runs towards -x.
    const PlateSpot spot = bike_front_plate_spot();
    Submesh plate;
    plate.material = Material{20, 1, 0.3, 0.3, 0.3};
    const int columns = 8;
    SurfaceOptions o;
    o.steps_a = columns;
    o.steps_b = 1;
    mesh_surface_outward(
        plate,
        [&](double a, double b) {
            return front_plate_point(spot.half_width * (1 - 2 * a), spot.half_height * (1 - 2 * b), 0.012);
        },
        o, fork_point(k_plate_along, 0, 0));
    return finish(std::move(plate), Submesh{}, bike_geometry().steering_head);
}
