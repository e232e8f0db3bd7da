/*
 * Builds the text of ".jm" model files in memory from parts given as plain vertex and triangle
 * arrays. jm_text and jm_old_text both hand each part to the shared vertex and triangle writers
 * below. jm_add_box appends boxes to a part. jm_skinned_figure stacks such boxes, each with a
 * weight vector, into one part that jm_text can write with a bone count.
 */
#include "render/model_fixtures.h"

#include <algorithm>
#include <cstdio>

namespace {

// "%.6g" keeps six significant digits, so 0.125 is written as "0.125" and 1.0 as "1".
void append(std::string& out, const char* format, double a) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, a);
    out += buffer;
}

// With bones above zero, exactly that many weights follow the texture coordinates: missing ones
// are written as 0 and extra ones dropped, so three weights in a five-bone file end the line "w0
// w1 w2 0 0".
void write_vertex(std::string& out, const JmVertex& v, int bones) {
    for (float x : v.p)
        append(out, "%.6g ", x);
    for (float x : v.n)
        append(out, "%.6g ", x);
    append(out, "%.6g ", v.uv[0]);
    append(out, "%.6g", v.uv[1]);
    for (int b = 0; b < bones; ++b)
        append(out, " %.6g", b < int(v.weights.size()) ? v.weights[size_t(b)] : 0.0f);
    out += "\n";
}

// One or two trailing indices that do not fill a triangle are left out, which matches the size/3
// count written in the header.
void write_triangles(std::string& out, const std::vector<int>& t) {
    for (size_t i = 0; i + 2 < t.size(); i += 3)
        out += std::to_string(t[i]) + " " + std::to_string(t[i + 1]) + " " + std::to_string(t[i + 2]) + "\n";
}

} // namespace

std::string jm_text(const std::vector<JmPart>& parts, int bones) {
    // Any positive bone count gives the JM2 header with its skeleton line; zero or less gives JM1
    // and no weights.
    std::string out = bones > 0 ? "JM2\n" + std::to_string(bones) + " skeleton\n" : "JM1\n";
    for (const JmPart& p : parts) {
        append(out, "%.6g ", p.shininess);
        append(out, "%.6g ", p.factor);
        append(out, "%.6g ", p.r);
        append(out, "%.6g ", p.g);
        append(out, "%.6g ", p.b);
        out += std::to_string(p.vertices.size()) + " " + std::to_string(p.triangles.size() / 3) + "\n";
        for (const JmVertex& v : p.vertices)
            write_vertex(out, v, bones);
        write_triangles(out, p.triangles);
    }
    return out;
}

std::string jm_old_text(const JmPart& part) {
    std::string out =
        std::to_string(part.vertices.size()) + " " + std::to_string(part.triangles.size() / 3) + "\n";
    for (const JmVertex& v : part.vertices)
        write_vertex(out, v, 0);
    write_triangles(out, part.triangles);
    return out;
}

void jm_add_box(JmPart& part, const float lo[3], const float hi[3], const std::vector<float>& weights) {
    // Each face: its normal axis and sign, and the two axes spanning it (chosen so the corners run
    // counter-clockwise seen from outside).
    struct Face {
        int axis;
        float sign;
        int u, v;
    } faces[6] = {{0, 1, 1, 2}, {0, -1, 2, 1}, {1, 1, 2, 0}, {1, -1, 0, 2}, {2, 1, 0, 1}, {2, -1, 1, 0}};
    // Each face adds four vertices and six indices offset by the vertices already in the part, so
    // boxes can share a part; one box is 24 vertices and 36 indices.
    for (const Face& f : faces) {
        int base = int(part.vertices.size());
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            JmVertex v;
            // For the +x face, corner (1,0) becomes (hi x, hi y, lo z).
            v.p[f.axis] = f.sign > 0 ? hi[f.axis] : lo[f.axis];
            v.p[f.u] = c[0] > 0 ? hi[f.u] : lo[f.u];
            v.p[f.v] = c[1] > 0 ? hi[f.v] : lo[f.v];
            v.n[0] = v.n[1] = v.n[2] = 0;
            v.n[f.axis] = f.sign;
            v.uv[0] = c[0];
            v.uv[1] = c[1];
            v.weights = weights;
            part.vertices.push_back(v);
        }
        for (int k : {0, 1, 2, 0, 2, 3})
            part.triangles.push_back(base + k);
    }
}

JmPart jm_skinned_figure() {
    JmPart part;
    part.shininess = 16;
    part.r = part.g = part.b = 0.3f;
    // Nine entries, one per bone, all zero but the named ones.
    auto only = [](int bone) {
        std::vector<float> w(9, 0.0f);
        w[size_t(bone)] = 1;
        return w;
    };
    auto half = [](int a, int b) {
        std::vector<float> w(9, 0.0f);
        w[size_t(a)] = 0.5f;
        w[size_t(b)] = 0.5f;
        return w;
    };
    // Bone numbers: 0/1 forearms, 2/3 upper arms, 4/5 shins, 6/7 thighs, 8 torso.
    const float torso_lo[3] = {-0.5f, -0.95f, -0.3f}, torso_hi[3] = {0.5f, 1.15f, 0.3f};
    jm_add_box(part, torso_lo, torso_hi, only(8));
    // Side 0 is the negative-x half with bones 2, 0, 6 and 4; side 1 mirrors it with 3, 1, 7 and
    // 5.
    for (int side = 0; side < 2; ++side) {
        float s = side == 0 ? -1.0f : 1.0f;
        auto box = [&](float x0, float x1, float y0, float y1, float t, const std::vector<float>& w) {
            // min and max keep lo below hi on the negative side: x from -0.556 to -1.40 gives lo
            // -1.40.
            float lo[3] = {std::min(x0, x1), y0, -t}, hi[3] = {std::max(x0, x1), y1, t};
            jm_add_box(part, lo, hi, w);
        };
        // Upper arm, a short blended sleeve at the elbow, forearm.
        box(s * 0.556f, s * 1.40f, 0.76f, 0.99f, 0.12f, only(2 + side));
        box(s * 1.40f, s * 1.51f, 0.76f, 0.99f, 0.12f, half(2 + side, side));
        box(s * 1.51f, s * 2.55f, 0.78f, 0.97f, 0.10f, only(side));
        // Thigh, knee, shin.
        float x0 = s * 0.12f, x1 = s * 0.42f;
        float lo_t[3] = {std::min(x0, x1), -2.15f, -0.16f}, hi_t[3] = {std::max(x0, x1), -0.88f, 0.16f};
        jm_add_box(part, lo_t, hi_t, only(6 + side));
        float lo_k[3] = {std::min(x0, x1), -2.26f, -0.16f}, hi_k[3] = {std::max(x0, x1), -2.15f, 0.16f};
        jm_add_box(part, lo_k, hi_k, half(6 + side, 4 + side));
        float lo_s[3] = {std::min(x0, x1), -3.85f, -0.14f}, hi_s[3] = {std::max(x0, x1), -2.26f, 0.14f};
        jm_add_box(part, lo_s, hi_s, only(4 + side));
    }
    // Thirteen boxes in all, 312 vertices.
    return part;
}
