#pragma once
// Track-folder tests: a small generated track in a test data folder, with object files written by
// each test, and the track state released around every test.
#include "base/debug.h"
#include "base/messages.h"
#include "data/search_paths.h"
#include "sim/shapes.h"
#include "test_support.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// A flat square track of 2^size_log2 tiles per side (cells of cell_size ft) at height `ground`, with
// shading, a one-line texturelist and a tile map; its heights are stored in a ':' block.
inline void write_flat_track(const std::string& dir, int size_log2 = 2, float cell_size = 10,
                             float ground = 0) {
    std::filesystem::create_directories(dir);
    int side = 2 * (1 << size_log2) + 1;
    char header[96];
    snprintf(header, sizeof header, "%d %g %g %g\n:", size_log2, double(cell_size), double(ground),
             double(ground + 10));
    write_file(dir + "/terrain.hf", std::string(header) + std::string(size_t(side) * side * 2, '\0'));
    write_file(dir + "/shading.ppm", "P6 " + std::to_string(side) + " " + std::to_string(side) + " 255\n" +
                                         std::string(size_t(side) * side * 3, char(200)));
    write_file(dir + "/texturelist", "grass.png\n");
    int tiles = 1 << size_log2;
    write_file(dir + "/tilemap", std::string(size_t(tiles) * tiles, '\0'));
}

// A one-sphere shape of radius r at the body origin.
inline std::string ball_shape(float r) {
    char text[96];
    snprintf(text, sizeof text, "1\n0 0 0\n%g 1 25000 2500\n", double(r));
    return text;
}

struct TrackTest : ::testing::Test {
    TestHome home;
    std::string log_path = home.home / "log.txt";
    ScopedEnv log_env{"VORL_LOGFILE", log_path.c_str()};
    std::string name = "tracks/fix";
    std::string dir = home.data_root() + "tracks/fix";

    void SetUp() override {
        track_state_reset();
        track_hooks_reset();
        shape_cache_reset();
        messages_clear();
        g_debug_level = 0;
        write_flat_track(dir);
    }
    void TearDown() override {
        track_state_reset();
        track_hooks_reset();
        shape_cache_reset();
        g_debug_level = 0;
    }
    void put(const std::string& file, const std::string& text) { write_file(dir + "/" + file, text); }
    int load() { return load_track(name.c_str(), TrackLoadOptions{}); }
    // Whether one of the newest message lines contains the text.
    static bool message_seen(const std::string& part, int depth = 32) {
        for (int i = 0; i < depth; ++i)
            if (std::string(message_line(i)).find(part) != std::string::npos) return true;
        return false;
    }
};
