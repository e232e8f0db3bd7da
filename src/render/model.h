#pragma once
// Models: chains of submeshes read from ".jm" text files, shared by name, each with its coarser
// levels of detail. A submesh carries one material (a specular colour and shininess, or the chrome
// and ambient-only modes) and may be skinned to up to k_max_bones bones with four influences per
// vertex. Reading needs no OpenGL context; drawing lives in model_draw.h.
//
// Model files arrive with downloaded tracks, so the reader trusts nothing in them: counts are
// checked against named caps before anything is reserved, arrays grow only as values arrive,
// triangle corners must name vertices that were read, and a file that breaks these rules is
// refused with a message.
#include <cstdint>
#include <string>
#include <vector>

struct DataStream;

// Shininess values with a meaning of their own.
constexpr float k_shininess_chrome = -1;       // drawn only by the additive environment pass
constexpr float k_shininess_ambient_only = -2; // lit by its own colour as ambient light only

// Influences kept per vertex of a skinned submesh.
constexpr int k_model_influences = 4;
// The largest counts a submesh may declare. The stock rider has a few thousand vertices; a statue
// needing more than a million is not a model anyone can draw at frame rate, and the caps keep a
// forged count from reserving memory the file does not back.
constexpr int k_model_max_vertices = 1 << 20;
constexpr int k_model_max_triangles = 1 << 21;
// Submeshes one file may hold (each is a material change; real models have a handful).
constexpr int k_model_max_submeshes = 1024;
// Coarser levels attached to one model.
constexpr int k_model_max_lods = 16;
// Longest model name accepted (bytes).
constexpr int k_model_name_max = 900;

struct ModelSubmesh {
    float colour[4] = {1, 1, 1, 1}; // r, g, b, alpha (alpha: reflection strength of chrome)
    float shininess = 32;           // >= 0 ordinary; k_shininess_chrome; k_shininess_ambient_only
    int vertex_count = 0;
    int triangle_count = 0;
    int bone_count = 0; // of the file's skeleton; 0 unskinned
    // 3 floats per vertex. Skinned submeshes hold two halves: the drawn vertices first, then the
    // rest pose as read.
    std::vector<float> positions, normals, tangents;
    std::vector<float> texcoords;    // 2 per vertex; t stored as 1 - the value read
    std::vector<float> bone_weights; // skinned: 4 per vertex, summing to 1
    std::vector<int> bone_indices;   // skinned: 4 per vertex, each below bone_count
    std::vector<int> triangles;      // 3 per triangle, each below vertex_count
    // Drawing state.
    unsigned display_list = 0;
    int display_list_mode = 0;        // what the list was compiled for (see model_draw.cpp)
    std::vector<float> env_texcoords; // chrome without shader programs: per-draw coordinates
};

struct Model {
    std::string name;
    int generation = 0; // model generation of the last lookup; 0 = permanent
    bool has_chrome = false;
    int bone_count = 0;
    std::vector<ModelSubmesh> submeshes; // at least one
    float lod_switch = 0;                // distance from which this level is used (0 on the base)
    Model* lod_next = nullptr;           // next coarser level, ascending lod_switch
};

// Why the last read or load failed ("" before any failure).
const char* model_error();

// Reads a model from a stream positioned at the start of the file. Returns null for a file that
// cannot be read (a bad version, an unreadable first submesh, a count beyond the caps or a corner
// naming a vertex that was not read); `name` is used for messages and kept as the model's name. A
// truncated later submesh is dropped with everything after it. Needs no OpenGL context.
Model* model_read(DataStream* stream, const char* name);
// Frees a model, its levels and their display lists (the list deletion needs the context that
// made them; models never drawn have none).
void model_free(Model* model);

// Whether a model name may be opened: a data-relative name confined to the data folders.
bool model_name_acceptable(const char* name);

// The shared model for a name: the first loaded model whose name matches exactly, else one that
// differs only in letter case (after "Warning: case mismatch on '%.900s'"), else the file read now.
// A model read under an "@" name gets its "_lod<N>" levels from the data index. Null when the name
// is refused or the file cannot be opened or read.
Model* load_model(const char* name);
const char* model_name(const Model* model);

// The current model generation (0 until the first track) and its advance, made by the race set-up
// before a new track loads.
// Seam: the race set-up calls model_generation_advance beside texture_generation_advance before it
// loads a new track, and purge_models(false) beside purge_textures(false) after each set-up.
int model_generation();
void model_generation_advance();
// Frees every model whose generation is neither 0 nor the current one, or every model with `all`.
void purge_models(bool all);
int model_count();

// The POV-Ray "mesh2" block of the model's first submesh (positions and normals as drawn).
bool export_model_mesh(const Model* model, DataStream* stream);

// Forgets the table without OpenGL calls and resets the generation (tests, after their context is
// gone).
void models_reset();

// Building blocks of the reader, exposed for tests.
// Keeps the k_model_influences largest positive weights of one vertex (the first of equal weights
// stays), normalised to sum 1 (0.25 each when none is positive). Returns true when more than four
// were positive.
bool model_prune_weights(const float* weights, int count, float kept_weights[4], int kept_bones[4]);
// Computes unit tangents of a submesh's drawn half from its triangles and texture coordinates; a
// vertex whose tangents cancel (or that no triangle uses) gets a unit vector perpendicular to its
// normal, so no tangent is ever zero or NaN.
void model_compute_tangents(ModelSubmesh& submesh);
