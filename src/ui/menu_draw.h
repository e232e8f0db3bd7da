#pragma once
// Drawing the current menu over the frame, and the layout that places its items. Drawing records
// each widget's rectangle (and a slider's ends) in window pixels, which the pointer is tested
// against until the next drawing.
#include "ui/menus.h"

// The largest 4:3 area centred in the window, divided into `units` text units from top to bottom.
struct MenuLayout {
    float left = 0, top = 0; // the area's top-left corner, window pixels
    float unit = 1;          // pixels per text unit
    float width_units = 0;   // the area's width in units (4/3 of the height)
};
MenuLayout menu_layout(int width, int height, int units);

constexpr float k_menu_item_spacing = 0.125f; // units between items
constexpr float k_menu_button_width = 15;     // units

// The rows of items a page shows at once, and the first item shown so that the selected one is
// visible.
int menu_visible_rows(const MenuPage& page);
int menu_first_shown(const MenuPage& page, int selected);

// Places every item of the current page (rectangles, slider ends) as drawing would, without OpenGL.
void menu_place(MenuContext& context, int width, int height);
// Draws the current menu (nothing when none is open) into the current frame of a width x height
// window: the darkened backdrop with the build label, the title, the items and the page's notes.
// Leaves the OpenGL state as it found it.
void menu_draw(MenuContext& context, int width, int height);
