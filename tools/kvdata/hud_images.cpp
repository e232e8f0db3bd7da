/*
 * Paints the HUD pictures and the title screen into canvases and returns each one as PNG bytes: a
 * tachometer dial, a grid of gear numbers, a pit board and a landscape title. Each function makes
 * a canvas, then draws shapes, noise and text in order, so later layers cover earlier ones, and
 * encodes the result with canvas_png. Fonts are opened just before their text is drawn and closed
 * straight after. Labels go through text_centred, which draws nothing when the font did not open,
 * so a missing font file leaves the picture without that text.
 */
#include "hud_images.h"

#include "canvas.h"
#include "font_render.h"
#include "noise.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double k_pi = 3.14159265358979323846;

// Clamps to 0..1 and eases with 3t² − 2t³: 0 gives 0, 0.5 gives 0.5 and 1 gives 1, with zero slope
// at both ends. The title uses it to ramp the jump face up and back down.
double smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Text centred on (cx, baseline).
void text_centred(Canvas& canvas, FontFace* face, const std::string& text, double cx, double baseline,
                  Colour colour, Colour outline = Colour{0, 0, 0, 1}, int outline_width = 0) {
    if (!face) return;
    // Subtracting half the measured width centres the string on cx, so a 40-pixel word at cx 128
    // starts at x 108.
    double w = font_text_width(face, text.c_str());
    font_draw_outlined(canvas, face, text.c_str(), cx - w / 2, baseline, colour, outline, outline_width);
}

} // namespace

Bytes hud_tach() {
    const int size = 256;
    const double c = size / 2.0;
    Canvas canvas = canvas_make(size, size, Colour{1, 1, 1, 0});
    canvas_disc(canvas, c, c, 126, Colour{0.55, 0.57, 0.6, 1});     // bezel
    canvas_disc(canvas, c, c, 118, Colour{0.07, 0.07, 0.08, 0.92}); // face
    canvas_ring(canvas, c, c, 116, 118, Colour{0.85, 0.85, 0.85, 1});
    // Maps engine speed to an angle clockwise from straight up, since the drawing uses x = c +
    // r·sin a and y = c − r·cos a. 0 rpm gives −0.375 turns (−135°), 8000 rpm gives 0 (the top)
    // and 16000 rpm gives +135°, a 270° sweep open at the bottom.
    auto angle_of = [](double rpm) { return (rpm * 0.000046875 - 0.375) * 2 * k_pi; };
    canvas_arc(canvas, c, c, 96, 112, angle_of(12000), angle_of(16000), Colour{0.85, 0.1, 0.08, 1});
    FontFace* face = font_open("DejaVuSans-Bold.ttf", 17);
    // Ticks fall every 500 rpm. Whole thousands are longer (from radius 94 instead of 102) and
    // thicker, and every 2000 rpm gets its number in thousands at radius 78, lowered 6 pixels
    // toward the tick line. From 12000 up, ticks and numbers take a pink tint over the red band.
    for (int rpm = 0; rpm <= 16000; rpm += 500) {
        double a = angle_of(rpm);
        bool major = rpm % 1000 == 0;
        double r0 = major ? 94 : 102, r1 = 112;
        Colour colour = rpm >= 12000 ? Colour{1, 0.85, 0.8, 1} : Colour{0.95, 0.95, 0.95, 1};
        canvas_line(canvas, c + r0 * std::sin(a), c - r0 * std::cos(a), c + r1 * std::sin(a),
                    c - r1 * std::cos(a), major ? 3.5 : 2, colour);
        if (major && rpm % 2000 == 0 && face) {
            double r = 78;
            text_centred(canvas, face, std::to_string(rpm / 1000), c + r * std::sin(a),
                         c - r * std::cos(a) + 6, colour);
        }
    }
    font_close(face);
    FontFace* small = font_open("DejaVuSans.ttf", 11);
    text_centred(canvas, small, "x1000 rpm", c, c + 78, Colour{0.7, 0.7, 0.7, 1});
    font_close(small);
    // The hub is drawn last so it covers the inner ends of everything at the centre.
    canvas_disc(canvas, c, c, 9, Colour{0.3, 0.3, 0.32, 1}); // needle hub
    return canvas_png(canvas, true);
}

Bytes hud_shifter() {
    const int size = 256;
    Canvas canvas = canvas_make(size, size, Colour{1, 1, 1, 0});
    FontFace* face = font_open("DejaVuSans-Bold.ttf", 60);
    // Cell g (left to right, rows from the top) shows gear index g: first gear in the first cell.
    const char* labels[9] = {"1", "2", "3", "4", "5", "6", "", "", ""};
    for (int g = 0; g < 9; ++g) {
        // Cells are 256/3 ≈ 85.3 pixels wide, so cell 4 centres at (128, 128) and cell 8 at
        // (213.3, 213.3). The baseline sits 22 pixels below the centre, the bottom three labels
        // are empty, and only index 0 is green.
        double cx = (g % 3 + 0.5) * size / 3.0, cy = (g / 3 + 0.5) * size / 3.0;
        Colour colour = g == 0 ? Colour{0.3, 1, 0.35, 1} : Colour{1, 0.92, 0.3, 1};
        text_centred(canvas, face, labels[g], cx, cy + 22, colour, Colour{0, 0, 0, 1}, 3);
    }
    font_close(face);
    return canvas_png(canvas, true);
}

Bytes hud_pitboard() {
    const int size = 256;
    Canvas canvas = canvas_make(size, size, Colour{1, 1, 1, 0});
    // The board: a dark frame, a coloured tab on the left with the crew's emblem, a light face.
    canvas_rect(canvas, 2, 50, 254, 222, 10, Colour{0.12, 0.12, 0.14, 1});
    // The face is the frame inset 6 pixels on every side. The tab drawn next spans x 8 to 44
    // inside it.
    canvas_rect(canvas, 8, 56, 248, 216, 6, Colour{0.95, 0.93, 0.82, 1});
    // The crew's tab stays left of where the lap times are written (from 0.19 of the width on).
    canvas_rect(canvas, 8, 56, 44, 216, 6, Colour{0.85, 0.32, 0.08, 1});
    FontFace* face = font_open("DejaVuSans-Bold.ttf", 34);
    // x 26 is the middle of the tab, (8 + 44)/2.
    text_centred(canvas, face, "K", 26, 148, Colour{1, 1, 1, 1}, Colour{0.2, 0.05, 0, 1}, 2);
    // The grain loop that follows starts at x 46, just right of the tab, and blends at weight
    // 0.06·(noise + 1), so where the noise is zero the grain colour covers 6 %.
    font_close(face);
    // Chalk-board grain on the face.
    for (int y = 56; y < 216; ++y)
        for (int x = 46; x < 248; ++x)
            canvas_blend(canvas, x, y, Colour{0.6, 0.55, 0.45, 1},
                         0.06 * (noise_fbm(3, x / 6.0, y / 6.0, 3) + 1));
    return canvas_png(canvas, true);
}

// Works pixel by pixel, with t = y/height growing downwards. Each later test overrides the one
// before: sky, then distant hills past about 0.52 of the height, then nearer grass past about
// 0.66, then dirt below the track line. Each boundary is wobbled by noise along x.
Bytes hud_title() {
    const int width = 1024, height = 512;
    Canvas canvas = canvas_make(width, height, Colour{0, 0, 0, 1});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double t = double(y) / height;
            // Sky: deep blue overhead to a warm haze at the horizon.
            Colour sky = {0.18 + 0.7 * t, 0.38 + 0.45 * t, 0.75 + 0.1 * t, 1};
            // The hill line varies with x only, since the noise's second coordinate is fixed, so
            // the ridge changes across the picture but not down it.
            double hills = 0.52 + 0.08 * noise_fbm(17, x / 180.0, 0.5, 4);
            double near = 0.66 + 0.06 * noise_fbm(19, x / 120.0, 3.5, 3);
            // The dirt track with a jump face against the sky on the right.
            double jump = 0.62 - 0.16 * smoothstep((x - 640) / 160.0) * (1 - smoothstep((x - 860) / 60.0));
            Colour colour = sky;
            if (t > hills) colour = Colour{0.32, 0.45, 0.38, 1};
            if (t > near) colour = Colour{0.3, 0.5, 0.2, 1};
            // The track line is 0.62 outside x 640–920 and rises between. At x 720 smoothstep
            // gives 0.5 and the line is 0.54; from x 800 to 860 it is 0.46; it drops back to 0.62
            // by x 920. Dirt gets a finer grain than the hills.
            if (t > std::min(jump, 0.74)) {
                double grain = noise_fbm(23, x / 10.0, y / 10.0, 3);
                colour = Colour{0.5 + 0.06 * grain, 0.36 + 0.05 * grain, 0.24 + 0.04 * grain, 1};
            }
            // A weight of 1 replaces the pixel outright.
            canvas_blend(canvas, x, y, colour, 1);
        }
    FontFace* big = font_open("DejaVuSans-Bold.ttf", 150, 1.05);
    if (big) {
        double w = font_text_width(big, "KORVANE");
        // The shadow sits 8 pixels right and 8 pixels lower at 45 % opacity. It is drawn first, so
        // the outlined title covers all of it but the offset edge. Both copies are placed by the
        // measured width so the word is centred.
        font_draw(canvas, big, "KORVANE", width / 2.0 - w / 2 + 8, 236, Colour{0, 0, 0, 0.45}); // shadow
        font_draw_outlined(canvas, big, "KORVANE", width / 2.0 - w / 2, 228, Colour{1, 0.55, 0.1, 1},
                           Colour{0.1, 0.05, 0.02, 1}, 5);
    }
    font_close(big);
    // The subtitle is centred under the title at baseline 300.
    FontFace* small = font_open("DejaVuSans-Bold.ttf", 34);
    text_centred(canvas, small, "MOTOCROSS SIMULATOR", width / 2.0, 300, Colour{1, 1, 1, 1},
                 Colour{0, 0, 0, 1}, 2);
    font_close(small);
    return canvas_png(canvas, false);
}
