/*
 * Paints the rider's body and helmet texture atlases procedurally from the colour schemes in two
 * fixed tables. paint_body and paint_head each start a PaintLayers canvas with paint_make, fill
 * every atlas region through paint_colour with a function of that region's u and t, then add
 * height through paint_bumps and shine through paint_spec on chosen regions. The public functions
 * repaint a whole atlas on each call and encode one layer of it. The bump and specular passes read
 * no scheme colours, so the normal and specular maps built from the first scheme serve every
 * variant.
 */
#include "rider_textures.h"

#include "noise.h"
#include "rider_models.h"
#include "texture_paint.h"

#include <algorithm>
#include <cmath>

namespace {

// Nothing below reads this value.
constexpr double k_pi = 3.14159265358979323846;

// Turns 0 … 255 channel values into 0 … 1 doubles, braced so each call fills one double[3] member
// of GearScheme; it is undefined again after the tables.
#define RGB(r, g, b)                                                                                         \
    { r / 255.0, g / 255.0, b / 255.0 }

// main, second, accent, pants, boots, gloves
const std::vector<GearScheme> k_body = {
    {"rider.png", RGB(28, 44, 96), RGB(236, 236, 236), RGB(240, 120, 30), RGB(28, 44, 96), RGB(236, 236, 236),
     RGB(30, 30, 34)},
    {"rider_body-alt1.png", RGB(196, 30, 40), RGB(24, 24, 26), RGB(244, 244, 244), RGB(24, 24, 26),
     RGB(24, 24, 26), RGB(196, 30, 40)},
    {"rider_body-alt2.png", RGB(246, 200, 40), RGB(24, 24, 28), RGB(40, 90, 200), RGB(24, 24, 28),
     RGB(240, 240, 240), RGB(246, 200, 40)},
    {"rider_body-alt3.png", RGB(240, 240, 240), RGB(0, 128, 132), RGB(44, 46, 52), RGB(240, 240, 240),
     RGB(130, 134, 140), RGB(0, 128, 132)},
};

// For the helmet, paint_head reads the pants entry as the goggle frame and the gloves entry as the
// lens tint; it never reads boots.
const std::vector<GearScheme> k_head = {
    {"helmet.png", RGB(244, 244, 244), RGB(28, 44, 96), RGB(240, 120, 30), RGB(20, 20, 22), RGB(0, 0, 0),
     RGB(240, 120, 30)},
    {"rider_head-alt1.png", RGB(196, 30, 40), RGB(24, 24, 26), RGB(244, 244, 244), RGB(24, 24, 26),
     RGB(0, 0, 0), RGB(244, 244, 244)},
    {"rider_head-alt2.png", RGB(246, 200, 40), RGB(24, 24, 28), RGB(40, 90, 200), RGB(24, 24, 28),
     RGB(0, 0, 0), RGB(40, 90, 200)},
    {"rider_head-alt3.png", RGB(0, 128, 132), RGB(240, 240, 240), RGB(44, 46, 52), RGB(44, 46, 52),
     RGB(0, 0, 0), RGB(240, 240, 240)},
};

#undef RGB

// Expands a scheme triple into an opaque Colour.
Colour C(const double c[3]) {
    return Colour{c[0], c[1], c[2], 1};
}

// Fractional part that stays in 0 … 1 for negatives too, e.g. frac(-0.3) = 0.7.
double frac(double v) {
    return v - std::floor(v);
}

// Shifts and halves noise_value's result round 0.5; scale sets how many noise cells span one unit
// of u or t.
double noise01(uint32_t seed, double u, double t, double scale) {
    return 0.5 + 0.5 * noise_value(seed, u * scale, t * scale);
}

// Distance round the torso between two u positions (u wraps).
double around(double u, double centre) {
    // Result lies in 0 … 0.5. Example: u = 0.95, centre = 0.05 gives frac(1.4) = 0.4, then |0.4 -
    // 0.5| = 0.1, the short way across the seam.
    double d = std::fabs(frac(u - centre + 0.5) - 0.5);
    return d;
}

PaintLayers paint_body(const GearScheme& s) {
    const int size = k_body_texture_size;
    PaintLayers p = paint_make(size, size, Colour{0.3, 0.3, 0.3, 1}, Colour{0.08, 0.08, 0.08, 0.06});
    Colour main = C(s.main), second = C(s.second), accent = C(s.accent), pants = C(s.pants);
    Colour boots = C(s.boots), gloves = C(s.gloves);
    auto fabric = [&](Colour c, uint32_t seed, double u, double t) {
        // Scales a colour by 0.93 plus a tenth of fine noise, so every region gets the same weave
        // grain; each region passes its own seed so the grain doesn't repeat between them.
        return colour_scale(c, 0.93 + 0.1 * noise01(seed, u, t, 90));
    };
    paint_colour(p, body_region_pixels(BodyTorso), [&](double u, double t) {
        // Jersey above the waist, pants below.
        if (t > 0.64) {
            Colour c = fabric(pants, 81, u, t);
            // u 0.25 and 0.75 are the two sides of the torso, so one stripe runs down each hip.
            double stripe = std::min(around(u, 0.25), around(u, 0.75));
            return colour_mix(c, second, band(stripe, -1, 0.035, 0.01));
        }
        Colour c = main;
        // Yoke over the shoulders, side panels, a chest band and the back number panel.
        c = colour_mix(c, second, 1 - smooth01((t - 0.2) / 0.03));
        double side = std::min(around(u, 0.25), around(u, 0.75));
        // around() never drops below 0, so the -1 lower limit only leaves the upper edge at 0.06
        // to act.
        c = colour_mix(c, second, band(side, -1, 0.06, 0.01));
        c = colour_mix(c, accent, band(side, 0.06, 0.08, 0.006));
        // Chest band: t 0.4 … 0.45, only within 0.16 of the front (u 0).
        c = colour_mix(c, accent, band(t, 0.4, 0.45, 0.01) * band(around(u, 0.0), -1, 0.16, 0.02));
        // The larger of two normalised distances makes a rectangle: panel reaches 1 at u 0.375 or
        // 0.625 and at t 0.35 or 0.55, so the back panel fills that box.
        double panel = std::max(around(u, 0.5) / 0.125, std::fabs(t - 0.45) / 0.1);
        c = colour_mix(c, second, 1 - smooth01((panel - 1) / 0.08));
        c = colour_mix(c, Colour{0.1, 0.1, 0.1, 1}, 1 - smooth01((t - 0.07) / 0.02)); // collar
        c = colour_mix(c, Colour{0.08, 0.08, 0.08, 1}, band(t, 0.61, 0.65, 0.005));   // waistband
        // Grain goes on last so it runs evenly over every stripe and panel beneath it.
        return fabric(c, 82, u, t);
    });
    paint_colour(p, body_region_pixels(BodySleeve), [&](double u, double t) {
        // min(u, 1 - u) is the distance to the sleeve's seam at u 0 / 1, so the stripe runs along
        // both sides of that seam.
        Colour c = colour_mix(main, second, band(std::min(u, 1 - u), -1, 0.08, 0.01));
        c = colour_mix(c, accent, band(std::min(u, 1 - u), 0.08, 0.1, 0.005));
        return fabric(colour_mix(c, second, 1 - smooth01((t - 0.12) / 0.03)), 83, u, t);
    });
    paint_colour(p, body_region_pixels(BodyForearm), [&](double u, double t) {
        Colour c = colour_mix(main, second, band(std::min(u, 1 - u), -1, 0.08, 0.01));
        return fabric(colour_mix(c, accent, band(t, 0.86, 1.1, 0.01)), 84, u, t);
    });
    paint_colour(p, body_region_pixels(BodyGlove), [&](double u, double t) {
        // Dark cuff over the first 0.12 of t.
        Colour c = t < 0.3 ? colour_mix(gloves, Colour{0.1, 0.1, 0.1, 1}, band(t, 0.0, 0.12, 0.01)) : gloves;
        // Knuckle guard on the back of the hand (the fist's upper half), palm darker below.
        if (t >= 0.3) {
            // Maps t 0.3 … 1 onto v 0 … 1; e.g. t = 0.65 gives v = 0.5, just before the palm
            // darkening that starts near v 0.55.
            double v = (t - 0.3) / 0.7;
            c = colour_mix(c, colour_scale(second, 0.9),
                           band(v, 0.18, 0.32, 0.03) * band(around(u, 0.25), -1, 0.2, 0.03));
            c = colour_mix(c, Colour{0.12, 0.12, 0.13, 1}, smooth01((v - 0.55) / 0.06));
        }
        return fabric(c, 85, u, t);
    });
    paint_colour(p, body_region_pixels(BodyThigh), [&](double u, double t) {
        Colour c = pants;
        double side = std::min(around(u, 0.25), around(u, 0.75));
        c = colour_mix(c, second, band(side, -1, 0.05, 0.01));
        // The accent piping only shows below t 0.3 on the thigh.
        c = colour_mix(c, accent, band(side, 0.05, 0.07, 0.005) * (t > 0.3 ? 1 : 0));
        return fabric(c, 86, u, t);
    });
    paint_colour(p, body_region_pixels(BodyKnee), [&](double u, double t) {
        Colour c = colour_scale(pants, 0.75);
        return fabric(colour_mix(c, accent, band(u, 0.4, 0.6, 0.03) * band(t, 0.3, 0.7, 0.03)), 87, u, t);
    });
    paint_colour(p, body_region_pixels(BodyShin),
                 [&](double u, double t) { return fabric(pants, 88, u, t); });
    paint_colour(p, body_region_pixels(BodyBootShaft), [&](double u, double t) {
        // Three buckle straps round the shaft, buckles on the outside, a grey panel on the inside.
        Colour c = colour_scale(boots, 0.95 + 0.08 * noise01(89, u, t, 20));
        // The three straps don't overlap, so their sum stays within a single band's range.
        double strap = band(t, 0.16, 0.24, 0.01) + band(t, 0.42, 0.5, 0.01) + band(t, 0.68, 0.76, 0.01);
        c = colour_mix(c, Colour{0.12, 0.12, 0.13, 1}, strap);
        c = colour_mix(c, Colour{0.7, 0.7, 0.72, 1}, strap * band(around(u, 0.25), -1, 0.05, 0.01));
        // The grey panel is left out under the straps.
        c = colour_mix(c, Colour{0.45, 0.45, 0.47, 1}, band(around(u, 0.75), -1, 0.12, 0.02) * (1 - strap));
        return colour_mix(c, Colour{0.1, 0.1, 0.1, 1}, 1 - smooth01((t - 0.05) / 0.02));
    });
    paint_colour(p, body_region_pixels(BodyBootFoot), [&](double u, double t) {
        // Coarser noise (scale 20) than the fabric, as leather.
        Colour c = colour_scale(boots, 0.95 + 0.08 * noise01(90, u, t, 20));
        // The toe box darker (ellipsoid u 0.5 is the front).
        return colour_mix(c, Colour{0.18, 0.18, 0.2, 1},
                          band(around(u, 0.5), -1, 0.12, 0.04) * smooth01((t - 0.3) / 0.1));
    });
    paint_colour(p, body_region_pixels(BodySole), [&](double u, double t) {
        // frac(u * 10 + t * 3) repeats ten times round u and slants with t, giving diagonal tread
        // ribs.
        return colour_scale(Colour{0.1, 0.1, 0.1, 1}, 0.8 + 0.4 * band(frac(u * 10 + t * 3), 0, 0.4, 0.1));
    });
    paint_bumps(p, body_region_pixels(BodyTorso),
                [&](double u, double t) { return 0.6 * noise01(91, u, t, 120); });
    paint_bumps(p, body_region_pixels(BodyThigh),
                [&](double u, double t) { return 0.6 * noise01(92, u, t, 100); });
    paint_bumps(p, body_region_pixels(BodyBootShaft), [&](double, double t) {
        // These bands must match the strap bands of the colour pass, or the raised straps would
        // miss the painted ones.
        return 2.5 * (band(t, 0.16, 0.24, 0.01) + band(t, 0.42, 0.5, 0.01) + band(t, 0.68, 0.76, 0.01));
    });
    paint_bumps(p, body_region_pixels(BodyKnee),
                [&](double u, double t) { return 2 * band(u, 0.4, 0.6, 0.03) * band(t, 0.3, 0.7, 0.03); });
    paint_bumps(p, body_region_pixels(BodySole),
                [&](double u, double t) { return 2.5 * band(frac(u * 10 + t * 3), 0, 0.4, 0.1); });
    // The specular colour sets shine strength and the last number the sharpness; leather and knee
    // pads shine, fabric keeps the base from paint_make.
    paint_spec(p, body_region_pixels(BodyBootShaft), Colour{0.35, 0.35, 0.35, 1}, 24);
    paint_spec(p, body_region_pixels(BodyBootFoot), Colour{0.35, 0.35, 0.35, 1}, 24);
    paint_spec(p, body_region_pixels(BodyKnee), Colour{0.3, 0.3, 0.3, 1}, 20);
    paint_spec(p, body_region_pixels(BodyGlove), Colour{0.12, 0.12, 0.12, 1}, 10);
    return p;
}

PaintLayers paint_head(const GearScheme& s) {
    const int size = k_head_texture_size;
    PaintLayers p = paint_make(size, size, Colour{0.2, 0.2, 0.2, 1}, Colour{0.7, 0.7, 0.7, 0.6});
    Colour main = C(s.main), second = C(s.second), accent = C(s.accent), frame = C(s.pants);
    Colour lens_accent = C(s.gloves);
    paint_colour(p, head_region_pixels(HeadShell), [&](double u, double t) {
        // u: 0 back, 0.25 right, 0.5 front, 0.75 left; t from the crown down.
        Colour c = main;
        // Distance to the front-to-back centre line over the crown (u 0 and 0.5).
        double centre = std::min(around(u, 0.0), around(u, 0.5));
        // The centre stripes stop at t 0.55, above the flames.
        c = colour_mix(c, second, band(centre, -1, 0.035, 0.006) * (t < 0.55 ? 1 : 0));
        c = colour_mix(c, accent, band(centre, 0.035, 0.05, 0.004) * (t < 0.55 ? 1 : 0));
        // Flames of the second colour sweeping back along the sides, low on the shell.
        double side = std::min(around(u, 0.25), around(u, 0.75));
        // The factors reduce to 0.25 × (0.25 - side): at side 0.25 (straight right or left) the
        // edge is t 0.55, at side 0.05 it drops to t 0.6, so the flame edge sinks towards front
        // and back.
        double sweep = t - 0.55 - 0.25 * (0.25 - side) * 4 * 0.25;
        // side < 0.22 cuts the flames off hard within 0.03 of the front and back lines.
        c = colour_mix(c, second, smooth01((sweep) / 0.02) * (side < 0.22 ? 1 : 0));
        c = colour_mix(c, accent, band(sweep, -0.04, -0.015, 0.005) * (side < 0.22 ? 1 : 0));
        return colour_mix(c, Colour{0.08, 0.08, 0.08, 1}, smooth01((t - 0.93) / 0.02)); // rim
    });
    paint_colour(p, head_region_pixels(HeadPeak), [&](double u, double t) {
        Colour c = colour_mix(main, second, band(u, 0.4, 0.6, 0.02));
        return colour_mix(c, accent, band(t, 0.85, 1.2, 0.02));
    });
    paint_colour(p, head_region_pixels(HeadChin), [&](double u, double t) {
        // The front of the chin bar (ellipsoid u 0.5) holds a dark vent.
        Colour c = colour_mix(main, second, band(t, 0.55, 1.0, 0.02));
        double vent = band(around(u, 0.5), -1, 0.09, 0.01) * band(t, 0.3, 0.62, 0.02);
        c = colour_mix(c, Colour{0.06, 0.06, 0.07, 1}, vent * (0.6 + 0.4 * band(frac(t * 14), 0, 0.5, 0.1)));
        return c;
    });
    paint_colour(p, head_region_pixels(HeadGoggles), [&](double u, double t) {
        // Mirrored lens in a frame; the lens shades from the accent at the top to dark.
        double inset = std::min(std::min(u, 1 - u) / 0.06, std::min(t, 1 - t) / 0.16);
        Colour lens = colour_mix(colour_mix(lens_accent, Colour{0.9, 0.9, 1.0, 1}, 0.25),
                                 Colour{0.05, 0.07, 0.12, 1}, smooth01(t * 1.2));
        // A thin diagonal highlight across the lens, where u - 0.4t lies near 0.25 … 0.3.
        lens = colour_mix(lens, Colour{1, 1, 1, 1}, 0.5 * band(u - t * 0.4, 0.25, 0.3, 0.02));
        return colour_mix(frame, lens, smooth01((inset - 1) / 0.2));
    });
    paint_colour(p, head_region_pixels(HeadStrap), [&](double u, double t) {
        Colour c = colour_mix(frame, accent, band(t, 0.35, 0.65, 0.05));
        // Six short bars of the second colour along the strap, only inside its middle stripe.
        return colour_mix(c, second, band(frac(u * 6), 0.0, 0.2, 0.02) * band(t, 0.35, 0.65, 0.05));
    });
    paint_colour(p, head_region_pixels(HeadDark), [&](double, double) {
        return Colour{0.06, 0.06, 0.06, 1};
    });
    paint_bumps(p, head_region_pixels(HeadChin), [&](double u, double t) {
        // Raises the same vent slots as the colour pass (14 ribs over t), so both masks must
        // change together.
        return 2 * band(around(u, 0.5), -1, 0.09, 0.01) * band(t, 0.3, 0.62, 0.02) *
               band(frac(t * 14), 0, 0.5, 0.1);
    });
    paint_bumps(p, head_region_pixels(HeadStrap),
                [&](double u, double t) { return 0.8 * noise01(93, u, t, 60); });
    paint_spec(p, head_region_pixels(HeadShell), Colour{0.8, 0.8, 0.8, 1}, 80);
    paint_spec(p, head_region_pixels(HeadPeak), Colour{0.7, 0.7, 0.7, 1}, 70);
    paint_spec(p, head_region_pixels(HeadChin), Colour{0.7, 0.7, 0.7, 1}, 70);
    paint_spec(p, head_region_pixels(HeadGoggles), Colour{1, 1, 1, 1}, 110);
    paint_spec(p, head_region_pixels(HeadStrap), Colour{0.08, 0.08, 0.08, 1}, 8);
    paint_spec(p, head_region_pixels(HeadDark), Colour{0.05, 0.05, 0.05, 1}, 4);
    (void)k_pi;
    return p;
}

} // namespace

// Returns a reference to a namespace-scope table that lives for the whole run.
const std::vector<GearScheme>& body_schemes() {
    return k_body;
}

const std::vector<GearScheme>& head_schemes() {
    return k_head;
}

// Paints the full atlas again and encodes only its colour layer.
Bytes body_texture(const GearScheme& scheme) {
    return canvas_png(paint_body(scheme).colour, false);
}

// Built from the default scheme only; the bumps ignore colour, so any scheme would give the same
// map.
Bytes body_normal_map() {
    return paint_normal_png(paint_body(k_body[0]), 0.5);
}

Bytes body_specular_map() {
    return paint_spec_png(paint_body(k_body[0]));
}

// As body_texture, for the helmet atlas.
Bytes head_texture(const GearScheme& scheme) {
    return canvas_png(paint_head(scheme).colour, false);
}

Bytes head_normal_map() {
    return paint_normal_png(paint_head(k_head[0]), 0.5);
}

Bytes head_specular_map() {
    return paint_spec_png(paint_head(k_head[0]));
}
