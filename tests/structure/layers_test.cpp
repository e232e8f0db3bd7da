// The folders of src/ form layers that run one way: a folder includes only itself and the folders
// below it. A new folder must be placed in the order before anything may include it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// From the floor up. A folder may include the folders before it in this list, never one after it.
const std::vector<std::string> k_layers = {
    "platform", // the only code that talks to SDL2 and the operating system
    "base",     // allocation, messages and progress, interning, the debug level
    "data",     // search roots, streams, archives, scanner, image decoding
    "track",    // height field, tile types, track objects, deformation, track loading
    "sim",      // bike and rider simulation, the slot table and world clock
    "robots",   // auto pilot and racing lines
    "audio",    // engine sound
    "render",   // GL, textures, models, terrain renderer, scene, text
    "demo",     // state history, demo files, playback
    "race",     // race states and timing, results and series, race reset
    "net",      // wire format, client protocol, file transfer
    "server",   // the race server's own code
    "ui",       // menus, controls binding, console, HUD
    "editor",   // track editor
    "game",     // settings, configuration, start-up, main loop and world tick, views
};

int layer_of(const std::string& folder) {
    auto it = std::find(k_layers.begin(), k_layers.end(), folder);
    return it == k_layers.end() ? -1 : int(it - k_layers.begin());
}

struct Edge {
    std::string file;
    std::string included;
};

// Every quoted include of every source under src/, by the folder of the including file.
std::map<std::string, std::vector<Edge>> includes_by_folder(const fs::path& src) {
    std::map<std::string, std::vector<Edge>> result;
    const std::regex include_line(R"(^\s*#\s*include\s*"([a-z_0-9]+)/[^"]+")");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        fs::path relative = fs::relative(entry.path(), src);
        if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end())
            continue; // main.cpp: the top, may include anything
        std::string folder = relative.begin()->string();
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, include_line)) result[folder].push_back({relative.string(), m[1]});
    }
    return result;
}

TEST(Layers, EveryFolderIsPlacedInTheOrder) {
    fs::path src = fs::path(KV_SOURCE_DIR) / "src";
    for (const auto& entry : fs::directory_iterator(src)) {
        if (!entry.is_directory()) continue;
        std::string folder = entry.path().filename().string();
        EXPECT_GE(layer_of(folder), 0)
            << "src/" << folder << "/ is not in the layer order: place it in k_layers before using it";
    }
}

TEST(Layers, IncludesRunOneWay) {
    fs::path src = fs::path(KV_SOURCE_DIR) / "src";
    auto edges = includes_by_folder(src);
    ASSERT_FALSE(edges.empty());
    for (const auto& [folder, list] : edges) {
        int from = layer_of(folder);
        for (const Edge& e : list) {
            int to = layer_of(e.included);
            EXPECT_GE(to, 0) << e.file << " includes from an unknown folder " << e.included << "/";
            EXPECT_LE(to, from) << e.file << " (layer " << folder << ") includes " << e.included
                                << "/, which lies above it";
        }
    }
}

} // namespace
