// The menus as a player sees them: the main menu, the New Race page and the graphics page drawn
// with the shipped font over a plain background at 640 x 480, against reference pictures, with
// previews in build/previews. Drawing also places the items where the pointer finds them.
#include "game/content.h"
#include "game/main_loop.h"
#include "game/menu_table.h"
#include "game/settings.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/render_fixture.h"
#include "render/texture_manager.h"
#include "ui/controls.h"
#include "ui/menu_draw.h"

#include <GL/gl.h>

#include <memory>

namespace {

// Each test gets a fresh 640 x 480 GL window with fonts loaded, game state reset, two tracks
// listed and the menus built; TearDown undoes the same steps and puts back CompressYes, so no test
// sees state left over from another.
struct MenuDrawTest : ::testing::Test {
    static constexpr int k_width = 640, k_height = 480;
    TestHome home;
    ScopedEnv shipped{"KV_HOME", build_dir().c_str()};
    Window* window = nullptr;

    void SetUp() override {
        fonts_reset();
        texture_manager_reset();
        // ASSERT_NE in SetUp ends the test at once if no window opens; TearDown checks window for
        // that case.
        window = window_open_gl("menu test", k_width, k_height, 32, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr);
        read_gl_capabilities();
        // Compression is turned off before load_fonts runs, so the fonts load with it off.
        g_texture_compression = CompressNo;
        load_fonts();
        loop_state_reset();
        settings_reset();
        controls_reset();
        content_reset();
        // A fixed list of two tracks, with the first one chosen, is set before menus_build so the
        // New Race page is built from the same tracks in every run.
        g_tracks = {{"tracks/tarnwick", "Tarnwick"}, {"tracks/testbed", "Testbed"}};
        g_track_menu_choice = 0;
        menus_build();
    }
    void TearDown() override {
        menus_reset();
        content_reset();
        settings_reset();
        // Fonts and textures are freed only when a window opened, and before window_close_gl,
        // while its context still exists.
        if (window) {
            fonts_free();
            purge_textures(true);
            window_close_gl(window);
        }
        fonts_reset();
        texture_manager_reset();
        g_texture_compression = CompressYes;
        input_reset();
        gl_caps_reset();
    }
    // The menu over a backdrop of sky and grass, as the page would lie over a race.
    std::vector<uint8_t> draw(int menu, int selected, double clock) {
        // GL puts the origin at the bottom left, so the scissored clear paints the lowest third
        // (rows 0 to 159) green below a blue sky before the menu is drawn over both.
        glViewport(0, 0, k_width, k_height);
        glClearColor(0.35f, 0.55f, 0.8f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, k_width, k_height / 3);
        glClearColor(0.3f, 0.5f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        // The page, selection and clock go into g_loop before loop_menu_context is called, so the
        // context is built from these values.
        g_loop.current_menu = menu;
        g_loop.selected_item = selected;
        g_loop.global_clock = clock;
        MenuContext context = loop_menu_context();
        menu_draw(context, k_width, k_height);
        std::vector<uint8_t> pixels(size_t(k_width) * k_height * 3);
        // With an alignment of 1, the rows are read back tightly packed, so the buffer of width *
        // height * 3 bytes holds the frame exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

TEST_F(MenuDrawTest, PagesLookAsTheirReferences) {
    ASSERT_TRUE(g_text_font.loaded);
    struct Case {
        const char* name;
        int menu, selected;
        double clock;
    };
    const Case cases[] = {
        {"menu-main", MenuMain, 0, 1},
        {"menu-new-race", MenuNewRace, 7, 20},
        {"menu-graphics", MenuGraphics, 3, 20},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame = draw(c.menu, c.selected, c.clock);
        // The preview is written before the comparison, so a page that fails its reference still
        // leaves a picture to look at.
        write_preview(c.name, frame, k_width, k_height);
        matches_reference(c.name, frame, k_width, k_height, 2.0, 0.01);
    }
}

TEST_F(MenuDrawTest, DrawingPlacesItemsForThePointer) {
    draw(MenuMain, 0, 20);
    const MenuPage& page = menu_page(MenuMain);
    for (size_t i = 1; i < page.items.size(); ++i) {
        const Widget& above = page.items[i - 1];
        const Widget& w = page.items[i];
        EXPECT_GT(w.rect[2], w.rect[0]);
        // rect is read as left, top, right, bottom with y growing downward: each item must be
        // wider than zero and start no higher than the bottom of the item above.
        EXPECT_GE(w.rect[1], above.rect[3]) << "items do not overlap";
    }
    // The pointer over the fourth button selects it.
    MenuContext context = loop_menu_context();
    const Widget& fourth = page.items[3];
    menu_track_pointer(context, (fourth.rect[0] + fourth.rect[2]) / 2, (fourth.rect[1] + fourth.rect[3]) / 2);
    EXPECT_EQ(g_loop.selected_item, 3);
    // A page longer than the screen scrolls to keep the selection shown.
    draw(MenuNewRace, 40, 20);
    const Widget& gate = menu_page(MenuNewRace).items[40];
    EXPECT_GT(gate.rect[2], gate.rect[0]);
    EXPECT_LT(gate.rect[3], k_height);
    // An item scrolled off the page is left with a right edge of 0.
    EXPECT_EQ(menu_page(MenuNewRace).items[0].rect[2], 0) << "scrolled out of view";
}

TEST_F(MenuDrawTest, TheMainMenuNoticeFadesOut) {
    std::vector<uint8_t> early = draw(MenuMain, 0, 1);
    std::vector<uint8_t> late = draw(MenuMain, 0, 11);
    FrameDifference d = frame_difference(early, late);
    EXPECT_GT(d.far_share, 0.001) << "the notice is shown at first";
    std::vector<uint8_t> later = draw(MenuMain, 0, 30);
    // The frames at clocks 1 and 11 must differ, while the frames at 11 and 30 must be identical.
    EXPECT_EQ(frame_difference(late, later).mean, 0) << "and gone after ten seconds";
}

} // namespace
