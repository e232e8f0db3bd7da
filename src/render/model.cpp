/*
 * Reads text model files into Model objects and keeps a cache of the base models. model_read takes
 * an optional JM header, then either one plain submesh or a run of material lines, each followed
 * by a body. read_submesh_body reads each body, keeps at most four bone weights per vertex and
 * computes tangents last. load_model looks a model up by exact name, then case-insensitively, or
 * else reads it, attaches "_lod" files as coarser levels to '@' names, and stamps it with the
 * current generation. purge_models deletes models of older generations; generation 0 marks models
 * kept until purge_models(true) or models_reset.
 */
#include "render/model.h"

#include "base/debug.h"
#include "base/messages.h"
#include "data/data_name.h"
#include "data/scan.h"
#include "data/search_paths.h"
#include "data/stream.h"
#include "platform/log.h"
#include "render/shaders.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Each entry owns its chain of detail levels, which model_free deletes with it; the levels
// themselves are not listed here.
std::vector<Model*> g_models; // base models in load order
// Models read while this is 0 get generation 0 and are never purged by generation.
int g_model_generation = 0;
// The last error text, emptied at the start of each model_read.
char g_model_error[256] = "";

void set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void set_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_model_error, sizeof g_model_error, format, args);
    va_end(args);
}

// Refuses a file: the reason becomes a console message and the last error.
void refuse(const char* name, const char* reason) {
    // The message shows at most 80 characters of the name; set_error also cuts the reason to 255
    // characters.
    set_error("%s", reason);
    add_messagef("Bad model '%.80s': %s", name, reason);
}

// Reading one submesh.
enum class Read { Ok, End, Bad };

// Skips white space; true when a byte follows.
bool more_data(DataStream* s) {
    // Consumes white space up to the next byte and pushes that byte back.
    for (;;) {
        int c = stream_getc(s);
        if (c < 0) return false;
        if (!scan_is_space(c)) {
            stream_ungetc(s, c);
            return true;
        }
    }
}

// Reads `count` finite floats; false when one is missing or not finite (the whole value is
// consumed either way).
bool read_floats(DataStream* s, float* out, int count, bool& not_finite) {
    for (int i = 0; i < count; ++i) {
        // The leading space in the format skips white space, so values may be split across lines.
        // not_finite is only ever set, never cleared, so the caller sees it after a break.
        if (stream_scan(s, " %f", &out[i]) != 1) return false;
        if (!std::isfinite(out[i])) {
            not_finite = true;
            return false;
        }
    }
    return true;
}

// State shared by every submesh read from one file. bone_count is the header's count, forced to 0
// for the old form.
struct ReadContext {
    DataStream* stream;
    const char* name;
    int bone_count;
    bool skinned_file;
};

// Reads the vertices and triangles of a submesh whose counts are known. Ok, End (a value missing:
// the submesh is dropped and the file ends), or Bad (the file is refused; the error is set).
Read read_submesh_body(ReadContext& c, ModelSubmesh& m) {
    DataStream* s = c.stream;
    const int n = m.vertex_count;
    const int bones = c.bone_count;
    // Arrays grow as values arrive: a count that the file does not back costs nothing.
    std::vector<float> positions, normals, texcoords;
    std::vector<float> kept_weights;
    std::vector<int> kept_bones;
    bool warned = false, not_finite = false;
    // At least one element, so data() points into storage even when there are no bones.
    std::vector<float> weights(size_t(std::max(bones, 1)));
    for (int v = 0; v < n; ++v) {
        float p[8];
        // A short read leaves the arrays short; the size check after the loop turns that into End.
        if (!read_floats(s, p, 8, not_finite)) break;
        positions.insert(positions.end(), p, p + 3);
        normals.insert(normals.end(), p + 3, p + 6);
        texcoords.push_back(p[6]);
        texcoords.push_back(1 - p[7]);
        if (bones > 0) {
            if (!read_floats(s, weights.data(), bones, not_finite)) break;
            float w[k_model_influences];
            int b[k_model_influences];
            // The warning is given at most once per submesh, since warned is local to this call.
            if (model_prune_weights(weights.data(), bones, w, b) && !warned) {
                warned = true;
                add_messagef("Warning: vertex with more than 4 bone influences in '%.900s'", c.name);
            }
            kept_weights.insert(kept_weights.end(), w, w + k_model_influences);
            kept_bones.insert(kept_bones.end(), b, b + k_model_influences);
        }
    }
    // A value that is not finite drops this submesh and ends the file, with a warning instead of
    // an error.
    if (not_finite) {
        add_messagef("Warning: a number out of range in model '%.900s'", c.name);
        return Read::End;
    }
    // Catches every break of the vertex loop: each vertex adds 3 positions and, when skinned, 4
    // bone indices.
    if (positions.size() != size_t(n) * 3 || (bones > 0 && kept_bones.size() != size_t(n) * 4))
        return Read::End;
    std::vector<int> triangles;
    for (int t = 0; t < m.triangle_count; ++t) {
        int corner[3];
        if (stream_scan(s, " %d %d %d", &corner[0], &corner[1], &corner[2]) != 3) return Read::End;
        for (int k = 0; k < 3; ++k) {
            // Every corner must name a vertex 0 ... n-1; one bad index refuses the whole file.
            if (corner[k] < 0 || corner[k] >= n) {
                char reason[128];
                snprintf(reason, sizeof reason, "triangle %d names vertex %d of %d", t, corner[k], n);
                refuse(c.name, reason);
                return Read::Bad;
            }
        }
        triangles.insert(triangles.end(), corner, corner + 3);
    }
    m.triangles = std::move(triangles);
    m.texcoords = std::move(texcoords);
    m.bone_count = bones;
    if (bones > 0) {
        // The drawn half first, the rest pose behind it.
        m.positions.reserve(positions.size() * 2);
        m.positions = positions;
        m.positions.insert(m.positions.end(), positions.begin(), positions.end());
        m.normals = normals;
        m.normals.insert(m.normals.end(), normals.begin(), normals.end());
        m.bone_weights = std::move(kept_weights);
        m.bone_indices = std::move(kept_bones);
    } else {
        m.positions = std::move(positions);
        m.normals = std::move(normals);
    }
    // Needs positions, normals, texture coordinates, triangles and bone_count set first; for a
    // skinned submesh it fills both halves of the tangents.
    model_compute_tangents(m);
    return Read::Ok;
}

// Reads the optional "JM<version>" header. False (error set) for an unknown version.
bool read_header(DataStream* s, const char* name, int& version, int& bone_count) {
    version = 0;
    bone_count = 0;
    // An empty file fails with an error but no console message.
    if (!more_data(s)) {
        set_error("empty file");
        return false;
    }
    int c = stream_getc(s);
    if (c != 'J') {
        // The byte is pushed back so the counts of the old form are read from the start.
        stream_ungetc(s, c);
        return true; // the old form
    }
    if (stream_getc(s) != 'M' || stream_scan(s, "%d", &version) != 1) {
        refuse(name, "not a model file");
        return false;
    }
    // Version 1 has no skeleton line and keeps bone_count 0.
    if (version == 1) return true;
    if (version != 2) {
        refuse(name, "unknown version");
        return false;
    }
    char skeleton[1024];
    // The skeleton name is read only to get past it.
    if (stream_scan(s, " %d %1023s", &bone_count, skeleton) != 2) {
        refuse(name, "no skeleton line");
        return false;
    }
    if (bone_count < 0 || bone_count > k_max_bones) {
        refuse(name, "bone count out of range");
        return false;
    }
    return true;
}

bool counts_acceptable(const char* name, int vertices, int triangles) {
    if (vertices < 0 || vertices > k_model_max_vertices || triangles < 0 ||
        triangles > k_model_max_triangles) {
        char reason[128];
        snprintf(reason, sizeof reason, "%d vertices and %d triangles are beyond the limits", vertices,
                 triangles);
        refuse(name, reason);
        return false;
    }
    return true;
}

} // namespace

const char* model_error() {
    return g_model_error;
}

// Keeps the largest positive weights, at most four: each new weight replaces the smallest kept one
// if it is larger. Weights (0.5, 0.3, 0.1, 0.05, 0.05) keep the first four, since the last only
// equals the smallest, and normalise to about 0.526, 0.316, 0.105, 0.053; the call returns true,
// five being positive. Unused slots keep weight 0 and bone 0.
bool model_prune_weights(const float* weights, int count, float kept_weights[4], int kept_bones[4]) {
    for (int k = 0; k < k_model_influences; ++k) {
        kept_weights[k] = 0;
        kept_bones[k] = 0;
    }
    int positive = 0;
    for (int l = 0; l < count; ++l) {
        float w = weights[l];
        // Zero, negative and NaN weights are left out.
        if (!(w > 0)) continue;
        ++positive;
        int smallest = 0;
        for (int k = 1; k < k_model_influences; ++k)
            if (kept_weights[k] < kept_weights[smallest]) smallest = k;
        // A weight no larger than every kept one is the one to leave out.
        if (w <= kept_weights[smallest]) continue;
        kept_weights[smallest] = w;
        kept_bones[smallest] = l;
    }
    double sum = 0;
    for (int k = 0; k < k_model_influences; ++k)
        sum += kept_weights[k];
    for (int k = 0; k < k_model_influences; ++k)
        kept_weights[k] = sum > 0 ? float(kept_weights[k] / sum) : 0.25f;
    return positive > k_model_influences;
}

// Solves each triangle's 2 x 2 texture-space system for the directions of rising s (tangent) and t
// (b). For texture coordinates (0,0), (1,0), (0,1), det = 1, the tangent is e1 and b is e2. The
// tangent is negated when tangent x b points along e2 x e1, or is perpendicular to it. The
// unnormalised tangents are summed at each corner, so their lengths weight them, and each vertex's
// sum is then normalised.
void model_compute_tangents(ModelSubmesh& m) {
    const int n = m.vertex_count;
    // Sums in double precision: finite file values cannot overflow them.
    std::vector<double> sum(size_t(n) * 3, 0.0);
    // 2^-20: both the smallest usable determinant and the length of the fallback push, which is so
    // short that it matters only at vertices with no other contribution.
    const double tiny = 1.0 / (1 << 20);
    for (int t = 0; t < m.triangle_count; ++t) {
        const int* corner = &m.triangles[size_t(t) * 3];
        const float* p0 = &m.positions[size_t(corner[0]) * 3];
        const float* p1 = &m.positions[size_t(corner[1]) * 3];
        const float* p2 = &m.positions[size_t(corner[2]) * 3];
        const float* t0 = &m.texcoords[size_t(corner[0]) * 2];
        const float* t1 = &m.texcoords[size_t(corner[1]) * 2];
        const float* t2 = &m.texcoords[size_t(corner[2]) * 2];
        double e1[3], e2[3], tangent[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = double(p1[k]) - p0[k];
            e2[k] = double(p2[k]) - p0[k];
        }
        double ds1 = double(t1[0]) - t0[0], dt1 = double(t1[1]) - t0[1];
        double ds2 = double(t2[0]) - t0[0], dt2 = double(t2[1]) - t0[1];
        double det = ds1 * dt2 - ds2 * dt1;
        if (std::fabs(det) >= tiny) {
            double b[3];
            for (int k = 0; k < 3; ++k) {
                tangent[k] = (e1[k] * dt2 - e2[k] * dt1) / det;
                b[k] = (e2[k] * ds1 - e1[k] * ds2) / det;
            }
            double txb[3] = {tangent[1] * b[2] - tangent[2] * b[1], tangent[2] * b[0] - tangent[0] * b[2],
                             tangent[0] * b[1] - tangent[1] * b[0]};
            double face[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2],
                              e2[0] * e1[1] - e2[1] * e1[0]};
            if (txb[0] * face[0] + txb[1] * face[1] + txb[2] * face[2] >= 0)
                for (double& x : tangent)
                    x = -x;
        } else {
            // No usable mapping: a small push along the longer edge.
            double l1 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
            double l2 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
            const double* e = l1 > l2 ? e1 : e2;
            double l = std::sqrt(std::max(l1, l2));
            if (l > 0) {
                for (int k = 0; k < 3; ++k)
                    tangent[k] = e[k] / l * tiny;
            } else {
                tangent[0] = tiny;
                tangent[1] = tangent[2] = 0;
            }
        }
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                sum[size_t(corner[k]) * 3 + size_t(j)] += tangent[j];
    }
    const bool skinned = m.bone_count > 0;
    m.tangents.assign(size_t(n) * 3 * (skinned ? 2 : 1), 0.0f);
    for (int v = 0; v < n; ++v) {
        double* t = &sum[size_t(v) * 3];
        double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        float* out = &m.tangents[size_t(v) * 3];
        if (length > 1e-30 && std::isfinite(length)) {
            for (int k = 0; k < 3; ++k)
                out[k] = float(t[k] / length);
        } else {
            // Tangents that cancel: any direction across the normal keeps the normal map usable.
            const float* nv = &m.normals[size_t(v) * 3];
            double nx = nv[0], ny = nv[1], nz = nv[2];
            double axis[3] = {0, 0, 0};
            double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
            // Crosses the normal with the axis along which its component is smallest: normal (0,
            // 1, 0) picks x and gives (0, 0, -1).
            axis[ax <= ay && ax <= az ? 0 : ay <= az ? 1 : 2] = 1;
            double c[3] = {ny * axis[2] - nz * axis[1], nz * axis[0] - nx * axis[2],
                           nx * axis[1] - ny * axis[0]};
            double l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            if (l > 1e-30 && std::isfinite(l)) {
                for (int k = 0; k < 3; ++k)
                    out[k] = float(c[k] / l);
            } else {
                out[0] = 1;
                out[1] = out[2] = 0;
            }
        }
    }
    // The rest-pose half starts with the same tangents as the drawn half.
    if (skinned)
        std::copy(m.tangents.begin(), m.tangents.begin() + ptrdiff_t(n) * 3,
                  m.tangents.begin() + ptrdiff_t(n) * 3);
}

// A Bad body refuses the whole file. An End body, or a material line that cannot be read, keeps
// the parts read so far, and the file fails only when there are none.
Model* model_read(DataStream* s, const char* name) {
    g_model_error[0] = 0;
    if (!s || !name) {
        set_error("no file");
        return nullptr;
    }
    int version = 0, bone_count = 0;
    if (!read_header(s, name, version, bone_count)) return nullptr;
    Model* model = new Model;
    model->name = name;
    model->bone_count = bone_count;
    ReadContext context{s, name, bone_count, version == 2};
    if (version == 0) {
        // The old form: one unskinned white submesh of shininess 32.
        ModelSubmesh m;
        int vertices = 0, triangles = 0;
        if (stream_scan(s, " %d %d", &vertices, &triangles) != 2) {
            set_error("no vertex and triangle counts");
            delete model;
            return nullptr;
        }
        if (!counts_acceptable(name, vertices, triangles)) {
            delete model;
            return nullptr;
        }
        m.vertex_count = vertices;
        m.triangle_count = triangles;
        context.bone_count = 0;
        Read r = read_submesh_body(context, m);
        if (r != Read::Ok) {
            // A Bad read has set its own error already.
            if (r == Read::End) set_error("the file ends inside its vertices or triangles");
            delete model;
            return nullptr;
        }
        model->submeshes.push_back(std::move(m));
        return model;
    }
    while (true) {
        float shininess = 0, factor = 0, rgb[3] = {0, 0, 0};
        int vertices = 0, triangles = 0;
        int got = stream_scan(s, " %f %f %f %f %f %d %d", &shininess, &factor, &rgb[0], &rgb[1], &rgb[2],
                              &vertices, &triangles);
        // A line that does not scan ends the parts without an error.
        if (got != 7) break;
        if (!std::isfinite(shininess) || !std::isfinite(factor) || !std::isfinite(rgb[0]) ||
            !std::isfinite(rgb[1]) || !std::isfinite(rgb[2])) {
            add_messagef("Warning: a number out of range in model '%.900s'", name);
            break;
        }
        if (!counts_acceptable(name, vertices, triangles)) {
            delete model;
            return nullptr;
        }
        // Parts past the limit are left out with a warning, and the parts before them are kept.
        if (int(model->submeshes.size()) >= k_model_max_submeshes) {
            add_messagef("Warning: model '%.900s' has more than %d parts; the rest are left out", name,
                         k_model_max_submeshes);
            break;
        }
        ModelSubmesh m;
        m.shininess = shininess;
        m.colour[0] = rgb[0];
        m.colour[1] = rgb[1];
        m.colour[2] = rgb[2];
        // Alpha comes from factor only for a negative shininess: shininess -1 with factor 0.5
        // gives alpha 0.5, and shininess 32 gives 1.
        m.colour[3] = shininess >= 0 ? 1 : factor;
        m.vertex_count = vertices;
        m.triangle_count = triangles;
        Read r = read_submesh_body(context, m);
        if (r == Read::Bad) {
            delete model;
            return nullptr;
        }
        if (r == Read::End) break;
        if (m.shininess == k_shininess_chrome) model->has_chrome = true;
        model->submeshes.push_back(std::move(m));
        // Stops at the end of the data without another scan.
        if (!more_data(s)) break;
    }
    if (model->submeshes.empty()) {
        // Keeps the more specific error when one was set, such as a refusal of the counts.
        if (!g_model_error[0]) set_error("the first part cannot be read");
        delete model;
        return nullptr;
    }
    return model;
}

// Frees the model and every level after it in its chain, deleting their display lists, which needs
// the GL context that made them.
void model_free(Model* model) {
    while (model) {
        Model* next = model->lod_next;
        for (ModelSubmesh& m : model->submeshes)
            if (m.display_list) glDeleteLists(m.display_list, 1);
        delete model;
        model = next;
    }
}

bool model_name_acceptable(const char* name) {
    return name && strlen(name) <= size_t(k_model_name_max) && data_name_openable(name);
}

namespace {

// Reads one file by name; null when it cannot be opened or read.
Model* read_named(const char* name) {
    // The error set here stays unless model_read runs and clears it.
    DataStream* s = stream_open(name, "r");
    if (!s) {
        set_error("cannot be opened");
        if (g_debug_level >= 1) log_printf("Can't open model \"%.900s\"\n", name);
        return nullptr;
    }
    Model* model = model_read(s, name);
    if (model && stream_error(s)) {
        // Data cut short by a damaged archive or gzip file is not a whole model.
        refuse(name, "the file is damaged");
        model_free(model);
        model = nullptr;
    }
    stream_close(s);
    return model;
}

// Attaches the "<stem>_lod<N>" files of the data index as coarser levels, switch 2^N, ascending.
void attach_levels(Model* base) {
    const std::string& name = base->name;
    size_t dot = name.rfind('.');
    // A dot at index 0 leaves no stem after the leading character.
    if (dot == std::string::npos || dot < 1) return;
    std::string stem = name.substr(1, dot - 1) + "_lod";
    int attached = 0;
    for (const std::string& file : data_file_names()) {
        if (file.compare(0, stem.size(), stem) != 0) continue;
        const char* digits = file.c_str() + stem.size();
        char* end = nullptr;
        long level = strtol(digits, &end, 10);
        // No digits after the stem; a sign is accepted, so "car_lod-1" gives switch 0.5.
        if (end == digits) continue;
        // Only levels that were read count; the warning comes when one more candidate shows up
        // past the limit.
        if (attached >= k_model_max_lods) {
            add_messagef("Warning: model '%.900s' has more than %d levels of detail", name.c_str(),
                         k_model_max_lods);
            break;
        }
        std::string level_name = "@" + file;
        if (level_name.size() > 3 && level_name.compare(level_name.size() - 3, 3, ".gz") == 0)
            level_name.resize(level_name.size() - 3);
        if (level_name == name || !model_name_acceptable(level_name.c_str())) continue;
        Model* lod = read_named(level_name.c_str());
        if (!lod) continue;
        ++attached;
        // The clamp keeps the exponent within -64 ... 64 before the conversion to int.
        lod->lod_switch = std::ldexp(1.0f, int(std::clamp(level, -64L, 64L)));
        Model* at = base;
        while (at->lod_next && !(at->lod_next->lod_switch >= lod->lod_switch))
            at = at->lod_next;
        lod->lod_next = at->lod_next;
        at->lod_next = lod;
    }
}

// A model requested again joins the current generation; permanent ones stay permanent.
void refresh_generation(Model* m) {
    if (m->generation != 0) m->generation = g_model_generation;
}

} // namespace

// An empty name gives null without setting an error. Only names starting with '@' get detail
// levels.
Model* load_model(const char* name) {
    if (!name || !name[0]) return nullptr;
    if (!model_name_acceptable(name)) {
        refuse(name, "the name leaves the data folders or is not a file");
        return nullptr;
    }
    for (Model* m : g_models) {
        if (m->name == name) {
            refresh_generation(m);
            return m;
        }
    }
    // A match that differs only in case is returned with a warning rather than read again.
    for (Model* m : g_models) {
        if (strcasecmp(m->name.c_str(), name) == 0) {
            add_messagef("Warning: case mismatch on '%.900s'", name);
            refresh_generation(m);
            return m;
        }
    }
    Model* model = read_named(name);
    if (!model) return nullptr;
    model->generation = g_model_generation;
    if (name[0] == '@') attach_levels(model);
    if (g_models.capacity() == 0) g_models.reserve(16);
    g_models.push_back(model);
    return model;
}

const char* model_name(const Model* model) {
    return model ? model->name.c_str() : nullptr;
}

int model_generation() {
    return g_model_generation;
}

// Models read after the first advance are purged once the generation moves past theirs, unless
// load_model asks for them again.
void model_generation_advance() {
    ++g_model_generation;
}

// Walks backwards so that erasing an entry leaves the indices still to visit unchanged. With all
// set, every model goes and the vector's storage is released.
void purge_models(bool all) {
    for (size_t i = g_models.size(); i-- > 0;) {
        Model* m = g_models[i];
        if (!all && (m->generation == 0 || m->generation == g_model_generation)) continue;
        if (g_debug_level >= 1) add_messagef("deleting model %.900s", m->name.c_str());
        model_free(m);
        g_models.erase(g_models.begin() + ptrdiff_t(i));
    }
    if (all) std::vector<Model*>().swap(g_models);
}

int model_count() {
    return int(g_models.size());
}

// Writes the first submesh as a "mesh2" block of vertex, normal, texture-coordinate and face
// sections. For a skinned submesh only the first n positions and normals, the drawn half, are
// written. Texture coordinates go out as stored, with the second one flipped. False on an empty
// model or any failed write.
bool export_model_mesh(const Model* model, DataStream* s) {
    if (!model || model->submeshes.empty() || !s) return false;
    const ModelSubmesh& m = model->submeshes[0];
    bool ok = stream_printf(s, "mesh2 {\n") >= 0;
    auto section = [&](const char* title, int count, auto item) {
        // ok short-circuits, so nothing more is written after the first failed write.
        ok = ok && stream_printf(s, "\t%s {\n\t\t%d\n", title, count) >= 0;
        for (int i = 0; i < count && ok; ++i)
            ok = item(i, i + 1 < count ? "," : "") >= 0;
        ok = ok && stream_printf(s, "\t}\n") >= 0;
    };
    const int n = m.vertex_count;
    section("vertex_vectors", n, [&](int i, const char* sep) {
        const float* p = &m.positions[size_t(i) * 3];
        return stream_printf(s, "\t\t<%f,%f,%f>%s\n", double(p[0]), double(p[1]), double(p[2]), sep);
    });
    section("normal_vectors", n, [&](int i, const char* sep) {
        const float* p = &m.normals[size_t(i) * 3];
        return stream_printf(s, "\t\t<%f,%f,%f>%s\n", double(p[0]), double(p[1]), double(p[2]), sep);
    });
    section("uv_vectors", n, [&](int i, const char* sep) {
        const float* p = &m.texcoords[size_t(i) * 2];
        return stream_printf(s, "\t\t<%f,%f>%s\n", double(p[0]), double(p[1]), sep);
    });
    section("face_indices", m.triangle_count, [&](int i, const char* sep) {
        const int* t = &m.triangles[size_t(i) * 3];
        return stream_printf(s, "\t\t<%d,%d,%d>%s\n", t[0], t[1], t[2], sep);
    });
    return ok && stream_printf(s, "}\n") >= 0;
}

// Drops every model as if no GL context were left: the display lists are zeroed so that model_free
// forgets them rather than deleting them. The generation goes back to 0, so models read next are
// permanent again.
void models_reset() {
    for (Model* m : g_models) {
        // No context: forget the lists instead of deleting them.
        for (Model* level = m; level; level = level->lod_next)
            for (ModelSubmesh& sub : level->submeshes)
                sub.display_list = 0;
        model_free(m);
    }
    std::vector<Model*>().swap(g_models);
    g_model_generation = 0;
    g_model_error[0] = 0;
}
