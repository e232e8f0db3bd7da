/*
 * Tests the title screen's view extents on their own, then drawing in a 256 x 128 GL window. The
 * shipped title image must appear 1:1 at its matching mip level, a missing image must leave the
 * view black and report a message, and the loading screen must drain pending input. TitleGl clears
 * the texture manager and messages both before opening the window and after closing it. It
 * uninstalls the painter and purges textures only when a window opened.
 */
#include "render/title_screen.h"

#include "base/messages.h"
#include "data/search_paths.h"
#include "gl_window_fixture.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/texture_manager.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// With a 90 degree field the extents start from 1 by 0.75. A window wider than 4:3 keeps
// half-height 0.75 and widens: 256 x 128 has aspect 2 and gives 0.75 * 2 = 1.5. A narrower one
// keeps half-width 1, so 240 x 240 gives half-height 1.
TEST(TitleScreen, ViewExtentsWidenWithTheWindow) {
    struct Case {
        int w, h;
        double fov, half_width, half_height;
    } cases[] = {
        {320, 240, 90, 1, 0.75}, // 4:3
        {640, 240, 90, 2, 0.75}, // wider: same height
        {240, 240, 90, 1, 1},    // narrower: same width
        {256, 128, 90, 1.5, 0.75},
    };
    for (const Case& k : cases) {
        double w = 0, h = 0;
        title_view_extents(k.w, k.h, k.fov, w, h);
        EXPECT_NEAR(w, k.half_width, 1e-9) << k.w << "x" << k.h;
        EXPECT_NEAR(h, k.half_height, 1e-9) << k.w << "x" << k.h;
    }
}

struct TitleGl : GlWindowTest {
    static constexpr int k_width = 256, k_height = 128; // 2:1, so the title covers the view exactly

    TitleGl() : GlWindowTest(k_width, k_height) {}
    void SetUp() override {
        texture_manager_reset();
        messages_clear();
        GlWindowTest::SetUp();
        // Without a window there is no GL context, so gl_initial_state is skipped.
        if (HasFatalFailure()) return;
        gl_initial_state(false);
    }
    void TearDown() override {
        if (window) {
            title_screen_install(nullptr);
            purge_textures(true);
        }
        GlWindowTest::TearDown();
        texture_manager_reset();
        messages_clear();
    }
};

TEST_F(TitleGl, ShowsTheShippedTitleImage) {
    // The shipped data set beside the program.
    ScopedEnv kv_home("KV_HOME", build_dir().c_str());
    search_paths_reset();
    Image title;
    ASSERT_TRUE(read_png_image("@title.png", title)) << "the data set has no title image";
    ASSERT_EQ(title.width, 2 * title.height);
    ASSERT_GE(title.width, k_width);
    // The level of the title's chain drawn 1:1 in this window.
    size_t offset = 0;
    int w = title.width, h = title.height;
    // Steps down the title's chain to the level as wide as the window, adding up the bytes of each
    // skipped level. A 1024 x 512 RGB title would skip 1024 * 512 * 3 and then 512 * 256 * 3
    // bytes.
    while (w > k_width) {
        offset += size_t(w) * h * title.channels;
        w /= 2;
        h /= 2;
    }
    ASSERT_EQ(w, k_width);

    // Cover the frame with a colour the title does not show, so that an undrawn title fails.
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_title_background(k_width, k_height, 90, "");
    std::vector<uint8_t> got = frame();
    int64_t total = 0, far_off = 0;
    for (int y = 0; y < k_height; ++y) {
        for (int x = 0; x < k_width; ++x) {
            const uint8_t* p =
                &got[(size_t(k_height - 1 - y) * k_width + x) * 3]; // read-back rows are bottom-up
            const uint8_t* q = &title.pixels[offset + (size_t(y) * w + x) * title.channels];
            // d is the largest channel difference of one pixel. The frame passes with a mean d
            // under 4 and fewer than 32768 / 100 = 327 pixels off by more than 24.
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(p[c]) - int(q[c])));
            total += d;
            if (d > 24) ++far_off;
        }
    }
    double mean = double(total) / (k_width * k_height);
    EXPECT_LT(mean, 4.0) << "the frame differs from the title image";
    EXPECT_LT(far_off, k_width * k_height / 100) << "texels far from the title image";
}

TEST_F(TitleGl, WithoutATitleImageTheViewIsBlack) {
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_title_background(k_width, k_height, 90, "loading");
    std::vector<uint8_t> got = frame();
    // Samples the first, middle and last pixels. size / 2 = 49152 is a multiple of 3, so the
    // middle sample starts on a pixel.
    for (size_t i : {size_t(0), got.size() / 2, got.size() - 3})
        EXPECT_EQ(got[i] + got[i + 1] + got[i + 2], 0) << "pixel " << i / 3;
    bool reported = false;
    for (int i = 0; i < 5; ++i)
        reported |= strstr(message_line(i), "Can't load the title image") != nullptr;
    EXPECT_TRUE(reported);
}

} // namespace

namespace {

int g_discards = 0;
void count_discard() {
    ++g_discards;
}

TEST_F(TitleGl, LoadingScreenDiscardsPendingInput) {
    ASSERT_TRUE(input_push_event(InputEvent{'a', true, 0}));
    // With the painter installed, show_progress is expected to drain the queued key and call the
    // discard callback once. The callback is cleared again before the checks, so later tests never
    // reach count_discard.
    title_screen_install(window);
    g_discards = 0;
    title_screen_on_input_discarded(count_discard);
    show_progress("Loading track");
    title_screen_on_input_discarded(nullptr);
    EXPECT_EQ(input_pending_events(), 0) << "a key pressed while loading must not act afterwards";
    EXPECT_EQ(g_discards, 1) << "whoever holds key states is told, so a held key lets go";
    title_screen_install(nullptr);
    ASSERT_TRUE(input_push_event(InputEvent{'a', true, 0}));
    show_progress("Loading track");
    EXPECT_EQ(input_pending_events(), 1) << "without a painter nothing is taken";
}

} // namespace
