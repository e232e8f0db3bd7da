#pragma once
// The one fixture of the tests that draw or upload with GL: a test home whose log goes to a file of
// its own, and an offscreen window with a compatibility context, opened before each test (the GL
// capabilities read) and closed after it. Fixtures built on it release their own GL objects in
// their TearDown and then call GlWindowTest::TearDown.
#include "platform/input.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

struct GlWindowTest : ::testing::Test {
    TestHome home;
    std::string log_path = home.home / "log.txt";
    ScopedEnv log_env{"VORL_LOGFILE", log_path.c_str()};
    Window* window = nullptr;
    int width, height;
    int depth_bits;

    explicit GlWindowTest(int window_width = 32, int window_height = 32, int window_depth_bits = 16)
        : width(window_width), height(window_height), depth_bits(window_depth_bits) {}

    void SetUp() override { open_window(width, height); }
    void TearDown() override { close_window(); }

    // Opens the window at this size (closing one already open) and reads the GL capabilities.
    void open_window(int w, int h) {
        close_window();
        width = w;
        height = h;
        window = window_open_gl("gl test", width, height, 32, 0, depth_bits, 0, 0);
        ASSERT_NE(window, nullptr) << "no offscreen GL window";
        read_gl_capabilities();
    }
    void close_window() {
        if (window) window_close_gl(window);
        window = nullptr;
        input_reset();
        gl_caps_reset();
    }
    // The whole frame as RGB rows, bottom row first (as GL reads it back).
    std::vector<uint8_t> frame() const {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};
