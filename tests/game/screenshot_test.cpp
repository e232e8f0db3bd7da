// Screenshots: upright pictures in the home folder's screenshots folder, numbered after the ones
// already there without overwriting any, and a failure reported as one.
#include "game/screenshot.h"

#include "base/messages.h"
#include "data/image.h"
#include "data/search_paths.h"
#include "render/render_fixture.h"

#include <GL/gl.h>

#include <sys/stat.h>

#include <cstring>

namespace {

struct Screenshot : RenderTest {
    void SetUp() override {
        RenderTest::SetUp();
        screenshot_reset();
        search_paths_reset();
    }
    void TearDown() override {
        screenshot_reset();
        search_paths_reset();
        RenderTest::TearDown();
    }
    std::string folder() const { return home.home_root() + k_screenshot_folder; }
    // Red over the top half of the window, blue under it.
    void draw_halves() {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, k_height / 2, k_width, k_height / 2);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

TEST_F(Screenshot, WritesAnUprightPictureAndSaysSo) {
    draw_halves();
    screenshot_request();
    ASSERT_TRUE(screenshot_take(k_width, k_height));
    EXPECT_FALSE(screenshot_requested());
    EXPECT_STREQ(message_line(0), "Saved \"screenshot001.png\"");
    Image image;
    ASSERT_TRUE(read_png_image((folder() + "screenshot001.png").c_str(), image));
    ASSERT_EQ(image.width, k_width);
    ASSERT_EQ(image.height, k_height);
    ASSERT_EQ(image.channels, 3);
    const uint8_t* top = &image.pixels[0];
    const uint8_t* bottom = &image.pixels[size_t(k_height - 1) * k_width * 3];
    EXPECT_EQ(top[0], 255) << "the first row of the file is the top of the screen";
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[2], 255);
    // The next one takes the next number.
    ASSERT_TRUE(screenshot_take(k_width, k_height));
    EXPECT_TRUE(file_exists(folder() + "screenshot002.png"));
    EXPECT_STREQ(message_line(0), "Saved \"screenshot002.png\"");
}

TEST_F(Screenshot, NumbersFollowTheLargestAndNeverOverwrite) {
    struct Case {
        const char* what;
        std::vector<std::string> before_index; // files there when the run starts
        std::vector<std::string> after_index;  // files made since (another run)
        const char* expected;
    } cases[] = {
        {"none", {}, {}, "screenshot001.png"},
        {"in the folder",
         {"screenshots/screenshot007.png", "screenshots/screenshot003.png"},
         {},
         "screenshot008.png"},
        {"in the home folder itself", {"screenshot012.ppm"}, {}, "screenshot013.png"},
        {"not ours",
         {"screenshots/screenshotx.png", "screenshots/screenshot-4.png", "screenshotted.png"},
         {},
         "screenshot001.png"},
        {"made since the run started",
         {"screenshots/screenshot002.png"},
         {"screenshots/screenshot003.png", "screenshots/screenshot004.png"},
         "screenshot005.png"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string command = "rm -rf '" + home.home_root() + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        for (const std::string& f : k.before_index) {
            make_folders_for((home.home_root() + f).c_str());
            write_file(home.home_root() + f, "old");
        }
        search_paths_reset();
        screenshot_reset();
        ASSERT_GE(screenshot_next_number(), 1); // the index is read here, as at the first screenshot
        for (const std::string& f : k.after_index) {
            make_folders_for((home.home_root() + f).c_str());
            write_file(home.home_root() + f, "old");
        }
        draw_halves();
        ASSERT_TRUE(screenshot_take(k_width, k_height));
        EXPECT_TRUE(file_exists(folder() + k.expected));
        EXPECT_EQ(std::string(message_line(0)), std::string("Saved \"") + k.expected + "\"");
        for (const std::string& f : k.before_index)
            EXPECT_EQ(read_file(home.home_root() + f), "old");
        for (const std::string& f : k.after_index)
            EXPECT_EQ(read_file(home.home_root() + f), "old");
    }
}

TEST_F(Screenshot, AFailedWriteIsReportedAndTheNumberKept) {
    // A file where the screenshots folder should be: nothing can be written into it.
    make_folders_for(home.home_root().c_str());
    write_file(home.home_root() + "screenshots", "in the way");
    draw_halves();
    EXPECT_FALSE(screenshot_take(k_width, k_height));
    EXPECT_EQ(strncmp(message_line(0), "Screenshot not saved", 20), 0) << message_line(0);
    EXPECT_EQ(strstr(message_line(0), "Saved"), nullptr);
    // Once the way is clear the number that failed is used.
    remove((home.home_root() + "screenshots").c_str());
    EXPECT_TRUE(screenshot_take(k_width, k_height));
    EXPECT_STREQ(message_line(0), "Saved \"screenshot001.png\"");
}

} // namespace
