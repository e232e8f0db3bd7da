#pragma once
// Small model files written by the tests themselves: a writer for the three ".jm" forms, boxes, and
// a box figure skinned to the rider skeleton's nine bones in its T-pose rest.
#include <string>
#include <vector>

struct JmVertex {
    float p[3] = {0, 0, 0};
    float n[3] = {0, 0, 1};
    float uv[2] = {0, 0};
    std::vector<float> weights; // one per bone of the file (skinned files only)
};

struct JmPart {
    float shininess = 32, factor = 1, r = 1, g = 1, b = 1;
    std::vector<JmVertex> vertices;
    std::vector<int> triangles; // 3 per triangle
};

// "JM1", or "JM2 <bones> skeleton" with the weights written after each vertex.
std::string jm_text(const std::vector<JmPart>& parts, int bones = 0);
// The old form: counts, vertices and triangles of one part, no header.
std::string jm_old_text(const JmPart& part);

// An axis-aligned box: four vertices per face with the face's normal, texture coordinates 0..1 on
// each face, two triangles per face facing out. Every vertex gets `weights`.
void jm_add_box(JmPart& part, const float lo[3], const float hi[3], const std::vector<float>& weights = {});

// A figure of boxes on the rider skeleton's rest pose (arms out along x, legs down), each box on
// its bone, with the ends at the elbows and knees shared half and half between the two bones that
// meet there.
JmPart jm_skinned_figure();
