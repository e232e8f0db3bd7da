#pragma once
// An offscreen window for drawing tests, with the texture manager, models, fonts and rider visuals
// started clean and released afterwards; frame read-back, preview pictures and reference images.
#include "gl_window_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RenderTest : GlWindowTest {
    static constexpr int k_width = 320, k_height = 240;
    std::unique_ptr<ScopedEnv> shipped_env;

    RenderTest() : GlWindowTest(k_width, k_height) {}
    void SetUp() override;
    void TearDown() override;
    // Points the data folder at the shipped data set beside the program.
    void use_shipped_data();
};

// A perspective camera at `eye` looking at `target` with y up (vertical field of view in degrees),
// depth test on, the depth buffer cleared with the colour buffer to black.
void set_camera(const float eye[3], const float target[3], float fov_y_degrees, int width, int height);
// Light 0 as a directional light from (1, 2, 1.5) in the world (set after the camera), white
// diffuse and ambient of the given strengths, no specular, no global ambient, no fog; lighting off.
void set_test_light(float ambient, float diffuse, float specular = 0);
// The share of pixels that are not black.
double lit_share(const std::vector<uint8_t>& rgb);

// How far two RGB frames of one size are apart: the mean of each pixel's largest channel
// difference, and the share of pixels differing by more than 48 in some channel.
struct FrameDifference {
    double mean = 0;
    double far_share = 0;
};
FrameDifference frame_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Writes a frame (bottom row first) as build/previews/<name>.png.
void write_preview(const std::string& name, const std::vector<uint8_t>& rgb, int width, int height);

// Compares a frame with the reference picture tests/render/reference/<name>.png of the source tree.
// A missing reference, or the environment variable KV_UPDATE_REFERENCES, writes the frame as the
// new reference and fails the comparison, so a new picture is looked at before it is committed.
// Returns false (with a failure recorded) when the frame is off by more than the tolerances.
bool matches_reference(const std::string& name, const std::vector<uint8_t>& rgb, int width, int height,
                       double mean_tolerance, double far_share_tolerance);
