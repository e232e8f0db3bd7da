/*
 * Draws each trackside sprite and ground decal on an RGBA canvas, then hands it to finish, which
 * keeps the raw bytes beside a PNG encoding along with the size and aspect. People follow one
 * path: a Person holds colours and a pose, a Figure turns height fractions into pixels, hands
 * places the hands for the pose, and draw_person paints an outline pass and then a colour pass.
 * Crowd members get their colours and pose from hashes of a seed and their index. The marshal,
 * starter and lap-board pictures start from a fixed Person and draw a flag or card after the
 * figure, so it lies in front. Trees, banner folds and decals are computed pixel by pixel from
 * noise.
 */
#include "object_textures.h"

#include "canvas.h"
#include "font_render.h"
#include "image_writer.h"
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

// Hermite ease that goes from 0 at lo to 1 at hi and is clamped outside that range. lo may be
// greater than hi: smoothstep(8, 0, depth) falls from 1 at depth 0 to 0 at depth 8. lo and hi must
// differ.
double smoothstep(double lo, double hi, double v) {
    double t = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Each colour channel is multiplied by k and clamped to [0, 1], and alpha is left unchanged. So k
// above 1 brightens only until a channel saturates: a red of 0.85 times 1.3 gives 1.0.
Colour shade(Colour c, double k) {
    return Colour{std::clamp(c.r * k, 0.0, 1.0), std::clamp(c.g * k, 0.0, 1.0), std::clamp(c.b * k, 0.0, 1.0),
                  c.a};
}

// Aspect is width over height: the 256 × 512 trees give 0.5 and the 512 × 128 banners give 4. The
// same bytes are PNG-encoded at 4 channels per pixel.
ObjectTexture finish(const std::string& name, const Canvas& canvas) {
    std::vector<uint8_t> rgba = canvas_bytes(canvas, true);
    return ObjectTexture{name,
                         png_encode(rgba.data(), canvas.width, canvas.height, 4),
                         double(canvas.width) / canvas.height,
                         canvas.width,
                         canvas.height,
                         rgba};
}

// ---- People ---------------------------------------------------------------------------------

enum class Arms { Down, Up, OneUp, Holding, Folded };

// Skin, hair, top, legs and shoes have no defaults, so every builder in this file sets all five
// before drawing.
struct Person {
    Colour skin, hair, top, legs, shoes;
    bool cap = false;
    Colour cap_colour{0, 0, 0, 1};
    bool vest = false; // a marshal's high-visibility vest over the top
    Arms arms = Arms::Down;
    double stride = 0; // legs apart, as in walking (fraction of the height)
};

// Points of the drawn figure, in pixels, for a person of height h standing at (cx, base).
struct Figure {
    double cx, base, h;
    // f is a fraction of the height measured up from the feet. Image y grows downwards, hence the
    // subtraction; values above 1 reach over the head, as the raised hands at 1.12 do.
    double y(double f) const { return base - f * h; }
    // Horizontal offsets are also in units of height, so a figure keeps its proportions at any
    // size. Negative f lies to the picture's left.
    double x(double f) const { return cx + f * h; }
};

// The hands' positions for a pose; left is the picture's left.
void hands(const Figure& f, Arms arms, double& lx, double& ly, double& rx, double& ry) {
    // Each of the five poses sets all four outputs. Folded crosses the arms: the left hand ends
    // right of centre and the right hand left of it.
    switch (arms) {
    case Arms::Down:
        lx = f.x(-0.16), ly = f.y(0.46), rx = f.x(0.16), ry = f.y(0.46);
        break;
    case Arms::Up:
        lx = f.x(-0.2), ly = f.y(1.12), rx = f.x(0.2), ry = f.y(1.12);
        break;
    case Arms::OneUp:
        lx = f.x(-0.16), ly = f.y(0.46), rx = f.x(0.24), ry = f.y(1.1);
        break;
    case Arms::Holding:
        lx = f.x(-0.1), ly = f.y(0.62), rx = f.x(0.1), ry = f.y(0.62);
        break;
    case Arms::Folded:
        lx = f.x(0.06), ly = f.y(0.68), rx = f.x(-0.06), ry = f.y(0.68);
        break;
    }
}

// Draws a person: a dark outline first (so figures read against each other and the sky), then the
// shapes in their colours.
void draw_person(Canvas& c, const Figure& f, const Person& p) {
    const double h = f.h;
    // The hands are preset to the feet point, and those values stay if no case in hands matches.
    double lx = f.cx, ly = f.base, rx = f.cx, ry = f.base;
    hands(f, p.arms, lx, ly, rx, ry);
    double shoulder_y = f.y(0.8), hip_y = f.y(0.5);
    // Stride pushes each foot further out by that fraction of the height. With stride 0.1 and h
    // 186, each foot moves 18.6 px beyond the 13 px of standing.
    double lfoot = f.x(-0.07 - p.stride), rfoot = f.x(0.07 + p.stride);
    // Widths scale with the height, but the outline is never under 1.5 px, so small figures still
    // get one. For h 100, 0.012 × 100 = 1.2, which is raised to 1.5.
    const double limb = 0.075 * h, arm = 0.06 * h, o = std::max(1.5, 0.012 * h);
    const Colour outline{0.08, 0.07, 0.06, 1};
    // Pass 0 draws every shape widened by 2o in the outline colour. Pass 1 redraws them at true
    // size on top, leaving a rim about o wide around the whole silhouette. Within a pass, later
    // shapes cover earlier ones, so the order legs, arms, body, hands, head sets what is in front.
    for (int pass = 0; pass < 2; ++pass) {
        double grow = pass == 0 ? o * 2 : 0;
        auto col = [&](Colour k) { return pass == 0 ? outline : k; };
        // Legs and shoes.
        canvas_line(c, f.x(-0.05), hip_y, lfoot, f.y(0.03), limb + grow, col(p.legs));
        canvas_line(c, f.x(0.05), hip_y, rfoot, f.y(0.03), limb + grow, col(p.legs));
        // Rects grow by half the extra width on each side, matching the lines, which are widened
        // by the full grow.
        canvas_rect(c, lfoot - 0.06 * h - grow / 2, f.y(0.04) - grow / 2, lfoot + 0.03 * h + grow / 2,
                    f.base + grow / 2, 0.01 * h, col(p.shoes));
        canvas_rect(c, rfoot - 0.03 * h - grow / 2, f.y(0.04) - grow / 2, rfoot + 0.06 * h + grow / 2,
                    f.base + grow / 2, 0.01 * h, col(p.shoes));
        // Arms behind the body when down, in front when raised.
        canvas_line(c, f.x(-0.11), shoulder_y, lx, ly, arm + grow, col(p.top));
        canvas_line(c, f.x(0.11), shoulder_y, rx, ry, arm + grow, col(p.top));
        // Body.
        canvas_rect(c, f.x(-0.12) - grow / 2, f.y(0.84) - grow / 2, f.x(0.12) + grow / 2,
                    f.y(0.47) + grow / 2, 0.05 * h, col(p.top));
        // Hands and head.
        canvas_disc(c, lx, ly, 0.035 * h + grow / 2, col(p.skin));
        canvas_disc(c, rx, ry, 0.035 * h + grow / 2, col(p.skin));
        canvas_disc(c, f.cx, f.y(0.91), 0.068 * h + grow / 2, col(p.skin));
        // Hair, cap and vest are drawn only in the colour pass, so they get no outline of their
        // own. They sit inside the head and body silhouettes, which are already outlined.
        if (pass == 1) {
            canvas_arc(c, f.cx, f.y(0.91), 0, 0.07 * h, -k_pi / 2, k_pi / 2, p.hair);
            if (p.cap) {
                canvas_arc(c, f.cx, f.y(0.915), 0, 0.074 * h, -k_pi / 2, k_pi / 2, p.cap_colour);
                canvas_rect(c, f.x(-0.02), f.y(0.925), f.x(0.11), f.y(0.905), 0.005 * h, p.cap_colour);
            }
            if (p.vest) {
                const Colour orange{1.0, 0.45, 0.05, 1}, band{0.92, 0.92, 0.85, 1};
                canvas_rect(c, f.x(-0.12), f.y(0.82), f.x(0.12), f.y(0.52), 0.04 * h, orange);
                // The light band is drawn after the orange so it lies across it.
                canvas_rect(c, f.x(-0.12), f.y(0.66), f.x(0.12), f.y(0.63), 0, band);
            }
        }
    }
}

// The hash of seed and i is taken modulo the list size, so colours must not be empty.
Colour pick(uint32_t seed, int i, const std::vector<Colour>& colours) {
    return colours[noise_hash(seed, i, 17) % colours.size()];
}

const std::vector<Colour> k_skins = {
    {0.96, 0.80, 0.68, 1}, {0.87, 0.67, 0.52, 1}, {0.67, 0.47, 0.33, 1}, {0.45, 0.30, 0.21, 1}};
const std::vector<Colour> k_hair = {{0.15, 0.10, 0.07, 1},
                                    {0.35, 0.22, 0.12, 1},
                                    {0.75, 0.60, 0.35, 1},
                                    {0.08, 0.08, 0.08, 1},
                                    {0.55, 0.55, 0.55, 1}};
const std::vector<Colour> k_tops = {{0.85, 0.12, 0.10, 1}, {0.12, 0.30, 0.70, 1}, {0.95, 0.95, 0.93, 1},
                                    {0.10, 0.10, 0.12, 1}, {0.95, 0.75, 0.10, 1}, {0.20, 0.55, 0.25, 1},
                                    {0.55, 0.20, 0.55, 1}, {0.45, 0.70, 0.85, 1}, {0.90, 0.45, 0.10, 1}};
const std::vector<Colour> k_legs = {
    {0.15, 0.20, 0.35, 1}, {0.22, 0.22, 0.24, 1}, {0.40, 0.35, 0.25, 1}, {0.30, 0.40, 0.55, 1}};

// Person i uses indices 5i to 5i + 4 for its five picks, so no two people or attributes share a
// hash input: person 2 uses 10 to 14.
Person person_random(uint32_t seed, int i) {
    Person p;
    p.skin = pick(seed, i * 5 + 0, k_skins);
    p.hair = pick(seed, i * 5 + 1, k_hair);
    p.top = pick(seed, i * 5 + 2, k_tops);
    p.legs = pick(seed, i * 5 + 3, k_legs);
    p.shoes = Colour{0.12, 0.11, 0.10, 1};
    // A separate hash decides the cap and the pose. r % 3 == 0 gives a cap, and r % 7 of 1, 2 or 3
    // chooses Up, OneUp or Folded. The other four residues leave the arms down.
    uint32_t r = noise_hash(seed, i, 99);
    p.cap = r % 3 == 0;
    // The cap colour comes from the tops palette, so it can match the person's top.
    p.cap_colour = pick(seed, i * 5 + 4, k_tops);
    p.arms = r % 7 == 1 ? Arms::Up : r % 7 == 2 ? Arms::OneUp : r % 7 == 3 ? Arms::Folded : Arms::Down;
    return p;
}

// ---- Trees ----------------------------------------------------------------------------------

struct Blob {
    // A circle of the crown in pixels: centre and radius.
    double x, y, r;
};

} // namespace

ObjectTexture texture_tree(TreeKind kind) {
    const int w = 256, h = 512;
    // The background's alpha is 0, so pixels no shape reaches stay transparent.
    Canvas c = canvas_make(w, h, Colour{0.2, 0.3, 0.15, 0});
    const uint32_t seed = kind == TreeKind::Broadleaf ? 301 : 302;
    if (kind == TreeKind::Broadleaf) {
        // Trunk and two limbs, then a crown of overlapping leafy clumps lit from above.
        const Colour bark{0.30, 0.22, 0.15, 1};
        canvas_line(c, 128, 510, 126, 300, 22, bark);
        canvas_line(c, 126, 360, 92, 270, 10, bark);
        canvas_line(c, 127, 340, 168, 262, 10, bark);
        std::vector<Blob> blobs;
        for (int i = 0; i < 34; ++i) {
            // An angle uniform around the circle and a distance that is the square root of a
            // uniform value spread the centres evenly over the ellipse, which is 78 px across and
            // 130 px down from (128, 190), instead of bunching them at its middle.
            double a = noise_unit(seed, i, 1) * 2 * k_pi, d = std::sqrt(noise_unit(seed, i, 2));
            blobs.push_back(Blob{128 + std::cos(a) * d * 78, 190 + std::sin(a) * d * 130,
                                 30 + 22 * noise_unit(seed, i, 3)});
        }
        // Each pixel tests 16 subsamples against all 34 blobs. The coverage hits/16 then becomes
        // the blend amount, which anti-aliases the crown's edge.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int hits = 0;
                double depth = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                        // The same noise is added to every radius, which makes the outline ragged.
                        // A subsample is inside the crown when its best margin (radius plus ragged
                        // minus distance) is positive.
                        double ragged = 6 * noise_fbm(seed + 7, px / 9, py / 9, 2);
                        double best = -1e9;
                        for (const Blob& b : blobs)
                            best = std::max(best, b.r + ragged - std::hypot(px - b.x, py - b.y));
                        if (best > 0) {
                            ++hits;
                            // depth keeps the largest margin, meaning how far inside a blob's edge
                            // the deepest subsample lies.
                            depth = std::max(depth, best);
                        }
                    }
                if (!hits) continue;
                double leaves = noise_fbm(seed + 3, x / 7.0, y / 7.0, 3);
                // Light gains 0.45 at the top, nothing at y 330 and goes negative below. It varies
                // with leaf noise and loses up to 0.2 within 8 px of the crown's edge. For y 165,
                // leaves 0 and depth 10: 0.75 + 0.225 = 0.975.
                double light = 0.75 + 0.45 * (1 - y / 330.0) + 0.25 * leaves - 0.2 * smoothstep(8, 0, depth);
                Colour green = shade(Colour{0.23, 0.40, 0.15, 1}, light);
                canvas_blend(c, x, y, green, hits / 16.0);
            }
    } else {
        // A narrow spire of drooping tiers on a short trunk.
        const Colour bark{0.28, 0.20, 0.14, 1};
        canvas_line(c, 128, 510, 128, 430, 16, bark);
        // Rows from 470 down keep only the trunk drawn above.
        for (int y = 0; y < 470; ++y)
            for (int x = 0; x < w; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                        double t = (py - 12) / 450; // 0 at the tip, 1 at the lowest tier
                        if (t < 0) continue;
                        // t × 9 splits the height into nine tiers. tier runs from 0 to 1 within
                        // each one, so every tier is narrow at its top and widest at its lower
                        // edge.
                        double tier = std::fmod(t * 9, 1.0);
                        // The half width grows from 14 px at the tip to 110 px at the bottom,
                        // before the tier factor. At t 0.5, halfway through a tier: (14 + 48) ×
                        // 0.86 ≈ 53 px.
                        double half = (14 + 96 * t) * (0.72 + 0.28 * tier);
                        half += 7 * noise_fbm(seed + 5, px / 6, py / 6, 2);
                        if (std::fabs(px - 128) < half) ++hits;
                    }
                if (!hits) continue;
                double needles = noise_fbm(seed + 3, x / 5.0, y / 5.0, 3);
                // side runs from about −1.16 at x 0 to 1.15 at x 255, brightening the right and
                // darkening the left by up to 0.2 × side.
                double side = (x - 128) / 110.0;
                double light = 0.85 + 0.2 * side + 0.3 * needles;
                canvas_blend(c, x, y, shade(Colour{0.13, 0.28, 0.16, 1}, light), hits / 16.0);
            }
    }
    return finish(kind == TreeKind::Broadleaf ? "tree-broadleaf.png" : "tree-conifer.png", c);
}

ObjectTexture texture_spectators(int variant) {
    const int w = 512, h = 256;
    Canvas c = canvas_make(w, h, Colour{0.5, 0.5, 0.5, 0});
    uint32_t seed = 400 + uint32_t(variant);
    // A back row, a little smaller and higher, then the front row.
    for (int row = 0; row < 2; ++row) {
        // The back row has seven people and the front row eight.
        int n = row == 0 ? 7 : 8;
        for (int i = 0; i < n; ++i) {
            double jitter = noise_unit(seed, i, row + 10) - 0.5;
            // Slots are evenly spaced across the width, with up to ±0.175 of a slot of jitter. The
            // back row is shifted by half a slot so its people fall between the front row's. The
            // front row's person 0 sits near x 32.
            double cx = (i + 0.5 + 0.35 * jitter) * w / n + (row == 0 ? w / (2.0 * n) : 0);
            double height = (row == 0 ? 170 : 200) * (0.86 + 0.14 * noise_unit(seed, i, row + 20));
            if (noise_unit(seed, i, row + 30) < 0.12) height *= 0.7; // a child
            double base = row == 0 ? 236 : 254;
            // The half-slot shift can push the back row's last centre to about x 512, so any
            // back-row centre within 20 px of the right edge is dropped.
            if (row == 0 && cx > w - 20) continue;
            // The rows' seeds differ by 31, so people at the same index in the two rows differ.
            Person p = person_random(seed + uint32_t(row) * 31, i);
            if (row == 0) {
                // The back row's clothes are darkened to 80 percent, setting them apart from the
                // front row drawn over them.
                p.top = shade(p.top, 0.8);
                p.legs = shade(p.legs, 0.8);
            }
            // The back row is drawn first, so front-row figures cover it where they overlap.
            draw_person(c, Figure{cx, base, height}, p);
        }
    }
    return finish("spectators-" + std::to_string(variant) + ".png", c);
}

ObjectTexture texture_banner(int variant) {
    const int w = 512, h = 128;
    struct Design {
        const char* text;
        Colour cloth, ink, trim;
        int pattern; // 0 chevrons, 1 chequered ends, 2 stripes, 3 diamonds, 4 chequered all over
    };
    const Design designs[k_banner_variants] = {
        {"TARNWICK MX", {0.08, 0.20, 0.55, 1}, {1, 1, 1, 1}, {1.0, 0.80, 0.10, 1}, 0},
        {"RACE DAY", {1.0, 0.82, 0.10, 1}, {0.05, 0.05, 0.05, 1}, {0.05, 0.05, 0.05, 1}, 1},
        {"MOTOCROSS", {0.80, 0.08, 0.08, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, 2},
        {"HOLESHOT", {0.06, 0.06, 0.07, 1}, {0.45, 0.90, 0.20, 1}, {0.45, 0.90, 0.20, 1}, 3},
        {"", {0.95, 0.95, 0.95, 1}, {0.1, 0.45, 0.15, 1}, {0.1, 0.45, 0.15, 1}, 4},
    };
    // Larger variants wrap round: 7 picks design 2. variant must not be negative.
    const Design& d = designs[variant % k_banner_variants];
    Canvas c = canvas_make(w, h, d.cloth);
    switch (d.pattern) {
    case 0:
        for (int k = 0; k < 3; ++k)
            for (int side = 0; side < 2; ++side) {
                // Three chevrons at each end, 22 px apart. dir mirrors the right end's strokes, so
                // both sets point towards the middle.
                double x0 = side == 0 ? 14 + 22 * k : w - 14 - 22 * k;
                double dir = side == 0 ? 1 : -1;
                canvas_line(c, x0, 24, x0 + dir * 20, 64, 9, d.trim);
                canvas_line(c, x0 + dir * 20, 64, x0, 104, 9, d.trim);
            }
        break;
    case 1:
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    if ((i + j) % 2 == 0) {
                        // A 4 × 4 chequer of 16 px squares fills the outer 64 px at each end, rows
                        // 32 to 96, with only the cells where i + j is even filled.
                        double x0 = (side == 0 ? 0 : w - 64) + i * 16, y0 = 32 + j * 16;
                        canvas_rect(c, x0, y0, x0 + 16, y0 + 16, 0, d.trim);
                    }
        break;
    case 2:
        canvas_rect(c, 0, 10, w, 18, 0, d.trim);
        canvas_rect(c, 0, h - 18, w, h - 10, 0, d.trim);
        break;
    case 3:
        for (int i = 0; i < 2; ++i) {
            double cx = i == 0 ? 40 : w - 40;
            // |dx|/28 + |dy|/32 ≤ 1 is a diamond 56 px wide and 64 px tall centred on (cx, 64). It
            // fits inside the 60 × 68 box passed to canvas_fill.
            canvas_fill(c, d.trim, int(cx - 30), 30, int(cx + 30), 98, [=](double x, double y) {
                return std::fabs(x - cx) / 28 + std::fabs(y - 64) / 32 <= 1;
            });
        }
        break;
    case 4:
        // 16 × 4 squares of 32 px cover the whole 512 × 128 cloth.
        for (int i = 0; i < w / 32; ++i)
            for (int j = 0; j < h / 32; ++j)
                if ((i + j) % 2 == 0) canvas_rect(c, i * 32, j * 32, i * 32 + 32, j * 32 + 32, 0, d.ink);
        break;
    }
    // An empty text means the design is pattern only, with no lettering.
    if (d.text[0]) {
        // The lettering fills the cloth between the end patterns, narrowed to fit.
        const double room = w - 2 * 84;
        FontFace* face = font_open("DejaVuSans-Bold.ttf", 64, 0.92);
        double tw = face ? font_text_width(face, d.text) : 0;
        // If the measured text is wider than the 344 px of room, the face is reopened with its
        // last argument scaled by room/tw. A text measuring 430 px is reopened at 0.92 × 0.8 =
        // 0.736 and measured again.
        if (face && tw > room) {
            font_close(face);
            face = font_open("DejaVuSans-Bold.ttf", 64, 0.92 * room / tw);
            tw = face ? font_text_width(face, d.text) : 0;
        }
        // If no face could be opened, the banner keeps its pattern without lettering.
        if (face) {
            font_draw(c, face, d.text, (w - tw) / 2, 88, d.ink);
            font_close(face);
        }
    }
    // A hem along the top and bottom, and eyelets at the corners.
    canvas_rect(c, 0, 0, w, 4, 0, shade(d.cloth, 0.7));
    canvas_rect(c, 0, h - 4, w, h, 0, shade(d.cloth, 0.7));
    // Eyelets go 8 px in from each of the four corners.
    for (double x : {8.0, w - 8.0})
        for (double y : {8.0, h - 8.0})
            canvas_ring(c, x, y, 2.5, 5, Colour{0.75, 0.75, 0.75, 1});
    // The cloth hangs a little: darker folds across it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A sine across x with a period of about 239 px (2π × 38), its phase shifted by value
            // noise over x alone. Each fold therefore runs the full height, and darkens by up to
            // 10 percent where fold reaches 1.
            double fold =
                0.5 + 0.5 * std::sin(x / 38.0 + 1.3 * noise_value(500 + uint32_t(variant), x / 60.0, 0.5));
            canvas_blend(c, x, y, Colour{0, 0, 0, 1}, 0.10 * fold);
        }
    return finish("banner-" + std::to_string(variant) + ".png", c);
}

namespace {

// arms stays at Down, for the caller to set. The lap-board marshal reuses this look with the vest
// removed and a different top.
Person marshal() {
    Person p;
    p.skin = k_skins[1];
    p.hair = k_hair[1];
    p.top = Colour{0.20, 0.22, 0.28, 1};
    p.legs = Colour{0.18, 0.18, 0.20, 1};
    p.shoes = Colour{0.10, 0.09, 0.08, 1};
    p.cap = true;
    p.cap_colour = Colour{0.95, 0.95, 0.92, 1};
    p.vest = true;
    return p;
}

// A flag on a pole from (x0, y0) to (x1, y1), its cloth waving out to the side given by `side`.
void draw_flag(Canvas& c, double x0, double y0, double x1, double y1, double side, Colour cloth,
               bool chequered) {
    canvas_line(c, x0, y0, x1, y1, 4, Colour{0.35, 0.30, 0.25, 1});
    double len = 78, depth = 52;
    // The fill box spans the cloth's length on whichever side `side` points. The 14 px below depth
    // covers the 6 px droop plus up to 7 px of wave.
    canvas_fill(c, cloth, int(std::min(x1, x1 + side * len)) - 2, int(y1) - 4,
                int(std::max(x1, x1 + side * len)) + 2, int(y1 + depth + 14), [=](double x, double y) {
                    // u runs from 0 at the pole to 1 at the free end, for either side. v is the
                    // fraction down the cloth after a wave that grows along u and a 6 px droop are
                    // subtracted, so the free end hangs lower.
                    double u = (x - x1) * side / len;
                    if (u < 0 || u > 1) return false;
                    double wave = 7 * std::sin(u * 2 * k_pi * 1.2) * u;
                    double v = (y - y1 - wave - u * 6) / depth;
                    return v >= 0 && v <= 1;
                });
    if (chequered)
        canvas_fill(c, Colour{0.05, 0.05, 0.05, 1}, int(std::min(x1, x1 + side * len)) - 2, int(y1) - 4,
                    int(std::max(x1, x1 + side * len)) + 2, int(y1 + depth + 14), [=](double x, double y) {
                        double u = (x - x1) * side / len;
                        if (u < 0 || u > 1) return false;
                        double wave = 7 * std::sin(u * 2 * k_pi * 1.2) * u;
                        double v = (y - y1 - wave - u * 6) / depth;
                        if (v < 0 || v > 1) return false;
                        // Six columns by four rows in the cloth's own u and v, so the chequer
                        // bends with the wave.
                        return (int(u * 6) + int(v * 4)) % 2 == 0;
                    });
}

// A hand-held card with text, centred at (cx, cy).
void draw_card(Canvas& c, double cx, double cy, double w, double h, const char* text, Colour card,
               Colour ink) {
    // A dark border 2 px wider on every side is drawn first, then the card on top of it.
    canvas_rect(c, cx - w / 2 - 2, cy - h / 2 - 2, cx + w / 2 + 2, cy + h / 2 + 2, 3,
                Colour{0.1, 0.1, 0.1, 1});
    canvas_rect(c, cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, 3, card);
    // An empty text leaves a blank card.
    if (!text[0]) return;
    // The font size is 62 percent of the card's height, and the text is centred on its measured
    // width.
    FontFace* face = font_open("DejaVuSans-Bold.ttf", int(h * 0.62));
    if (!face) return;
    double tw = font_text_width(face, text);
    font_draw(c, face, text, cx - tw / 2, cy + h * 0.23, ink);
    font_close(face);
}

constexpr int k_person_size = 256;
// Every person picture is 256 px square, with a figure 186 px tall standing at (128, 252). Hands
// raised to 1.12 h reach about y 44.
const Figure k_figure{128, 252, 186};

} // namespace

ObjectTexture texture_marshal(bool waving) {
    Canvas c = canvas_make(k_person_size, k_person_size, Colour{0.5, 0.5, 0.5, 0});
    Person p = marshal();
    const Colour yellow{1.0, 0.88, 0.05, 1};
    if (waving) {
        p.arms = Arms::OneUp;
        draw_person(c, k_figure, p);
        // x(0.24), y(1.1) is the raised right hand of the OneUp pose in hands, so the pole runs
        // through the hand. Changing that pose means changing this too.
        double hx = k_figure.x(0.24), hy = k_figure.y(1.1);
        draw_flag(c, hx - 6, hy + 30, hx + 6, hy - 22, 1, yellow, false);
    } else {
        p.arms = Arms::Down;
        draw_person(c, k_figure, p);
        // The furled flag held down at the side.
        double hx = k_figure.x(0.16), hy = k_figure.y(0.46);
        canvas_line(c, hx, hy - 40, hx + 4, hy + 50, 4, Colour{0.35, 0.30, 0.25, 1});
        canvas_line(c, hx + 1, hy - 36, hx + 3, hy + 10, 10, yellow);
    }
    return finish(waving ? "marshal-flag.png" : "marshal-clear.png", c);
}

ObjectTexture texture_starter(int board) {
    Canvas c = canvas_make(k_person_size, k_person_size, Colour{0.5, 0.5, 0.5, 0});
    Person p;
    p.skin = k_skins[0];
    p.hair = k_hair[2];
    p.top = Colour{0.96, 0.96, 0.94, 1};
    p.legs = Colour{0.12, 0.12, 0.14, 1};
    p.shoes = Colour{0.08, 0.08, 0.08, 1};
    p.cap = true;
    p.cap_colour = Colour{0.1, 0.2, 0.5, 1};
    const Colour card{0.98, 0.98, 0.96, 1}, ink{0.05, 0.05, 0.05, 1};
    switch (board) {
    case 0: // the 30-second card held high
        p.arms = Arms::Up;
        draw_person(c, k_figure, p);
        draw_card(c, k_figure.cx, k_figure.y(1.2), 84, 52, "30", card, ink);
        break;
    case 1: // the card turned sideways: the gate drops any moment
        p.arms = Arms::Up;
        draw_person(c, k_figure, p);
        draw_card(c, k_figure.cx, k_figure.y(1.17), 14, 84, "", card, ink);
        break;
    case 2: // arms down, card at the side
        p.arms = Arms::Down;
        draw_person(c, k_figure, p);
        draw_card(c, k_figure.x(0.2), k_figure.y(0.42), 12, 60, "", card, ink);
        break;
    case 3: // walking off
        p.arms = Arms::Holding;
        p.stride = 0.1;
        draw_person(c, k_figure, p);
        draw_card(c, k_figure.x(0.02), k_figure.y(0.6), 60, 40, "30", card, ink);
        break;
    default: // standing aside
        p.arms = Arms::Folded;
        draw_person(c, k_figure, p);
        break;
    }
    // The file number is board + 1, so board 0 writes starter-1.png. Boards past 3 all draw the
    // folded pose but keep their own numbers.
    return finish("starter-" + std::to_string(board + 1) + ".png", c);
}

ObjectTexture texture_lap_board(int board) {
    Canvas c = canvas_make(k_person_size, k_person_size, Colour{0.5, 0.5, 0.5, 0});
    Person p = marshal();
    p.vest = false;
    p.top = Colour{0.10, 0.12, 0.25, 1};
    // The names follow the switch's cases 0 to 3 in order.
    const char* names[4] = {"lapboard-1.png", "lapboard-last.png", "lapboard-two.png", "lapboard-finish.png"};
    double hx, hy;
    switch (board) {
    case 0: // standing by, the board resting against the legs
        p.arms = Arms::Holding;
        draw_person(c, k_figure, p);
        draw_card(c, k_figure.cx, k_figure.y(0.52), 56, 40, "", Colour{0.98, 0.98, 0.96, 1},
                  Colour{0, 0, 0, 1});
        break;
    case 1: // last lap: the white flag
        p.arms = Arms::OneUp;
        draw_person(c, k_figure, p);
        hx = k_figure.x(0.24), hy = k_figure.y(1.1);
        draw_flag(c, hx - 6, hy + 30, hx + 6, hy - 22, 1, Colour{0.98, 0.98, 0.98, 1}, false);
        break;
    case 2: // two laps to go: the card held up
        p.arms = Arms::Up;
        draw_person(c, k_figure, p);
        draw_card(c, k_figure.cx, k_figure.y(1.2), 70, 60, "2", Colour{0.98, 0.98, 0.96, 1},
                  Colour{0, 0, 0, 1});
        break;
    default: // the chequered flag
        p.arms = Arms::OneUp;
        draw_person(c, k_figure, p);
        hx = k_figure.x(0.24), hy = k_figure.y(1.1);
        // side −1 makes the chequered flag wave to the picture's left.
        draw_flag(c, hx - 6, hy + 30, hx + 6, hy - 22, -1, Colour{0.98, 0.98, 0.98, 1}, true);
        break;
    }
    // A board above 3 takes the finish name, which matches the chequered flag drawn by the default
    // case.
    return finish(names[std::clamp(board, 0, 3)], c);
}

ObjectTexture texture_line_decal() {
    const int n = 64;
    Canvas c = canvas_make(n, n, Colour{1, 1, 1, 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The same soft edge on all four sides, so the picture stays the same turned either way.
            double ex = std::min(x + 0.5, n - x - 0.5) / n, ey = std::min(y + 0.5, n - y - 0.5) / n;
            double edge = smoothstep(0.0, 0.12, ex) * smoothstep(0.0, 0.12, ey);
            double chalk = 0.75 + 0.25 * noise_fbm_periodic(610, (x + 0.5) / n, (y + 0.5) / n, 8, 2);
            // The clamp keeps the opacity within [0, 1] whatever range the noise returns.
            canvas_blend(c, x, y, Colour{0.97, 0.97, 0.94, 1}, std::clamp(edge * chalk * 0.92, 0.0, 1.0));
        }
    return finish("line.png", c);
}

ObjectTexture texture_chequer_decal() {
    const int n = 64;
    Canvas c = canvas_make(n, n, Colour{1, 1, 1, 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Black where exactly one of x and y is in the lower half of its range. That fills the
            // top-right and bottom-left quadrants, giving a 2 × 2 chequer.
            bool black = ((x < n / 2) != (y < n / 2));
            double chalk = 0.85 + 0.15 * noise_fbm_periodic(611, (x + 0.5) / n, (y + 0.5) / n, 8, 2);
            Colour colour = black ? Colour{0.06, 0.06, 0.06, 1} : Colour{0.96, 0.96, 0.94, 1};
            canvas_blend(c, x, y, colour, 0.9 * chalk);
        }
    return finish("chequer.png", c);
}
