#include "track_timing.h"

#include "output.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int k_gate_slots = 40;
constexpr double k_gate_spacing = 3.5; // lane width: a bike's bars are about 2.5 ft across
constexpr double k_piece_ahead = 3.0;  // the gate piece stands this far ahead of its slot
constexpr double k_checkpoint_spacing = 130;
constexpr double k_width_margin = 8; // beyond the track edge: berm tops, a wide line
constexpr double k_min_margin = 3;   // never less than this past the edge
constexpr double k_finish_after_jump = 40;

double wrap(double s, double length) {
    s = std::fmod(s, length);
    return s < 0 ? s + length : s;
}

// Distance from a to b going forwards round the lap.
double ahead(double a, double b, double length) {
    return wrap(b - a, length);
}

// Riders line up heading along (dx, dz); a statue or gate angle θ heads along (-sin θ, -cos θ).
double heading_angle(double dx, double dz) {
    return std::atan2(-dx, -dz);
}

// No checkpoint on a jump or in the whoops (a rider may be in the air there, and the robots'
// sections should begin and end on the ground), nor around the gate where the riders wait.
bool checkpoint_allowed(const Course& course, double s) {
    for (const CourseFeature& f : course.features)
        if (ahead(f.start - 25, s, course.length) < f.length + 45) return false;
    return ahead(course.gate_s - 25, s, course.length) >= 70;
}

// Nearest allowed distance to s within [lo, hi], searching outwards in 5 ft steps; -1 when none.
double nearest_allowed(const Course& course, double s, double lo, double hi) {
    for (double d = 0; d <= hi - lo; d += 5)
        for (double c : {s + d, s - d})
            if (c >= lo && c <= hi && checkpoint_allowed(course, c)) return c;
    return -1;
}

// The reach of a checkpoint: past the track edge by the margin, but short of any other part of
// the course (which the rider reaches at another time and must not be counted there).
double checkpoint_width(const Course& course, double s) {
    CoursePoint p = course_at(course, s);
    double width = p.half_width + k_width_margin;
    for (const CoursePoint& q : course.points) {
        double gap = std::min(ahead(s, q.s, course.length), ahead(q.s, s, course.length));
        if (gap < 3 * (p.half_width + k_width_margin)) continue;
        width = std::min(width, std::hypot(q.x - p.x, q.z - p.z) - q.half_width - 2);
    }
    return std::max(width, p.half_width + k_min_margin);
}

Checkpoint checkpoint_at(const Course& course, double s) {
    CoursePoint p = course_at(course, s);
    std::string section;
    for (const CourseSection& c : course.sections)
        if (s >= c.start && s < c.start + c.length) section = c.name;
    return Checkpoint{s, p.x, p.z, p.dx, p.dz, checkpoint_width(course, s), section};
}

} // namespace

TimingLayout timing_tarnwick(const Course& course) {
    TimingLayout layout;
    layout.gate_s = course.gate_s;
    layout.gate_spacing = k_gate_spacing;

    // The gate row, centred across the pad.
    CoursePoint g = course_at(course, course.gate_s);
    double angle = heading_angle(g.dx, g.dz);
    double rx = -g.dz, rz = g.dx; // the riders' right
    for (int i = 0; i < k_gate_slots; ++i) {
        double lateral = (i - (k_gate_slots - 1) / 2.0) * k_gate_spacing;
        layout.slots.push_back(GateSlot{g.x - g.dx * k_piece_ahead + rx * lateral,
                                        g.z - g.dz * k_piece_ahead + rz * lateral, angle});
    }

    // The finish line on the run home, after the last jump's landing.
    const CourseFeature& last = course.features.back();
    double finish_s = std::round(last.start + last.length + k_finish_after_jump);

    // Checkpoints evenly along every section, moved off the jumps; then the finish line replaces
    // whichever lies nearest to it, and checkpoints closer than 50 ft to another are dropped.
    std::vector<double> places;
    for (const CourseSection& section : course.sections) {
        int n = std::max(1, int(std::lround(section.length / k_checkpoint_spacing)));
        for (int i = 0; i < n; ++i) {
            double s = section.start + section.length * (i + 0.5) / n;
            double c = nearest_allowed(course, s, section.start, section.start + section.length);
            if (c >= 0) places.push_back(c);
        }
    }
    std::sort(places.begin(), places.end());
    size_t nearest = 0;
    for (size_t i = 1; i < places.size(); ++i)
        if (std::fabs(places[i] - finish_s) < std::fabs(places[nearest] - finish_s)) nearest = i;
    places[nearest] = finish_s;
    std::vector<double> kept;
    for (double s : places) {
        if (s == finish_s)
            while (!kept.empty() && s - kept.back() < 50)
                kept.pop_back();
        else if (!kept.empty() && s - kept.back() < 50)
            continue;
        kept.push_back(s);
    }
    if (kept.size() > 1 && kept.front() + course.length - kept.back() < 50) kept.erase(kept.begin());
    for (double s : kept) {
        if (s == finish_s) layout.finish = int(layout.checkpoints.size());
        layout.checkpoints.push_back(checkpoint_at(course, s));
    }

    // First lap: from the gate through every checkpoint to the finish. Normal lap: from after the
    // finish round the lap to it.
    const int count = int(layout.checkpoints.size());
    for (int i = 0; i < count; ++i)
        if (layout.checkpoints[size_t(i)].s > course.gate_s && i <= layout.finish)
            layout.first_lap.push_back(i);
    for (int k = 1; k <= count; ++k)
        layout.normal_lap.push_back((layout.finish + k) % count);
    return layout;
}

TimingLayout timing_testbed() {
    // Four lanes heading +x at x = 30 ft, then a lap anticlockwise round the flat part of the
    // field (as seen from above, north up): east along z = 100, north at x = 150, west along
    // z = 40 and south at x = 20 to the finish. Four checkpoints is the least a lap can have: the
    // race looks up to two marks ahead of the one just passed, and a lap of fewer would count the
    // finish line again while the rider is still within its reach.
    TimingLayout layout;
    layout.gate_spacing = 5;
    double angle = heading_angle(1, 0);
    for (int i = 0; i < 4; ++i)
        layout.slots.push_back(GateSlot{30, 92.5 + 5 * i, angle});
    layout.checkpoints.push_back(Checkpoint{0, 100, 100, 1, 0, 20, "east"});
    layout.checkpoints.push_back(Checkpoint{0, 150, 70, 0, -1, 20, "north"});
    layout.checkpoints.push_back(Checkpoint{0, 90, 40, -1, 0, 20, "west"});
    layout.checkpoints.push_back(Checkpoint{0, 20, 70, 0, 1, 20, "south"});
    layout.finish = 3;
    layout.first_lap = {0, 1, 2, 3};
    layout.normal_lap = {0, 1, 2, 3};
    return layout;
}

std::string timing_gates_text(const TimingLayout& layout) {
    std::string text = "startinggate:\n";
    for (const GateSlot& slot : layout.slots)
        text += format_text("[%.3f %.3f %.3f] %.6f\n", slot.x, 0.0, slot.z, slot.angle);
    text += "checkpoints:\n";
    for (const Checkpoint& c : layout.checkpoints)
        text += format_text("%.3f [%.3f %.3f %.3f] [%.4f %.4f %.4f]\n", c.width, c.x, 0.0, c.z,
                            c.dx * c.width, 0.0, c.dz * c.width);
    text += "firstlap:\n";
    for (int i : layout.first_lap)
        text += format_text("%d ", i);
    text += "\nnormallap:\n";
    for (int i : layout.normal_lap)
        text += format_text("%d ", i);
    text += "\n";
    return text;
}
