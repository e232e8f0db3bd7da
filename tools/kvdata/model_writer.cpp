/*
 * Turns a model into ".jm" text and gzips byte buffers. model_text writes the header and material
 * lines itself and hands each submesh to submesh_body, which writes vertex lines through
 * vertex_line and then triangle lines. vertex_line formats every number with put_number and adds a
 * weight_line only for skinned files. gzip_bytes compresses everything in a single deflate call
 * into a buffer sized by deflateBound.
 */
#include "model_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace {

// A number with `decimals` places, trailing zeros and a bare "-0" removed.
void put_number(std::string& out, double value, int decimals) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    size_t n = strlen(text);
    // Zeros are trimmed only when there is a decimal point, so 100 at 0 places stays "100". At 3
    // places, 1.5 gives "1.500" and then "1.5", and 2 gives "2.000", "2." and then "2".
    if (strchr(text, '.')) {
        while (n > 0 && text[n - 1] == '0')
            --n;
        if (n > 0 && text[n - 1] == '.') --n;
    }
    text[n] = '\0';
    // A tiny negative such as -0.00001 at 4 places prints "-0.0000", which trims to "-0" and is
    // written as "0".
    if (strcmp(text, "-0") == 0 || n == 0) {
        out += "0";
        return;
    }
    out.append(text, n);
}

// Weights rounded to thousandths such that the written values still add up to exactly 1: the
// rounding left over goes to the largest influence.
void weight_line(std::string& out, const BoneWeights& w, int bone_count) {
    int thousandths[k_max_influences] = {0, 0, 0, 0};
    double sum = 0;
    for (int k = 0; k < w.count; ++k)
        sum += std::max(0.0, w.weight[k]);
    int total = 0, largest = 0;
    for (int k = 0; k < w.count; ++k) {
        // Negative weights count as 0 and the rest are normalised by their sum. Three weights of
        // 1/3 give 333 each, a total of 999, so the first, as largest (strict >), becomes 334. If
        // the sum is 0, every share is 0 and the first influence receives all 1000.
        thousandths[k] = sum > 0 ? int(std::lround(1000 * std::max(0.0, w.weight[k]) / sum)) : 0;
        total += thousandths[k];
        if (thousandths[k] > thousandths[largest]) largest = k;
    }
    if (w.count > 0) thousandths[largest] += 1000 - total;
    // Writes one value for every bone of the skeleton. Influences naming the same bone are added
    // together, and bones outside [0, bone_count) are dropped.
    for (int bone = 0; bone < bone_count; ++bone) {
        int value = 0;
        for (int k = 0; k < w.count; ++k)
            if (w.bone[k] == bone) value += thousandths[k];
        out += ' ';
        put_number(out, value / 1000.0, 3);
    }
}

void vertex_line(std::string& out, const MeshVertex& v, int bone_count) {
    // The file counts its second texture coordinate up from the bottom, so t is flipped to 1 - t.
    const double numbers[8] = {v.position.x, v.position.y, v.position.z, v.normal.x,
                               v.normal.y,   v.normal.z,   v.u,          1 - v.t};
    const int decimals[8] = {4, 4, 4, 4, 4, 4, 5, 5};
    for (int i = 0; i < 8; ++i) {
        if (i) out += ' ';
        put_number(out, numbers[i], decimals[i]);
    }
    if (bone_count > 0) weight_line(out, v.weights, bone_count);
    out += '\n';
}

void submesh_body(std::string& out, const Submesh& s, int bone_count) {
    for (const MeshVertex& v : s.vertices)
        vertex_line(out, v, bone_count);
    for (const auto& t : s.triangles)
        out += std::to_string(t[0]) + ' ' + std::to_string(t[1]) + ' ' + std::to_string(t[2]) + '\n';
}

} // namespace

std::string model_text(const ModelMesh& model) {
    std::string out;
    if (model.form == ModelForm::Plain) {
        const Submesh empty;
        // The plain form holds a single submesh with no material and no weights; further submeshes
        // are ignored, and a model with none writes "0 0".
        const Submesh& s = model.submeshes.empty() ? empty : model.submeshes[0];
        out += std::to_string(s.vertices.size()) + ' ' + std::to_string(s.triangles.size()) + '\n';
        submesh_body(out, s, 0);
        return out;
    }
    // Only Version2 writes weights; a Version2 model with an empty skeleton name gets the word
    // "skeleton".
    const int bones = model.form == ModelForm::Version2 ? model.bone_count : 0;
    if (model.form == ModelForm::Version1) out += "JM1\n";
    if (model.form == ModelForm::Version2)
        out += "JM2\n" + std::to_string(bones) + ' ' +
               (model.skeleton.empty() ? "skeleton" : model.skeleton) + '\n';
    for (const Submesh& s : model.submeshes) {
        const Material& m = s.material;
        put_number(out, m.shininess, 3);
        for (double value : {m.factor, m.r, m.g, m.b}) {
            out += ' ';
            put_number(out, value, 3);
        }
        out += ' ' + std::to_string(s.vertices.size()) + ' ' + std::to_string(s.triangles.size()) + '\n';
        submesh_body(out, s, bones);
    }
    return out;
}

Bytes gzip_bytes(const Bytes& data) {
    Bytes out;
    z_stream z{};
    // Window bits 31: a gzip wrapper with an empty header (no name, time 0).
    if (deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) return out;
    // The extra 32 bytes give slack beyond deflateBound, so one Z_FINISH call can finish the
    // stream.
    out.resize(deflateBound(&z, uLong(data.size())) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int status = deflate(&z, Z_FINISH);
    size_t produced = out.size() - z.avail_out;
    deflateEnd(&z);
    // Both a failed init and a stream that did not finish return an empty buffer.
    if (status != Z_STREAM_END) return Bytes();
    out.resize(produced);
    // The header's operating-system byte differs between zlib builds; pin it to "unknown".
    if (out.size() > 9) out[9] = 255;
    return out;
}
