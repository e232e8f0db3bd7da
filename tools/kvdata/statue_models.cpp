/*
 * Builds the meshes and painted pictures of the trackside statues. Each model function gathers its
 * geometry into one submesh and wraps it with one_submesh, taking texture coordinates from pixel
 * rectangles of an atlas inset by 2 pixels. The matching pictures function paints those same
 * rectangles into a PaintLayers and encodes colour, normal and specular pictures. The rectangle
 * constants therefore tie each model to its pictures, so a change to one must be made for both.
 * For the bale and the block, detail 0 gives the finer mesh and any other value a coarser one.
 */
#include "statue_models.h"

#include "font_render.h"
#include "image_writer.h"
#include "noise.h"
#include "texture_paint.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

Vec3 P(double x, double y, double z) {
    return Vec3{x, y, z};
}

// Fractional part in [0, 1), also for negatives: frac(-0.25) is 0.75, so repeating patterns carry
// on past zero without a jump.
double frac(double v) {
    return v - std::floor(v);
}

// Coordinates are multiplied by scale before sampling, so scale sets how many features fit across
// the unit square; the result is 0.5 plus half the noise value.
double noise01(uint32_t seed, double u, double t, double scale) {
    return 0.5 + 0.5 * noise_value(seed, u * scale, t * scale);
}

// One face of a soft box: centre, half-vectors along the picture's u and up, bulging outwards
// from `inside` by `bulge` in the middle.
void soft_face(Submesh& m, Vec3 centre, Vec3 across, Vec3 up, double bulge, int steps, const AtlasRect& rect,
               Vec3 inside) {
    // The bulge pushes along the direction from inside to the face's centre, so inside must differ
    // from centre.
    Vec3 out = unit(centre - inside);
    SurfaceOptions o;
    o.steps_a = steps;
    o.steps_b = steps;
    o.rect = rect;
    mesh_surface_outward(
        m,
        [&](double a, double b) {
            // When a or b is 0 or 1 the sine product is zero, so the face's edges stay on the box
            // and meet their neighbours; a = b = 0.5 adds the full bulge, and b = 0 lies at centre
            // + up.
            return centre + across * (2 * a - 1) + up * (1 - 2 * b) +
                   out * (bulge * std::sin(k_pi * a) * std::sin(k_pi * b));
        },
        o, inside);
}

ModelMesh one_submesh(Submesh m) {
    ModelMesh model;
    model.form = ModelForm::Version1;
    model.submeshes.push_back(std::move(m));
    return model;
}

TubeOptions tube(const AtlasRect& rect, int sides, bool caps) {
    TubeOptions o;
    o.rect = rect;
    o.sides = sides;
    o.cap_start = o.cap_end = caps;
    o.cap = rect;
    return o;
}

// --- hay bale -------------------------------------------------------------------------------

constexpr int k_bale_size = 256;
// Rectangles are {x0, y0, x1, y1} in pixels: the side picture fills the top 160 rows, and the end
// picture fills the lower-left 128 × 96 corner.
constexpr PixelRect k_bale_side{0, 0, 256, 160}, k_bale_end{0, 160, 128, 256};
constexpr double k_bale_half_x = 1.6, k_bale_height = 1.25, k_bale_half_z = 0.75;

// --- tuff block -----------------------------------------------------------------------------

constexpr int k_block_size = 256;
constexpr PixelRect k_block_body{0, 0, 256, 192}, k_block_tab{0, 192, 128, 256}, k_block_cap{128, 192, 256, 256};

// --- start gate -----------------------------------------------------------------------------

constexpr int k_gate_size = 256;
constexpr PixelRect k_gate_grating{0, 0, 256, 128}, k_gate_steel{0, 128, 128, 192},
    k_gate_dark{128, 128, 256, 192}, k_gate_paint{0, 192, 128, 256};
constexpr double k_gate_half_x = 1.65, k_gate_half_z = 3.35;

// --- banner frame ---------------------------------------------------------------------------

constexpr int k_banner_width = 512, k_banner_height = 256;
constexpr PixelRect k_banner_cloth{0, 0, 512, 160}, k_banner_pole{0, 160, 64, 256},
    k_banner_base{64, 160, 128, 256};
constexpr double k_banner_half_x = 6, k_banner_bottom = 5, k_banner_top = 7.5;

// The banner atlas is 512 × 256, not square, so u and t are divided by different sizes after a
// 2-pixel inset: the cloth {0, 0, 512, 160} maps to u 2/512 … 510/512 and t 2/256 … 158/256.
AtlasRect banner_rect(PixelRect r) {
    return AtlasRect{(r.x0 + 2.0) / k_banner_width, (r.y0 + 2.0) / k_banner_height,
                     (r.x1 - 2.0) / k_banner_width, (r.y1 - 2.0) / k_banner_height};
}

// All three pictures come from the same layers and so share one atlas layout; strength scales the
// bump slopes of the normal map.
StatuePictures pictures_of(const PaintLayers& p, double strength) {
    return StatuePictures{canvas_png(p.colour, false), paint_normal_png(p, strength), paint_spec_png(p)};
}

} // namespace

ModelMesh haybale_model(int detail) {
    Submesh m;
    m.material = Material{4, 1, 0.15, 0.14, 0.1};
    const Vec3 inside{0, k_bale_height / 2, 0};
    const double hy = k_bale_height / 2, bulge = detail == 0 ? 0.05 : 0;
    // Detail 0 splits each face into 6 × 6 steps and bulges it by 0.05 ft; any other detail makes
    // each face one flat step.
    const int steps = detail == 0 ? 6 : 1;
    const AtlasRect side = atlas_inset(k_bale_side, k_bale_size, 2),
                    end = atlas_inset(k_bale_end, k_bale_size, 2);
    // Long sides, top, and the cut ends; the bottom lies on the ground.
    soft_face(m, P(0, hy, k_bale_half_z), P(k_bale_half_x, 0, 0), P(0, hy, 0), bulge, steps, side, inside);
    // Each face's across vector points to the right of a viewer outside it: −x on the −z side, −z
    // on the +x end, +z on the −x end.
    soft_face(m, P(0, hy, -k_bale_half_z), P(-k_bale_half_x, 0, 0), P(0, hy, 0), bulge, steps, side, inside);
    soft_face(m, P(0, k_bale_height, 0), P(k_bale_half_x, 0, 0), P(0, 0, -k_bale_half_z), bulge, steps, side,
              inside);
    soft_face(m, P(k_bale_half_x, hy, 0), P(0, 0, -k_bale_half_z), P(0, hy, 0), bulge, steps, end, inside);
    soft_face(m, P(-k_bale_half_x, hy, 0), P(0, 0, k_bale_half_z), P(0, hy, 0), bulge, steps, end, inside);
    return one_submesh(std::move(m));
}

StatuePictures haybale_pictures() {
    PaintLayers p =
        paint_make(k_bale_size, k_bale_size, Colour{0.8, 0.68, 0.38, 1}, Colour{0.05, 0.05, 0.04, 0.05});
    // The first layer scales u by 0.15 and t by 3, so its features are twenty times longer along u
    // than along t, which gives streaks.
    auto straw = [](double u, double t) {
        // Streaks along the bale, in the straw's shades.
        double streak = noise01(101, u * 0.15, t * 3, 24) * 0.6 + noise01(102, u, t * 6, 40) * 0.4;
        return colour_mix(Colour{0.62, 0.5, 0.26, 1}, Colour{0.93, 0.84, 0.55, 1}, streak);
    };
    paint_colour(p, k_bale_side, [&](double u, double t) {
        Colour c = straw(u, t);
        // The two twines sit at u 0.23 … 0.26 and 0.74 … 0.77; the min keeps the mix weight at
        // most 1.
        double twine = band(u, 0.23, 0.26, 0.004) + band(u, 0.74, 0.77, 0.004);
        return colour_mix(c, Colour{0.75, 0.35, 0.12, 1}, std::min(1.0, twine));
    });
    paint_bumps(p, k_bale_side, [&](double u, double t) {
        // Straw is raised by up to 2 and the twines are pressed down by 1.5, so the twines read as
        // cutting into the bale.
        return 2 * noise01(103, u * 0.15, t * 3, 30) -
               1.5 * (band(u, 0.23, 0.26, 0.004) + band(u, 0.74, 0.77, 0.004));
    });
    paint_colour(p, k_bale_end, [&](double u, double t) {
        double cut = noise01(104, u, t, 48);
        return colour_mix(Colour{0.55, 0.44, 0.22, 1}, Colour{0.9, 0.8, 0.52, 1}, cut);
    });
    paint_bumps(p, k_bale_end, [&](double u, double t) { return 3 * noise01(105, u, t, 48); });
    return pictures_of(p, 0.6);
}

ModelMesh tuffblock_model(int detail) {
    Submesh m;
    m.material = Material{30, 1, 0.4, 0.4, 0.4};
    Frame body;
    // With half-extents 2, 0.7 and 0.7 about a centre 0.7 up, the body spans y 0 … 1.4; detail 0
    // passes 32 and 16 segments, and other details pass 12 and 6.
    body.origin = P(0, 0.7, 0);
    const AtlasRect rect = atlas_inset(k_block_body, k_block_size, 2);
    mesh_ellipsoid(m, body, {2.0, 0.7, 0.7}, 0.22, detail == 0 ? 32 : 12, detail == 0 ? 16 : 6, rect);
    if (detail == 0) {
        // The fill cap on top and the interlocking tabs at both ends.
        TubeOptions cap = tube(atlas_inset(k_block_cap, k_block_size, 2), 16, true);
        cap.reference = {1, 0, 0};
        // The cap runs from y 1.36 to 1.43, its foot below the body's top at 1.4, so no gap shows.
        mesh_tube(m, {P(0, 1.36, 0), P(0, 1.43, 0)}, {0.2, 0.2}, cap);
        for (double side : {-1.0, 1.0}) {
            Frame tab;
            // Tab centres at x ±2.02 sit just past the body's ends at ±2, so about 0.16 ft of each
            // tab shows.
            tab.origin = P(side * 2.02, 0.7, 0);
            mesh_ellipsoid(m, tab, {0.14, 0.42, 0.22}, 0.4, 12, 8, atlas_inset(k_block_tab, k_block_size, 2));
        }
    }
    return one_submesh(std::move(m));
}

StatuePictures tuffblock_pictures() {
    PaintLayers p =
        paint_make(k_block_size, k_block_size, Colour{0.95, 0.75, 0.1, 1}, Colour{0.4, 0.4, 0.4, 0.3});
    const Colour plastic{0.95, 0.76, 0.12, 1};
    // u round the block, t from the top down: moulded grooves round it and the fill cap on top.
    auto groove = [](double t) { return band(t, 0.36, 0.4, 0.01) + band(t, 0.6, 0.64, 0.01); };
    paint_colour(p, k_block_body, [&](double u, double t) {
        Colour c = colour_scale(plastic, 0.92 + 0.1 * noise01(111, u, t, 30));
        // The grooves at t 0.36 … 0.40 and 0.60 … 0.64 darken to 60 % of the plastic; the bump
        // painting below presses them in to match.
        return colour_mix(c, colour_scale(plastic, 0.6), groove(t));
    });
    paint_colour(p, k_block_cap, [&](double u, double t) { return colour_scale(Colour{0.12, 0.12, 0.13, 1}, 0.9 + 0.2 * noise01(113, u, t, 20)); });
    paint_bumps(p, k_block_body, [&](double, double t) { return -3 * groove(t); });
    paint_colour(p, k_block_tab, [&](double u, double t) {
        return colour_scale(plastic, 0.85 + 0.1 * noise01(112, u, t, 20));
    });
    return pictures_of(p, 0.6);
}

ModelMesh startgate_model() {
    Submesh m;
    m.material = Material{40, 1, 0.5, 0.5, 0.5};
    const AtlasRect grating = atlas_inset(k_gate_grating, k_gate_size, 2),
                    steel = atlas_inset(k_gate_steel, k_gate_size, 2);
    const AtlasRect dark = atlas_inset(k_gate_dark, k_gate_size, 2);
    // The plate: grating on both faces, steel edges.
    Frame plate;
    plate.origin = P(0, 0.05, 0);
    mesh_box(m, plate, {k_gate_half_x, 0.03, k_gate_half_z}, steel,
             {steel, steel, grating, grating, steel, steel});
    // Side rails, the hinge tube across the middle and the rolled edges.
    for (double side : {-1.0, 1.0}) {
        Frame rail;
        // The rails are 0.08 wide, with their outer faces at x ±1.65; the tubes at z ±3.35 roll
        // the plate's free ends.
        rail.origin = P(side * (k_gate_half_x - 0.04), 0.1, 0);
        mesh_box(m, rail, {0.04, 0.06, k_gate_half_z}, steel);
        mesh_tube(
            m, {P(-k_gate_half_x, 0.06, side * k_gate_half_z), P(k_gate_half_x, 0.06, side * k_gate_half_z)},
            {0.05, 0.05}, tube(steel, 8, true));
    }
    mesh_tube(m, {P(-k_gate_half_x - 0.07, 0.1, 0), P(k_gate_half_x + 0.07, 0.1, 0)}, {0.1, 0.1},
              tube(dark, 12, true));
    return one_submesh(std::move(m));
}

ModelMesh startgate_post_model() {
    Submesh m;
    m.material = Material{30, 1, 0.4, 0.4, 0.4};
    Frame post;
    post.origin = P(0, 1.15, 0);
    // The post spans y 0 … 2.3, the cap 2.30 … 2.36 sits on top of it, and the base plate spans y
    // 0 … 0.05, 0.7 ft square round its foot.
    mesh_box(m, post, {0.12, 1.15, 0.12}, atlas_inset(k_gate_paint, k_gate_size, 2));
    Frame cap;
    cap.origin = P(0, 2.33, 0);
    mesh_box(m, cap, {0.15, 0.03, 0.15}, atlas_inset(k_gate_dark, k_gate_size, 2));
    Frame base;
    base.origin = P(0, 0.025, 0);
    mesh_box(m, base, {0.35, 0.025, 0.35}, atlas_inset(k_gate_steel, k_gate_size, 2));
    return one_submesh(std::move(m));
}

StatuePictures startgate_pictures() {
    PaintLayers p =
        paint_make(k_gate_size, k_gate_size, Colour{0.5, 0.5, 0.52, 1}, Colour{0.4, 0.4, 0.4, 0.3});
    // Grating: u across the gate, t along it; rows of slots, hazard stripes at both free edges.
    auto slot = [](double u, double t) {
        // There are 16 slots across u and 24 along t, each filling the middle 60 % × 50 % of its
        // cell, and none within 0.12 of either end of t. For example, u = 0.03 gives frac 0.48,
        // which is inside a slot.
        return band(frac(u * 16), 0.2, 0.8, 0.08) * band(frac(t * 24), 0.25, 0.75, 0.08) *
               band(t, 0.12, 0.88, 0.01);
    };
    paint_colour(p, k_gate_grating, [&](double u, double t) {
        Colour c = colour_scale(Colour{0.6, 0.61, 0.63, 1}, 0.9 + 0.15 * noise01(121, u, t, 30));
        c = colour_mix(c, Colour{0.12, 0.12, 0.13, 1}, slot(u, t));
        double edge = std::min(t, 1 - t);
        double stripe = band(frac((u * 8 + t * 2)), 0, 0.5, 0.02);
        Colour hazard = colour_mix(Colour{0.1, 0.1, 0.1, 1}, Colour{0.96, 0.8, 0.1, 1}, stripe);
        // edge is the distance to the nearer end in t. The hazard weight is 1 up to edge 0.1 and 0
        // beyond 0.11, so the stripes cover only the slot-free ends.
        return colour_mix(c, hazard, 1 - smooth01((edge - 0.1) / 0.01));
    });
    paint_bumps(p, k_gate_grating, [&](double u, double t) { return -3 * slot(u, t); });
    paint_colour(p, k_gate_steel, [&](double u, double t) {
        return colour_scale(Colour{0.66, 0.67, 0.69, 1}, 0.9 + 0.15 * noise01(122, u, t, 25));
    });
    paint_colour(p, k_gate_dark, [&](double u, double t) {
        return colour_scale(Colour{0.2, 0.2, 0.22, 1}, 0.9 + 0.15 * noise01(123, u, t, 25));
    });
    paint_colour(p, k_gate_paint, [&](double u, double t) {
        Colour c = colour_scale(Colour{0.95, 0.45, 0.08, 1}, 0.92 + 0.1 * noise01(124, u, t, 20));
        return colour_mix(c, Colour{0.95, 0.95, 0.95, 1}, band(frac(t * 4), 0.0, 0.15, 0.01));
    });
    paint_spec(p, k_gate_grating, Colour{0.5, 0.5, 0.5, 1}, 30);
    paint_spec(p, k_gate_steel, Colour{0.6, 0.6, 0.6, 1}, 40);
    paint_spec(p, k_gate_dark, Colour{0.3, 0.3, 0.3, 1}, 20);
    paint_spec(p, k_gate_paint, Colour{0.4, 0.4, 0.4, 1}, 30);
    // The colour picture goes from raw bytes to ppm_encode instead of through pictures_of, so it
    // is a PPM while the normals and specular stay PNG.
    std::vector<uint8_t> rgb = canvas_bytes(p.colour, false);
    return StatuePictures{ppm_encode(rgb.data(), p.width, p.height), paint_normal_png(p, 0.6),
                          paint_spec_png(p)};
}

ModelMesh bannerframe_model() {
    Submesh m;
    m.material = Material{20, 1, 0.3, 0.3, 0.3};
    const AtlasRect pole = banner_rect(k_banner_pole), base = banner_rect(k_banner_base);
    for (double side : {-1.0, 1.0}) {
        mesh_tube(m, {P(side * k_banner_half_x, 0, 0), P(side * k_banner_half_x, 8.2, 0)}, {0.1, 0.1},
                  tube(pole, 10, true));
        Frame foot;
        foot.origin = P(side * k_banner_half_x, 0.03, 0);
        mesh_box(m, foot, {0.5, 0.03, 0.5}, base);
    }
    for (double y : {k_banner_bottom, k_banner_top})
        mesh_tube(m, {P(-k_banner_half_x, y, 0), P(k_banner_half_x, y, 0)}, {0.05, 0.05},
                  tube(pole, 8, false));
    // The cloth, one face each way, each reading left to right for its viewer.
    const AtlasRect cloth = banner_rect(k_banner_cloth);
    // The cloth stops 0.15 short of each pole centre and 0.06 inside each bar: x ±5.85, y 5.06 …
    // 7.44.
    const double x0 = k_banner_half_x - 0.15, y0 = k_banner_bottom + 0.06, y1 = k_banner_top - 0.06;
    for (double facing : {-1.0, 1.0}) {
        int first = int(m.vertices.size());
        const double corners[4][2] = {{-1, 0}, {1, 0}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            MeshVertex v;
            // Seen from the facing side, the viewer's right is -x when facing -z, +x when facing +z.
            v.position = P(c[0] * x0 * facing, y0 + (y1 - y0) * c[1], 0.012 * facing);
            // The face lies 0.012 ft to its own side of z = 0, with its normal pointing that way,
            // so the two faces never coincide.
            v.normal = P(0, 0, facing);
            v.u = cloth.u0 + (cloth.u1 - cloth.u0) * (c[0] + 1) / 2;
            // u runs from u0 at corner x −1 to u1 at +1, the bottom corners take t1 and the top
            // corners t0, so the picture stands upright and unmirrored for each viewer.
            v.t = cloth.t1 + (cloth.t0 - cloth.t1) * c[1];
            m.vertices.push_back(v);
        }
        // Seen from the facing side, the corners go bottom-left, bottom-right, top-right,
        // top-left, so both quads wind the same way towards their viewer.
        m.triangles.push_back({first, first + 1, first + 2});
        m.triangles.push_back({first, first + 2, first + 3});
    }
    return one_submesh(std::move(m));
}

StatuePictures bannerframe_pictures() {
    PaintLayers p =
        paint_make(k_banner_width, k_banner_height, Colour{0.3, 0.3, 0.3, 1}, Colour{0.1, 0.1, 0.1, 0.1});
    const PixelRect c = k_banner_cloth;
    paint_colour(p, c, [&](double u, double t) {
        Colour base = colour_mix(Colour{0.05, 0.18, 0.42, 1}, Colour{0.0, 0.5, 0.55, 1}, smooth01(u));
        // Chequered ends, a bright rule along the top and bottom.
        double end = std::min(u, 1 - u);
        // The outer 0.075 of u at each end, about 38 pixels, takes a chequer of 64 columns by 10
        // rows.
        bool dark_square = (int(std::floor(u * 64)) + int(std::floor(t * 10))) % 2 == 0;
        if (end < 0.075) base = dark_square ? Colour{0.06, 0.06, 0.06, 1} : Colour{0.95, 0.95, 0.95, 1};
        return colour_mix(base, Colour{0.98, 0.78, 0.1, 1},
                          band(t, 0.05, 0.1, 0.005) + band(t, 0.9, 0.95, 0.005));
    });
    // The banner is drawn 11.7 × 2.3 ft from a 512 × 160 picture, so its text is narrowed to keep
    // its proportions.
    const double stretch = (2 * (k_banner_half_x - 0.15) / (k_banner_top - k_banner_bottom - 0.12)) /
                           (double(c.x1 - c.x0) / double(c.y1 - c.y0));
    // The cloth shows 11.7 ft by 2.38 ft, about 4.92:1, from a 3.2:1 rectangle, so stretch ≈ 1.54
    // and the font gets 1/stretch ≈ 0.65.
    FontFace* face = font_open("DejaVuSans-Bold.ttf", 92, 1 / stretch);
    if (face) {
        const char* text = "KORVANE";
        double w = font_text_width(face, text);
        font_draw_outlined(p.colour, face, text, (c.x0 + c.x1) / 2.0 - w / 2, c.y0 + 114, Colour{1, 1, 1, 1},
                           Colour{0.02, 0.05, 0.12, 1}, 3);
        font_close(face);
    }
    paint_colour(p, k_banner_pole, [&](double u, double) {
        // Brightness 0.8 + 0.25·cos(2πu) runs from 0.55 to 1.05 round the tube and is the same at
        // u = 0 and u = 1, so no seam shows.
        return colour_scale(Colour{0.75, 0.76, 0.78, 1}, 0.8 + 0.25 * std::cos(2 * k_pi * u));
    });
    paint_colour(p, k_banner_base, [&](double u, double t) {
        return colour_scale(Colour{0.25, 0.25, 0.27, 1}, 0.9 + 0.15 * noise01(131, u, t, 20));
    });
    paint_spec(p, k_banner_pole, Colour{0.7, 0.7, 0.7, 1}, 50);
    return pictures_of(p, 0.5);
}
