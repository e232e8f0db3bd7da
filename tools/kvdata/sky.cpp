#include "sky.h"

#include "canvas.h"
#include "image_writer.h"
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};

Vec normalise(Vec v) {
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec{v.x / l, v.y / l, v.z / l};
}

double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double smoothstep(double lo, double hi, double v) {
    double t = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Vec mix(Vec a, Vec b, double t) {
    return Vec{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

const Vec k_sun = normalise(Vec{1, 1, 1});
// The haze at the horizon; the fog has the same colour, so distant ground fades into the sky.
const Vec k_haze = {0.74, 0.81, 0.88};
const Vec k_zenith = {0.20, 0.42, 0.78};
const double k_fog_density = 0.00032;

// Elevation (radians) of the skyline of a hill range at azimuth a (radians), periodic round the
// horizon.
double ridge(uint32_t seed, double azimuth, double base, double relief) {
    double u = azimuth / (2 * k_pi);
    double n = noise_fbm_periodic(seed, u - std::floor(u), 0.37, 9, 4);
    return base + relief * std::clamp(0.5 + 1.3 * n, 0.0, 1.0);
}

// The colour seen looking along d (unit), channels 0 … 1 (the sun's core above 1).
Vec sky_colour(Vec d) {
    double elevation = std::asin(std::clamp(d.y, -1.0, 1.0));
    double azimuth = std::atan2(d.x, -d.z); // 0 north, π/2 east
    double up = std::max(d.y, 0.0);

    // Gradient: haze at the horizon to deep blue overhead, a little paler towards the sun.
    Vec sky = mix(k_haze, k_zenith, std::pow(up, 0.55));
    double towards_sun = std::max(dot(d, k_sun), 0.0);
    sky = mix(sky, Vec{0.86, 0.88, 0.88}, 0.35 * std::pow(towards_sun, 6));

    // Clouds on a flat layer overhead: the same noise, seen through every face.
    if (d.y > 0.01) {
        double u = d.x / d.y * 0.9, v = d.z / d.y * 0.9;
        double n = noise_fbm(77, u + 3.1, v - 1.7, 5);
        double patchy = noise_fbm(78, u * 0.35 + 9, v * 0.35 - 4, 3);
        double cover = smoothstep(0.02, 0.38, n + 0.35 * patchy) * smoothstep(0.02, 0.25, d.y);
        double thickness = smoothstep(0.1, 0.7, n + 0.35 * patchy);
        Vec lit = mix(Vec{0.98, 0.98, 0.97}, Vec{0.70, 0.73, 0.78}, 0.7 * thickness);
        lit = mix(lit, Vec{1.0, 0.98, 0.92}, 0.4 * std::pow(towards_sun, 4));
        sky = mix(sky, lit, 0.9 * cover);
    }

    // The sun: a white disc about a degree across inside a warm glow (the flare test reads the
    // disc as bright).
    double angle = std::acos(std::clamp(dot(d, k_sun), -1.0, 1.0));
    double glow = 0.55 * std::exp(-angle / 0.035) + 0.22 * std::exp(-angle / 0.2);
    sky = Vec{sky.x + glow * 1.0, sky.y + glow * 0.94, sky.z + glow * 0.80};
    double disc = 1 - smoothstep(0.0085, 0.0115, angle);
    sky = mix(sky, Vec{1.2, 1.2, 1.17}, disc);

    // Two ranges of hills round the horizon: far and blue with haze, then nearer and greener.
    double far = ridge(5, azimuth, 0.02, 0.085);
    double near = ridge(6, azimuth + 1.3, 0.0, 0.05);
    if (elevation < far) {
        double shade = 0.5 + 0.5 * noise_fbm(8, azimuth * 30, elevation * 60, 3);
        Vec hill = mix(Vec{0.47, 0.55, 0.63}, Vec{0.40, 0.49, 0.56}, shade);
        sky = mix(hill, k_haze, 0.3 * smoothstep(far - 0.03, far, elevation));
    }
    if (elevation < near) {
        double trees = noise_fbm(9, azimuth * 90, elevation * 160, 3);
        double shade = 0.5 + 0.5 * trees;
        Vec hill = mix(Vec{0.27, 0.38, 0.27}, Vec{0.36, 0.46, 0.30}, shade);
        hill = mix(hill, k_haze, 0.25);
        sky = mix(hill, Vec{0.24, 0.32, 0.22}, smoothstep(0.0, -0.25, elevation));
    }
    return sky;
}

uint8_t byte_of(double v) {
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// A face of the cube as drawn: corners top-left, bottom-left, bottom-right, top-right.
struct Face {
    const char* name;
    Vec top_left, bottom_left, bottom_right, top_right;
};

const Face k_faces[5] = {
    {"sky-n.png", {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
    {"sky-e.png", {1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {"sky-s.png", {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
    {"sky-w.png", {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {"sky-u.png", {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
};

// Direction through texel (i, j) of a face of `size` pixels: the face's texture coordinates
// 1/128 … 127/128 span the cube's side, so texel centres are mapped through that range.
Vec face_direction(const Face& f, int size, int i, int j) {
    double a = ((i + 0.5) / size - 1.0 / 128) * 128.0 / 126.0; // 0 … 1 across the side
    double b = ((j + 0.5) / size - 1.0 / 128) * 128.0 / 126.0;
    Vec top = mix(f.top_left, f.top_right, a), bottom = mix(f.bottom_left, f.bottom_right, a);
    return normalise(mix(top, bottom, b));
}

std::vector<uint8_t> face_pixels(const Face& f, int size) {
    std::vector<uint8_t> rgb(size_t(size) * size_t(size) * 3);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            Vec c = sky_colour(face_direction(f, size, i, j));
            uint8_t* p = &rgb[(size_t(j) * size_t(size) + size_t(i)) * 3];
            p[0] = byte_of(c.x), p[1] = byte_of(c.y), p[2] = byte_of(c.z);
        }
    return rgb;
}

// The environment map is angular: its centre looks straight up, the circle of radius 0.5 straight
// down, and texture s runs with x and t with z. Beyond the circle it keeps the downward colour.
// It is darker than the sky, as chrome only adds it to the lit colour.
std::vector<uint8_t> environment_pixels(int size) {
    std::vector<uint8_t> rgb(size_t(size) * size_t(size) * 3);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            double a = (i + 0.5) / size - 0.5, b = (j + 0.5) / size - 0.5;
            double r = std::min(std::hypot(a, b), 0.5);
            double polar = 2 * k_pi * r;
            double h = std::sin(polar), len = std::hypot(a, b);
            Vec d = len > 0 ? Vec{h * a / len, std::cos(polar), h * b / len} : Vec{0, 1, 0};
            Vec c = sky_colour(d);
            uint8_t* p = &rgb[(size_t(j) * size_t(size) + size_t(i)) * 3];
            p[0] = byte_of(c.x * 0.6), p[1] = byte_of(c.y * 0.6), p[2] = byte_of(c.z * 0.6);
        }
    return rgb;
}

// Lens-flare element textures: grey on black (the flare is added to the picture).
enum class FlareShape { Glow, Ring, Hexagon, Disc, Streaks };

Bytes flare_texture(FlareShape shape, int size) {
    std::vector<uint8_t> rgb(size_t(size) * size_t(size) * 3);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            double x = (i + 0.5) / size * 2 - 1, y = (j + 0.5) / size * 2 - 1;
            double r = std::hypot(x, y);
            double v = 0;
            switch (shape) {
            case FlareShape::Glow:
                v = std::exp(-r * 4.5) * (1 - smoothstep(0.8, 1.0, r));
                break;
            case FlareShape::Ring:
                v = std::exp(-std::pow((r - 0.78) / 0.07, 2)) + 0.12 * (1 - smoothstep(0.6, 0.8, r));
                break;
            case FlareShape::Hexagon: {
                double angle = std::atan2(y, x);
                double sector = std::fmod(angle + k_pi, k_pi / 3) - k_pi / 6;
                double edge = r * std::cos(sector) / std::cos(k_pi / 6); // 1 on the hexagon's edge
                v = 0.55 * (1 - smoothstep(0.78, 0.86, edge)) +
                    0.25 * std::exp(-std::pow((edge - 0.8) / 0.05, 2));
                break;
            }
            case FlareShape::Disc:
                v = 0.8 * (1 - smoothstep(0.55, 0.95, r));
                break;
            case FlareShape::Streaks: {
                double angle = std::atan2(y, x);
                double rays = std::pow(std::fabs(std::cos(angle * 3)), 40) +
                              0.6 * std::pow(std::fabs(std::cos(angle * 3 + 0.5)), 60);
                v = rays * std::exp(-r * 2.8) * (1 - smoothstep(0.85, 1.0, r));
                break;
            }
            }
            uint8_t b = byte_of(v);
            uint8_t* p = &rgb[(size_t(j) * size_t(size) + size_t(i)) * 3];
            p[0] = p[1] = p[2] = b;
        }
    return png_encode(rgb.data(), size, size, 3);
}

struct FlareElement {
    double along;     // 1 on the sun, 0 at the screen centre, negative beyond it
    double r, g, b;   // colour
    double half_size; // at unit distance in front of the camera
    const char* texture;
};

// Glow and rays on the sun; rings, hexagons and discs of the lens strung through the centre.
const FlareElement k_flare[8] = {
    {1.0, 1.0, 0.95, 0.85, 0.32, "flare-glow.png"},    {1.0, 0.55, 0.52, 0.45, 0.55, "flare-streaks.png"},
    {0.55, 0.22, 0.32, 0.26, 0.05, "flare-ring.png"},  {0.25, 0.16, 0.22, 0.34, 0.08, "flare-hexagon.png"},
    {-0.2, 0.30, 0.20, 0.12, 0.04, "flare-disc.png"},  {-0.5, 0.12, 0.22, 0.28, 0.13, "flare-hexagon.png"},
    {-0.85, 0.18, 0.18, 0.30, 0.22, "flare-ring.png"}, {-1.3, 0.10, 0.16, 0.26, 0.09, "flare-disc.png"},
};

// The unfolded box: up above north; west, north, east, south in a row; the environment map to
// the right of the up face.
Bytes sky_preview(const std::vector<std::vector<uint8_t>>& faces, const std::vector<uint8_t>& env, int size,
                  int env_size) {
    int q = size / 2; // faces are shown at half size
    int width = 4 * q, height = 2 * q;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 40);
    auto blit = [&](const std::vector<uint8_t>& src, int src_size, int scale, int ox, int oy) {
        for (int y = 0; y < src_size / scale; ++y)
            for (int x = 0; x < src_size / scale; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(size_t(oy + y) * size_t(width) + size_t(ox + x)) * 3 + size_t(c)] =
                        src[(size_t(y * scale) * size_t(src_size) + size_t(x * scale)) * 3 + size_t(c)];
    };
    blit(faces[4], size, 2, q, 0);     // up, its bottom edge meets north
    blit(faces[3], size, 2, 0, q);     // west
    blit(faces[0], size, 2, q, q);     // north
    blit(faces[1], size, 2, 2 * q, q); // east
    blit(faces[2], size, 2, 3 * q, q); // south
    blit(env, env_size, 1, 2 * q + 8, 0);
    return png_encode(rgb.data(), width, height, 3);
}

} // namespace

SkyFiles sky_build(const std::string& folder, int face_size) {
    SkyFiles sky;
    std::vector<std::vector<uint8_t>> faces;
    for (const Face& f : k_faces) {
        faces.push_back(face_pixels(f, face_size));
        sky.names.push_back(f.name);
        sky.files.push_back(png_encode(faces.back().data(), face_size, face_size, 3));
    }
    const int env_size = 256;
    std::vector<uint8_t> env = environment_pixels(env_size);
    sky.names.push_back("sky-env.png");
    sky.files.push_back(png_encode(env.data(), env_size, env_size, 3));
    const struct {
        const char* name;
        FlareShape shape;
    } flares[] = {{"flare-glow.png", FlareShape::Glow},
                  {"flare-streaks.png", FlareShape::Streaks},
                  {"flare-ring.png", FlareShape::Ring},
                  {"flare-hexagon.png", FlareShape::Hexagon},
                  {"flare-disc.png", FlareShape::Disc}};
    for (const auto& f : flares) {
        sky.names.push_back(f.name);
        sky.files.push_back(flare_texture(f.shape, 128));
    }
    sky.preview = sky_preview(faces, env, face_size, env_size);

    const std::string at = "@" + folder + "/";
    std::string& t = sky.lighting;
    t += format_text("sun_vector [ %g %g %g ]\n", 1.0, 1.0, 1.0);
    t += "sun_color [ 1 1 1 ]\n";
    t += "ambient [ 0.5 0.5 0.5 ]\n";
    t += "global_ambient [ 0.2 0.2 0.2 ]\n";
    t += format_text("fog [ %.3f %.3f %.3f ] %g\n", k_haze.x, k_haze.y, k_haze.z, k_fog_density);
    t += "near_plane 0.25\n";
    t += "far_plane 5000\n";
    const char* sides[5] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
    for (int i = 0; i < 5; ++i)
        t += format_text("%s %s%s\n", sides[i], at.c_str(), k_faces[i].name);
    t += "sky_env " + at + "sky-env.png\n";
    for (const FlareElement& e : k_flare)
        t += format_text("flare_element [ 0 %g ] [ %g %g %g ] %g %s%s\n", e.along, e.r, e.g, e.b, e.half_size,
                         at.c_str(), e.texture);
    t += format_text("flare_vector [ %g %g %g ]\n", 1.0, 1.0, 1.0);
    return sky;
}
