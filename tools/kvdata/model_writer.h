#pragma once
// Writing ".jm" model files and gzip members.
//
// The text layout: an optional header ("JM1", or "JM2" followed by the bone count and a skeleton
// name), then per submesh a line "shininess factor red green blue vertices triangles", one line
// per vertex (position, normal, texture coordinate and, in a skinned file, one weight per bone of
// the skeleton) and one line per triangle (three 0-based vertex indices). The file's second
// texture coordinate counts up from the bottom of the image. The old form has no header and one
// submesh without a material line: "vertices triangles" and then the same vertex and triangle
// lines. Numbers are written rounded and without trailing zeros, so equal meshes give equal
// bytes.
#include "mesh_builder.h"
#include "output.h"

#include <string>

std::string model_text(const ModelMesh& model);
// A gzip member holding `data` (no name, no time stamp, so equal input gives equal bytes).
Bytes gzip_bytes(const Bytes& data);
