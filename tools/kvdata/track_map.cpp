#include "track_map.h"

#include "canvas.h"

#include <algorithm>
#include <cmath>

Bytes track_map(const Course& course, const TimingLayout& timing, double extent, int size) {
    Canvas c = canvas_make(size, size, Colour{0, 0, 0, 0});
    const double k = size / extent; // pixels per foot
    // The ribbon is drawn at least 5 px wide so that it reads at the map's small size.
    auto ribbon = [&](double widen, double least, Colour colour) {
        for (double s = 0; s < course.length; s += 2) {
            CoursePoint a = course_at(course, s), b = course_at(course, s + 2);
            double w = std::max(2 * a.half_width * k, least) + widen;
            canvas_line(c, a.x * k, a.z * k, b.x * k, b.z * k, w, colour);
        }
    };
    ribbon(34, 5, Colour{0.18, 0.34, 0.14, 0.55}); // the grass about the course
    ribbon(3, 5, Colour{0.05, 0.05, 0.04, 0.9});   // a dark edge
    ribbon(0, 5, Colour{0.80, 0.66, 0.46, 1});     // the dirt
    // Jumps and whoops a shade darker along the line.
    for (const CourseFeature& f : course.features)
        for (double u = 0; u < f.length; u += 2) {
            if (feature_profile(f.kind, u) <= 0.2) continue;
            CoursePoint a = course_at(course, f.start + u), b = course_at(course, f.start + u + 2);
            canvas_line(c, a.x * k, a.z * k, b.x * k, b.z * k, 3, Colour{0.55, 0.40, 0.25, 1});
        }
    // The gate as a white bar across the pad, the finish as a black and white one.
    if (!timing.slots.empty()) {
        const GateSlot& first = timing.slots.front();
        const GateSlot& last = timing.slots.back();
        canvas_line(c, first.x * k, first.z * k, last.x * k, last.z * k, 3, Colour{1, 1, 1, 1});
    }
    if (timing.finish >= 0) {
        const Checkpoint& f = timing.checkpoints[size_t(timing.finish)];
        CoursePoint p = course_at(course, f.s);
        double h = std::max(p.half_width * k, 2.5) + 2;
        double rx = -f.dz, rz = f.dx;
        canvas_line(c, (f.x - rx * h / k) * k, (f.z - rz * h / k) * k, (f.x + rx * h / k) * k,
                    (f.z + rz * h / k) * k, 4, Colour{0, 0, 0, 1});
        canvas_line(c, (f.x - rx * h / k) * k, (f.z - rz * h / k) * k, f.x * k, f.z * k, 2,
                    Colour{1, 1, 1, 1});
    }
    return canvas_png(c, true);
}
