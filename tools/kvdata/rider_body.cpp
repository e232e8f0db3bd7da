// The rider's body in its rest T-pose: torso in jersey and pants with a chest protector's bulk,
// sleeves, gloves closed round the grips, pants over knee braces, and boots whose soles rest on
// the foot points. Parts are built on the right (+x) and mirrored; the bone weights follow from
// where a vertex lies, with soft bands at the shoulders, elbows, hips and knees.
#include "rider_models.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

enum Bone {
    LeftForearm,
    RightForearm,
    LeftUpperArm,
    RightUpperArm,
    LeftShin,
    RightShin,
    LeftThigh,
    RightThigh,
    Torso
};

constexpr double k_shoulder_y = 0.875, k_hip_y = -0.88, k_knee_y = -2.208, k_bone_z = 0.01;
constexpr double k_hand_x = 2.606, k_foot_y = -3.909, k_hip_x = 0.269;

constexpr PixelRect k_body_regions[BodyRegionCount] = {
    {0, 0, 320, 320},     // torso
    {320, 0, 512, 96},    // sleeve
    {320, 96, 512, 192},  // forearm
    {320, 192, 512, 288}, // glove
    {0, 320, 192, 448},   // thigh
    {192, 320, 256, 384}, // knee
    {192, 384, 256, 448}, // shin
    {256, 320, 448, 448}, // boot shaft
    {448, 320, 512, 448}, // boot foot
    {0, 448, 128, 512},   // sole
};

Vec3 P(double x, double y, double z) {
    return Vec3{x, y, z};
}

int upper_arm(const Vec3& p) {
    return p.x < 0 ? LeftUpperArm : RightUpperArm;
}
int forearm(const Vec3& p) {
    return p.x < 0 ? LeftForearm : RightForearm;
}
int thigh(const Vec3& p) {
    return p.x < 0 ? LeftThigh : RightThigh;
}
int shin(const Vec3& p) {
    return p.x < 0 ? LeftShin : RightShin;
}

double smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Joint bands: the share of the outer bone across the elbow and the knee.
double elbow_share(const Vec3& p) {
    return smooth((std::fabs(p.x) - 1.34) / 0.24);
}
double knee_share(const Vec3& p) {
    return smooth((-2.1 - p.y) / 0.24);
}
// Share of the upper arm on the shoulder, and of the thigh below the hips.
double shoulder_share(const Vec3& p) {
    return smooth((std::fabs(p.x) - 0.5) / 0.26) * smooth((p.y - 0.45) / 0.25);
}
double hip_share(const Vec3& p) {
    return smooth((-0.95 - p.y) / 0.3) * smooth((std::fabs(p.x) - 0.02) / 0.1);
}

BoneWeights torso_weights(const Vec3& p) {
    if (p.y > 0.2) return bone_blend(Torso, upper_arm(p), shoulder_share(p) * 0.8);
    return bone_blend(Torso, thigh(p), hip_share(p));
}
BoneWeights arm_weights(const Vec3& p) {
    double elbow = elbow_share(p);
    if (elbow > 0) return bone_blend(upper_arm(p), forearm(p), elbow);
    return bone_blend(Torso, upper_arm(p), smooth((std::fabs(p.x) - 0.42) / 0.3));
}
BoneWeights leg_weights(const Vec3& p) {
    double knee = knee_share(p);
    if (knee > 0) return bone_blend(thigh(p), shin(p), knee);
    return bone_blend(Torso, thigh(p), smooth((-0.78 - p.y) / 0.3));
}

// The torso's section at height y: half width, half depth and the depth of its centre.
struct Section {
    double y, half_x, half_z, centre_z;
};
const std::vector<Section> k_torso = {
    {1.2, 0.0, 0.0, 0.03},     {1.12, 0.2, 0.2, 0.03},    {1.0, 0.42, 0.27, 0.04},  {0.86, 0.6, 0.33, 0.03},
    {0.62, 0.62, 0.37, 0.0},   {0.3, 0.57, 0.38, -0.02},  {-0.15, 0.5, 0.34, 0.0},  {-0.55, 0.47, 0.31, 0.02},
    {-0.88, 0.53, 0.34, 0.03}, {-1.05, 0.47, 0.32, 0.03}, {-1.16, 0.3, 0.26, 0.02}, {-1.22, 0.0, 0.0, 0.02}};

// A point on the torso: `around` in radians from the back (+z) through the right (+x); `down` from
// 0 at the neck to 1 at the crotch; `grow` pushes it out (for the plate over the jersey).
Vec3 torso_point(double around, double down, double grow) {
    std::vector<Vec3> control;
    for (const Section& s : k_torso)
        control.push_back(P(s.half_x, s.y, s.half_z));
    Vec3 a = spline_at(control, down);
    std::vector<Vec3> centres;
    for (const Section& s : k_torso)
        centres.push_back(P(0, s.y, s.centre_z));
    double cz = spline_at(centres, down).z;
    double half_x = std::max(0.0, a.x) + grow, half_z = std::max(0.0, a.z) + grow;
    // Flatter front and back than an ellipse: a rounded box.
    double s = std::sin(around), c = std::cos(around);
    auto pw = [](double v) { return v < 0 ? -std::pow(-v, 0.8) : std::pow(v, 0.8); };
    return P(half_x * pw(s), a.y, cz + half_z * pw(c));
}

void torso(Submesh& m, int detail, double lowest_down, double highest_down) {
    SurfaceOptions o;
    o.steps_a = detail == 0 ? 28 : detail == 1 ? 16 : 8;
    o.steps_b = detail == 0 ? 24 : detail == 1 ? 12 : 6;
    AtlasRect r = body_region(BodyTorso);
    o.rect = AtlasRect{r.u0, r.t0 + (r.t1 - r.t0) * highest_down, r.u1, r.t0 + (r.t1 - r.t0) * lowest_down};
    int first = mesh_surface_outward(
        m,
        [&](double a, double b) {
            // From the front round the left, the back and the right.
            return torso_point(k_pi + 2 * k_pi * a, highest_down + (lowest_down - highest_down) * b, 0);
        },
        o, P(0, 0, 0.02));
    mesh_weigh(m, first, torso_weights);
}

// The right arm: sleeve from the shoulder to the elbow and on to the wrist, the glove's cuff and
// the fist round the grip.
void right_arm(Submesh& m, int detail, double start_x) {
    const int sides = detail == 0 ? 12 : detail == 1 ? 8 : 5;
    TubeOptions sleeve;
    sleeve.sides = sides;
    sleeve.rect = body_region(BodySleeve);
    sleeve.reference = {0, 1, 0};
    const double y = k_shoulder_y, z = k_bone_z;
    int first = int(m.vertices.size());
    std::vector<Vec3> upper;
    std::vector<double> upper_r;
    for (int i = 0; i <= 6; ++i) {
        double x = start_x + (1.5 - start_x) * i / 6;
        upper.push_back(P(x, y, z));
        upper_r.push_back(0.19 - 0.05 * smooth((x - 0.6) / 0.9));
    }
    mesh_tube(m, upper, upper_r, sleeve);
    TubeOptions lower = sleeve;
    lower.rect = body_region(BodyForearm);
    std::vector<Vec3> fore;
    std::vector<double> fore_r;
    for (int i = 0; i <= 6; ++i) {
        double x = 1.38 + (2.3 - 1.38) * i / 6;
        fore.push_back(P(x, y, z));
        fore_r.push_back(0.147 - 0.03 * smooth((x - 1.5) / 0.8));
    }
    mesh_tube(m, fore, fore_r, lower);
    mesh_weigh(m, first, arm_weights);
    // Glove: cuff, fist and thumb, all on the forearm.
    first = int(m.vertices.size());
    TubeOptions cuff = sleeve;
    cuff.rect = body_region(BodyGlove);
    cuff.rect.t1 = cuff.rect.t0 + (cuff.rect.t1 - cuff.rect.t0) * 0.3;
    mesh_tube(m, {P(2.2, y, z), P(2.46, y, z)}, {0.13, 0.125}, cuff);
    Frame fist;
    fist.origin = P(k_hand_x, y + 0.01, z);
    AtlasRect glove = body_region(BodyGlove);
    glove.t0 = glove.t0 + (glove.t1 - glove.t0) * 0.3;
    mesh_ellipsoid(m, fist, {0.17, 0.13, 0.125}, 0.55, sides + 4, detail == 0 ? 10 : 6, glove);
    if (detail == 0) {
        Frame thumb = frame_from_y(P(2.5, y - 0.03, z - 0.12), P(0.4, -0.2, -1), P(0, 1, 0));
        mesh_ellipsoid(m, thumb, {0.05, 0.1, 0.05}, 0.8, 8, 6, glove);
    }
    mesh_weigh_all(m, first, bone_single(RightForearm));
}

// The right leg: pants from the hip to below the knee over a knee brace, then the boot with its
// shaft, foot and sole. The foot is turned up a little at the ankle so that it lies level when the
// shin leans forwards on the pegs.
void right_leg(Submesh& m, int detail) {
    const int sides = detail == 0 ? 14 : detail == 1 ? 9 : 6;
    const double x = k_hip_x;
    TubeOptions pants;
    pants.sides = sides;
    pants.reference = {0, 0, -1};
    pants.rect = body_region(BodyThigh);
    int first = int(m.vertices.size());
    std::vector<Vec3> upper;
    std::vector<double> upper_r;
    for (int i = 0; i <= 8; ++i) {
        double y = -0.7 + (-2.3 + 0.7) * i / 8;
        upper.push_back(P(x, y, 0.02));
        upper_r.push_back(0.27 - 0.08 * smooth((-1.0 - y) / 1.3));
    }
    mesh_tube(m, upper, upper_r, pants);
    TubeOptions lower = pants;
    lower.rect = body_region(BodyShin);
    mesh_tube(m, {P(x, -2.22, 0.01), P(x, -2.5, 0.01), P(x, -2.75, 0.01)}, {0.19, 0.185, 0.18}, lower);
    if (detail < 2) {
        Frame knee = frame_from_y(P(x, k_knee_y + 0.02, -0.15), P(0, 1, 0), P(1, 0, 0));
        mesh_ellipsoid(m, knee, {0.16, 0.24, 0.1}, 0.6, sides, 8, body_region(BodyKnee));
    }
    mesh_weigh(m, first, leg_weights);
    first = int(m.vertices.size());
    TubeOptions shaft = pants;
    shaft.rect = body_region(BodyBootShaft);
    shaft.cap_start = true;
    shaft.cap = body_region(BodyBootShaft);
    mesh_tube(m, {P(x, -2.58, 0.0), P(x, -3.1, 0.02), P(x, -3.62, 0.04)}, {0.215, 0.205, 0.2}, shaft);
    int foot = int(m.vertices.size());
    Frame boot;
    boot.origin = P(x, -3.77, -0.2);
    mesh_ellipsoid(m, boot, {0.175, 0.17, 0.5}, 0.55, sides + 4, detail == 0 ? 10 : 6,
                   body_region(BodyBootFoot));
    Frame sole;
    sole.origin = P(x, -3.895, -0.2);
    mesh_box(m, sole, {0.175, 0.04, 0.51}, body_region(BodySole));
    // Turn the foot up by 10 degrees about the ankle.
    const double a = 10 * k_pi / 180;
    Frame turn;
    Vec3 ankle = P(0, -3.62, 0.0);
    turn.ay = {0, std::cos(a), std::sin(a)};
    turn.az = {0, -std::sin(a), std::cos(a)};
    turn.origin = ankle - frame_vector(turn, ankle);
    mesh_place(m, foot, turn);
    mesh_weigh_all(m, first, bone_single(RightShin));
}

void remap_left(Submesh& m, int first) {
    for (size_t i = size_t(first); i < m.vertices.size(); ++i) {
        BoneWeights& w = m.vertices[i].weights;
        for (int k = 0; k < w.count; ++k)
            if (w.bone[k] != Torso && w.bone[k] % 2 == 1) w.bone[k] -= 1;
    }
}

// Both sides of a part built on the right.
template <typename Build> void both_sides(Submesh& m, Build build) {
    int first = int(m.vertices.size());
    build();
    int left = mesh_mirror_x(m, first);
    remap_left(m, left);
}

ModelMesh skinned(Submesh body) {
    ModelMesh model;
    model.form = ModelForm::Version2;
    model.bone_count = k_rider_bones;
    model.skeleton = "rider";
    model.submeshes.push_back(std::move(body));
    return model;
}

} // namespace

PixelRect body_region_pixels(BodyRegion region) {
    return k_body_regions[region];
}

AtlasRect body_region(BodyRegion region) {
    return atlas_inset(k_body_regions[region], k_body_texture_size, 2);
}

ModelMesh rider_body_model(int detail) {
    Submesh m;
    m.material = Material{10, 1, 0.25, 0.25, 0.25};
    torso(m, detail, 1, 0);
    both_sides(m, [&] { right_arm(m, detail, 0.42); });
    both_sides(m, [&] { right_leg(m, detail); });
    return skinned(std::move(m));
}

ModelMesh rider_first_person_model() {
    // Without the chest, shoulders and neck, which would fill a camera at the head: the belly and
    // hips, the arms from above the elbow, and the legs.
    Submesh m;
    m.material = Material{10, 1, 0.25, 0.25, 0.25};
    torso(m, 0, 1, 0.42);
    both_sides(m, [&] { right_arm(m, 0, 0.95); });
    both_sides(m, [&] { right_leg(m, 0); });
    return skinned(std::move(m));
}

ModelMesh rider_plate_model() {
    // The back number: a patch over the jersey's back, square so that the digits (the middle half
    // of the number texture's height) come out about 0.35 ft tall. Seen from behind the rider's
    // right (+x) is on the viewer's right, so the text runs towards +x.
    Submesh m;
    m.material = Material{10, 1, 0.2, 0.2, 0.2};
    const double half_angle = 0.72, top = 0.364, bottom = 0.536;
    SurfaceOptions o;
    o.steps_a = 8;
    o.steps_b = 4;
    int first = mesh_surface_outward(
        m,
        [&](double a, double b) {
            return torso_point(-half_angle + 2 * half_angle * a, top + (bottom - top) * b, 0.012);
        },
        o, P(0, 0.3, 0));
    // Texture across the plate's width rather than its angle, so the digits keep their shape.
    double x0 = torso_point(-half_angle, (top + bottom) / 2, 0.012).x, x1 = -x0;
    double y0 = torso_point(0, top, 0).y, y1 = torso_point(0, bottom, 0).y;
    for (size_t i = size_t(first); i < m.vertices.size(); ++i) {
        MeshVertex& v = m.vertices[i];
        v.u = std::clamp((v.position.x - x0) / (x1 - x0), 0.0, 1.0);
        v.t = std::clamp((y0 - v.position.y) / (y0 - y1), 0.0, 1.0);
    }
    mesh_weigh_all(m, first, bone_single(Torso));
    return skinned(std::move(m));
}
