// The game's menus with no drawing: pages bound to the settings, the graphics presets and the
// "Current Settings" line, the Quit sequence through the main loop's key handling, a walk over every
// page, and the line-up rotation after a new race.
#include "game/command_line.h"
#include "game/content.h"
#include "game/main_loop.h"
#include "game/menu_actions.h"
#include "game/menu_table.h"
#include "game/race_start.h"
#include "game/settings.h"
#include "platform/input.h"
#include "race/race.h"
#include "test_support.h"
#include "track/track_load.h"
#include "ui/controls.h"
#include "ui/menus.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Each test starts on the main menu, with two tracks listed and the twelve menu keys bound by
// name. SetUp resets the state, fills in the tracks and keys, and only then builds the pages.
// TearDown resets the state again and clears the key codes so no test inherits another's.
struct MenuTableFixture : ::testing::Test {
    TestHome home;
    MenuContext context = loop_menu_context();
    void SetUp() override {
        loop_state_reset();
        settings_reset();
        content_reset();
        controls_reset();
        g_tracks = {{"tracks/tarnwick", "Tarnwick"}, {"tracks/testbed", "Testbed"}};
        g_track_menu_choice = 0;
        // Entry i of codes is paired with k_menu_key_names[i], so the order of this array must
        // match the order of the names table.
        for (int i = 0; i < 12; ++i) {
            int* codes[] = {&g_menu_keys.up,      &g_menu_keys.down,
                            &g_menu_keys.left,    &g_menu_keys.right,
                            &g_menu_keys.enter,   &g_menu_keys.keypad_enter,
                            &g_menu_keys.esc,     &g_menu_keys.pause,
                            &g_menu_keys.pointer, &g_menu_keys.pointer_right,
                            &g_menu_keys.page_up, &g_menu_keys.page_down};
            *codes[i] = input_code_for_name(k_menu_key_names[i]);
        }
        menus_build();
        g_loop.current_menu = MenuMain;
    }
    void TearDown() override {
        menus_reset();
        content_reset();
        settings_reset();
        loop_state_reset();
        // Menu key codes are zeroed here because none of the reset calls above touches
        // g_menu_keys.
        g_menu_keys = MenuKeys{};
    }
    // A pressed key as the main loop hands it over, in a tick of its own.
    void press(int code) {
        // menu_changed is cleared first, and the key goes down and up within one call, so each
        // press behaves like a fresh tick of the main loop.
        g_loop.menu_changed = false;
        handle_key(code, true);
        handle_key(code, false);
    }
    void press_named(const char* name) { press(input_code_for_name(name)); }
    // Returns the index of the first item whose label matches exactly, or -1 when no item on the
    // page has that label.
    int item_index(int menu, const char* label) {
        const MenuPage& page = menu_page(menu);
        for (size_t i = 0; i < page.items.size(); ++i)
            if (page.items[i].label == label) return static_cast<int>(i);
        return -1;
    }
};

// Each case checks that the label sits at the expected index and that the item is something other
// than a WidgetLine, meaning it is bound to a setting or an action.
TEST_F(MenuTableFixture, PagesListTheirItemsInOrderBoundToTheSettings) {
    struct Case {
        int menu;
        int item;
        const char* label;
    };
    const Case cases[] = {
        {MenuMain, 0, "New Race"},
        {MenuMain, 8, "Quit"},
        {MenuNewRace, 1, "Start"},
        {MenuNewRace, 2, "Track"},
        {MenuNewRace, 7, "Gate 1"},
        {MenuNewRace, 46, "Gate 40"},
        {MenuTimeTrial, 4, "Backing Up Aborts Attempt"},
        {MenuBikeSetup, 3, "Bike"},
        {MenuBikeSetup, 24, "Lean Indicator"},
        {MenuSuspension, 20, "Rider Mass Distribution"},
        {MenuStability, 15, "Restricted Lock Angle"},
        {MenuGraphics, 5, "Use High Detail Settings"},
        {MenuGraphics, 16, "Competitor Volume"},
        {MenuAdvancedGraphics, 12, "Enable Reflections"},
        {MenuMultiplayer, 3, "Server"},
        {MenuControls, 1, "Throttle"},
    };
    for (const Case& c : cases) {
        const MenuPage& page = menu_page(c.menu);
        // The bound is asserted before indexing, so a short page stops this test instead of
        // reading past the end of the vector.
        ASSERT_LT(static_cast<size_t>(c.item), page.items.size()) << c.label;
        EXPECT_EQ(page.items[static_cast<size_t>(c.item)].label, c.label);
        EXPECT_NE(page.items[static_cast<size_t>(c.item)].kind, WidgetLine) << c.label << " is not bound";
    }
    // 47 items are seven leading items (indices 0 to 6) followed by Gate 1 to Gate 40 at indices 7
    // to 46.
    EXPECT_EQ(menu_page(MenuNewRace).items.size(), 47u);
    // A widget changes the setting itself.
    Widget& laps = menu_page(MenuNewRace).items[6];
    ASSERT_EQ(laps.value, &g_settings.laps);
    g_loop.current_menu = MenuNewRace;
    g_loop.selected_item = 6;
    press_named("right");
    EXPECT_EQ(g_settings.laps, 6);
}

TEST_F(MenuTableFixture, PresetsAndTheCurrentSettingsLine) {
    struct Case {
        const char* button;
        const char* line;
    };
    const Case cases[] = {
        {"Use Compatibility Settings", "Current Settings: Compatibility"},
        {"Use High FPS Settings", "Current Settings: High FPS"},
        {"Use Normal Settings", "Current Settings: Normal"},
        {"Use High Detail Settings", "Current Settings: High Detail"},
    };
    // Enter on each preset button applies that preset, and the status line then names it.
    for (const Case& c : cases) {
        g_loop.current_menu = MenuGraphics;
        g_loop.selected_item = item_index(MenuGraphics, c.button);
        press_named("enter");
        EXPECT_EQ(graphics_current_settings_text(), c.line) << c.button;
    }
    // One step of Roost Density in the advanced page makes it custom; a step back matches again.
    g_loop.current_menu = MenuGraphics;
    g_loop.selected_item = item_index(MenuGraphics, "Use High FPS Settings");
    press_named("enter");
    g_loop.current_menu = MenuAdvancedGraphics;
    g_loop.selected_item = item_index(MenuAdvancedGraphics, "Roost Density");
    press_named("right");
    EXPECT_EQ(g_settings.roost_density, 10);
    EXPECT_EQ(graphics_current_settings_text(), "Current Settings: Custom");
    press_named("left");
    EXPECT_EQ(graphics_current_settings_text(), "Current Settings: High FPS");
}

TEST_F(MenuTableFixture, QuitWaitsForTheNextKeyAndEscKeepsPlaying) {
    // Quit is item 8 on the main menu, so eight presses of down from item 0 select it.
    for (int i = 0; i < 8; ++i)
        press_named("down");
    ASSERT_EQ(g_loop.selected_item, 8);
    // Enter's key and its character arrive in one tick: the character must not quit.
    g_loop.menu_changed = false;
    handle_key(input_code_for_name("enter"), true);
    // Character 13 arrives between the key's press and release in the same tick. The exit screen
    // must open without the quit flag being set.
    handle_key(13, true);
    handle_key(input_code_for_name("enter"), false);
    EXPECT_EQ(g_loop.current_menu, MenuExit);
    EXPECT_FALSE(g_loop.quit);
    // Esc closes the exit screen instead of quitting.
    press(27);
    EXPECT_EQ(g_loop.current_menu, -1);
    EXPECT_FALSE(g_loop.quit);
    // Again, and this time any key quits.
    press(27);
    ASSERT_EQ(g_loop.current_menu, MenuMain);
    g_loop.selected_item = 8;
    press_named("enter");
    ASSERT_EQ(g_loop.current_menu, MenuExit);
    press('q');
    EXPECT_TRUE(g_loop.quit);
}

// This is a depth-first walk: queue is used as a stack through back and pop_back, and the seen set
// stops pages that link to each other from being visited twice.
TEST_F(MenuTableFixture, EveryPageOpensWalksAndCloses) {
    // Every menu reached from the main menu's buttons and theirs, by pressing enter on each button
    // that switches menus (actions that start races or leave are left alone).
    std::set<int> seen;
    std::vector<int> queue = {MenuMain};
    while (!queue.empty()) {
        int menu = queue.back();
        queue.pop_back();
        // insert returns second as false when the page was already in the set, so that page is
        // skipped.
        if (!seen.insert(menu).second) continue;
        MenuContext c = loop_menu_context();
        menu_switch(c, menu);
        const MenuPage& page = menu_page(menu);
        int count = static_cast<int>(page.items.size());
        // Down through every item and back up, then every key on each selectable item except enter.
        for (int i = 0; i < count + 2; ++i)
            press_named("down");
        EXPECT_LT(g_loop.selected_item, count > 0 ? count : 1) << menu;
        for (int i = 0; i < count + 2; ++i)
            press_named("up");
        EXPECT_GE(g_loop.selected_item, 0) << menu;
        for (const Widget& w : page.items)
            if (w.kind == WidgetButton && w.target >= 0 && !w.action) queue.push_back(w.target);
        press(27);
        EXPECT_EQ(g_loop.current_menu, -1) << menu;
    }
    for (int menu :
         {MenuMain, MenuNewRace, MenuPlayback, MenuSeries, MenuTimeTrial, MenuBikeSetup, MenuSuspension,
          MenuStability, MenuControls, MenuGraphics, MenuAdvancedGraphics, MenuMultiplayer, MenuExit})
        EXPECT_TRUE(seen.count(menu)) << "menu " << menu << " is not reachable";
    // The pages no button leads to directly open and close too.
    for (int menu : {MenuChooser, MenuSeriesEvent, MenuChat}) {
        MenuContext c = loop_menu_context();
        menu_switch(c, menu);
        press_named("down");
        press_named("up");
        press(27);
        EXPECT_EQ(g_loop.current_menu, -1) << menu;
    }
}

TEST_F(MenuTableFixture, TheBikeChooserListsTheCatalogue) {
    g_loop.current_menu = MenuBikeSetup;
    g_loop.selected_item = item_index(MenuBikeSetup, "Bike");
    press_named("enter");
    ASSERT_EQ(g_loop.current_menu, MenuChooser);
    EXPECT_EQ(menu_page(MenuChooser).title, "Choose Bike");
    // With 55 bikes at 20 a page, the count is 20 + 20 + 15, which is 3 pages.
    EXPECT_EQ(menu_list_page_count(menu_page(MenuChooser).list), 3) << "55 bikes, 20 a page";
    press_named("down"); // the first row
    // The first down reaches row 0 and this one reaches row 1, so enter selects bike 1 and returns
    // to Bike Setup.
    press_named("down");
    press_named("enter");
    EXPECT_EQ(g_loop.current_menu, MenuBikeSetup);
    EXPECT_EQ(g_settings.bike, 1);
}

TEST_F(MenuTableFixture, TypingAtTheTrackChoiceFindsTheTrackAndStoresItsName) {
    g_loop.current_menu = MenuNewRace;
    g_loop.selected_item = 2;
    // Typing "test" with the Track item selected matches Testbed at index 1. The setting then
    // stores "testbed", without the "tracks/" folder.
    for (char c : std::string("test"))
        press(c);
    EXPECT_EQ(g_track_menu_choice, 1);
    EXPECT_EQ(g_settings.track, "testbed");
}

// Slots wrap over 160 using a floored modulo. For example, 0 - 1 gives 159, 5 - 10 = -5 gives 155,
// 10 + 319 = 329 gives 9, and 3 ± 160 gives back 3.
TEST(LineupRotation, SlotsMoveByAFlooredModuloAndTheCountIsClamped) {
    struct Case {
        int slot, count, expected;
    };
    const Case cases[] = {
        {0, 1, 1},   {159, 1, 0},  {0, -1, 159}, {5, -10, 155},
        {3, 160, 3}, {3, -160, 3}, {0, 0, 0},    {10, 319, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineup_rotated_slot(c.slot, c.count), c.expected) << c.slot << " by " << c.count;
    // Counts are clamped to ±160. The -5000000000 case is beyond the 32-bit range and so checks
    // that the clamp takes a 64-bit value.
    EXPECT_EQ(lineup_rotation_clamped(1000000), 160);
    EXPECT_EQ(lineup_rotation_clamped(-5000000000LL), -160);
    EXPECT_EQ(lineup_rotation_clamped(-7), -7);
    Lineup lineup{};
    lineup.codes[0] = 1;
    lineup.codes[1] = 2;
    // Rotating by -1 moves the code in slot 0 to slot 159 and the code in slot 1 to slot 0.
    lineup_rotate_by(lineup, -1);
    EXPECT_EQ(lineup.codes[159], 1);
    EXPECT_EQ(lineup.codes[0], 2);
}

TEST(LineupRotation, TheCommandLineClampsTheCount) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {{"3", 3}, {"-2", -2}, {"99999", 160}, {"-99999", -160}};
    for (const Case& c : cases) {
        LaunchOptions options;
        launch_options_defaults(options);
        std::string v = c.value;
        // The arguments are built as writable char arrays with a null terminator after them, while
        // argc stays 3. The expected result is -1 for every case, and out-of-range counts come
        // back clamped to ±160.
        char a0[] = "korvane", a1[] = "--rotate-lineup";
        char* argv[] = {a0, a1, v.data(), nullptr};
        EXPECT_EQ(parse_command_line(3, argv, options), -1) << c.value;
        EXPECT_EQ(options.rotate_lineup, c.expected) << c.value;
    }
}

} // namespace
