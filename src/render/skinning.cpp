/*
 * Skins a submesh on the processor. Each vertex reads its rest position, normal and tangent from
 * the second half of each array, blends them over its positively weighted bones, and writes the
 * result into the first half.
 */
#include "render/skinning.h"

#include "render/model.h"

#include <cmath>

namespace {

// R v for a rotation stored column by column.
inline void rotate(const float* r, const float* v, float out[3]) {
    // Row k takes element k of each column, so column j is r[3j] to r[3j + 2].
    for (int k = 0; k < 3; ++k)
        out[k] = r[k] * v[0] + r[3 + k] * v[1] + r[6 + k] * v[2];
}

// Unit length; a vector that summed to nothing keeps its rest direction, so nothing becomes NaN.
inline void renormalise(float v[3], const float* fallback) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A NaN or infinite length also takes the fallback branch.
    if (length > 1e-20f && std::isfinite(length)) {
        for (int k = 0; k < 3; ++k)
            v[k] /= length;
    } else {
        for (int k = 0; k < 3; ++k)
            v[k] = fallback[k];
    }
}

} // namespace

void model_skin_cpu(ModelSubmesh& m, const float* centres, const float* translations, const float* rotations,
                    int bone_count) {
    if (m.bone_count <= 0 || bone_count != m.bone_count || !centres || !translations || !rotations) return;
    const int n = m.vertex_count;
    // Rest data of vertex v starts at 3n + 3v; for example, with n = 100 and v = 2 it starts at
    // 306.
    const size_t rest = size_t(n) * 3;
    float* positions = m.positions.data();
    float* normals = m.normals.data();
    float* tangents = m.tangents.data();
    for (int v = 0; v < n; ++v) {
        const size_t at = size_t(v) * 3;
        const float* p = positions + rest + at;
        const float* nr = normals + rest + at;
        const float* tr = tangents + rest + at;
        float sp[3] = {0, 0, 0}, sn[3] = {0, 0, 0}, st[3] = {0, 0, 0};
        for (int k = 0; k < k_model_influences; ++k) {
            float w = m.bone_weights[size_t(v) * 4 + size_t(k)];
            // Written as !(w > 0) so that zero, negative and NaN weights are all skipped, and
            // their bone index is never read.
            if (!(w > 0)) continue;
            int b = m.bone_indices[size_t(v) * 4 + size_t(k)];
            const float* r = rotations + b * 9;
            const float* c = centres + b * 3;
            const float* t = translations + b * 3;
            // Positions rotate about the bone centre and then translate; normals and tangents only
            // rotate.
            float d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]}, out[3];
            rotate(r, d, out);
            for (int j = 0; j < 3; ++j)
                sp[j] += w * (out[j] + t[j]);
            rotate(r, nr, out);
            for (int j = 0; j < 3; ++j)
                sn[j] += w * out[j];
            rotate(r, tr, out);
            for (int j = 0; j < 3; ++j)
                st[j] += w * out[j];
        }
        renormalise(sn, nr);
        renormalise(st, tr);
        for (int j = 0; j < 3; ++j) {
            // Only the first half is written, so repeated calls always skin from the same rest
            // pose.
            positions[at + size_t(j)] = sp[j];
            normals[at + size_t(j)] = sn[j];
            tangents[at + size_t(j)] = st[j];
        }
    }
}
