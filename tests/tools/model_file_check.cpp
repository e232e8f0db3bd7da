/*
 * Reads a text model format into a JmModel and checks it. jm_parse accepts either an old
 * headerless form (two counts, then one submesh) or a "JM1"/"JM2" form in which every submesh has
 * a material header and JM2 vertices carry bone weights. Parsing goes through the Words tokenizer
 * and read_body. jm_check then walks a parsed model and appends one message per kind of problem in
 * each submesh. It indexes the flat arrays by the stored counts, so it relies on a model that
 * jm_parse accepted. gunzip inflates gzip bytes into a string.
 */
#include "tools/model_file_check.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <zlib.h>

namespace {

// Whitespace-separated words, with the position of the next one.
struct Words {
    // The tokenizer refers to the caller's string, which must outlive it.
    const std::string& text;
    size_t pos = 0;
    bool next(std::string& word) {
        while (pos < text.size() && isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (pos >= text.size()) return false;
        size_t start = pos;
        while (pos < text.size() && !isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        word = text.substr(start, pos - start);
        return true;
    }
    bool number(double& value) {
        std::string w;
        if (!next(w)) return false;
        char* end = nullptr;
        value = strtod(w.c_str(), &end);
        // A word counts as a number only if strtod consumes all of it and the result is finite, so
        // "1.5x", "nan" and "inf" fail.
        return end && *end == '\0' && std::isfinite(value);
    }
    bool integer(int& value) {
        std::string w;
        if (!next(w)) return false;
        char* end = nullptr;
        long v = strtol(w.c_str(), &end, 10);
        // Limited to ±2147483647, so a word outside int range fails instead of being narrowed.
        if (!end || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
        value = int(v);
        return true;
    }
    bool at_end() {
        std::string w;
        // at_end only peeks: it restores pos so that the caller still reads the next word.
        size_t saved = pos;
        bool more = next(w);
        pos = saved;
        return !more;
    }
};

// Reads vertex_count vertices of 3 position, 3 normal, 2 texture and `bones` weight numbers each,
// then 3·triangle_count indices. Values are appended flat, so vertex v's normal starts at
// normals[3v]. The counts must already be in s.
bool read_body(Words& in, JmSubmesh& s, int bones, std::string& error) {
    if (s.vertex_count < 0 || s.triangle_count < 0) {
        error = "negative count";
        return false;
    }
    for (int v = 0; v < s.vertex_count; ++v) {
        double value;
        for (int k = 0; k < 3; ++k) {
            // The comma expression stores the message and then returns false.
            if (!in.number(value)) return error = "vertex " + std::to_string(v) + " position", false;
            s.positions.push_back(value);
        }
        for (int k = 0; k < 3; ++k) {
            if (!in.number(value)) return error = "vertex " + std::to_string(v) + " normal", false;
            s.normals.push_back(value);
        }
        for (int k = 0; k < 2; ++k) {
            if (!in.number(value))
                return error = "vertex " + std::to_string(v) + " texture coordinate", false;
            s.texcoords.push_back(value);
        }
        for (int k = 0; k < bones; ++k) {
            if (!in.number(value)) return error = "vertex " + std::to_string(v) + " weight", false;
            s.weights.push_back(value);
        }
    }
    for (int t = 0; t < s.triangle_count * 3; ++t) {
        int index;
        if (!in.integer(index)) return error = "triangle " + std::to_string(t / 3), false;
        s.triangles.push_back(index);
    }
    return true;
}

} // namespace

bool jm_parse(const std::string& text, JmModel& model, std::string& error) {
    model = JmModel{};
    Words in{text};
    std::string first;
    size_t start = in.pos;
    if (!in.next(first)) return error = "empty", false;
    // When the first word does not start with "JM", the text is the old form. pos is rewound so
    // that this word is read again as the vertex count.
    if (first.rfind("JM", 0) != 0) {
        // Old form: counts, one submesh.
        in.pos = start;
        JmSubmesh s;
        if (!in.integer(s.vertex_count) || !in.integer(s.triangle_count)) return error = "counts", false;
        if (!read_body(in, s, 0, error)) return false;
        model.submeshes.push_back(std::move(s));
    } else {
        // atoi reads the digits after "JM", but only the exact words JM1 and JM2 pass; "JM3" and
        // "JM2x" are rejected.
        model.version = atoi(first.c_str() + 2);
        if (first != "JM1" && first != "JM2") return error = "version " + first, false;
        if (model.version == 2) {
            // JM2 adds a bone count from 1 to 10 and a skeleton word. JM1 keeps bone_count at 0,
            // so its vertices carry no weights.
            if (!in.integer(model.bone_count) || !in.next(model.skeleton))
                return error = "skeleton line", false;
            if (model.bone_count < 1 || model.bone_count > 10) return error = "bone count", false;
        }
        // Submeshes repeat until the text runs out. Each starts with shininess, factor, an RGB
        // colour and its two counts.
        while (!in.at_end()) {
            JmSubmesh s;
            if (!in.number(s.shininess) || !in.number(s.factor) || !in.number(s.colour[0]) ||
                !in.number(s.colour[1]) || !in.number(s.colour[2]) || !in.integer(s.vertex_count) ||
                !in.integer(s.triangle_count))
                return error = "submesh header " + std::to_string(model.submeshes.size()), false;
            if (!read_body(in, s, model.bone_count, error)) return false;
            model.submeshes.push_back(std::move(s));
        }
        if (model.submeshes.empty()) return error = "no submesh", false;
    }
    // In the JM forms the loop has already reached the end, so this catches text left after the
    // old form's single submesh.
    if (!in.at_end()) return error = "text after the last submesh", false;
    return true;
}

void jm_check(const JmModel& model, std::vector<std::string>& problems) {
    bool chrome_seen = false;
    for (size_t k = 0; k < model.submeshes.size(); ++k) {
        const JmSubmesh& s = model.submeshes[k];
        std::string where = "submesh " + std::to_string(k) + ": ";
        // Shininess −1 marks chrome. After the first −1, every later submesh that is not −1 is
        // reported, −2 included.
        if (s.shininess == -1)
            chrome_seen = true;
        else if (chrome_seen)
            problems.push_back(where + "an ordinary submesh after a chrome one is never drawn");
        if (s.shininess < 0 && s.shininess != -1 && s.shininess != -2)
            problems.push_back(where + "bad shininess");
        if (s.vertex_count == 0 || s.triangle_count == 0) problems.push_back(where + "empty");
        int bad_normals = 0, bad_uv = 0, bad_weights = 0, degenerate = 0, backwards = 0;
        for (int v = 0; v < s.vertex_count; ++v) {
            const double* n = &s.normals[size_t(v) * 3];
            if (std::fabs(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) - 1) > 2e-3) ++bad_normals;
            const double* t = &s.texcoords[size_t(v) * 2];
            // Each texture coordinate must lie in [0, 1], with 1e-6 of slack.
            if (t[0] < -1e-6 || t[0] > 1 + 1e-6 || t[1] < -1e-6 || t[1] > 1 + 1e-6) ++bad_uv;
            if (model.bone_count > 0) {
                double sum = 0;
                int influences = 0;
                for (int b = 0; b < model.bone_count; ++b) {
                    double w = s.weights[size_t(v) * size_t(model.bone_count) + size_t(b)];
                    if (w < 0) ++bad_weights;
                    if (w > 0) ++influences;
                    sum += w;
                }
                // A vertex may have at most four positive weights, summing to 1 within 2e-3. A
                // negative weight is counted on its own, and the vertex can be counted again here,
                // so the total counts failures, not vertices.
                if (influences > 4 || std::fabs(sum - 1) > 2e-3) ++bad_weights;
            }
        }
        for (int t = 0; t < s.triangle_count; ++t) {
            const int* i = &s.triangles[size_t(t) * 3];
            // An out-of-range index is reported and its triangle skipped, which keeps the position
            // lookups below inside the arrays.
            if (i[0] < 0 || i[1] < 0 || i[2] < 0 || i[0] >= s.vertex_count || i[1] >= s.vertex_count ||
                i[2] >= s.vertex_count) {
                problems.push_back(where + "triangle " + std::to_string(t) + " indexes outside the vertices");
                continue;
            }
            const double* a = &s.positions[size_t(i[0]) * 3];
            const double* b = &s.positions[size_t(i[1]) * 3];
            const double* c = &s.positions[size_t(i[2]) * 3];
            double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                   e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // f is the cross product of two edges. Its length is twice the triangle's area, and
            // its direction follows the corner order by the right-hand rule.
            double f[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                           e1[0] * e2[1] - e1[1] * e2[0]};
            double area = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
            if (area < 1e-9) {
                ++degenerate;
                continue;
            }
            double nsum[3] = {0, 0, 0};
            for (int corner = 0; corner < 3; ++corner)
                for (int d = 0; d < 3; ++d)
                    nsum[d] += s.normals[size_t(i[corner]) * 3 + size_t(d)];
            // A triangle counts as backwards when its face direction and the sum of its three
            // vertex normals have a dot product of zero or less.
            if (f[0] * nsum[0] + f[1] * nsum[1] + f[2] * nsum[2] <= 0) ++backwards;
        }
        // Each kind of problem is reported once per submesh, with its count. Backwards triangles
        // are allowed up to triangle_count / 200 in integer division: 5 of 1000 pass, but with
        // fewer than 200 triangles none may be backwards.
        if (bad_normals)
            problems.push_back(where + std::to_string(bad_normals) + " normals not of unit length");
        if (bad_uv)
            problems.push_back(where + std::to_string(bad_uv) + " texture coordinates outside the texture");
        if (bad_weights) problems.push_back(where + std::to_string(bad_weights) + " bad bone weights");
        if (degenerate) problems.push_back(where + std::to_string(degenerate) + " degenerate triangles");
        // Rounding of the written numbers can tip a sliver; real turned faces come in numbers.
        if (backwards > s.triangle_count / 200)
            problems.push_back(where + std::to_string(backwards) + " triangles wound against their normals");
    }
}

bool gunzip(const std::string& bytes, std::string& out) {
    out.clear();
    z_stream z{};
    // windowBits 31 (15 plus 16) makes zlib expect a gzip wrapper.
    if (inflateInit2(&z, 31) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    char buffer[65536];
    int status = Z_OK;
    // Output is inflated through a 64 KiB buffer and appended after each call, until inflate
    // returns something other than Z_OK.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    // Only reaching Z_STREAM_END counts as success; truncated or corrupt input returns false,
    // leaving whatever was inflated in out.
    return status == Z_STREAM_END;
}
