#pragma once
// Drawing models: the lit pass (materials, skinning, the level of detail for the distance) and the
// additive chrome pass that lays the environment map on chrome submeshes. The caller sets up the
// placement on the modelview stack, binds the textures and selects the program; these functions
// draw the geometry with the submeshes' materials.
//
// Skinning runs in the shader programs when they are active, else on the processor; both give the
// same vertices: position = sum of w * (R_b (p_rest - c_b) + t_b) over the four kept influences,
// normal and tangent turned by the same rotations and renormalised.

struct Model;
struct ModelSubmesh;

struct ModelOptions {
    float lod_scale = 1;       // level-of-detail scale (from the model detail setting)
    float lod_bias = 0;        // level-of-detail bias
    bool reflections = true;   // chrome submeshes get the environment pass
    bool vertex_arrays = true; // false: immediate mode (--novertexarrays)
    bool cpu_skinning = false; // skin on the processor even with shader programs (tests, debugging)
};
extern ModelOptions g_model_options;

// The lighting that ambient-only submeshes restore after they have drawn. The scene sets both from
// the track's lighting every frame; until a scene is drawn they are OpenGL's defaults.
struct ModelLighting {
    float global_ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    float ambient[4] = {0, 0, 0, 1};
};
extern ModelLighting g_model_lighting;

// Vertices and triangles drawn since the last reset. The scene resets them at the start of each
// frame (and keeps the frame's totals in its statistics). Seam: the HUD shows them.
struct ModelDrawCounts {
    long long vertices = 0;
    long long triangles = 0;
};
extern ModelDrawCounts g_model_draw_counts;
void model_draw_counts_reset();

// The level drawn for a camera at `camera` and an object at `position`: the coarsest level whose
// switch distance has been reached, after scale and bias.
const Model* model_choose_level(const Model* model, const float camera[3], const float position[3]);

// The lit pass. `rotation` is the object's rotation (9 floats, column by column); the camera and
// position choose the level. With bones (count > 0) the submeshes are skinned by the bone centres,
// translations (3 floats each) and rotations (9 floats each). The submeshes after the first chrome
// one are left to the chrome pass.
void draw_model(const Model* model, const float camera[3], const float position[3], const float rotation[9],
                const float* centres, const float* translations, const float* rotations, int bone_count);
void draw_model_plain(const Model* model, const float camera[3], const float position[3],
                      const float rotation[9]);
// The chrome pass over the chrome submeshes only. The caller has turned lighting off, set additive
// blending and bound the environment map (program "env" or "norm_env" with shader programs).
void draw_model_chrome(const Model* model, const float camera[3], const float position[3],
                       const float rotation[9], const float* centres, const float* translations,
                       const float* rotations, int bone_count);
void draw_model_chrome_plain(const Model* model, const float camera[3], const float position[3],
                             const float rotation[9]);
// Whether the chrome pass has anything to do for the model.
bool model_wants_chrome(const Model* model);
// Each triangle of the first submesh as a line loop (editor outlines).
void draw_model_wireframe(const Model* model);

// The environment-map coordinates of a submesh for an object turned by `rotation` at `position`
// seen from `camera`, into submesh.env_texcoords.
void model_env_texcoords(ModelSubmesh& submesh, const float camera[3], const float position[3],
                         const float rotation[9]);

// Resets the options, lighting and counters (tests).
void model_draw_reset();
