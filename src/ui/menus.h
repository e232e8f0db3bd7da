#pragma once
// Menus: numbered pages of widgets, one selected item at a time, keys and the pointer moving the
// selection and operating the selected widget. The page contents (which settings, which actions)
// are filled in by whoever owns them; this file keeps the pages, the navigation, the list pages of
// 20 rows and the list chooser. Drawing is separate (menu_draw.h) and only records where each widget
// went, so everything here runs without OpenGL.
#include "ui/widgets.h"

#include <string>
#include <vector>

enum MenuNumber {
    MenuMain = 0,
    MenuNewRace = 1,
    MenuChooser = 2,
    MenuPlayback = 3,
    MenuSeries = 4,
    MenuSeriesEvent = 5,
    MenuTimeTrial = 6,
    MenuBikeSetup = 7,
    MenuSuspension = 8,
    MenuStability = 9,
    MenuControls = 10,
    MenuGraphics = 11,
    MenuAdvancedGraphics = 12,
    MenuMultiplayer = 13,
    MenuChat = 16,
    MenuExit = 18,
    MenuCount = 19,
};

constexpr int k_menu_list_rows = 20; // rows on a page of a list

// The key codes of the fixed menu keys, bound by name at start-up ("up", "down", "left", "right",
// "enter", "keypad enter", "esc", "pause", "cursor-left", "cursor-right", "page up", "page down").
// -1 for a name that has no code.
struct MenuKeys {
    int up = -1, down = -1, left = -1, right = -1;
    int enter = -1, keypad_enter = -1, esc = -1, pause = -1;
    int pointer = -1, pointer_right = -1, page_up = -1, page_down = -1;
    // The pointer's position axes ("cursor-x", "cursor-y"), -1 when not open.
    int pointer_axis_x = -1, pointer_axis_y = -1;
};
extern MenuKeys g_menu_keys;
// The names above, in the record's order.
extern const char* const k_menu_key_names[12];
// The key code of the pointer-drag event: the pointer moved with its button held.
constexpr int k_menu_drag_code = 16;

// A page made of a list shown 20 rows at a time: its "Prev Page" button is item `first`, the rows
// follow and "Next Page" ends it. `pick` gets the index of the picked name in the whole list.
struct MenuContext;
struct MenuList {
    int first = -1; // -1: the page has no list
    const std::vector<std::string>* names = nullptr;
    int page = 0;
    void (*pick)(MenuContext& context, int index) = nullptr;
};

// A line of text shown below a page's items.
struct MenuNote {
    std::string text;
    float r = 0.9f, g = 0.9f, b = 0.9f, a = 1;
};

struct MenuPage {
    std::string title;
    int units = 32; // the layout's height in text units
    std::vector<Widget> items;
    bool backdrop = true;
    MenuList list;
    // Called when the page is switched to (refreshes lists, labels).
    void (*on_open)() = nullptr;
    // Lines of text shown below the items, asked for each frame with the global clock.
    std::vector<MenuNote> (*notes)(double clock) = nullptr;
};

// The menu state the main loop shares: its current menu (-1 none), selected item and menu-changed
// flag (set when the menu changes while a tick's events are handled: the rest of that tick's keys
// are ignored), the quit flag, and the global clock.
struct MenuContext {
    int& current;
    int& selected;
    bool& changed;
    bool& quit;
    double clock = 0;
};

// The pages, 0 .. MenuCount - 1 (unused numbers stay empty).
MenuPage& menu_page(int number);
// Every page emptied and the chooser forgotten (tests, shutdown).
void menus_reset();

// Turns a key code into what it means to the menus (the pointer position is kept for clicks).
MenuInput menu_input_for(int code, float pointer_x, float pointer_y);

// Switches to a menu with item 0 selected (the next selectable one when item 0 cannot be), marks
// the change, and lets the page refresh itself.
void menu_switch(MenuContext& context, int number);
// A pressed key while a menu is open.
void menu_key(MenuContext& context, int code, float pointer_x, float pointer_y);
// The pointer moved with its button up: selects the selectable item under it.
void menu_track_pointer(MenuContext& context, float x, float y);

// The next selectable item from `from` in `direction` (+1, -1); `from` itself when there is none.
int menu_next_selectable(const MenuPage& page, int from, int direction);

// Lists: the rows of the page shown for its list's page, and the page turned by `pages` (clamped to
// the first and last page).
void menu_list_fill(MenuPage& page);
void menu_list_turn(MenuPage& page, int pages);
int menu_list_page_count(const MenuList& list);

// The list chooser: opened from a choice (menu `menu`, item `item`) it lists the choice's options,
// remembers the menu to return to, and on a pick sets the choice's index and runs its changed hook.
void menu_open_chooser(MenuContext& context, int menu, int item);
// The menu the chooser returns to, and the choice it serves (-1 when none).
int menu_chooser_return();
