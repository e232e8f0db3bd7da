// The head: an off-road helmet with a chin bar, a peak over the eye port, and goggles whose strap
// runs round the back of the shell. Origin at the neck, looking along -z.
#include "rider_models.h"

#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

constexpr PixelRect k_head_regions[HeadRegionCount] = {
    {0, 0, 256, 128},     // shell
    {0, 128, 128, 192},   // peak
    {128, 128, 256, 192}, // chin bar
    {0, 192, 160, 256},   // goggles
    {160, 192, 256, 224}, // strap
    {160, 224, 256, 256}, // dark
};

const Vec3 k_shell_centre{0, 0.45, 0.03};
const Vec3 k_shell_half{0.43, 0.5, 0.52};
constexpr double k_shell_exponent = 0.92;

double pw(double v, double e) {
    return v < 0 ? -std::pow(-v, e) : std::pow(v, e);
}

// A point on the shell (grown outwards by `grow`): phi round from the back through the right,
// theta down from the crown.
Vec3 shell_point(double phi, double theta, double grow) {
    double ring = pw(std::sin(theta), k_shell_exponent);
    return Vec3{k_shell_centre.x + (k_shell_half.x + grow) * ring * pw(std::sin(phi), k_shell_exponent),
                k_shell_centre.y + (k_shell_half.y + grow) * pw(std::cos(theta), k_shell_exponent),
                k_shell_centre.z + (k_shell_half.z + grow) * ring * pw(std::cos(phi), k_shell_exponent)};
}

// The eye port's extent on the shell.
constexpr double k_port_half_angle = 0.95, k_port_top = 1.14, k_port_bottom = 1.62;

} // namespace

PixelRect head_region_pixels(HeadRegion region) {
    return k_head_regions[region];
}

AtlasRect head_region(HeadRegion region) {
    return atlas_inset(k_head_regions[region], k_head_texture_size, 2);
}

ModelMesh helmet_model(int detail) {
    Submesh m;
    m.material = Material{60, 1, 0.7, 0.7, 0.7};
    const int round = detail == 0 ? 32 : detail == 1 ? 18 : 10;
    const int down = detail == 0 ? 16 : detail == 1 ? 10 : 6;
    Frame shell;
    shell.origin = k_shell_centre;
    mesh_ellipsoid(m, shell, k_shell_half, k_shell_exponent, round, down, head_region(HeadShell));
    Frame chin;
    chin.origin = {0, 0.17, -0.4};
    mesh_ellipsoid(m, chin, {0.31, 0.16, 0.23}, 0.6, round / 2 + 4, down / 2 + 2, head_region(HeadChin));
    if (detail < 2) {
        // Goggles over the eye port.
        SurfaceOptions o;
        o.steps_a = detail == 0 ? 16 : 8;
        o.steps_b = 3;
        o.rect = head_region(HeadGoggles);
        // a from the helmet's right (seen from ahead: the viewer's left) to its left, b downwards.
        mesh_surface_outward(
            m,
            [](double a, double b) {
                double phi = k_pi - k_port_half_angle + 2 * k_port_half_angle * a;
                return shell_point(phi, k_port_top + (k_port_bottom - k_port_top) * b, 0.03);
            },
            o, k_shell_centre);
        // Strap round the back.
        SurfaceOptions s;
        s.steps_a = detail == 0 ? 20 : 10;
        s.steps_b = 1;
        s.rect = head_region(HeadStrap);
        mesh_surface_outward(
            m,
            [](double a, double b) {
                double phi = k_pi + k_port_half_angle + (2 * k_pi - 2 * k_port_half_angle) * a;
                return shell_point(phi, 1.26 + 0.2 * b, 0.012);
            },
            s, k_shell_centre);
        // Peak: a curved plate from the brow forwards, both faces.
        SurfaceOptions p;
        p.steps_a = detail == 0 ? 10 : 5;
        p.steps_b = detail == 0 ? 5 : 2;
        p.rect = head_region(HeadPeak);
        int first = mesh_surface_outward(
            m,
            [](double a, double b) {
                double x = -0.37 + 0.74 * a, across = x / 0.37;
                return Vec3{x * (1 + 0.15 * b), 0.86 + 0.12 * b - 0.08 * across * across * (0.4 + b),
                            -0.26 - 0.46 * b + 0.06 * across * across};
            },
            p, Vec3{0, 0.5, -0.3});
        mesh_backface(m, first, 0.012);
    }
    ModelMesh model;
    model.form = ModelForm::Version1;
    model.submeshes.push_back(std::move(m));
    return model;
}
