/*
 * Builds triangle geometry into a Submesh. It provides small vector and frame maths, generators
 * for parametric surfaces, superellipsoids, swept tubes, surfaces of revolution, boxes and flat
 * polygons, Catmull-Rom splines for laying out paths, and passes that move, mirror, back-face or
 * bone-weight vertices. Each generator appends vertices and triangles, with indices absolute into
 * mesh.vertices, and returns the index of its first new vertex. The passes take that index and act
 * on every vertex added since, so they must run after the pieces they should cover and before
 * anything else is appended. Most generators lay vertices on a grid that grid_triangles turns into
 * triangles, dropping slivers.
 */
#include "mesh_builder.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

// Lengths below this (ft) have no usable direction.
constexpr double k_tiny = 1e-12;

MeshVertex vertex_at(Vec3 position, Vec3 normal, double u, double t) {
    MeshVertex v;
    v.position = position;
    v.normal = normal;
    v.u = u;
    v.t = t;
    return v;
}

// Linear mix: f = 0 gives from, f = 1 gives to, and f = 0.25 over 0.2..0.6 gives 0.3. The builders
// use it to spread a 0..1 parameter across a texture rectangle.
double along(double from, double to, double f) {
    return from + (to - from) * f;
}

// Triangles over a grid of (na + 1) × (nb + 1) vertices starting at `first`, vertex (i, j) at
// first + i·(nb + 1) + j, wound so that they face along ∂/∂i × ∂/∂j (or the other way with flip).
// Cells whose corners collapse to a line (at a pole) are left out.
void grid_triangles(Submesh& mesh, int first, int na, int nb, bool flip) {
    // With nb = 3 each grid row holds 4 vertices, so (2, 1) is first + 9.
    auto index = [&](int i, int j) { return first + i * (nb + 1) + j; };
    auto add = [&](int a, int b, int c) {
        Vec3 pa = mesh.vertices[size_t(a)].position, pb = mesh.vertices[size_t(b)].position,
             pc = mesh.vertices[size_t(c)].position;
        // Twice the area in ft²: below this the triangle is a sliver no one sees, and rounding the
        // written numbers would collapse it.
        if (length(cross(pb - pa, pc - pa)) < 1e-7) return;
        // Swapping the last two corners reverses the winding, and with it the side the triangle
        // faces.
        if (flip)
            mesh.triangles.push_back({a, c, b});
        else
            mesh.triangles.push_back({a, b, c});
    };
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) {
            // Each cell is cut along its (i, j)–(i+1, j+1) diagonal. At a pole one of the pair may
            // collapse and be dropped while the other stays.
            add(index(i, j), index(i + 1, j), index(i + 1, j + 1));
            add(index(i, j), index(i + 1, j + 1), index(i, j + 1));
        }
}

struct Point2 {
    double x, y;
};

// Returns the z part of (a − o) × (b − o). It is positive when o, a, b turn anticlockwise with y
// up and zero when they are collinear; (0,0), (1,0), (0,1) gives 1.
double cross2(Point2 o, Point2 a, Point2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool inside_triangle(Point2 p, Point2 a, Point2 b, Point2 c) {
    // Points on an edge or corner count as inside. For a clockwise triangle the three values sum
    // to a negative number, so the test is never true.
    return cross2(a, b, p) >= 0 && cross2(b, c, p) >= 0 && cross2(c, a, p) >= 0;
}

} // namespace

double length(Vec3 a) {
    return std::sqrt(dot(a, a));
}

Vec3 unit(Vec3 a, Vec3 fallback) {
    double l = length(a);
    // The negated comparison also sends NaN lengths to the fallback, as well as zero and tiny
    // ones.
    if (!(l > k_tiny)) return fallback;
    return a * (1 / l);
}

Vec3 lerp(Vec3 a, Vec3 b, double t) {
    return a + (b - a) * t;
}

Vec3 frame_point(const Frame& f, Vec3 p) {
    // The axes are used as they stand, so a frame with scaled or skewed axes stretches what it
    // places. frame_vector does the same without the origin, for directions.
    return f.origin + f.ax * p.x + f.ay * p.y + f.az * p.z;
}

Vec3 frame_vector(const Frame& f, Vec3 v) {
    return f.ax * v.x + f.ay * v.y + f.az * v.z;
}

Frame frame_from_y(Vec3 origin, Vec3 up, Vec3 side) {
    Frame f;
    f.origin = origin;
    // Gram–Schmidt from up: side loses its part along up and becomes x, and z = x × y. Up (0,1,0)
    // with side (1,1,0) gives x (1,0,0) and z (0,0,1).
    f.ay = unit(up);
    // When side is parallel to up, the projection is near zero and the world x axis is used
    // instead, or z when up itself lies close to x. The next line removes whatever part of that
    // fallback lies along up.
    f.ax = unit(side - f.ay * dot(side, f.ay), std::fabs(f.ay.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 0, 1});
    f.ax = unit(f.ax - f.ay * dot(f.ax, f.ay));
    f.az = cross(f.ax, f.ay);
    return f;
}

AtlasRect atlas_pixels(int size, double x0, double y0, double x1, double y1) {
    // Converts pixel edges to fractions of the atlas: 128 in a 256 atlas becomes 0.5.
    return AtlasRect{x0 / size, y0 / size, x1 / size, y1 / size};
}

AtlasRect atlas_inset(PixelRect r, int size, double inset) {
    // Pulls each edge in by inset pixels. {0, 0, 256, 128} with inset 2 in a 256 atlas gives u
    // from 2/256 to 254/256 and t from 2/256 to 126/256.
    return atlas_pixels(size, r.x0 + inset, r.y0 + inset, r.x1 - inset, r.y1 - inset);
}

BoneWeights bone_single(int bone) {
    BoneWeights w;
    w.count = 1;
    w.bone[0] = bone;
    w.weight[0] = 1;
    return w;
}

BoneWeights bone_blend(int first, int bone_second, double second) {
    // After clamping, weights within 0.001 of 0 or 1 collapse to a single bone. Otherwise the
    // weights are 1 − second and second, which sum to 1, so 0.25 leaves 0.75 on first.
    second = std::clamp(second, 0.0, 1.0);
    if (second <= 0.001) return bone_single(first);
    if (second >= 0.999) return bone_single(bone_second);
    BoneWeights w;
    w.count = 2;
    w.bone[0] = first;
    w.weight[0] = 1 - second;
    w.bone[1] = bone_second;
    w.weight[1] = second;
    return w;
}

int mesh_surface(Submesh& mesh, const SurfaceFn& position, const SurfaceOptions& options) {
    // Samples position over an (na + 1) × (nb + 1) grid of (a, b) in 0..1, raising step counts
    // below 1 to 1. a spreads u and b spreads t across options.rect.
    const int first = int(mesh.vertices.size());
    const int na = std::max(1, options.steps_a), nb = std::max(1, options.steps_b);
    const double h = 1e-4;
    auto normal_at = [&](double a, double b) {
        // Central differences, one-sided at the edges; at a pole (a collapsed edge) the normal of
        // a point just inside is taken instead.
        const double offsets[5][2] = {{0, 0}, {0, 2e-3}, {0, -2e-3}, {2e-3, 0}, {-2e-3, 0}};
        for (const auto& o : offsets) {
            // Clamping keeps every sample inside 0..1, so at an edge the difference is one-sided
            // over h rather than 2h. Only the magnitude changes, and unit removes it.
            double sa = std::clamp(a + o[0], 0.0, 1.0), sb = std::clamp(b + o[1], 0.0, 1.0);
            Vec3 da = position(std::min(sa + h, 1.0), sb) - position(std::max(sa - h, 0.0), sb);
            Vec3 db = position(sa, std::min(sb + h, 1.0)) - position(sa, std::max(sb - h, 0.0));
            Vec3 n = cross(da, db);
            // The normal is negated under flip to match the reversed winding that grid_triangles
            // gives for the same flag.
            if (length(n) > 1e-14) return unit(n) * (options.flip ? -1.0 : 1.0);
        }
        return Vec3{0, 1, 0};
    };
    // Looping i outer and j inner puts vertex (i, j) at first + i·(nb + 1) + j, the layout
    // grid_triangles expects.
    for (int i = 0; i <= na; ++i)
        for (int j = 0; j <= nb; ++j) {
            double a = double(i) / na, b = double(j) / nb;
            mesh.vertices.push_back(vertex_at(position(a, b), normal_at(a, b),
                                              along(options.rect.u0, options.rect.u1, a),
                                              along(options.rect.t0, options.rect.t1, b)));
        }
    grid_triangles(mesh, first, na, nb, options.flip);
    return first;
}

int mesh_surface_outward(Submesh& mesh, const SurfaceFn& position, SurfaceOptions options, Vec3 inside) {
    const double h = 1e-3;
    // Only the centre sample (0.5, 0.5) is tested. If its ∂a × ∂b points back towards inside, flip
    // is set for the whole surface, replacing whatever the caller put in options.flip.
    Vec3 p = position(0.5, 0.5);
    Vec3 n = cross(position(0.5 + h, 0.5) - position(0.5 - h, 0.5),
                   position(0.5, 0.5 + h) - position(0.5, 0.5 - h));
    options.flip = dot(n, p - inside) < 0;
    return mesh_surface(mesh, position, options);
}

int mesh_ellipsoid(Submesh& mesh, const Frame& frame, Vec3 half, double exponent, int steps_round,
                   int steps_down, const AtlasRect& rect) {
    // Makes a superellipsoid: each sine and cosine is raised to e, keeping its sign. e = 1 gives a
    // plain ellipsoid and smaller values square it off; e is clamped to 0.05..1.
    const double e = std::clamp(exponent, 0.05, 1.0);
    auto power = [e](double v) { return v < 0 ? -std::pow(-v, e) : std::pow(v, e); };
    SurfaceOptions o;
    o.steps_a = steps_round;
    o.steps_b = steps_down;
    o.rect = rect;
    return mesh_surface_outward(
        mesh,
        [&](double a, double b) {
            double phi = 2 * k_pi * a, theta = k_pi * b;
            // a runs phi once round (0..2π) and b runs theta from the top pole (0) to the bottom
            // (π). ring is forced to 0 at b = 0 or 1 because sin π is not exactly zero in floating
            // point. The pole rows then meet at one point, and grid_triangles drops their
            // collapsed triangles.
            double ring = b <= 0 || b >= 1 ? 0 : power(std::sin(theta));
            Vec3 local{half.x * ring * power(std::sin(phi)), half.y * power(std::cos(theta)),
                       half.z * ring * power(std::cos(phi))};
            return frame_point(frame, local);
        },
        o, frame.origin);
}

int mesh_tube(Submesh& mesh, const std::vector<Vec3>& path, const std::vector<double>& radius,
              const TubeOptions& options) {
    const int first = int(mesh.vertices.size());
    const size_t n = path.size();
    // With fewer than two path points, or a radius count that differs from the point count,
    // nothing is added and the current vertex count is returned.
    if (n < 2 || radius.size() != n) return first;
    const int sides = std::max(3, options.sides);
    std::vector<Vec3> tangent(n), normal(n), binormal(n);
    std::vector<double> distance(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        // Each tangent comes from the neighbours on either side, one-sided at the ends. Coincident
        // neighbours give +z.
        Vec3 ahead = path[std::min(i + 1, n - 1)], behind = path[i > 0 ? i - 1 : 0];
        tangent[i] = unit(ahead - behind, {0, 0, 1});
        if (i > 0) distance[i] = distance[i - 1] + length(path[i] - path[i - 1]);
    }
    // Frames carried along the path without twisting.
    Vec3 start = options.reference - tangent[0] * dot(options.reference, tangent[0]);
    normal[0] = unit(start, std::fabs(tangent[0].y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0});
    normal[0] = unit(normal[0] - tangent[0] * dot(normal[0], tangent[0]));
    for (size_t i = 1; i < n; ++i) {
        // Each normal is the previous one projected onto the plane square to the new tangent. The
        // frame therefore turns only as much as the path bends and does not spin about it. A
        // projection of zero length keeps the previous normal.
        Vec3 carried = normal[i - 1] - tangent[i] * dot(normal[i - 1], tangent[i]);
        normal[i] = unit(carried, normal[i - 1]);
    }
    for (size_t i = 0; i < n; ++i)
        binormal[i] = cross(tangent[i], normal[i]);
    // Kept above zero so that a path whose points all coincide does not divide by zero.
    const double total = std::max(distance[n - 1], k_tiny);
    const AtlasRect& r = options.rect;
    // Vertex (j, i): j round the tube (grid's first index), i along the path.
    const std::vector<double>& across = options.radius_b.size() == n ? options.radius_b : radius;
    const double e = std::clamp(options.exponent, 0.05, 1.0);
    auto power = [](double v, double p) { return v < 0 ? -std::pow(-v, p) : std::pow(v, p); };
    for (int j = 0; j <= sides; ++j) {
        double theta = 2 * k_pi * j / sides + options.rotate;
        double c = std::cos(theta), s = std::sin(theta);
        // The cross-section is a superellipse with offsets ra·cos^e and rb·sin^e, where
        // options.rotate moves where j = 0 starts. e = 1 gives an ellipse.
        double sx = power(c, e), sy = power(s, e);
        for (size_t i = 0; i < n; ++i) {
            double ra = std::max(radius[i], 1e-9), rb = std::max(across[i], 1e-9);
            Vec3 offset = normal[i] * (ra * sx) + binormal[i] * (rb * sy);
            // The normal is the gradient of that superellipse, cos^(2−e)/ra along normal and
            // sin^(2−e)/rb along binormal. With e = 1 and ra = rb it is just (cos, sin).
            Vec3 outward = unit(normal[i] * (power(c, 2 - e) / ra) + binormal[i] * (power(s, 2 - e) / rb),
                                normal[i] * c + binormal[i] * s);
            size_t ahead = std::min(i + 1, n - 1), behind = i > 0 ? i - 1 : 0;
            double span = distance[ahead] - distance[behind];
            // slope is the radius change per unit of length around point i. Subtracting slope ×
            // tangent tilts the normal towards the narrowing end: a radius falling from 0.1 to
            // 0.05 over 0.5 ft gives slope −0.1, leaning the normal 0.1 forward.
            double slope = span > k_tiny ? (radius[ahead] - radius[behind]) / span : 0;
            Vec3 nrm = unit(outward - tangent[i] * slope, outward);
            // u goes round with j and t goes along with distance travelled, so texture stretch
            // follows arc length rather than point count.
            mesh.vertices.push_back(vertex_at(path[i] + offset, nrm, along(r.u0, r.u1, double(j) / sides),
                                              along(r.t0, r.t1, distance[i] / total)));
        }
    }
    // Ring j = sides repeats ring j = 0 in position but gets u = rect.u1. The seam therefore has
    // its own vertices, and the texture does not jump across it.
    grid_triangles(mesh, first, sides, int(n) - 1, false);
    auto cap = [&](size_t i, bool at_end) {
        // Caps with radius ≤ 0 are skipped. Each cap is a fan: a centre vertex plus sides + 1 rim
        // vertices of its own, with a flat normal along or against the tangent, mapped onto an
        // ellipse inscribed in options.cap.
        if (radius[i] <= 0) return;
        Vec3 facing = at_end ? tangent[i] : -tangent[i];
        const AtlasRect& c = options.cap;
        double cu = (c.u0 + c.u1) / 2, ct = (c.t0 + c.t1) / 2, hu = (c.u1 - c.u0) / 2, ht = (c.t1 - c.t0) / 2;
        int centre = int(mesh.vertices.size());
        mesh.vertices.push_back(vertex_at(path[i], facing, cu, ct));
        for (int j = 0; j <= sides; ++j) {
            double theta = 2 * k_pi * j / sides + options.rotate;
            double c = std::cos(theta), s = std::sin(theta);
            Vec3 offset = normal[i] * (radius[i] * power(c, e)) + binormal[i] * (across[i] * power(s, e));
            mesh.vertices.push_back(vertex_at(path[i] + offset, facing, cu + hu * c, ct + ht * s));
        }
        // The start cap is wound the other way so that both caps face out of the tube.
        for (int j = 0; j < sides; ++j) {
            int a = centre + 1 + j, b = centre + 2 + j;
            if (at_end)
                mesh.triangles.push_back({centre, a, b});
            else
                mesh.triangles.push_back({centre, b, a});
        }
    };
    if (options.cap_start) cap(0, false);
    if (options.cap_end) cap(n - 1, true);
    return first;
}

int mesh_revolve(Submesh& mesh, const Frame& frame, const std::vector<ProfilePoint>& profile, int segments,
                 const AtlasRect& rect) {
    const int first = int(mesh.vertices.size());
    // Each profile point gives x along frame.ax and r out from it, and the profile is swept round
    // ax through ay and az. Fewer than two points add nothing.
    if (profile.size() < 2) return first;
    segments = std::max(3, segments);
    // Length along the profile, for the texture.
    std::vector<double> run(profile.size(), 0.0);
    // Arc length along the profile drives u, so u spreads by distance rather than point count. t
    // goes round the axis.
    for (size_t i = 1; i < profile.size(); ++i)
        run[i] = run[i - 1] + std::hypot(profile[i].x - profile[i - 1].x, profile[i].r - profile[i - 1].r);
    const double total = std::max(run.back(), k_tiny);
    // The normal of segment k in the (x, r) plane: the segment turned a quarter to its left.
    auto segment_normal = [&](size_t k) {
        // A segment along +x at constant r gives (0, 1), pointing away from the axis. A
        // zero-length segment gives the same value.
        double dx = profile[k + 1].x - profile[k].x, dr = profile[k + 1].r - profile[k].r;
        double l = std::hypot(dx, dr);
        if (l < k_tiny) return std::array<double, 2>{0, 1};
        return std::array<double, 2>{-dr / l, dx / l};
    };
    size_t band_start = 0;
    // The profile is split into bands that end at crease points. Each band gets its own vertices,
    // and a crease point belongs to both bands beside it, so normals are smooth within a band but
    // break sharply at a crease. Five points with a crease on index 2 give bands 0–2 and 2–4.
    while (band_start + 1 < profile.size()) {
        size_t band_end = band_start + 1;
        while (band_end + 1 < profile.size() && !profile[band_end].crease)
            ++band_end;
        const int band_first = int(mesh.vertices.size());
        const int points = int(band_end - band_start) + 1;
        // Vertex (j, i): j round the axis (grid's first index), i along the band.
        for (int j = 0; j <= segments; ++j) {
            double phi = 2 * k_pi * j / segments;
            Vec3 radial = frame.ay * std::cos(phi) + frame.az * std::sin(phi);
            for (size_t i = band_start; i <= band_end; ++i) {
                // A point's normal sums the normals of its segments on each side that lie within
                // the band. A band's end point therefore takes only its inner segment's direction.
                std::array<double, 2> n2{0, 0};
                if (i > band_start) {
                    auto s = segment_normal(i - 1);
                    n2[0] += s[0], n2[1] += s[1];
                }
                if (i < band_end) {
                    auto s = segment_normal(i);
                    n2[0] += s[0], n2[1] += s[1];
                }
                // n2[0] runs along the axis and n2[1] runs radially. Where the two cancel, the
                // normal falls back to radial.
                Vec3 nrm = unit(frame.ax * n2[0] + radial * n2[1], radial);
                Vec3 p = frame.origin + frame.ax * profile[i].x + radial * profile[i].r;
                mesh.vertices.push_back(vertex_at(p, nrm, along(rect.u0, rect.u1, run[i] / total),
                                                  along(rect.t0, rect.t1, double(j) / segments)));
            }
        }
        // ∂(round) × ∂(along) points along the profile's left-hand normal.
        grid_triangles(mesh, band_first, segments, points - 1, false);
        // The next band starts at the crease point that ended this one.
        band_start = band_end;
    }
    return first;
}

int mesh_box(Submesh& mesh, const Frame& frame, Vec3 half, const AtlasRect& rect,
             const std::vector<AtlasRect>& faces) {
    const int first = int(mesh.vertices.size());
    // Per face: normal, the axis along which u grows, the axis along which the picture is "up".
    struct Face {
        Vec3 n, e1, e2;
    };
    // The faces are +x, −x, +y, −y, +z, −z. For each one e1 × e2 equals n, so the corners listed
    // below run anticlockwise seen from outside and both triangles face outward.
    const Face list[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                          {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                          {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    auto scaled = [&](Vec3 v) { return Vec3{v.x * half.x, v.y * half.y, v.z * half.z}; };
    for (int f = 0; f < 6; ++f) {
        const Face& face = list[f];
        // Per-face rectangles apply only when exactly six are given; otherwise every face uses
        // rect.
        const AtlasRect& r = faces.size() == 6 ? faces[size_t(f)] : rect;
        Vec3 c = scaled(face.n), e1 = scaled(face.e1), e2 = scaled(face.e2);
        // Each face has its own four vertices, so its normal stays flat across it.
        Vec3 normal = unit(frame_vector(frame, face.n));
        int base = int(mesh.vertices.size());
        const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& k : corners) {
            Vec3 p = c + e1 * k[0] + e2 * k[1];
            // t uses (1 − k[1])/2, so the picture-up (e2) edge maps to t0.
            mesh.vertices.push_back(vertex_at(frame_point(frame, p), normal,
                                              along(r.u0, r.u1, (k[0] + 1) / 2),
                                              along(r.t0, r.t1, (1 - k[1]) / 2)));
        }
        mesh.triangles.push_back({base, base + 1, base + 2});
        mesh.triangles.push_back({base, base + 2, base + 3});
    }
    return first;
}

int mesh_polygon(Submesh& mesh, const Frame& frame, const std::vector<std::array<double, 2>>& outline,
                 const AtlasRect& rect) {
    const int first = int(mesh.vertices.size());
    // The outline lies in the frame's x–y plane at z = 0 and faces along frame.az. u and t come
    // from its bounding box, with t flipped so the top maps to t0.
    if (outline.size() < 3) return first;
    double x0 = outline[0][0], x1 = x0, y0 = outline[0][1], y1 = y0;
    for (const auto& p : outline) {
        x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    }
    const double w = std::max(x1 - x0, k_tiny), h = std::max(y1 - y0, k_tiny);
    Vec3 normal = unit(frame.az);
    for (const auto& p : outline)
        mesh.vertices.push_back(vertex_at(frame_point(frame, {p[0], p[1], 0}), normal,
                                          along(rect.u0, rect.u1, (p[0] - x0) / w),
                                          along(rect.t0, rect.t1, (y1 - p[1]) / h)));
    // Ear clipping over the remaining corners.
    std::vector<int> left;
    for (int i = 0; i < int(outline.size()); ++i)
        left.push_back(i);
    auto pt = [&](int i) { return Point2{outline[size_t(i)][0], outline[size_t(i)][1]}; };
    int guard = 0;
    // Ear clipping expects an anticlockwise outline. A corner is an ear when it turns left and no
    // other remaining point lies in or on its triangle; the ear is cut, its middle point removed
    // and the scan restarts. A clockwise outline of more than three points has no left-turning
    // corner and gets no triangles. The guard caps the passes at 10000.
    while (left.size() > 3 && guard < 10000) {
        ++guard;
        bool clipped = false;
        for (size_t k = 0; k < left.size(); ++k) {
            int a = left[(k + left.size() - 1) % left.size()], b = left[k], c = left[(k + 1) % left.size()];
            if (cross2(pt(a), pt(b), pt(c)) <= 0) continue; // reflex corner
            bool empty = true;
            for (int other : left)
                if (other != a && other != b && other != c &&
                    inside_triangle(pt(other), pt(a), pt(b), pt(c))) {
                    empty = false;
                    break;
                }
            if (!empty) continue;
            mesh.triangles.push_back({first + a, first + b, first + c});
            left.erase(left.begin() + long(k));
            clipped = true;
            break;
        }
        if (!clipped) break; // not a simple polygon: leave the rest open
    }
    // The last three points form the final triangle. If the loop stopped early with more points
    // left, no triangle is added for them.
    if (left.size() == 3) mesh.triangles.push_back({first + left[0], first + left[1], first + left[2]});
    return first;
}

Vec3 spline_at(const std::vector<Vec3>& points, double a) {
    // An empty list gives a default Vec3, and a single point returns itself.
    if (points.empty()) return {};
    if (points.size() == 1) return points[0];
    const int spans = int(points.size()) - 1;
    // a spreads evenly over spans, not by length: 4 points give 3 spans, and a = 0.5 lands at f =
    // 1.5, span 1, t = 0.5. a = 1 is kept in the last span at t = 1, so it returns the last point.
    double f = std::clamp(a, 0.0, 1.0) * spans;
    int k = std::min(int(f), spans - 1);
    double t = f - k;
    auto at = [&](int i) { return points[size_t(std::clamp(i, 0, spans))]; };
    Vec3 p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
    // At each end the missing neighbour is mirrored, for example p0 = 2·p1 − p2, so the curve runs
    // straight off the end.
    if (k == 0) p0 = p1 - (p2 - p1);
    if (k + 1 == spans) p3 = p2 + (p2 - p1);
    double t2 = t * t, t3 = t2 * t;
    // This is Catmull-Rom with tension 0.5: t = 0 gives p1 and t = 1 gives p2, so the curve passes
    // through every point.
    return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
            (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
           0.5;
}

std::vector<Vec3> spline_points(const std::vector<Vec3>& points, int count) {
    std::vector<Vec3> out;
    count = std::max(1, count);
    // Takes count + 1 samples from a = 0 to 1 inclusive, so there are always at least two.
    for (int i = 0; i <= count; ++i)
        out.push_back(spline_at(points, double(i) / count));
    return out;
}

void mesh_place(Submesh& mesh, int first, const Frame& frame) {
    // Vertices from first on are mapped through the frame. Normals go through its axes and are
    // then renormalised. Triangle indices need no change.
    for (size_t i = size_t(first); i < mesh.vertices.size(); ++i) {
        MeshVertex& v = mesh.vertices[i];
        v.position = frame_point(frame, v.position);
        v.normal = unit(frame_vector(frame, v.normal));
    }
}

int mesh_mirror_x(Submesh& mesh, int first) {
    const int copy = int(mesh.vertices.size());
    // Each vertex from first up to the current end is copied with x negated. Only triangles wholly
    // inside that range are copied, with two corners swapped because mirroring reverses winding.
    // With first 10 and 20 vertices after it, {12, 13, 14} becomes {32, 34, 33}.
    const int offset = copy - first;
    for (int i = first; i < copy; ++i) {
        MeshVertex v = mesh.vertices[size_t(i)];
        v.position.x = -v.position.x;
        v.normal.x = -v.normal.x;
        mesh.vertices.push_back(v);
    }
    const size_t triangles = mesh.triangles.size();
    for (size_t k = 0; k < triangles; ++k) {
        std::array<int, 3> t = mesh.triangles[k];
        if (t[0] < first || t[1] < first || t[2] < first || t[0] >= copy || t[1] >= copy || t[2] >= copy)
            continue;
        mesh.triangles.push_back({t[0] + offset, t[2] + offset, t[1] + offset});
    }
    return copy;
}

int mesh_backface(Submesh& mesh, int first, double inset) {
    const int copy = int(mesh.vertices.size());
    const int offset = copy - first;
    for (int i = first; i < copy; ++i) {
        MeshVertex v = mesh.vertices[size_t(i)];
        // Each copy moves inset back along its own normal and faces the other way, and its
        // triangles are reversed. The result is a second face slightly behind the first, so the
        // two do not coincide.
        v.position = v.position - v.normal * inset;
        v.normal = -v.normal;
        mesh.vertices.push_back(v);
    }
    const size_t triangles = mesh.triangles.size();
    for (size_t k = 0; k < triangles; ++k) {
        std::array<int, 3> t = mesh.triangles[k];
        if (t[0] < first || t[1] < first || t[2] < first || t[0] >= copy || t[1] >= copy || t[2] >= copy)
            continue;
        mesh.triangles.push_back({t[0] + offset, t[2] + offset, t[1] + offset});
    }
    return copy;
}

void mesh_weigh(Submesh& mesh, int first, const std::function<BoneWeights(const Vec3&)>& rule) {
    // rule is called once per vertex from first on, with that vertex's position.
    for (size_t i = size_t(first); i < mesh.vertices.size(); ++i)
        mesh.vertices[i].weights = rule(mesh.vertices[i].position);
}

void mesh_weigh_all(Submesh& mesh, int first, BoneWeights weights) {
    for (size_t i = size_t(first); i < mesh.vertices.size(); ++i)
        mesh.vertices[i].weights = weights;
}

int model_vertex_count(const ModelMesh& model) {
    int n = 0;
    // Sums vertex counts across every submesh.
    for (const Submesh& s : model.submeshes)
        n += int(s.vertices.size());
    return n;
}

int model_triangle_count(const ModelMesh& model) {
    int n = 0;
    for (const Submesh& s : model.submeshes)
        n += int(s.triangles.size());
    return n;
}
