// Widgets and menu navigation with no drawing: keys on choices, numbers, texts and buttons, the
// selection moving over items that cannot be selected, and list pages of 20 rows.
#include "ui/menus.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only kind is set; the other fields keep their defaults.
MenuInput key(MenuKeyKind kind) {
    MenuInput in;
    in.kind = kind;
    return in;
}
// The character is passed through as given, so tests also send control codes such as 8 for
// backspace, 127 for delete, 9 for Tab and 7.
MenuInput typed(int c) {
    MenuInput in;
    in.kind = MenuChar;
    in.character = c;
    return in;
}

// Menu keys are bound to the codes 5000 to 5005 and the pointer to 8192, and the navigation tests
// press those codes. menus_reset runs on both sides so pages edited by one test do not carry over
// into the next.
struct WidgetFixture : ::testing::Test {
    void SetUp() override {
        menus_reset();
        g_menu_keys = MenuKeys{};
        g_menu_keys.up = 5000;
        g_menu_keys.down = 5001;
        g_menu_keys.left = 5002;
        g_menu_keys.right = 5003;
        g_menu_keys.enter = 5004;
        g_menu_keys.keypad_enter = 5005;
        g_menu_keys.pointer = 8192;
    }
    void TearDown() override {
        menus_reset();
        g_menu_keys = MenuKeys{};
    }
};

// --- choices ---

struct ChoiceCase {
    const char* name;
    std::vector<std::string> options;
    int start;
    std::vector<MenuInput> keys;
    int expected;
};

// Example with bikes from index 0: 'k' goes to kx125 (1) and "kx" stays there; Tab moves to kx450f
// (3) and a second Tab wraps back to 1. With 'k','q','x', the 'q' matches nothing and is dropped,
// so the search is "kx" again.
TEST_F(WidgetFixture, ChoicesWrapAndSearch) {
    const std::vector<std::string> bikes = {"cr250", "kx125", "yz450f", "kx450f", "rm125", "sx50"};
    const ChoiceCase cases[] = {
        {"left on the first wraps to the last", {"No", "Yes"}, 0, {key(MenuLeft)}, 1},
        {"right on the last wraps to the first", {"No", "Yes"}, 1, {key(MenuRight)}, 0},
        {"enter and space step forward", {"a", "b", "c"}, 0, {key(MenuEnter), typed(' ')}, 2},
        {"typing jumps to the first match from the current one on", bikes, 0, {typed('k'), typed('x')}, 1},
        {"the current option counts as a match", bikes, 3, {typed('k'), typed('x')}, 3},
        {"Tab moves to the next match", bikes, 0, {typed('k'), typed('x'), typed('\t')}, 3},
        {"Tab wraps round to the first match",
         bikes,
         0,
         {typed('k'), typed('x'), typed('\t'), typed('\t')},
         1},
        {"letter case is ignored", bikes, 0, {typed('Y'), typed('Z')}, 2},
        {"a character that matches nothing is taken out again",
         bikes,
         0,
         {typed('k'), typed('q'), typed('x'), typed('\t')},
         3},
        {"backspace empties the search text", bikes, 0, {typed('k'), typed(8), typed('r'), typed('m')}, 4},
    };
    for (const ChoiceCase& c : cases) {
        // The search text lasts across calls, so each case clears it first.
        choice_search_reset();
        int index = c.start;
        Widget w;
        w.kind = WidgetChoice;
        // The widget writes through these pointers, so index shows the result after the keys.
        w.index = &index;
        w.options = &c.options;
        for (const MenuInput& in : c.keys)
            widget_input(w, in);
        EXPECT_EQ(index, c.expected) << c.name;
    }
}

TEST_F(WidgetFixture, AChoiceWithoutOptionsKeepsItsIndex) {
    const std::vector<std::string> none;
    int index = 0;
    Widget w;
    w.kind = WidgetChoice;
    w.index = &index;
    w.options = &none;
    for (MenuInput in : {key(MenuLeft), key(MenuRight), key(MenuEnter), typed('a'), typed('\t')})
        widget_input(w, in);
    EXPECT_EQ(index, 0);
    Widget unbound;
    unbound.kind = WidgetChoice;
    unbound.index = &index;
    // A choice with no options vector returns WidgetKept.
    EXPECT_EQ(widget_input(unbound, key(MenuRight)), WidgetKept);
    // choice_step(index, count, direction): with a count of 0 the index stays as it is; 0 stepped
    // back among 4 wraps to 3.
    EXPECT_EQ(choice_step(3, 0, 1), 3);
    EXPECT_EQ(choice_step(0, 4, -1), 3);
}

TEST_F(WidgetFixture, TypingGoesToOneChoiceAtATime) {
    const std::vector<std::string> options = {"alpha", "beta", "alphabet"};
    int a = 0, b = 0;
    Widget first, second;
    first.kind = second.kind = WidgetChoice;
    first.index = &a;
    second.index = &b;
    first.options = second.options = &options;
    // 'b' moves from "alpha" to "beta" at index 1.
    widget_input(first, typed('b'));
    EXPECT_EQ(a, 1);
    EXPECT_STREQ(choice_search_text(), "b");
    // Another choice starts its own search: "a" alone, not "ba".
    widget_input(second, typed('a'));
    EXPECT_STREQ(choice_search_text(), "a");
    EXPECT_EQ(b, 0);
}

// --- numbers ---

TEST_F(WidgetFixture, SliderClicksGiveWholeSteps) {
    struct Case {
        float x;
        double minimum, maximum, step, expected;
    };
    // number_from_slider(x, left, right, minimum, maximum, step). For example, x = 200 on 100..350
    // is (200 - 100) / 250 = 40 %, which gives 0.4 on 0..1 and 3.2 steps of 0.125; that rounds to
    // 3, so 0.375. For x = 175 on -2..2, 30 % gives 1.2 steps above -2, which rounds to 1, so -1.
    const Case cases[] = {
        {200, 0, 1, 0.125, 0.375}, // 40 % of the way: 3.2 steps round to 3
        {140, 0, 1, 0.125, 0.125}, // 16 %: 1.28 steps round to 1
        {100, 0, 1, 0.125, 0},     // the left end
        {350, 0, 1, 0.125, 1},     // the right end
        {90, 0, 1, 0.125, 0},      // left of the slider, within reach: clamped
        {360, 0, 1, 0.125, 1},     // right of the slider: clamped
        {225, 10, 170, 1, 90},     // half way
        {175, -2, 2, 1, -1},       // 30 %: -0.8 rounds to -1
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(number_from_slider(c.x, 100, 350, c.minimum, c.maximum, c.step), c.expected) << c.x;
}

TEST_F(WidgetFixture, ASliderWithoutWidthOrStepNeverDivides) {
    // A slider of zero width gives the minimum.
    EXPECT_DOUBLE_EQ(number_from_slider(100, 100, 100, 0, 1, 0.125), 0);
    // The right end lies left of the left end, and the result is again the minimum, 3.
    EXPECT_DOUBLE_EQ(number_from_slider(50, 100, 20, 3, 9, 1), 3);
    // A step of 0 gives the value unrounded: half way along 0..10 is 5.
    EXPECT_DOUBLE_EQ(number_from_slider(150, 100, 200, 0, 10, 0), 5);
    // A click on a slider drawn with no width leaves a sane value.
    double value = 0.5;
    Widget w;
    w.kind = WidgetNumber;
    w.value = &value;
    w.step = 0.125;
    w.maximum = 1;
    w.rect[0] = 0;
    w.rect[1] = 0;
    w.rect[2] = 300;
    w.rect[3] = 20;
    // The slider's ends coincide at the click, so the width is zero.
    w.slider_left = w.slider_right = 150;
    MenuInput click = key(MenuPointer);
    click.x = 150;
    click.y = 10;
    widget_input(w, click);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 1);
}

TEST_F(WidgetFixture, NumbersStepByKeysWithinTheirRange) {
    struct Case {
        double start;
        MenuKeyKind key;
        int presses;
        double expected;
    };
    // minimum is never set, so the lower clamp is its default. For example, 0.875 + 3 * 0.125 =
    // 1.25, which is clamped to the maximum of 1.
    const Case cases[] = {
        {0.5, MenuRight, 1, 0.625},
        {0.5, MenuLeft, 2, 0.25},
        {0.875, MenuRight, 3, 1},
        {0.125, MenuLeft, 5, 0},
    };
    for (const Case& c : cases) {
        double value = c.start;
        Widget w;
        w.kind = WidgetNumber;
        w.value = &value;
        w.step = 0.125;
        w.maximum = 1;
        for (int i = 0; i < c.presses; ++i)
            widget_input(w, key(c.key));
        EXPECT_DOUBLE_EQ(value, c.expected) << c.start;
    }
    // The number of decimals follows the step: a step of 0.125 gives three, 1 gives none, 0.03125
    // gives five.
    EXPECT_EQ(number_text(0.375, 0.125), "0.375");
    EXPECT_EQ(number_text(110, 1), "110");
    EXPECT_EQ(number_text(0.25, 0.03125), "0.25000");
}

// --- texts ---

TEST_F(WidgetFixture, TextEditing) {
    struct Case {
        const char* name;
        const char* start;
        int cursor;
        bool insert;
        std::vector<MenuInput> keys;
        const char* expected;
        int expected_cursor;
    };
    const Case cases[] = {
        {"typing inserts at the cursor", "Tvrik", 1, true, {typed('o')}, "Tovrik", 2},
        {"overwrite replaces the character there", "Tovrik", 0, false, {typed('D')}, "Dovrik", 1},
        {"backspace deletes before the cursor", "Tovrik", 3, true, {typed(8)}, "Torik", 2},
        {"backspace at the start does nothing", "abc", 0, true, {typed(8)}, "abc", 0},
        {"delete removes the character at the cursor", "abc", 1, true, {typed(127)}, "ac", 1},
        {"delete at the end does nothing", "abc", 3, true, {typed(127)}, "abc", 3},
        {"left and right stop at the ends",
         "ab",
         0,
         true,
         {key(MenuLeft), key(MenuRight), key(MenuRight), key(MenuRight)},
         "ab",
         2},
        {"a full field takes no more", "999", 3, true, {typed('1')}, "999", 3},
        {"a full field takes nothing in the middle either", "999", 1, true, {typed('1')}, "999", 1},
        {"overwrite within a full field", "999", 1, false, {typed('1')}, "919", 2},
        {"control characters are not typed", "ab", 2, true, {typed(7)}, "ab", 2},
    };
    for (const Case& c : cases) {
        std::string text = c.start;
        Widget w;
        w.kind = WidgetText;
        w.text = &text;
        w.max_length = 3;
        // Starts longer than three characters get room to grow, so only the "999" cases test a
        // full field. In a full field an insert is refused even mid-text, but an overwrite is
        // allowed because the length does not change.
        if (std::string(c.start).size() > 3) w.max_length = 63;
        w.cursor = c.cursor;
        w.insert = c.insert;
        for (const MenuInput& in : c.keys)
            widget_input(w, in);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(w.cursor, c.expected_cursor) << c.name;
    }
}

// --- navigation ---

Widget make(WidgetKind kind, const char* label) {
    Widget w;
    w.kind = kind;
    w.label = label;
    return w;
}

// The tests read current and selected after each key and sometimes set selected directly, and they
// rely on the context seeing those same fields.
struct NavFixture : WidgetFixture {
    int current = -1, selected = 0;
    bool changed = false, quit = false;
    MenuContext context{current, selected, changed, quit, 0};
    void press(int code) {
        // changed is cleared before every key, so each press counts as the first input of its
        // tick.
        changed = false;
        menu_key(context, code, 0, 0);
    }
};

TEST_F(NavFixture, UpAndDownClampAndSkipWhatCannotBeSelected) {
    MenuPage& page = menu_page(MenuSeriesEvent);
    page.items = {make(WidgetButton, "a"), make(WidgetLine, "standings"), make(WidgetRow, ""),
                  make(WidgetButton, "b"), make(WidgetRow, "row"),        make(WidgetLine, "end")};
    menu_switch(context, MenuSeriesEvent);
    struct Step {
        int key;
        int expected;
    };
    // Items 1 and 2 (a line and a row with an empty label) are skipped, and so is the line at 5;
    // the row labelled "row" at 4 can be selected.
    const Step steps[] = {
        {5000, 0},            // up on the first stays
        {5001, 3},            // down skips the line and the empty row
        {5001, 4}, {5001, 4}, // the last selectable item stays selected
        {5000, 3}, {5000, 0},
    };
    for (const Step& s : steps) {
        press(s.key);
        EXPECT_EQ(selected, s.expected);
    }
}

TEST_F(NavFixture, AMenuSwitchSelectsItemZeroAndIgnoresTheRestOfTheTick) {
    MenuPage& main = menu_page(MenuMain);
    main.items = {make(WidgetButton, "first"), make(WidgetButton, "to exit")};
    main.items[1].target = MenuExit;
    menu_switch(context, MenuMain);
    press(5001);
    EXPECT_EQ(selected, 1);
    press(5004);
    EXPECT_EQ(current, MenuExit);
    EXPECT_EQ(selected, 0);
    // The Enter key's own character arrives in the same tick: ignored.
    menu_key(context, 13, 0, 0);
    EXPECT_FALSE(quit);
    // The next key on the exit screen ends the program.
    press('a');
    EXPECT_TRUE(quit);
}

TEST_F(NavFixture, ListsShowTwentyRowsAPageAndSkipButtonsThatCannotAct) {
    std::vector<std::string> names;
    for (int i = 0; i < 45; ++i)
        names.push_back("demo " + std::to_string(i));
    int picked = -1;
    // pick is given a lambda with no captures, so the lambda reaches picked through a static
    // pointer.
    static int* picked_at = nullptr;
    picked_at = &picked;
    MenuPage& page = menu_page(MenuPlayback);
    page.items = {make(WidgetButton, "Back")};
    page.list.first = 1;
    page.list.names = &names;
    page.list.pick = [](MenuContext&, int index) { *picked_at = index; };
    menu_switch(context, MenuPlayback);
    // The list adds Prev Page at 1, twenty rows at 2 to 21 and Next Page at 22 after Back, giving
    // 23 items; 45 names fill ceil(45 / 20) = 3 pages.
    ASSERT_EQ(page.items.size(), 23u);
    EXPECT_EQ(menu_list_page_count(page.list), 3);
    // "Prev Page" cannot act on the first page: down goes from Back to the first row.
    press(5001);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(page.items[2].label, "demo 0");
    // Twenty downs from row 2 reach Next Page at 22.
    for (int i = 0; i < 20; ++i)
        press(5001);
    EXPECT_EQ(selected, 22);
    press(5004); // Next Page
    EXPECT_EQ(page.list.page, 1);
    EXPECT_EQ(page.items[2].label, "demo 20");
    press(5004);
    EXPECT_EQ(page.list.page, 2);
    // The last page: five rows, the rest empty, and Next Page can no longer act.
    EXPECT_EQ(page.items[6].label, "demo 44");
    EXPECT_TRUE(page.items[7].label.empty());
    EXPECT_NE(selected, 22) << "the selection left the button that can no longer act";
    // Up from the top row reaches Prev Page; down from the last row stops there.
    selected = 2;
    press(5000);
    EXPECT_EQ(selected, 1);
    selected = 6;
    press(5001);
    EXPECT_EQ(selected, 6);
    press(5004);
    // Item 6 on page 2 is name 40 + 4 = 44.
    EXPECT_EQ(picked, 44);
    // Prev Page back to the first page.
    selected = 1;
    press(5004);
    press(5004);
    EXPECT_EQ(page.list.page, 0);
    // Prev Page on page 0 leaves the page as it is.
    press(5004); // nothing before the first page
    EXPECT_EQ(page.list.page, 0);
}

TEST_F(NavFixture, TheChooserSetsTheChoiceOrCancels) {
    static std::vector<std::string> options;
    options.clear();
    for (int i = 0; i < 30; ++i)
        options.push_back("track " + std::to_string(i));
    static int changes = 0;
    changes = 0;
    int index = 0;
    MenuPage& page = menu_page(MenuNewRace);
    Widget track = make(WidgetChoice, "Track");
    track.index = &index;
    track.options = &options;
    track.chooser = true;
    track.chooser_title = "Choose Track";
    track.changed = [](Widget&) { ++changes; };
    page.items = {make(WidgetButton, "Back"), track};
    menu_switch(context, MenuNewRace);
    press(5001);
    // The right key steps the choice without opening the chooser; this is the first call of
    // changed.
    press(5003); // right steps
    EXPECT_EQ(index, 1);
    press(5004); // enter opens the chooser
    ASSERT_EQ(current, MenuChooser);
    EXPECT_EQ(menu_page(MenuChooser).title, "Choose Track");
    EXPECT_EQ(menu_chooser_return(), MenuNewRace);
    // Down to the first row (Prev Page is skipped), on to Next Page, to the second page's third row.
    for (int i = 0; i < 21; ++i)
        press(5001);
    press(5004);
    // On page 1, item 4 is the third row: 20 + 2 = 22.
    selected = 4;
    press(5004);
    EXPECT_EQ(current, MenuNewRace);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(index, 22);
    // One change from the right key and one from the chooser's pick.
    EXPECT_EQ(changes, 2);
    // Cancel leaves it.
    selected = 1;
    // Keypad Enter also opens the chooser. After the switch, item 0 is selected, and Enter on it
    // returns without a pick.
    press(5005);
    ASSERT_EQ(current, MenuChooser);
    press(5004);
    EXPECT_EQ(current, MenuNewRace);
    EXPECT_EQ(index, 22);
}

TEST_F(NavFixture, ThePointerSelectsWhatItIsStrictlyInside) {
    MenuPage& page = menu_page(MenuMain);
    page.items = {make(WidgetButton, "a"), make(WidgetButton, "b"), make(WidgetLine, "c")};
    // Each rect is left, top, right, bottom; there are gaps of 10 between the items.
    float rects[3][4] = {{10, 10, 100, 30}, {10, 40, 100, 60}, {10, 70, 100, 90}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            page.items[static_cast<size_t>(i)].rect[k] = rects[i][k];
    menu_switch(context, MenuMain);
    menu_track_pointer(context, 50, 50);
    EXPECT_EQ(selected, 1);
    // y = 30 is the bottom edge of "a" and lies above "b", so no item contains it and the
    // selection stays.
    menu_track_pointer(context, 50, 30); // on the edge: not inside
    EXPECT_EQ(selected, 1);
    menu_track_pointer(context, 50, 80); // a line cannot be selected
    EXPECT_EQ(selected, 1);
    menu_track_pointer(context, 50, 20);
    EXPECT_EQ(selected, 0);
}

} // namespace
