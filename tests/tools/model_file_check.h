#pragma once
// An independent reader of ".jm" model text for checking the built data set against the file
// format itself (not the game's loader): header, submeshes with their material line, vertices
// with per-bone weights and triangles. Parsing is strict: every number must be there, and nothing
// may follow the last submesh.
#include <string>
#include <vector>

struct JmSubmesh {
    double shininess = 0, factor = 0, colour[3] = {0, 0, 0};
    int vertex_count = 0, triangle_count = 0;
    std::vector<double> positions, normals; // 3 per vertex
    std::vector<double> texcoords;          // 2 per vertex, as written in the file
    std::vector<double> weights;            // bone_count per vertex (skinned files)
    std::vector<int> triangles;             // 3 per triangle
};

struct JmModel {
    int version = 0; // 0 for the headerless old form
    int bone_count = 0;
    std::string skeleton;
    std::vector<JmSubmesh> submeshes;
};

// False with a reason when the text does not follow the format.
bool jm_parse(const std::string& text, JmModel& model, std::string& error);

// Content checks beyond the syntax; each problem is appended to `problems` (empty when sound):
// indices in range, no degenerate triangles, unit normals, texture coordinates within the
// texture, bone weights (at most four influences, none negative, summing to one), chrome
// submeshes last, and triangles wound to face the way their vertex normals point.
void jm_check(const JmModel& model, std::vector<std::string>& problems);

// Decompresses a gzip member; false when it is not one.
bool gunzip(const std::string& bytes, std::string& out);
