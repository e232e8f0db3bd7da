#pragma once
// The models and their textures in the stock archive: the bike's parts with their levels of
// detail, the number-plate quads, the rider, the head and the trackside statues, with the bike,
// wheel, rider and head pictures of every scheme and their normal and specular companions.
//
// Models are stored gzip-compressed ("name.jm.gz"; the data layer opens them under the plain
// name). A level of detail of "stem.jm" is "stem_lodN.jm", drawn from 2^N feet on. Companion maps
// shared by several pictures are stored once; each picture's own companion names are link files
// to them.
#include "archive.h"
#include "mesh_builder.h"

#include <string>
#include <vector>

struct StockModel {
    std::string name; // archive name without ".gz", e.g. "generic_frame.jm"
    ModelMesh mesh;
};

// Every stock model, base models before their levels of detail.
std::vector<StockModel> stock_models();
std::vector<ArchiveEntry> model_entries();
// A texture-manager link file naming another texture.
Bytes link_file(const std::string& target);
