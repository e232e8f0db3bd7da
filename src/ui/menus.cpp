/*
 * Holds all menu pages in one static array and runs menu navigation: opening pages, turning key
 * and pointer codes into menu input, moving the selection among selectable items and dispatching
 * what a widget reports. A page's list takes k_menu_list_rows + 2 consecutive items from
 * list.first: a Prev Page button, the rows and a Next Page button, which menu_list_fill rebuilds
 * on every switch and page turn. The chooser reuses that list on the MenuChooser page to pick one
 * option of a choice widget, then returns to the page it came from. menu_key ignores input while
 * context.changed is set.
 */
#include "ui/menus.h"

#include <array>

// Key codes that menu_input_for compares against; they are zero until something assigns them.
MenuKeys g_menu_keys{};

const char* const k_menu_key_names[12] = {"up",          "down",         "left",    "right",
                                          "enter",       "keypad enter", "esc",     "pause",
                                          "cursor-left", "cursor-right", "page up", "page down"};

namespace {

// Indexed by menu number; menus_reset replaces every page with a default one.
std::array<MenuPage, MenuCount> g_pages{};

// The list chooser: the choice it serves and where it returns.
struct Chooser {
    int menu = -1, item = -1;
    int return_menu = -1;
    // The chooser page's list points at this copy, so it stays valid while the chooser is open.
    std::vector<std::string> names; // the choice's options when it was opened
} g_chooser;

Widget* chooser_choice() {
    // Null when the recorded page or item is out of range, or the item is no longer a choice.
    if (g_chooser.menu < 0 || g_chooser.menu >= MenuCount) return nullptr;
    MenuPage& page = g_pages[static_cast<size_t>(g_chooser.menu)];
    if (g_chooser.item < 0 || g_chooser.item >= static_cast<int>(page.items.size())) return nullptr;
    Widget& w = page.items[static_cast<size_t>(g_chooser.item)];
    return w.kind == WidgetChoice ? &w : nullptr;
}

void chooser_pick(MenuContext& context, int index) {
    Widget* choice = chooser_choice();
    // An index past the options, as from an empty row, or the current index writes nothing and
    // does not call changed. Either way the chooser switches back.
    if (choice && choice->index && index >= 0 && choice->options &&
        index < static_cast<int>(choice->options->size()) && index != *choice->index) {
        *choice->index = index;
        if (choice->changed) choice->changed(*choice);
    }
    menu_switch(context, g_chooser.return_menu);
}

void chooser_cancel(MenuContext& context, Widget&) {
    menu_switch(context, g_chooser.return_menu);
}

bool is_list_button(const MenuPage& page, int item) {
    if (page.list.first < 0) return false;
    // The list's Prev button is its first item and the Next button comes right after the last row.
    return item == page.list.first || item == page.list.first + k_menu_list_rows + 1;
}

// A list's page buttons can be selected only when they can act.
bool selectable(const MenuPage& page, int item) {
    const Widget& w = page.items[static_cast<size_t>(item)];
    if (!widget_selectable(w)) return false;
    if (is_list_button(page, item)) {
        int pages = menu_list_page_count(page.list);
        // Prev can act only after the first page, and Next only before the last page.
        if (item == page.list.first) return page.list.page > 0;
        return page.list.page + 1 < pages;
    }
    return true;
}

void list_prev(MenuContext& context, Widget&) {
    if (context.current < 0) return;
    MenuPage& page = menu_page(context.current);
    menu_list_turn(page, -1);
    // The selection stays on the button unless it can no longer act.
    if (!selectable(page, context.selected))
        context.selected = menu_next_selectable(page, context.selected, 1);
}

void list_next(MenuContext& context, Widget&) {
    if (context.current < 0) return;
    MenuPage& page = menu_page(context.current);
    menu_list_turn(page, 1);
    if (!selectable(page, context.selected))
        context.selected = menu_next_selectable(page, context.selected, -1);
}

void run_activation(MenuContext& context, MenuPage& page, int item) {
    Widget& w = page.items[static_cast<size_t>(item)];
    int menu_before = context.current;
    // Rows between the two buttons report an absolute index. For example, the third row on page 2
    // gives 2 * k_menu_list_rows + 2.
    if (page.list.first >= 0 && item > page.list.first && item <= page.list.first + k_menu_list_rows) {
        int index = page.list.page * k_menu_list_rows + (item - page.list.first - 1);
        if (page.list.pick) page.list.pick(context, index);
        return;
    }
    if (w.action) w.action(context, w);
    // The target page opens only when the action did not already switch pages itself.
    if (w.target >= 0 && context.current == menu_before) menu_switch(context, w.target);
}

} // namespace

MenuPage& menu_page(int number) {
    // An out-of-range number falls back to the main page.
    if (number < 0 || number >= MenuCount) number = MenuMain;
    return g_pages[static_cast<size_t>(number)];
}

void menus_reset() {
    for (MenuPage& page : g_pages)
        page = MenuPage{};
    g_chooser = Chooser{};
    choice_search_reset();
}

MenuInput menu_input_for(int code, float x, float y) {
    MenuInput in;
    in.x = x;
    in.y = y;
    const MenuKeys& k = g_menu_keys;
    // A negative code returns with only the pointer position filled in. Mapped keys are tested
    // before the character range, so a navigation key never becomes a typed character.
    if (code < 0) return in;
    if (code == k.up)
        in.kind = MenuUp;
    else if (code == k.down)
        in.kind = MenuDown;
    else if (code == k.left)
        in.kind = MenuLeft;
    else if (code == k.right)
        in.kind = MenuRight;
    else if (code == k.enter || code == k.keypad_enter)
        in.kind = MenuEnter;
    else if (code == k.pointer)
        in.kind = MenuPointer;
    else if (code == k_menu_drag_code)
        in.kind = MenuDrag;
    else if (code < 256) {
        in.kind = MenuChar;
        in.character = code;
    }
    return in;
}

int menu_next_selectable(const MenuPage& page, int from, int direction) {
    int count = static_cast<int>(page.items.size());
    // When nothing selectable lies in that direction, from comes back unchanged and the selection
    // stays put.
    for (int i = from + direction; i >= 0 && i < count; i += direction)
        if (selectable(page, i)) return i;
    return from;
}

int menu_list_page_count(const MenuList& list) {
    int names = list.names ? static_cast<int>(list.names->size()) : 0;
    // Rounds up, so 25 names with 10 rows make 3 pages; an empty or missing list still counts as
    // one page.
    int pages = (names + k_menu_list_rows - 1) / k_menu_list_rows;
    return pages < 1 ? 1 : pages;
}

void menu_list_fill(MenuPage& page) {
    MenuList& list = page.list;
    if (list.first < 0) return;
    // Grows the items so they cover both buttons and all rows, but never shrinks them, and clamps
    // the page into range.
    int needed = list.first + k_menu_list_rows + 2;
    if (static_cast<int>(page.items.size()) < needed) page.items.resize(static_cast<size_t>(needed));
    int pages = menu_list_page_count(list);
    if (list.page >= pages) list.page = pages - 1;
    if (list.page < 0) list.page = 0;
    Widget& prev = page.items[static_cast<size_t>(list.first)];
    prev.kind = WidgetButton;
    prev.label = "Prev Page";
    prev.action = list_prev;
    Widget& next = page.items[static_cast<size_t>(list.first + k_menu_list_rows + 1)];
    next.kind = WidgetButton;
    next.label = "Next Page";
    next.action = list_next;
    int names = list.names ? static_cast<int>(list.names->size()) : 0;
    for (int r = 0; r < k_menu_list_rows; ++r) {
        Widget& row = page.items[static_cast<size_t>(list.first + 1 + r)];
        row.kind = WidgetRow;
        int index = list.page * k_menu_list_rows + r;
        // Rows past the last name get an empty label but still carry their absolute index in arg.
        row.label = index < names ? (*list.names)[static_cast<size_t>(index)] : std::string();
        row.arg = index;
    }
}

void menu_list_turn(MenuPage& page, int pages) {
    page.list.page += pages;
    menu_list_fill(page);
}

void menu_switch(MenuContext& context, int number) {
    context.changed = true;
    // Any number outside the pages closes the menu.
    if (number < 0 || number >= MenuCount) {
        context.current = -1;
        context.selected = 0;
        return;
    }
    context.current = number;
    context.selected = 0;
    MenuPage& page = g_pages[static_cast<size_t>(number)];
    // on_open runs before the list is filled, so it can set the list's names or first item first.
    if (page.on_open) page.on_open();
    menu_list_fill(page);
    // The selection starts on the first selectable item, and stays at 0 when none exists.
    if (!page.items.empty() && !selectable(page, 0)) context.selected = menu_next_selectable(page, 0, 1);
}

void menu_open_chooser(MenuContext& context, int menu, int item) {
    g_chooser.menu = menu;
    g_chooser.item = item;
    // The chooser returns to the page it was opened from.
    g_chooser.return_menu = menu;
    Widget* choice = chooser_choice();
    g_chooser.names = choice && choice->options ? *choice->options : std::vector<std::string>{};
    MenuPage& page = g_pages[MenuChooser];
    page.title = choice ? choice->chooser_title : "";
    page.units = 32;
    page.items.clear();
    Widget cancel;
    cancel.label = "Cancel";
    cancel.action = chooser_cancel;
    page.items.push_back(cancel);
    page.list = MenuList{};
    // The list starts at item 1, right after Cancel.
    page.list.first = 1;
    page.list.names = &g_chooser.names;
    page.list.pick = chooser_pick;
    menu_switch(context, MenuChooser);
}

int menu_chooser_return() {
    return g_chooser.return_menu;
}

void menu_key(MenuContext& context, int code, float x, float y) {
    if (context.changed || context.current < 0) return;
    if (context.current == MenuExit) {
        // Any key but Esc (which the main loop takes first) ends the program.
        context.quit = true;
        return;
    }
    MenuPage& page = menu_page(context.current);
    MenuInput in = menu_input_for(code, x, y);
    if (in.kind == MenuNone || page.items.empty()) return;
    // A stale selection index is reset to the first item before it is used.
    if (context.selected < 0 || context.selected >= static_cast<int>(page.items.size())) context.selected = 0;
    if (in.kind == MenuUp || in.kind == MenuDown) {
        context.selected = menu_next_selectable(page, context.selected, in.kind == MenuDown ? 1 : -1);
        return;
    }
    if (in.kind == MenuPointer) {
        // A click first selects what it hits.
        for (int i = 0; i < static_cast<int>(page.items.size()); ++i)
            if (selectable(page, i) && widget_contains(page.items[static_cast<size_t>(i)], x, y))
                context.selected = i;
    }
    int item = context.selected;
    // A selection that cannot be selected swallows the input.
    if (!selectable(page, item)) return;
    Widget& w = page.items[static_cast<size_t>(item)];
    switch (widget_input(w, in)) {
    case WidgetActivated:
        run_activation(context, page, item);
        break;
    case WidgetOpenChooser:
        menu_open_chooser(context, context.current, item);
        break;
    default:
        break;
    }
}

void menu_track_pointer(MenuContext& context, float x, float y) {
    if (context.current < 0) return;
    MenuPage& page = menu_page(context.current);
    for (int i = 0; i < static_cast<int>(page.items.size()); ++i) {
        // Hovering moves the selection to the first selectable item under the pointer, other than
        // the current selection.
        if (i == context.selected || !selectable(page, i)) continue;
        if (widget_contains(page.items[static_cast<size_t>(i)], x, y)) {
            context.selected = i;
            return;
        }
    }
}
