/*
 * Paints the bike and wheel texture atlases procedurally and encodes them as PNG bytes. paint_bike
 * and paint_wheel start from a uniform canvas, then give each atlas region a colour function of
 * (u, t), both running 0 to 1 across the region, plus bump heights for some regions and a specular
 * level and shininess for every region. Colour textures are painted per scheme from the tables
 * below. None of the bump functions or specular values read the scheme, so the normal and specular
 * maps are painted once, from the first scheme, and serve all of them. The bike colour PNG also
 * carries a text chunk giving the number-plate background and digit colours.
 */
#include "bike_textures.h"

#include "bike_geometry.h"
#include "image_writer.h"
#include "noise.h"
#include "texture_paint.h"

#include <algorithm>
#include <cmath>

namespace {

// Used by the cos(2πu) shading round tubes and by the split graphic's wave.
constexpr double k_pi = 3.14159265358979323846;

// Scheme colours are stored as three 0..1 components; this makes them opaque Colours (alpha 1).
Colour C(const double c[3]) {
    return Colour{c[0], c[1], c[2], 1};
}

// Fractional part, always in [0, 1) even for negative input, e.g. frac(-0.25) = 0.75; used to
// repeat slots, fins, links and knobs.
double frac(double v) {
    return v - std::floor(v);
}

// Turns a 0..255 triple into a brace initialiser of 0..1 doubles, e.g. RGB(0, 136, 140) gives {0,
// 0.533, 0.549}; it is undefined again once both tables are built.
#define RGB(r, g, b)                                                                                         \
    { r / 255.0, g / 255.0, b / 255.0 }

// Original colour schemes: plastic, trim and accent colours, plate background and digits, frame,
// anodised parts and seat, and the graphic's pattern.
const std::vector<BikeScheme> k_bike_schemes = {
    {"bike_cr.png", RGB(0, 136, 140), RGB(240, 242, 240), RGB(20, 32, 60), RGB(245, 245, 240),
     RGB(16, 16, 20), RGB(190, 192, 196), RGB(200, 160, 60), RGB(30, 30, 32), 0},
    {"bike_kx.png", RGB(112, 58, 170), RGB(205, 205, 214), RGB(40, 200, 210), RGB(20, 20, 24),
     RGB(245, 245, 245), RGB(28, 28, 30), RGB(40, 40, 44), RGB(34, 30, 44), 1},
    {"bike_rm.png", RGB(186, 98, 46), RGB(24, 24, 26), RGB(240, 228, 196), RGB(240, 230, 200),
     RGB(20, 20, 20), RGB(186, 188, 192), RGB(30, 30, 32), RGB(26, 26, 28), 2},
    {"bike_yz.png", RGB(214, 184, 124), RGB(30, 42, 84), RGB(196, 40, 40), RGB(30, 42, 84),
     RGB(250, 250, 250), RGB(60, 66, 80), RGB(170, 172, 178), RGB(30, 42, 84), 3},
    {"bike_sx.png", RGB(200, 40, 128), RGB(244, 244, 244), RGB(50, 52, 58), RGB(244, 244, 244),
     RGB(50, 20, 40), RGB(56, 58, 62), RGB(200, 160, 60), RGB(40, 40, 44), 1},
    {"bike_rs50.png", RGB(90, 180, 230), RGB(244, 212, 48), RGB(250, 250, 250), RGB(244, 212, 48),
     RGB(16, 16, 16), RGB(240, 240, 240), RGB(120, 124, 130), RGB(36, 64, 110), 0},
    {"kx125-alt1.png", RGB(112, 58, 170), RGB(20, 20, 22), RGB(240, 240, 240), RGB(240, 240, 240),
     RGB(60, 20, 100), RGB(28, 28, 30), RGB(200, 160, 60), RGB(20, 20, 22), 3},
    {"yz125-alt1.png", RGB(214, 184, 124), RGB(0, 136, 140), RGB(250, 250, 250), RGB(250, 250, 250),
     RGB(0, 90, 96), RGB(200, 200, 204), RGB(40, 40, 44), RGB(0, 80, 84), 1},
    {"cr125-alt1.png", RGB(0, 136, 140), RGB(22, 22, 24), RGB(244, 212, 48), RGB(22, 22, 24),
     RGB(244, 212, 48), RGB(22, 22, 24), RGB(40, 40, 44), RGB(22, 22, 24), 2},
    {"rm125-alt1.png", RGB(186, 98, 46), RGB(244, 244, 244), RGB(30, 42, 84), RGB(244, 244, 244),
     RGB(120, 50, 20), RGB(190, 192, 196), RGB(30, 42, 84), RGB(30, 42, 84), 0},
    {"crf250-alt1.png", RGB(0, 150, 150), RGB(244, 244, 244), RGB(232, 90, 60), RGB(244, 244, 244),
     RGB(0, 70, 72), RGB(190, 192, 196), RGB(200, 160, 60), RGB(30, 30, 32), 1},
    {"crf250-alt2.png", RGB(20, 96, 110), RGB(170, 230, 220), RGB(244, 244, 244), RGB(20, 40, 48),
     RGB(244, 244, 244), RGB(30, 30, 32), RGB(40, 40, 44), RGB(20, 40, 48), 2},
    {"kx250f-alt1.png", RGB(130, 70, 190), RGB(244, 244, 244), RGB(30, 30, 34), RGB(244, 244, 244),
     RGB(60, 20, 100), RGB(28, 28, 30), RGB(200, 160, 60), RGB(30, 30, 34), 0},
    {"kx250f-alt2.png", RGB(80, 40, 120), RGB(40, 200, 210), RGB(244, 244, 244), RGB(40, 200, 210),
     RGB(20, 10, 40), RGB(180, 182, 188), RGB(40, 40, 44), RGB(30, 20, 50), 3},
    {"yz250f-alt1.png", RGB(224, 196, 140), RGB(30, 42, 84), RGB(244, 244, 244), RGB(244, 244, 244),
     RGB(30, 42, 84), RGB(60, 66, 80), RGB(170, 172, 178), RGB(30, 42, 84), 1},
    {"yz250f-alt2.png", RGB(30, 42, 84), RGB(214, 184, 124), RGB(196, 40, 40), RGB(214, 184, 124),
     RGB(20, 24, 50), RGB(190, 192, 196), RGB(200, 160, 60), RGB(24, 24, 26), 2},
    {"rmz250-alt1.png", RGB(196, 110, 56), RGB(24, 24, 26), RGB(244, 244, 244), RGB(24, 24, 26),
     RGB(244, 244, 244), RGB(186, 188, 192), RGB(40, 40, 44), RGB(24, 24, 26), 1},
    {"rmz250-alt2.png", RGB(240, 236, 226), RGB(186, 98, 46), RGB(24, 24, 26), RGB(186, 98, 46),
     RGB(250, 250, 250), RGB(60, 62, 66), RGB(186, 98, 46), RGB(60, 40, 30), 3},
};

// Wheel schemes, read through rim, hub and sprocket; the first one is also used for the wheel
// normal and specular maps.
const std::vector<WheelScheme> k_wheel_schemes = {
    {"wheel.png", RGB(34, 34, 38), RGB(190, 192, 196), RGB(190, 192, 196)},
    {"wheels-alt1.png", RGB(206, 166, 64), RGB(40, 60, 120), RGB(206, 166, 64)},
    {"wheels-alt2.png", RGB(196, 198, 204), RGB(170, 40, 40), RGB(60, 62, 66)},
};

#undef RGB

// The plastics' graphic at (u, t) of a panel, u along it (front to back), t down it.
Colour graphic(const BikeScheme& s, double u, double t) {
    // The pattern number picks the graphic; 0, 1 and 2 have their own cases and any other value
    // falls to the split in the default case.
    Colour base = C(s.plastic), trim = C(s.trim), accent = C(s.accent);
    Colour c = base;
    switch (s.pattern) {
    case 0: { // a diagonal band of trim edged with accent pinstripes
        // d is constant along slanted lines, so the bands are diagonal: u = 0.5, t = 0.4 gives d =
        // 0.62, the front edge of the trim band.
        double d = u * 0.8 + t * 0.55;
        c = colour_mix(c, trim, band(d, 0.62, 0.9, 0.015));
        c = colour_mix(c, accent, band(d, 0.57, 0.6, 0.01) + band(d, 0.92, 0.95, 0.01));
        break;
    }
    case 1: { // chevrons pointing forwards
        // fabs(t - 0.55) folds the panel about t = 0.55, bending each stripe into a V with its tip
        // on that line; the factor 2.2 repeats the stripes about twice along u.
        double v = frac((u + std::fabs(t - 0.55) * 0.7) * 2.2);
        c = colour_mix(c, trim, band(v, 0.55, 0.8, 0.02));
        c = colour_mix(c, accent, band(v, 0.84, 0.9, 0.02));
        break;
    }
    case 2: { // fade from the plastic colour to the trim towards the back, an accent sweep
        // The fade's argument is 0 at u = 0.35 and 1 at u = 0.95, so the front third keeps the
        // plain plastic colour.
        c = colour_mix(base, trim, smooth01((u - 0.35) / 0.6));
        // sweep is zero on the line t = 0.65 − 0.25u, which climbs from t = 0.65 at the front to
        // 0.40 at the back; the accent is painted within ±0.03 of it.
        double sweep = t - (0.65 - 0.25 * u);
        c = colour_mix(c, accent, band(sweep, -0.03, 0.03, 0.01));
        break;
    }
    default: { // split: trim above, plastic below, an accent line between
        // The dividing line waves from t = 0.42 at both ends to 0.52 at mid-panel.
        double edge = 0.42 + 0.1 * std::sin(u * k_pi);
        // The argument is 0.5 right on the edge, so the blend is centred there and about 0.02
        // wide; 1 − … gives trim where t is above the edge, since t runs downwards.
        c = colour_mix(base, trim, 1 - smooth01((t - edge) / 0.02 + 0.5));
        c = colour_mix(c, accent, band(t, edge + 0.03, edge + 0.07, 0.01));
        break;
    }
    }
    // Gloss: a touch lighter along the top.
    return colour_scale(c, 1.06 - 0.12 * t);
}

// Centres noise_value about 0.5 (input 0 maps to 0.5); distinct seeds keep each region's noise
// independent, and scale sets how many features fit across the region.
double noise01(uint32_t seed, double u, double t, double scale) {
    return 0.5 + 0.5 * noise_value(seed, u * scale, t * scale);
}

// Pixels that no region covers keep the grey colour and the starting specular value given to
// paint_make.
PaintLayers paint_bike(const BikeScheme& s) {
    const int size = k_bike_texture_size;
    PaintLayers p = paint_make(size, size, Colour{0.5, 0.5, 0.5, 1}, Colour{0.3, 0.3, 0.3, 0.2});
    auto region = [](BikeRegion r) { return bike_region_pixels(r); };
    Colour plastic = C(s.plastic), trim = C(s.trim), accent = C(s.accent), plate = C(s.plate);
    Colour frame = C(s.frame), anodised = C(s.anodised), seat = C(s.seat);

    paint_colour(p, region(RegionShroud), [&](double u, double t) {
        Colour c = graphic(s, u, t);
        // Radiator louvres near the front edge: slots parallel to it.
        double slot = frac((u * 9 - t * 1.5));
        // Louvres only in the front strip u < 0.32 and between t = 0.25 and 0.85; elsewhere the
        // graphic is untouched.
        double louvre = u < 0.32 && t > 0.25 && t < 0.85 ? band(slot, 0.2, 0.45, 0.05) : 0;
        return colour_mix(c, colour_scale(plastic, 0.35), louvre * 0.8);
    });
    // Repeats the colour pass's slot formula so the dents line up with the darkened slots; the
    // negative height sinks them.
    paint_bumps(p, region(RegionShroud), [&](double u, double t) {
        double slot = frac((u * 9 - t * 1.5));
        return u < 0.32 && t > 0.25 && t < 0.85 ? -2.5 * band(slot, 0.2, 0.45, 0.05) : 0;
    });
    // Plate backgrounds with a rim.
    paint_colour(p, region(RegionSidePanel), [&](double u, double t) {
        // edge is the distance to the nearest side in (u, t) units, so the trim rim is about 0.05
        // wide all round.
        double edge = std::min(std::min(u, 1 - u), std::min(t, 1 - t));
        return colour_mix(trim, plate, smooth01((edge - 0.05) / 0.02));
    });
    paint_colour(p, region(RegionFrontPlate), [&](double u, double t) {
        // Plate colour inside the circle r ≈ 0.48, darkened to 80% beyond it, which darkens the
        // corners.
        double r = std::hypot(u - 0.5, t - 0.5);
        return colour_mix(plate, colour_scale(plate, 0.8), smooth01((r - 0.48) / 0.03));
    });
    paint_colour(p, region(RegionForkGuard), [&](double u, double t) {
        return colour_mix(plastic, accent, band(t, 0.42, 0.58, 0.03) * smooth01(u * 3));
    });
    paint_colour(p, region(RegionRearFender), [&](double u, double t) {
        Colour c = colour_mix(plastic, trim, band(t, 0.4, 0.6, 0.02) * smooth01((u - 0.45) * 6));
        return colour_scale(c, 0.95 + 0.08 * (1 - std::fabs(t - 0.5) * 2));
    });
    paint_colour(p, region(RegionFrontFender), [&](double u, double t) {
        Colour c = colour_mix(plastic, trim, band(t, 0.38, 0.62, 0.02) * smooth01((u - 0.55) * 6));
        return colour_scale(c, 0.95 + 0.08 * (1 - std::fabs(t - 0.5) * 2));
    });
    // Plastic colour in the top and bottom fifths, the light neutral colour between them.
    paint_colour(p, region(RegionTank), [&](double, double t) {
        return colour_mix(Colour{0.9, 0.9, 0.87, 1}, plastic,
                          band(t, 0.0, 0.2, 0.05) + band(t, 0.8, 1.0, 0.05));
    });
    paint_colour(p, region(RegionSeat), [&](double u, double t) {
        // Seat colour varies between 0.9 and 1.1 of itself with fine noise; accent side strips
        // near both long edges.
        Colour c = colour_scale(seat, 0.9 + 0.2 * noise01(11, u, t, 40));
        double side = band(t, 0.1, 0.22, 0.02) + band(t, 0.78, 0.9, 0.02);
        return colour_mix(c, accent, side * 0.85);
    });
    paint_bumps(p, region(RegionSeat), [&](double u, double t) {
        // 40 ribs along u, raised only in the middle band t = 0.25..0.75; the fine noise covers
        // the whole seat.
        double rib = 0.5 + 0.5 * std::cos(u * 2 * k_pi * 40);
        return (t > 0.25 && t < 0.75 ? 1.2 * rib : 0) + 0.4 * noise01(12, u, t, 60);
    });
    paint_colour(p, region(RegionFrameMetal), [&](double u, double t) {
        // cos(2πu) gives the same value at u = 0 and u = 1, so the shading joins without a seam
        // where the texture wraps; brightest at the ends, darkest at u = 0.5.
        return colour_scale(frame, 0.88 + 0.18 * std::cos(2 * k_pi * u) + 0.02 * t);
    });
    paint_colour(p, region(RegionSwingarmMetal), [&](double u, double t) {
        return colour_scale(Colour{0.74, 0.75, 0.78, 1},
                            0.9 + 0.12 * noise01(21, u * 0.2, t, 60) + 0.1 * std::cos(2 * k_pi * u));
    });
    paint_colour(p, region(RegionEngine), [&](double u, double t) {
        return colour_scale(Colour{0.36, 0.37, 0.39, 1}, 0.85 + 0.3 * noise01(31, u, t, 24));
    });
    paint_bumps(p, region(RegionEngine), [&](double u, double t) { return 0.8 * noise01(32, u, t, 30); });
    paint_colour(p, region(RegionCylinder), [&](double u, double t) {
        (void)u;
        // Nine fins down t: lighter where frac(9t) is below 0.55, darker in the gaps.
        return colour_scale(Colour{0.3, 0.31, 0.33, 1}, 0.7 + 0.45 * band(frac(t * 9), 0.0, 0.55, 0.1));
    });
    paint_bumps(p, region(RegionCylinder),
                [&](double, double t) { return 3 * band(frac(t * 9), 0.0, 0.55, 0.15); });
    paint_colour(p, region(RegionRadiator), [&](double u, double t) {
        // The larger of the two line bands gives a 16 × 16 grid of light lines on a dark core.
        double grid = std::max(band(frac(u * 16), 0, 0.25, 0.05), band(frac(t * 16), 0, 0.25, 0.05));
        return colour_mix(Colour{0.05, 0.05, 0.06, 1}, Colour{0.25, 0.26, 0.28, 1}, grid);
    });
    paint_bumps(p, region(RegionRadiator), [&](double u, double t) {
        return 2 * std::max(band(frac(u * 16), 0, 0.25, 0.05), band(frac(t * 16), 0, 0.25, 0.05));
    });
    paint_colour(p, region(RegionHeader), [&](double u, double t) {
        Colour gold{0.78, 0.62, 0.32, 1}, blue{0.32, 0.3, 0.5, 1}, steel{0.62, 0.6, 0.58, 1};
        // Gold into blue over t < 0.3, then blue into steel by t = 0.7; min keeps the mix at 1, so
        // plain steel lies beyond.
        Colour c = t < 0.3 ? colour_mix(gold, blue, t / 0.3)
                           : colour_mix(blue, steel, std::min(1.0, (t - 0.3) / 0.4));
        return colour_scale(c, 0.85 + 0.2 * std::cos(2 * k_pi * u));
    });
    paint_colour(p, region(RegionSilencer), [&](double u, double t) {
        Colour c = colour_scale(Colour{0.78, 0.79, 0.8, 1},
                                0.9 + 0.08 * noise01(41, u * 0.1, t, 80) + 0.1 * std::cos(2 * k_pi * u));
        // Dark rings at t = 0..0.06 and 0.84..0.92, then a thin accent pinstripe at t =
        // 0.12..0.14.
        c = colour_mix(c, Colour{0.12, 0.12, 0.13, 1}, band(t, 0.84, 0.92, 0.01) + band(t, 0.0, 0.06, 0.01));
        return colour_mix(c, accent, band(t, 0.12, 0.14, 0.005) * 0.9);
    });
    paint_colour(p, region(RegionSilencerCap), [&](double u, double t) {
        // By distance from the centre: a bright disc out to r = 0.3, a darker ring beyond it, and
        // a near-black hole for r below about 0.13.
        double r = std::hypot(u - 0.5, t - 0.5);
        Colour c =
            colour_mix(Colour{0.55, 0.56, 0.58, 1}, Colour{0.2, 0.2, 0.22, 1}, smooth01((r - 0.3) / 0.05));
        return colour_mix(c, Colour{0.05, 0.05, 0.05, 1}, smooth01((0.13 - r) / 0.02));
    });
    paint_colour(p, region(RegionStanchion), [&](double u, double) {
        return colour_scale(Colour{0.86, 0.87, 0.9, 1}, 0.85 + 0.2 * std::cos(2 * k_pi * u));
    });
    paint_colour(p, region(RegionSlider), [&](double u, double) {
        return colour_scale(anodised, 0.85 + 0.2 * std::cos(2 * k_pi * u));
    });
    paint_colour(p, region(RegionClamp), [&](double u, double t) {
        return colour_scale(anodised, 0.9 + 0.1 * std::cos(2 * k_pi * (u + t)));
    });
    paint_colour(p, region(RegionBlackPlastic), [&](double u, double t) {
        return colour_scale(Colour{0.09, 0.09, 0.1, 1}, 0.9 + 0.2 * noise01(51, u, t, 30));
    });
    paint_colour(p, region(RegionChain), [&](double u, double t) {
        // Twelve links down t, each split into a light and a dark half; the side plates are
        // painted only in two strips across u.
        double link = frac(t * 12);
        double side = band(u, 0.15, 0.35, 0.03) + band(u, 0.65, 0.85, 0.03);
        Colour plate_colour = link < 0.5 ? Colour{0.55, 0.55, 0.57, 1} : Colour{0.3, 0.3, 0.32, 1};
        return colour_mix(Colour{0.12, 0.12, 0.13, 1}, plate_colour, side);
    });
    paint_bumps(p, region(RegionChain),
                [&](double, double t) { return 1.5 * band(frac(t * 12), 0.1, 0.9, 0.15); });
    paint_colour(p, region(RegionSpring),
                 [&](double u, double) { return colour_scale(accent, 0.85 + 0.2 * std::cos(2 * k_pi * u)); });
    paint_colour(p, region(RegionDarkMetal), [&](double u, double t) {
        return colour_scale(Colour{0.22, 0.22, 0.24, 1}, 0.9 + 0.15 * noise01(61, u, t, 20));
    });
    paint_colour(p, region(RegionHandlebar), [&](double u, double) {
        return colour_scale(anodised, 0.85 + 0.22 * std::cos(2 * k_pi * u));
    });
    paint_colour(p, region(RegionGrip), [&](double, double t) {
        return colour_scale(Colour{0.13, 0.13, 0.14, 1}, 0.8 + 0.4 * band(frac(t * 14), 0, 0.5, 0.1));
    });
    paint_bumps(p, region(RegionGrip), [&](double, double t) { return 2 * band(frac(t * 14), 0, 0.5, 0.1); });
    paint_colour(p, region(RegionBarPad),
                 [&](double u, double) { return colour_mix(plastic, trim, band(u, 0.3, 0.7, 0.05)); });
    paint_colour(p, region(RegionPeg), [&](double u, double t) {
        return colour_scale(Colour{0.6, 0.6, 0.62, 1},
                            0.75 + 0.35 * band(frac(u * 8), 0, 0.4, 0.1) * band(frac(t * 3), 0, 0.5, 0.1));
    });
    paint_bumps(p, region(RegionPeg), [&](double u, double t) {
        return 3 * band(frac(u * 8), 0, 0.4, 0.1) * band(frac(t * 3), 0, 0.5, 0.1);
    });
    paint_colour(p, region(RegionLever), [&](double u, double) {
        return colour_scale(Colour{0.72, 0.73, 0.76, 1}, 0.85 + 0.2 * std::cos(2 * k_pi * u));
    });

    // Highlights: glossy plastics, matt seat and rubber, bright polished metal.
    struct Shine {
        BikeRegion region;
        double level, shininess;
    };
    // Every BikeRegion appears here once; a region added to the enum but not here keeps the
    // starting specular values.
    const Shine shine[] = {
        {RegionShroud, 0.55, 48},       {RegionSidePanel, 0.45, 40},    {RegionFrontPlate, 0.45, 40},
        {RegionForkGuard, 0.5, 40},     {RegionRearFender, 0.55, 48},   {RegionFrontFender, 0.55, 48},
        {RegionTank, 0.4, 30},          {RegionSeat, 0.06, 6},          {RegionFrameMetal, 0.7, 50},
        {RegionSwingarmMetal, 0.7, 40}, {RegionEngine, 0.3, 20},        {RegionCylinder, 0.35, 20},
        {RegionRadiator, 0.1, 10},      {RegionHeader, 0.8, 60},        {RegionSilencer, 0.75, 50},
        {RegionSilencerCap, 0.4, 30},   {RegionStanchion, 1.0, 100},    {RegionSlider, 0.6, 50},
        {RegionClamp, 0.6, 50},         {RegionBlackPlastic, 0.15, 12}, {RegionChain, 0.4, 30},
        {RegionSpring, 0.6, 40},        {RegionDarkMetal, 0.35, 30},    {RegionHandlebar, 0.7, 60},
        {RegionGrip, 0.05, 5},          {RegionBarPad, 0.1, 8},         {RegionPeg, 0.5, 40},
        {RegionLever, 0.8, 60}};
    for (const Shine& sh : shine)
        paint_spec(p, region(sh.region), Colour{sh.level, sh.level, sh.level, 1}, sh.shininess);
    return p;
}

// Three components to three decimals, comma-separated: {0.2, 0.5, 1} gives "0.200,0.500,1.000".
std::string rgb_text(const double c[3]) {
    return format_text("%.3f,%.3f,%.3f", c[0], c[1], c[2]);
}

PaintLayers paint_wheel(const WheelScheme& s) {
    const int size = k_wheel_texture_size;
    // Dark base colour and a low starting specular for wheel pixels outside every region.
    PaintLayers p = paint_make(size, size, Colour{0.1, 0.1, 0.1, 1}, Colour{0.1, 0.1, 0.1, 0.06});
    Colour rubber{0.1, 0.1, 0.105, 1};
    // Tread seen from outside: u across the tread, t round the wheel; rows of knobs.
    paint_colour(p, wheel_region_pixels(WheelTread), [&](double u, double t) {
        // 44 rows round the wheel: even rows have three knobs (centre and both edges), odd rows
        // two between them, so the rows stagger.
        double row = frac(t * 44);
        bool even = int(std::floor(t * 44)) % 2 == 0;
        double knob = even ? band(u, 0.42, 0.58, 0.03) + band(u, 0.06, 0.22, 0.03) + band(u, 0.78, 0.94, 0.03)
                           : band(u, 0.22, 0.38, 0.03) + band(u, 0.62, 0.78, 0.03);
        // Multiplying by a band of the row position leaves rubber gaps between consecutive rows.
        knob *= band(row, 0.15, 0.85, 0.1);
        return colour_scale(rubber, 0.55 + 0.7 * knob);
    });
    // Same knob layout as the colour pass, so the bumps sit under the lighter knobs.
    paint_bumps(p, wheel_region_pixels(WheelTread), [&](double u, double t) {
        double row = frac(t * 44);
        bool even = int(std::floor(t * 44)) % 2 == 0;
        double knob = even ? band(u, 0.42, 0.58, 0.03) + band(u, 0.06, 0.22, 0.03) + band(u, 0.78, 0.94, 0.03)
                           : band(u, 0.22, 0.38, 0.03) + band(u, 0.62, 0.78, 0.03);
        return 4 * knob * band(row, 0.15, 0.85, 0.1);
    });
    paint_colour(p, wheel_region_pixels(WheelSidewall), [&](double u, double t) {
        Colour c = colour_scale(rubber, 1.0 + 0.1 * noise01(71, u, t, 30));
        // A lighter moulded band, broken into dashes round the wheel.
        return colour_mix(c, Colour{0.3, 0.3, 0.31, 1},
                          band(u, 0.45, 0.55, 0.04) * band(frac(t * 12), 0.1, 0.7, 0.05));
    });
    // The moulded band at u ≈ 0.5 is raised in the same twelve dashes as its colour.
    paint_bumps(p, wheel_region_pixels(WheelSidewall), [&](double u, double t) {
        return 1.5 * band(u, 0.45, 0.55, 0.04) * band(frac(t * 12), 0.1, 0.7, 0.05);
    });
    paint_colour(p, wheel_region_pixels(WheelKnob), [&](double u, double t) {
        return colour_scale(rubber, 1.1 + 0.15 * noise01(72, u, t, 16));
    });
    paint_colour(p, wheel_region_pixels(WheelRim), [&](double u, double t) {
        (void)t;
        // sin(πu) is 0 at both edges and 1 in the middle, so the rim's centre is lightest.
        return colour_scale(C(s.rim), 0.8 + 0.3 * std::sin(k_pi * u));
    });
    paint_colour(p, wheel_region_pixels(WheelSpoke), [&](double u, double) {
        return colour_scale(Colour{0.7, 0.71, 0.74, 1}, 0.8 + 0.25 * std::cos(2 * k_pi * u));
    });
    paint_colour(p, wheel_region_pixels(WheelHub),
                 [&](double u, double) { return colour_scale(C(s.hub), 0.85 + 0.2 * std::sin(k_pi * u)); });
    // Disc: u out from the carrier to the rim, t round; a dark carrier, then the drilled track.
    paint_colour(p, wheel_region_pixels(WheelDisc), [&](double u, double t) {
        Colour steel{0.62, 0.62, 0.64, 1};
        // The inner 32% is the carrier, in the hub colour darkened to 70%.
        if (u < 0.32) return colour_scale(C(s.hub), 0.7);
        // Distance to the nearest hole centre: 24 holes round the wheel at u = 0.68; the factor 6
        // means a hole reaches only about ±0.037 in u but about ±0.18 of each repeat in t.
        double hole = std::hypot((frac(t * 24) - 0.5) * 1.2, (u - 0.68) * 6);
        return colour_mix(colour_scale(steel, 0.95 + 0.1 * noise01(73, u, t, 40)),
                          Colour{0.08, 0.08, 0.08, 1}, smooth01((0.22 - hole) / 0.06));
    });
    paint_colour(p, wheel_region_pixels(WheelSprocket), [&](double u, double t) {
        return colour_scale(C(s.sprocket), 0.85 + 0.15 * std::cos(2 * k_pi * (u + t)));
    });
    // Rubber is near-matt, the metal parts bright; these values do not depend on the scheme.
    paint_spec(p, wheel_region_pixels(WheelTread), Colour{0.08, 0.08, 0.08, 1}, 6);
    paint_spec(p, wheel_region_pixels(WheelSidewall), Colour{0.1, 0.1, 0.1, 1}, 8);
    paint_spec(p, wheel_region_pixels(WheelKnob), Colour{0.08, 0.08, 0.08, 1}, 6);
    paint_spec(p, wheel_region_pixels(WheelRim), Colour{0.8, 0.8, 0.8, 1}, 60);
    paint_spec(p, wheel_region_pixels(WheelSpoke), Colour{0.8, 0.8, 0.8, 1}, 60);
    paint_spec(p, wheel_region_pixels(WheelHub), Colour{0.6, 0.6, 0.6, 1}, 40);
    paint_spec(p, wheel_region_pixels(WheelDisc), Colour{0.7, 0.7, 0.7, 1}, 50);
    paint_spec(p, wheel_region_pixels(WheelSprocket), Colour{0.6, 0.6, 0.6, 1}, 40);
    return p;
}

// Encodes the colour layer only, with the same false flag bike_texture uses for its bytes.
Bytes rgb_png(const PaintLayers& p) {
    return canvas_png(p.colour, false);
}

} // namespace

// Returns the static table, which lives for the whole program.
const std::vector<BikeScheme>& bike_schemes() {
    return k_bike_schemes;
}

// For plate {1, 1, 1} and digits {0, 0, 0} this gives
// "[numberbackground:1.000,1.000,1.000][numberforeground:0.000,0.000,0.000]".
std::string bike_texture_tags(const BikeScheme& scheme) {
    return "[numberbackground:" + rgb_text(scheme.plate) + "][numberforeground:" + rgb_text(scheme.digits) +
           "]";
}

// Unlike rgb_png, writes the PNG through png_encode_text so the plate tags go into a text chunk
// under the keyword "Comment".
Bytes bike_texture(const BikeScheme& scheme) {
    PaintLayers p = paint_bike(scheme);
    // Three bytes per pixel, matching the channel count passed to png_encode_text.
    std::vector<uint8_t> rgb = canvas_bytes(p.colour, false);
    return png_encode_text(rgb.data(), p.width, p.height, 3, "Comment", bike_texture_tags(scheme));
}

// Painted from the first scheme only, since no bump function reads the scheme; 0.5 is passed to
// paint_normal_png along with the layers.
Bytes bike_normal_map() {
    return paint_normal_png(paint_bike(k_bike_schemes[0]), 0.5);
}

// The specular values come from the Shine table alone, so the first scheme's painting serves every
// scheme.
Bytes bike_specular_map() {
    return paint_spec_png(paint_bike(k_bike_schemes[0]));
}

const std::vector<WheelScheme>& wheel_schemes() {
    return k_wheel_schemes;
}

// One colour PNG per wheel scheme; normal and specular maps are shared across schemes.
Bytes wheel_texture(const WheelScheme& scheme) {
    return rgb_png(paint_wheel(scheme));
}

// As with the bike, the wheel bumps never read the scheme, so one normal map fits all wheel
// schemes.
Bytes wheel_normal_map() {
    return paint_normal_png(paint_wheel(k_wheel_schemes[0]), 0.5);
}

Bytes wheel_specular_map() {
    return paint_spec_png(paint_wheel(k_wheel_schemes[0]));
}
