#pragma once
// Building model meshes from code. A model is a list of submeshes, each with one material and its
// own vertices (position, unit normal, texture coordinate, up to four bone influences) and
// triangles wound counter-clockwise seen from the side the normals point to.
//
// Texture coordinates are kept as image fractions: u to the right, t downwards from the first
// (top) row, which is how the texture lies in memory once uploaded. The model writer turns t into
// the file's convention.
#include <array>
#include <functional>
#include <string>
#include <vector>

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(double s, Vec3 a) {
    return a * s;
}
inline double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vec3 a);
// a scaled to unit length; the fallback when a has no usable length.
Vec3 unit(Vec3 a, Vec3 fallback = {0, 1, 0});
Vec3 lerp(Vec3 a, Vec3 b, double t);

// A right-handed orthonormal frame placed at an origin: local (x, y, z) goes to
// origin + x·ax + y·ay + z·az.
struct Frame {
    Vec3 origin;
    Vec3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
};
Vec3 frame_point(const Frame& f, Vec3 p);
Vec3 frame_vector(const Frame& f, Vec3 v);
// A frame at `origin` whose y axis is `up` and whose x axis is `side` made perpendicular to it.
Frame frame_from_y(Vec3 origin, Vec3 up, Vec3 side);

// A rectangle of the texture atlas in image fractions.
struct AtlasRect {
    double u0 = 0, t0 = 0, u1 = 1, t1 = 1;
};
// The rectangle of pixels (x0, y0)-(x1, y1) of an image `size` pixels square.
AtlasRect atlas_pixels(int size, double x0, double y0, double x1, double y1);
// A region of an atlas in whole pixels.
struct PixelRect {
    int x0, y0, x1, y1;
};
// The region shrunk by `inset` pixels on every side, as texture coordinates, so that the smaller
// mip levels do not mix in the neighbouring regions.
AtlasRect atlas_inset(PixelRect r, int size, double inset);

constexpr int k_max_influences = 4;
struct BoneWeights {
    int count = 0;
    int bone[k_max_influences] = {0, 0, 0, 0};
    double weight[k_max_influences] = {0, 0, 0, 0};
};
BoneWeights bone_single(int bone);
// Two bones, the second with weight `second` (0 … 1); a weight at the ends becomes one bone.
BoneWeights bone_blend(int first, int bone_second, double second);

struct MeshVertex {
    Vec3 position, normal;
    double u = 0, t = 0;
    BoneWeights weights;
};

// Shininess values with a special meaning to the drawing: chrome submeshes are drawn only in
// the additive reflection pass (and must come last in a model); ambient-only ones are lit by
// their own colour alone.
constexpr double k_shininess_chrome = -1;
constexpr double k_shininess_ambient_only = -2;

struct Material {
    double shininess = 24;
    double factor = 1; // for chrome: the strength of the reflection
    double r = 1, g = 1, b = 1;
};

struct Submesh {
    Material material;
    std::vector<MeshVertex> vertices;
    std::vector<std::array<int, 3>> triangles;
};

enum class ModelForm {
    Plain,    // the old form: one unskinned submesh, no header
    Version1, // "JM1": submeshes, no skeleton
    Version2  // "JM2": submeshes skinned to a skeleton
};

struct ModelMesh {
    ModelForm form = ModelForm::Version1;
    int bone_count = 0;
    std::string skeleton; // one word, written after the bone count
    std::vector<Submesh> submeshes;
};

// --- primitives -------------------------------------------------------------------------------
// Every primitive appends to a submesh and returns the index of its first new vertex, so that a
// part can be moved, mirrored or weighted afterwards.

// A parametric surface position(a, b), a and b in [0, 1], sampled on a grid of steps_a × steps_b
// cells. Normals come from the derivatives and point along ∂/∂a × ∂/∂b (`flip` turns them and the
// winding round); at a pole they are taken just inside the surface. The texture rectangle is
// spread over the parameters: u along a, t along b.
using SurfaceFn = std::function<Vec3(double a, double b)>;
struct SurfaceOptions {
    int steps_a = 8, steps_b = 8;
    AtlasRect rect;
    bool flip = false;
};
int mesh_surface(Submesh& mesh, const SurfaceFn& position, const SurfaceOptions& options);

// A tube swept along a path (at least two points), `sides` facets round, with the radius given
// per path point. Texture u runs round the tube, t along it. Optional flat caps at both ends
// take the texture rectangle `cap` (a disc inscribed in it).
struct TubeOptions {
    int sides = 8;
    AtlasRect rect;
    bool cap_start = false, cap_end = false;
    AtlasRect cap;
    Vec3 reference{0, 1, 0}; // the first ring's "up", made perpendicular to the path
    double rotate = 0;       // turns the facets round the path (radians)
    // A second half-axis per path point along the binormal (reference × path direction, so
    // "across"), when the section is not round; empty means round.
    std::vector<double> radius_b;
    // The section is the superellipse |x|^(2/e) + |y|^(2/e) = 1: 1 an ellipse, smaller values
    // squarer (0.5 is a rounded rectangle).
    double exponent = 1;
};
int mesh_tube(Submesh& mesh, const std::vector<Vec3>& path, const std::vector<double>& radius,
              const TubeOptions& options);

// A surface of revolution about the frame's x axis: each profile point is (x along the axis,
// radius). Consecutive points make a band; a point with `crease` set starts a new band, so the
// shading breaks there. Radius 0 closes the surface at the axis. Texture u runs along the
// profile, t round the axis. Normals face away from the axis when the profile runs towards +x
// with the radius on its left (counter-clockwise in the (x, r) plane seen from +z).
struct ProfilePoint {
    double x = 0, r = 0;
    bool crease = false;
};
int mesh_revolve(Submesh& mesh, const Frame& frame, const std::vector<ProfilePoint>& profile, int segments,
                 const AtlasRect& rect);

// A box with its faces along the frame's axes, centred on the frame's origin. The six faces share
// the rectangle unless `faces` gives one per face in the order +x, -x, +y, -y, +z, -z.
int mesh_box(Submesh& mesh, const Frame& frame, Vec3 half, const AtlasRect& rect,
             const std::vector<AtlasRect>& faces = {});

// The same, with the winding chosen so that the normals point away from `inside` at the middle of
// the parameter square (for closed or nearly closed shapes whose orientation is awkward to tell).
int mesh_surface_outward(Submesh& mesh, const SurfaceFn& position, SurfaceOptions options, Vec3 inside);

// A superellipsoid about the frame: half sizes along the frame's axes; exponent 1 is an
// ellipsoid, smaller values squarer (0.3 a box with rounded edges). Texture u runs round the y
// axis (from the back, +z, through +x), t from the top pole down.
int mesh_ellipsoid(Submesh& mesh, const Frame& frame, Vec3 half, double exponent, int steps_round,
                   int steps_down, const AtlasRect& rect);

// A flat polygon (simple, counter-clockwise seen from the frame's +z) in the frame's x–y plane,
// facing +z, by ear clipping. The texture rectangle spans the polygon's bounds.
int mesh_polygon(Submesh& mesh, const Frame& frame, const std::vector<std::array<double, 2>>& outline,
                 const AtlasRect& rect);

// A smooth curve through the points (Catmull-Rom, ends held), at a in [0, 1] spread evenly over
// the spans between points.
Vec3 spline_at(const std::vector<Vec3>& points, double a);
// `count` + 1 points along that curve, the first and last on the end points.
std::vector<Vec3> spline_points(const std::vector<Vec3>& points, int count);

// --- editing ----------------------------------------------------------------------------------

// Moves the vertices from `first` on by the frame (positions and normals).
void mesh_place(Submesh& mesh, int first, const Frame& frame);
// Appends a mirror image (x → -x) of the vertices from `first` to the end and of the triangles
// that use them, wound the other way so they still face outwards. Returns the first new vertex.
int mesh_mirror_x(Submesh& mesh, int first);
// The same part again, facing inwards and moved `inset` against its normals: the inside of a
// thin shell. Returns the first new vertex.
int mesh_backface(Submesh& mesh, int first, double inset);
// Sets the bone weights of the vertices from `first` on by their position.
void mesh_weigh(Submesh& mesh, int first, const std::function<BoneWeights(const Vec3&)>& rule);
void mesh_weigh_all(Submesh& mesh, int first, BoneWeights weights);

// Counts over a whole model.
int model_vertex_count(const ModelMesh& model);
int model_triangle_count(const ModelMesh& model);
