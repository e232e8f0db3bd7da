/*
 * Draws models through OpenGL in two passes: draw_model handles the lit submeshes and
 * draw_model_chrome adds the chrome ones. Both first pick a level with model_choose_level and hand
 * the bones to the current program. Each submesh then goes through draw_submesh, which may skin it
 * on the processor and may compute environment coordinates. It then draws the submesh from a
 * display list it caches on the submesh, or straight from the submesh's arrays. The globals below
 * are shared across calls, and the submesh's drawing fields are written during draws even though
 * models are passed as const.
 */
#include "render/model_draw.h"

#include "render/gl_caps.h"
#include "render/model.h"
#include "render/shaders.h"
#include "render/skinning.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

ModelOptions g_model_options;
ModelLighting g_model_lighting;
// Added to in draw_submesh for every submesh visited, including those with no triangles, before
// anything is drawn.
ModelDrawCounts g_model_draw_counts;

namespace {

// What a display list was compiled with: the shader attributes (tangents, and the rest pose with
// its weights and bone numbers for skinned submeshes) or only positions, normals and coordinates.
enum ListMode { ListNone = 0, ListFixed = 1, ListShader = 2 };

constexpr float k_pi = 3.14159265358979323846f;

// Decides both whether weights and bone numbers go to the shader (plan.skin_sets) and whether
// set_program_bones passes real bones or none.
bool gpu_skinning() {
    return g_render_choices.shaders_active && !g_model_options.cpu_skinning;
}

// How one submesh is drawn this time.
struct DrawPlan {
    bool shader_attributes = false; // tangents (and skin sets) go with the vertices
    bool skin_sets = false;         // weights and bone numbers for the shader, from the rest pose
    bool env = false;               // texture coordinates from env_texcoords
};

// Without the entry point this does nothing, so the array calls that follow go to whichever client
// unit is already active.
void client_texture(int unit) {
    if (g_gl.ClientActiveTextureARB) g_gl.ClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

// With skin_sets the shader skins from the rest pose, so positions, normals and tangents are read
// from the second half; e.g. vertex_count 100 gives an offset of 300 floats. Weights and bone
// numbers have one set only and take no offset. Units: 0 texture coordinates, 1 tangents, 2
// weights, 3 bone numbers.
void draw_arrays(const ModelSubmesh& m, const DrawPlan& plan) {
    const size_t rest = plan.skin_sets ? size_t(m.vertex_count) * 3 : 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.positions.data() + rest);
    glNormalPointer(GL_FLOAT, 0, m.normals.data() + rest);
    client_texture(0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, plan.env ? m.env_texcoords.data() : m.texcoords.data());
    int units = 1;
    if (plan.shader_attributes) {
        client_texture(1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, m.tangents.data() + rest);
        units = 2;
        if (plan.skin_sets) {
            client_texture(2);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(4, GL_FLOAT, 0, m.bone_weights.data());
            client_texture(3);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(4, GL_INT, 0, m.bone_indices.data());
            units = 4;
        }
    }
    // Corners are non-negative and below vertex_count, so the int array reads correctly as
    // GL_UNSIGNED_INT.
    glDrawElements(GL_TRIANGLES, m.triangle_count * 3, GL_UNSIGNED_INT, m.triangles.data());
    // Disabled from the highest unit down, so unit 0 is left as the active client unit for later
    // drawing.
    for (int u = units - 1; u >= 0; --u) {
        client_texture(u);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Per corner, every attribute is set before glVertex3fv, because glVertex3fv emits the vertex with
// the attributes current at that moment. Optional attributes are skipped when their entry points
// are absent.
void draw_immediate(const ModelSubmesh& m, const DrawPlan& plan) {
    const size_t rest = plan.skin_sets ? size_t(m.vertex_count) * 3 : 0;
    const float* texcoords = plan.env ? m.env_texcoords.data() : m.texcoords.data();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < m.triangle_count * 3; ++i) {
        size_t v = size_t(m.triangles[size_t(i)]);
        if (plan.shader_attributes && g_gl.MultiTexCoord3fvARB) {
            g_gl.MultiTexCoord3fvARB(GL_TEXTURE1_ARB, &m.tangents[rest + v * 3]);
            if (plan.skin_sets && g_gl.MultiTexCoord4fvARB && g_gl.MultiTexCoord4ivARB) {
                g_gl.MultiTexCoord4fvARB(GL_TEXTURE2_ARB, &m.bone_weights[v * 4]);
                g_gl.MultiTexCoord4ivARB(GL_TEXTURE3_ARB, &m.bone_indices[v * 4]);
            }
        }
        glTexCoord2fv(&texcoords[v * 2]);
        glNormal3fv(&m.normals[rest + v * 3]);
        glVertex3fv(&m.positions[rest + v * 3]);
    }
    glEnd();
}

void draw_geometry(const ModelSubmesh& m, const DrawPlan& plan) {
    if (g_model_options.vertex_arrays)
        draw_arrays(m, plan);
    else
        draw_immediate(m, plan);
}

// Draws a submesh: from its display list when what it draws cannot change between draws, else
// from its arrays.
void draw_submesh(ModelSubmesh& m, bool chrome_pass, const float* centres, const float* translations,
                  const float* rotations, int bone_count, const float* camera, const float* position,
                  const float* rotation) {
    const bool shaders = g_render_choices.shaders_active;
    const bool gpu = gpu_skinning();
    const bool skinned = m.bone_count > 0;
    DrawPlan plan;
    plan.shader_attributes = shaders;
    plan.skin_sets = skinned && gpu;
    // A display list is usable when its contents cannot change between draws. That holds with
    // shader skinning, where the rest pose is static, or for an unskinned submesh with ordinary
    // shininess. Processor-skinned vertices change every draw.
    bool fixed = gpu || (!skinned && m.shininess >= 0);
    // Processor skinning runs only when bones are given; the _plain variants pass none and the
    // drawn half is left as it is. It runs before model_env_texcoords, so the environment
    // coordinates follow the skinned positions.
    if (!gpu && skinned && bone_count > 0) model_skin_cpu(m, centres, translations, rotations, bone_count);
    // Without shaders the chrome coordinates depend on camera and placement, so they are
    // recomputed here and kept out of the list.
    if (chrome_pass && !shaders) {
        model_env_texcoords(m, camera, position, rotation);
        plan.env = true;
        fixed = false;
    }
    g_model_draw_counts.vertices += m.vertex_count;
    g_model_draw_counts.triangles += m.triangle_count;
    // Empty submeshes are counted above but get no list and no draw.
    if (m.triangle_count == 0) return;
    if (!fixed) {
        draw_geometry(m, plan);
        return;
    }
    int mode = plan.shader_attributes ? ListShader : ListFixed;
    // The mode changes when shader programs are switched on or off; the old list lacks or carries
    // the wrong attributes, so it is rebuilt.
    if (m.display_list && m.display_list_mode != mode) {
        glDeleteLists(m.display_list, 1);
        m.display_list = 0;
    }
    if (!m.display_list) {
        m.display_list = glGenLists(1);
        // glGenLists gives 0 on failure; the submesh is then drawn directly, and creating a list
        // is tried again next time.
        if (!m.display_list) {
            draw_geometry(m, plan);
            return;
        }
        m.display_list_mode = mode;
        // GL_COMPILE only records the list, so the glCallList below is what draws it, on the first
        // draw as well.
        glNewList(m.display_list, GL_COMPILE);
        draw_geometry(m, plan);
        glEndList();
    }
    glCallList(m.display_list);
}

void set_material(GLenum which, const float* value) {
    glMaterialfv(GL_FRONT_AND_BACK, which, value);
}

// The skinning inputs handed to the current program: the bones with shader skinning, none when
// the processor skins (the program must then take the vertices as they are).
void set_program_bones(const float* centres, const float* translations, const float* rotations,
                       int bone_count) {
    // With processor skinning the vertices arrive already skinned, so the program gets zero bones
    // and leaves them as they are.
    if (gpu_skinning() && bone_count > 0)
        set_bone_uniforms(bone_count, centres, translations, rotations);
    else
        set_bone_uniforms(0, nullptr, nullptr, nullptr);
}

} // namespace

void model_draw_counts_reset() {
    g_model_draw_counts = ModelDrawCounts{};
}

const Model* model_choose_level(const Model* model, const float camera[3], const float position[3]) {
    if (!model) return nullptr;
    // With no camera or position, d2 stays 0 and only levels whose switch, less the bias, is at
    // most 0 are taken.
    double d2 = 0;
    if (camera && position)
        for (int k = 0; k < 3; ++k)
            d2 += double(camera[k] - position[k]) * double(camera[k] - position[k]);
    const double l = g_model_options.lod_scale, v = g_model_options.lod_bias;
    const Model* chosen = model;
    for (const Model* level = model->lod_next; level; level = level->lod_next) {
        double s = double(level->lod_switch) - v;
        // Compares squares to avoid a square root: a level is taken when switch − bias ≤ distance
        // × scale. Example: switch 50, bias 10, scale 2, distance 25 gives s = 40 and 1600 ≤ 2500,
        // so it is taken. The negated form also stops on a NaN. Because levels ascend, the walk
        // ends at the first one not reached.
        if (!(s <= 0 || s * s <= d2 * l * l)) break;
        chosen = level;
    }
    return chosen;
}

void draw_model(const Model* model, const float camera[3], const float position[3], const float rotation[9],
                const float* centres, const float* translations, const float* rotations, int bone_count) {
    const Model* level = model_choose_level(model, camera, position);
    if (!level) return;
    set_program_bones(centres, translations, rotations, bone_count);
    for (const ModelSubmesh& c : level->submeshes) {
        // draw_submesh writes the display list, the skinned vertices and the environment
        // coordinates.
        ModelSubmesh& m = const_cast<ModelSubmesh&>(c); // drawing state and skinned vertices
        // break, not continue: this pass ends at the first chrome submesh.
        if (m.shininess == k_shininess_chrome) break;
        const bool ambient_only = m.shininess == k_shininess_ambient_only;
        // The global ambient, diffuse and specular terms are zeroed, so the only lighting left is
        // light 0's ambient, which now carries the submesh's colour.
        if (ambient_only) {
            const float black[4] = {0, 0, 0, 1};
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
            glLightfv(GL_LIGHT0, GL_AMBIENT, m.colour);
            set_material(GL_DIFFUSE, black);
            set_material(GL_SPECULAR, black);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1);
        } else {
            set_material(GL_SPECULAR, m.colour);
            // OpenGL takes exponents up to 128.
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.shininess, 0.125f, 128.0f));
        }
        draw_submesh(m, false, centres, translations, rotations, bone_count, camera, position, rotation);
        // Restores the scene's ambient terms from g_model_lighting with alpha forced to 1, and
        // resets diffuse to white.
        if (ambient_only) {
            const float white[4] = {1, 1, 1, 1};
            float global[4] = {g_model_lighting.global_ambient[0], g_model_lighting.global_ambient[1],
                               g_model_lighting.global_ambient[2], 1};
            float ambient[4] = {g_model_lighting.ambient[0], g_model_lighting.ambient[1],
                                g_model_lighting.ambient[2], 1};
            set_material(GL_DIFFUSE, white);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
            glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        }
    }
}

void draw_model_plain(const Model* model, const float camera[3], const float position[3],
                      const float rotation[9]) {
    // No bones: skinned submeshes are not skinned on the processor in this draw, and the program
    // gets none.
    draw_model(model, camera, position, rotation, nullptr, nullptr, nullptr, 0);
}

void draw_model_chrome(const Model* model, const float camera[3], const float position[3],
                       const float rotation[9], const float* centres, const float* translations,
                       const float* rotations, int bone_count) {
    const Model* level = model_choose_level(model, camera, position);
    // has_chrome lets models with no chrome skip the submesh walk.
    if (!level || !level->has_chrome) return;
    set_program_bones(centres, translations, rotations, bone_count);
    for (const ModelSubmesh& c : level->submeshes) {
        if (c.shininess != k_shininess_chrome) continue;
        ModelSubmesh& m = const_cast<ModelSubmesh&>(c);
        // Colour is scaled by alpha, the reflection strength, with alpha then set to 1; e.g. (1,
        // 0.5, 0, 0.4) becomes (0.4, 0.2, 0, 1).
        float a = m.colour[3];
        glColor4f(a * m.colour[0], a * m.colour[1], a * m.colour[2], 1);
        draw_submesh(m, true, centres, translations, rotations, bone_count, camera, position, rotation);
    }
}

void draw_model_chrome_plain(const Model* model, const float camera[3], const float position[3],
                             const float rotation[9]) {
    draw_model_chrome(model, camera, position, rotation, nullptr, nullptr, nullptr, 0);
}

bool model_wants_chrome(const Model* model) {
    return model && g_model_options.reflections && model->has_chrome;
}

void draw_model_wireframe(const Model* model) {
    if (!model || model->submeshes.empty()) return;
    const ModelSubmesh& m = model->submeshes[0];
    // Offset 0 reads the first half, so a skinned submesh shows its drawn vertices, not its rest
    // pose.
    const size_t rest = 0;
    for (int t = 0; t < m.triangle_count; ++t) {
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 3; ++k)
            glVertex3fv(&m.positions[rest + size_t(m.triangles[size_t(t) * 3 + size_t(k)]) * 3]);
        glEnd();
    }
}

void model_env_texcoords(ModelSubmesh& m, const float camera[3], const float position[3],
                         const float rotation[9]) {
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float origin[3] = {0, 0, 0};
    // Missing inputs fall back to the identity rotation and the origin.
    const float* r = rotation ? rotation : identity;
    const float* cam = camera ? camera : origin;
    const float* pos = position ? position : origin;
    // The view offset in model coordinates: R transposed applied to (position - camera).
    float d[3] = {pos[0] - cam[0], pos[1] - cam[1], pos[2] - cam[2]};
    float view[3];
    for (int k = 0; k < 3; ++k)
        view[k] = r[k * 3] * d[0] + r[k * 3 + 1] * d[1] + r[k * 3 + 2] * d[2];
    const int n = m.vertex_count;
    m.env_texcoords.resize(size_t(n) * 2);
    for (int v = 0; v < n; ++v) {
        const float* p = &m.positions[size_t(v) * 3];
        const float* nv = &m.normals[size_t(v) * 3];
        // Vector from the camera to the vertex in model coordinates; it is reflected about the
        // normal as given, then turned back to world space by R.
        float in[3] = {view[0] + p[0], view[1] + p[1], view[2] + p[2]};
        float dot = in[0] * nv[0] + in[1] * nv[1] + in[2] * nv[2];
        float ref[3] = {in[0] - 2 * dot * nv[0], in[1] - 2 * dot * nv[1], in[2] - 2 * dot * nv[2]};
        float w[3];
        for (int k = 0; k < 3; ++k)
            w[k] = r[k] * ref[0] + r[3 + k] * ref[1] + r[6 + k] * ref[2];
        float length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        // theta is the angle from straight up divided by 2π, giving 0 to 0.5. Straight up maps to
        // the centre (0.5, 0.5) and straight down to the rim of a disc of radius 0.5. Example: w =
        // (1, 0, 0) gives theta 0.25 and coordinates (0.75, 0.5).
        float theta = length > 0 ? std::acos(std::clamp(w[1] / length, -1.0f, 1.0f)) / (2 * k_pi) : 0;
        float horizontal = std::sqrt(w[0] * w[0] + w[2] * w[2]);
        // A reflection that is vertical or zero has no horizontal direction and lands on the
        // centre instead of dividing by zero.
        float hx = horizontal > 0 ? w[0] / horizontal : 0, hz = horizontal > 0 ? w[2] / horizontal : 0;
        m.env_texcoords[size_t(v) * 2] = 0.5f + theta * hx;
        m.env_texcoords[size_t(v) * 2 + 1] = 0.5f + theta * hz;
    }
}

void model_draw_reset() {
    g_model_options = ModelOptions{};
    g_model_lighting = ModelLighting{};
    model_draw_counts_reset();
}
