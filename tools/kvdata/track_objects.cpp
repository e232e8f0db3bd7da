#include "track_objects.h"

#include "canvas.h"
#include "image_writer.h"
#include "noise.h"
#include "object_textures.h"
#include "sky.h"
#include "track_map.h"
#include "track_timing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

// ---- Where things may stand ---------------------------------------------------------------

// Distance from every point of the terrain to the nearest track edge (negative on the track),
// on a grid of 4 ft cells, up to a cap beyond which everything is simply far.
struct Clearance {
    double cell = 4, cap = 240;
    int n = 0;
    std::vector<float> edge;
    double at(double x, double z) const {
        int col = std::clamp(int(x / cell), 0, n - 1), row = std::clamp(int(z / cell), 0, n - 1);
        return edge[size_t(row) * size_t(n) + size_t(col)];
    }
};

Clearance clearance_build(const Course& course, double extent) {
    Clearance c;
    c.n = int(std::ceil(extent / c.cell)) + 1;
    c.edge.assign(size_t(c.n) * size_t(c.n), float(c.cap));
    for (const CoursePoint& p : course.points) {
        double r = p.half_width + c.cap;
        int c0 = std::max(0, int((p.x - r) / c.cell)), c1 = std::min(c.n - 1, int((p.x + r) / c.cell) + 1);
        int r0 = std::max(0, int((p.z - r) / c.cell)), r1 = std::min(c.n - 1, int((p.z + r) / c.cell) + 1);
        for (int row = r0; row <= r1; ++row)
            for (int col = c0; col <= c1; ++col) {
                float d = float(std::hypot(col * c.cell - p.x, row * c.cell - p.z) - p.half_width);
                float& e = c.edge[size_t(row) * size_t(c.n) + size_t(col)];
                e = std::min(e, d);
            }
    }
    return c;
}

double wrap(double s, double length) {
    s = std::fmod(s, length);
    return s < 0 ? s + length : s;
}

// Clear distance from (x, z) to the track edge, counting only the course away from s (more than
// `skip` feet along the lap either way): how far an object beside the track at s stands from any
// other part of it.
double clearance_elsewhere(const Course& course, double x, double z, double s, double skip) {
    double best = 1e9;
    for (const CoursePoint& q : course.points) {
        double gap = wrap(q.s - s, course.length);
        if (gap < skip || gap > course.length - skip) continue;
        best = std::min(best, std::hypot(q.x - x, q.z - z) - q.half_width);
    }
    return best;
}

struct Spot {
    double x, z;
};

// The point `lateral` feet to the rider's right of the centre line at s.
Spot beside(const Course& course, double s, double lateral) {
    CoursePoint p = course_at(course, s);
    return Spot{p.x - p.dz * lateral, p.z + p.dx * lateral};
}

// Distance from (x, z) to the edge of the riding surface (negative on it). The surface is every
// point within a centre-line point's half-width of it, so where the track widens quickly (the
// start pad) its edge lies further out than the half-width beside the same point.
double edge_distance(const Course& course, double x, double z) {
    double best = 1e9;
    for (const CoursePoint& q : course.points)
        best = std::min(best, std::hypot(q.x - x, q.z - z) - q.half_width);
    return best;
}

// The point on the side (+1 right, -1 left) of the centre line at s that stands `margin` feet
// outside the track's edge.
Spot off_track(const Course& course, double s, double side, double margin) {
    CoursePoint p = course_at(course, s);
    double lateral = p.half_width + margin;
    Spot q = beside(course, s, side * lateral);
    for (int i = 0; i < 40; ++i) {
        double d = edge_distance(course, q.x, q.z);
        if (d >= margin - 0.01) break;
        lateral += margin - d + 0.02;
        q = beside(course, s, side * lateral);
    }
    return q;
}

// The side (+1 right, -1 left) with more room at `reach` feet beyond the edge at s.
double roomier_side(const Course& course, const Clearance& field, double s, double reach) {
    CoursePoint p = course_at(course, s);
    double best = 0, side = 1;
    for (double sign : {1.0, -1.0}) {
        double room = 1e9;
        for (double k = 0.5; k <= 1.0; k += 0.25) {
            Spot q = beside(course, s, sign * (p.half_width + reach * k * 2));
            room = std::min(room, double(field.at(q.x, q.z)));
        }
        if (room > best) best = room, side = sign;
    }
    return side;
}

// Angle that turns a statue's length (its x axis) along the track at s.
double along_angle(const Course& course, double s) {
    CoursePoint p = course_at(course, s);
    return std::atan2(-p.dz, p.dx);
}

// ---- Files ------------------------------------------------------------------------------------

struct Objects {
    std::string flaggers, billboards, statues, cameras, decals;
    int trees = 0, spectators = 0, banners = 0, bales = 0, blocks = 0, frames = 0, posts = 0,
        cameras_count = 0, flagger_count = 0, decal_count = 0;
};

void add_billboard(Objects& o, double x, double y, double z, double size, double aspect,
                   const std::string& name) {
    o.billboards += format_text("[%.2f %.2f %.2f] %.2f %.3f %s\n", x, y, z, size, aspect, name.c_str());
}

void add_statue(Objects& o, double x, double z, double angle, const char* stock,
                const char* texture = nullptr) {
    o.statues += format_text("[%.2f %.2f %.2f] %.4f @%s.jm @%s @%s.shp\n", x, 0.0, z, angle, stock,
                             texture ? texture : format_text("%s.png", stock).c_str(), stock);
}

// Index of the last checkpoint at or before s, and of the first after it, round the lap.
int checkpoint_before(const TimingLayout& t, double s) {
    int found = int(t.checkpoints.size()) - 1;
    for (size_t i = 0; i < t.checkpoints.size(); ++i)
        if (t.checkpoints[i].s <= s) found = int(i);
    return found;
}

int checkpoint_after(const TimingLayout& t, double s) {
    for (size_t i = 0; i < t.checkpoints.size(); ++i)
        if (t.checkpoints[i].s > s) return int(i);
    return 0;
}

void place_flaggers(Objects& o, const Course& course, const Clearance& field, const TimingLayout& t,
                    const std::string& at) {
    // The starter stands ahead of the gate by the pad's left edge and walks off the pad as the
    // gate drops; the boards are the five starter pictures in turn.
    CoursePoint g = course_at(course, course.gate_s + 14);
    Spot a = beside(course, course.gate_s + 14, -(g.half_width - 5));
    Spot b = off_track(course, course.gate_s + 14, -1, 9);
    o.flaggers += format_text("[%.2f 0 %.2f] [%.2f 0 %.2f] 8 1 2", a.x, a.z, b.x, b.z);
    for (int i = 1; i <= 5; ++i)
        o.flaggers += format_text(" %sstarter-%d.png", at.c_str(), i);
    o.flaggers += "\n";
    // The lap board beside the finish line.
    const Checkpoint& finish = t.checkpoints[size_t(t.finish)];
    double side = roomier_side(course, field, finish.s, 10);
    Spot lap = off_track(course, finish.s + 2, side, 5);
    o.flaggers += format_text("[%.2f 0 %.2f] 8 1 %slapboard-1.png %slapboard-last.png %slapboard-two.png "
                              "%slapboard-finish.png\n",
                              lap.x, lap.z, at.c_str(), at.c_str(), at.c_str(), at.c_str());
    // A marshal beside every jump and the whoops, at the landing, watching the checkpoints before
    // and after it.
    for (const CourseFeature& feature : course.features) {
        double s = feature.start + feature.length * (feature.kind == FeatureKind::Whoops ? 0.5 : 0.65);
        double side_here = roomier_side(course, field, s, 12);
        Spot m = off_track(course, s, side_here, 9);
        int before = checkpoint_before(t, feature.start),
            after = checkpoint_after(t, feature.start + feature.length);
        o.flaggers += format_text("[%.2f 0 %.2f] 8 1 %d %d -1 -1 %smarshal-clear.png %smarshal-flag.png\n",
                                  m.x, m.z, before, after, at.c_str(), at.c_str());
        ++o.flagger_count;
    }
}

void place_trees(Objects& o, const Course& course, const Clearance& field, double extent,
                 const std::vector<Spot>& keep_clear, const std::string& at) {
    // Woods in patches where a broad noise is high, single trees elsewhere, none near the track,
    // the cameras or the banks at the field's edge.
    const double step = 26;
    for (double z = 100; z < extent - 100; z += step)
        for (double x = 100; x < extent - 100; x += step) {
            int32_t i = int32_t(x / step), j = int32_t(z / step);
            double px = x + (noise_unit(71, i, j) - 0.5) * step * 0.9;
            double pz = z + (noise_unit(72, i, j) - 0.5) * step * 0.9;
            double wood = noise_fbm(73, px / 380, pz / 380, 3);
            double chance = wood > 0.3 ? 0.4 : 0.012;
            if (noise_unit(74, i, j) > chance) continue;
            double room = field.at(px, pz);
            if (room < 45) continue;
            bool near_camera = false;
            for (const Spot& s : keep_clear)
                near_camera = near_camera || std::hypot(s.x - px, s.z - pz) < 40;
            if (near_camera) continue;
            bool conifer = noise_fbm(75, px / 250, pz / 250, 2) > 0.05;
            double height = (conifer ? 32 : 28) + 16 * noise_unit(76, i, j);
            int tint = 200 + int(55 * noise_unit(77, i, j));
            int tint_g = std::min(255, tint + 10);
            std::string texture = at + (conifer ? "tree-conifer.png" : "tree-broadleaf.png");
            add_billboard(o, px, -0.6, pz, height, 0.5,
                          format_text("#%02x%02x%02x#", tint, tint_g, tint) + texture);
            ++o.trees;
        }
    (void)course;
}

void place_spectators(Objects& o, const Course& course, const Clearance& field, const std::string& at) {
    // Crowds where there is something to watch: along the start straight, at every jump and the
    // whoops, and at the two hairpins.
    std::vector<double> spots = {course.gate_s + 90, course.gate_s + 200};
    for (const CourseFeature& f : course.features)
        spots.push_back(f.start + f.length * 0.5);
    for (const CourseSection& s : course.sections)
        if (std::fabs(s.turn) >= 150) spots.push_back(s.start + s.length * 0.5);
    int variant = 0;
    for (double s : spots) {
        double side = roomier_side(course, field, s, 16);
        for (int k = -2; k <= 2; ++k) {
            double sk = s + k * 13;
            Spot q = off_track(course, sk, side, 17 + 2 * (k & 1));
            if (clearance_elsewhere(course, q.x, q.z, sk, 80) < 14) continue;
            add_billboard(o, q.x, 0, q.z, 8, 2, at + format_text("spectators-%d.png", variant % 3));
            ++variant;
            ++o.spectators;
        }
    }
}

void place_banners(Objects& o, const Course& course, const Clearance& field, const std::string& at) {
    // Banners hung along a fence on the straights: the start straight (both sides, past the
    // blocks), the back straight and the run home.
    int variant = 0;
    for (const CourseSection& section : course.sections) {
        if (section.radius > 0 || section.length < 290) continue;
        bool start = section.start == 0;
        for (double u = start ? course.gate_s + 30 : 40; u < section.length - 40; u += 48) {
            double s = section.start + u;
            for (double side : {-1.0, 1.0}) {
                if (!start && side != roomier_side(course, field, s, 10)) continue;
                Spot q = off_track(course, s, side, 7.5);
                if (clearance_elsewhere(course, q.x, q.z, s, 60) < 8) continue;
                add_billboard(o, q.x, 1.2, q.z, 2.5, 4,
                              at + format_text("banner-%d.png", variant % k_banner_variants));
                ++variant;
                ++o.banners;
            }
        }
    }
}

void place_statues(Objects& o, const Course& course, const TimingLayout& timing) {
    // Hay bales round the outside of every bermed corner, clear of the berm's lip.
    for (const CourseSection& section : course.sections) {
        if (section.radius <= 0) continue;
        double side = section.turn > 0 ? 1 : -1; // a left turn's outside is the rider's right
        for (double u = 6; u < section.length - 4; u += 6) {
            double s = section.start + u;
            Spot q = off_track(course, s, side, 7);
            if (clearance_elsewhere(course, q.x, q.z, s, 60) < 6) continue;
            add_statue(o, q.x, q.z, along_angle(course, s), "haybale");
            ++o.bales;
        }
    }
    // Tuff blocks lining both edges of the start pad, end to end along its flaring outline.
    for (double side : {-1.0, 1.0}) {
        std::vector<Spot> outline;
        for (double s = 50; s <= 450; s += 1)
            outline.push_back(off_track(course, s, side, 1.3));
        double run = 4.4; // one block's length plus a little
        for (size_t i = 1; i + 1 < outline.size(); ++i) {
            run += std::hypot(outline[i].x - outline[i - 1].x, outline[i].z - outline[i - 1].z);
            if (run < 4.4) continue;
            run = 0;
            double ex = outline[i + 1].x - outline[i - 1].x, ez = outline[i + 1].z - outline[i - 1].z;
            add_statue(o, outline[i].x, outline[i].z, std::atan2(-ez, ex), "tuffblock");
            ++o.blocks;
        }
    }
    // Posts between the gate pieces and at both ends of the row, on the pieces' hinge line.
    for (size_t i = 0; i <= timing.slots.size() && !timing.slots.empty(); ++i) {
        const GateSlot& a = timing.slots[std::min(i, timing.slots.size() - 1)];
        const GateSlot& b = timing.slots[i == 0 ? 0 : i - 1];
        double fx = -std::sin(a.angle), fz = -std::cos(a.angle), rx = -fz, rz = fx; // ahead, right
        double half = timing.gate_spacing / 2 * (i == 0 ? -1 : i == timing.slots.size() ? 1 : 0);
        double x = (a.x + b.x) / 2 + rx * half + fx * 3, z = (a.z + b.z) / 2 + rz * half + fz * 3;
        add_statue(o, x, z, a.angle, "startgate_post", "startgate.ppm");
        ++o.posts;
    }
    // Banner frames: a pair facing the riders past the gate, and a pair at the finish line.
    for (double s : {course.gate_s + 60, course.features.back().start + course.features.back().length + 40})
        for (double side : {-1.0, 1.0}) {
            Spot q = off_track(course, s, side, 12);
            if (clearance_elsewhere(course, q.x, q.z, s, 60) < 8) continue;
            add_statue(o, q.x, q.z, along_angle(course, s), "bannerframe");
            ++o.frames;
        }
}

// Television cameras on towers beside the course, one for each run of sections about 300 ft or
// more long; each shows the checkpoints whose stretch (from the checkpoint before) lies in its run.
std::vector<Spot> place_cameras(Objects& o, const Course& course, const Clearance& field,
                                const TimingLayout& t, std::string& report) {
    struct Run {
        double start, end;
        std::string names;
    };
    std::vector<Run> runs;
    for (const CourseSection& section : course.sections) {
        if (runs.empty() || runs.back().end - runs.back().start >= 300) {
            runs.push_back(Run{section.start, section.start + section.length, section.name});
            continue;
        }
        runs.back().end = section.start + section.length;
        runs.back().names += std::string(", ") + section.name;
    }
    if (runs.size() > 1 &&
        runs.back().end - runs.back().start < 300) { // a short last run joins the one before
        runs[runs.size() - 2].end = runs.back().end;
        runs[runs.size() - 2].names += ", " + runs.back().names;
        runs.pop_back();
    }
    // Long runs get a camera for each part of about 400 ft.
    std::vector<Run> split;
    for (const Run& r : runs) {
        int parts = std::max(1, int(std::lround((r.end - r.start) / 420)));
        for (int i = 0; i < parts; ++i)
            split.push_back(Run{r.start + (r.end - r.start) * i / parts,
                                r.start + (r.end - r.start) * (i + 1) / parts,
                                r.names + (parts > 1 ? format_text(" (%d of %d)", i + 1, parts) : "")});
    }
    std::vector<Spot> spots;
    for (size_t k = 0; k < split.size(); ++k) {
        const Run& r = split[k];
        double mid = (r.start + r.end) / 2;
        double side = roomier_side(course, field, mid, 30);
        Spot q = off_track(course, mid, side, 40);
        for (double reach = 40; reach > 14 && field.at(q.x, q.z) < 14; reach -= 4)
            q = off_track(course, mid, side, reach);
        std::string gates;
        for (size_t i = 0; i < t.checkpoints.size(); ++i) {
            double here = t.checkpoints[i].s;
            double before = t.checkpoints[(i + t.checkpoints.size() - 1) % t.checkpoints.size()].s;
            if (before > here) before -= course.length;
            double stretch = wrap((here + before) / 2, course.length);
            if (stretch >= r.start && stretch < r.end) gates += format_text(" %d", int(i));
        }
        o.cameras += format_text("fov 50\nautofovsize 16\n");
        if (!gates.empty()) o.cameras += "gate" + gates + "\n";
        o.cameras += format_text("addcamera %.2f 14 %.2f\n", q.x, q.z);
        report += format_text("camera %d: %s; checkpoints%s\n", int(k + 1), r.names.c_str(), gates.c_str());
        spots.push_back(q);
        ++o.cameras_count;
    }
    return spots;
}

void place_decals(Objects& o, const Course& course, const TimingLayout& t, const std::string& at) {
    // The start line just ahead of the dropped gate plates (they reach 3.35 ft past their hinges),
    // across the pad.
    double s = course.gate_s + 5;
    CoursePoint p = course_at(course, s);
    double angle = std::atan2(-p.dz, p.dx); // the decal's length runs across the track
    double length = 2 * p.half_width - 6;
    o.decals += format_text("[%.2f %.2f] %.4f %.2f %.5f %sline.png\n", p.x, p.z, angle, length, 1.5 / length,
                            at.c_str());
    ++o.decal_count;
    // The finish line: a band of 2 ft chequers across the track.
    const Checkpoint& f = t.checkpoints[size_t(t.finish)];
    CoursePoint q = course_at(course, f.s);
    int squares = int(std::floor(q.half_width)); // 2 ft squares inside the edges
    for (int i = 0; i < squares; ++i) {
        double lateral = (i - (squares - 1) / 2.0) * 2;
        Spot c = beside(course, f.s, lateral);
        o.decals += format_text("[%.2f %.2f] %.4f 2 1 %schequer.png\n", c.x, c.z, angle, at.c_str());
        ++o.decal_count;
    }
}

// A sheet of the object pictures side by side on grey, for people to look at.
Bytes contact_sheet(const std::vector<ObjectTexture>& textures) {
    const int cell = 256, columns = 6;
    int rows = int((textures.size() + columns - 1) / columns);
    Canvas sheet = canvas_make(columns * cell, rows * cell, Colour{0.55, 0.62, 0.70, 1});
    for (size_t i = 0; i < textures.size(); ++i) {
        const ObjectTexture& image = textures[i];
        double scale = std::min(double(cell - 8) / image.width, double(cell - 8) / image.height);
        int ox = int(i % columns) * cell + 4, oy = int(i / columns) * cell + 4;
        for (int y = 0; y < int(image.height * scale); ++y)
            for (int x = 0; x < int(image.width * scale); ++x) {
                const uint8_t* px =
                    &image.rgba[(size_t(y / scale) * size_t(image.width) + size_t(x / scale)) * 4];
                canvas_blend(sheet, ox + x, oy + y, Colour{px[0] / 255.0, px[1] / 255.0, px[2] / 255.0, 1},
                             px[3] / 255.0);
            }
    }
    return canvas_png(sheet, false);
}

} // namespace

void track_objects_tarnwick(TrackBuild& track, const Course& course) {
    const std::string at = "@" + track.folder + "/";
    const double extent = 2 * track.terrain.tiles * track.terrain.cell_size;
    Clearance field = clearance_build(course, extent);
    TimingLayout timing = timing_tarnwick(course);

    SkyFiles sky = sky_build(track.folder, 512);
    track.files.push_back({"lighting", bytes_of(sky.lighting)});
    for (size_t i = 0; i < sky.names.size(); ++i)
        track.files.push_back({sky.names[i], sky.files[i]});
    track.previews.push_back({"sky.png", sky.preview});

    Objects o;
    std::string camera_report;
    std::vector<Spot> camera_spots = place_cameras(o, course, field, timing, camera_report);
    place_flaggers(o, course, field, timing, at);
    place_statues(o, course, timing);
    place_banners(o, course, field, at);
    place_spectators(o, course, field, at);
    place_trees(o, course, field, extent, camera_spots, at);
    place_decals(o, course, timing, at);

    track.files.push_back({"timing_gates", bytes_of(timing_gates_text(timing))});
    track.files.push_back({"flaggers", bytes_of(o.flaggers)});
    track.files.push_back({"billboards", bytes_of(o.billboards)});
    track.files.push_back({"statues", bytes_of(o.statues)});
    track.files.push_back({"cameras", bytes_of(o.cameras)});
    track.files.push_back({"decals", bytes_of(o.decals)});
    Bytes map = track_map(course, timing, extent, 512);
    track.files.push_back({"map.png", map});
    track.previews.push_back({"map.png", map});

    std::vector<ObjectTexture> textures = {texture_tree(TreeKind::Broadleaf),
                                           texture_tree(TreeKind::Conifer)};
    for (int i = 0; i < 3; ++i)
        textures.push_back(texture_spectators(i));
    for (int i = 0; i < k_banner_variants; ++i)
        textures.push_back(texture_banner(i));
    textures.push_back(texture_marshal(false));
    textures.push_back(texture_marshal(true));
    for (int i = 0; i < 5; ++i)
        textures.push_back(texture_starter(i));
    for (int i = 0; i < 4; ++i)
        textures.push_back(texture_lap_board(i));
    textures.push_back(texture_line_decal());
    textures.push_back(texture_chequer_decal());
    for (const ObjectTexture& texture : textures)
        track.files.push_back({texture.name, texture.png});
    track.previews.push_back({"objects.png", contact_sheet(textures)});

    std::string& r = track.report;
    r += format_text("gate %d slots %.1f ft apart\n", int(timing.slots.size()), timing.gate_spacing);
    r += format_text("checkpoints %d, first lap %d, normal lap %d, finish line at %.0f ft\n",
                     int(timing.checkpoints.size()), int(timing.first_lap.size()),
                     int(timing.normal_lap.size()), timing.checkpoints[size_t(timing.finish)].s);
    for (size_t i = 0; i < timing.checkpoints.size(); ++i)
        r += format_text("checkpoint %d at %.0f ft (%s), reach %.1f ft\n", int(i), timing.checkpoints[i].s,
                         timing.checkpoints[i].section.c_str(), timing.checkpoints[i].width);
    r += camera_report;
    r += format_text("flaggers: starter, lap board, %d marshals\n", o.flagger_count);
    r += format_text("billboards: %d trees, %d spectator groups, %d banners\n", o.trees, o.spectators,
                     o.banners);
    r += format_text(
        "statues: %d hay bales, %d tuff blocks, %d banner frames, %d gate posts (and %d gate pieces)\n",
        o.bales, o.blocks, o.frames, o.posts, int(timing.slots.size()));
    r += format_text("decals: %d\n", o.decal_count);
    (void)k_pi;
}

void track_objects_testbed(TrackBuild& track) {
    TimingLayout timing = timing_testbed();
    track.files.push_back({"timing_gates", bytes_of(timing_gates_text(timing))});
    track.report += format_text("gate %d slots, checkpoints %d\n", int(timing.slots.size()),
                                int(timing.checkpoints.size()));
}
