#pragma once
// Menu widgets: buttons, choices, numbers with a slider, text fields and list rows, and what each
// does with a menu key. Widgets hold no value of their own: a choice points at an option index and
// its option list, a number at a double, a text at a string, so a widget bound to a setting changes
// the setting itself. Key handling is kept apart from drawing: widget_input works on the values and
// on the rectangles the last drawing left behind, and needs no OpenGL.
#include <string>
#include <vector>

enum WidgetKind {
    WidgetButton, // acts when entered or clicked
    WidgetChoice, // one of a list of options
    WidgetNumber, // a value on a stepped range, with a slider
    WidgetText,   // an editable line
    WidgetRow,    // a list row: acts like a button; an empty row is never selected
    WidgetLine,   // a line of text that cannot be selected (standings, player lists)
};

// The meaning of a key for the menus. The fixed menu keys and the pointer arrive as the first
// kinds; typed characters as MenuChar with the character.
enum MenuKeyKind {
    MenuNone,
    MenuUp,
    MenuDown,
    MenuLeft,
    MenuRight,
    MenuEnter,   // "enter" and "keypad enter"
    MenuPointer, // the pointer button pressed
    MenuDrag,    // the pointer moved with its button held
    MenuChar,    // a typed character 0..255
};

struct MenuInput {
    MenuKeyKind kind = MenuNone;
    int character = 0;  // MenuChar
    float x = 0, y = 0; // the pointer, window pixels from the top left
};

struct Widget;
struct MenuContext;
using WidgetAction = void (*)(MenuContext& context, Widget& widget);
using WidgetHook = void (*)(Widget& widget);
using WidgetTextHook = std::string (*)(const Widget& widget);

struct Widget {
    WidgetKind kind = WidgetButton;
    std::string label;
    int arg = 0; // free for the hooks (a list row's index, a control's number, ...)

    // Button and row: the action run when pressed, then the menu the button switches to (-1: none).
    int target = -1;
    WidgetAction action = nullptr;
    bool start = false; // drawn in the Start buttons' green

    // Choice: the current index into the options. With `chooser`, "enter" and the pointer open the
    // list chooser titled chooser_title instead of stepping.
    int* index = nullptr;
    const std::vector<std::string>* options = nullptr;
    bool chooser = false;
    const char* chooser_title = "";

    // Number, clamped to [minimum, maximum]; the slider's ends in window pixels as last drawn.
    double* value = nullptr;
    double step = 1, minimum = 0, maximum = 0;
    float slider_left = 0, slider_right = 0;

    // Text: at most max_length characters; the cursor is a character index.
    std::string* text = nullptr;
    int max_length = 0;
    int cursor = 0;
    bool insert = true;

    // Called after the value changed (choice, number, text).
    WidgetHook changed = nullptr;
    // A text shown beside the value (converted units, availability), or null.
    WidgetTextHook aside = nullptr;
    // A text replacing the value shown (a binding's name), or null.
    WidgetTextHook shown = nullptr;

    // Where the widget was last drawn, window pixels from the top left: x0, y0, x1, y1. All zero
    // while it has not been drawn (hidden by scrolling): the pointer never finds it then.
    float rect[4] = {0, 0, 0, 0};
};

// What a key did to a widget.
enum WidgetOutcome {
    WidgetUnused,    // the key means nothing here
    WidgetChanged,   // the value changed (the changed hook has run)
    WidgetKept,      // the key was taken but the value stayed (a search that found nothing, ...)
    WidgetActivated, // a button or row was pressed
    WidgetOpenChooser,
};

// Whether a widget can hold the selection: not a line, not an empty row.
bool widget_selectable(const Widget& widget);
// Whether the point is strictly inside the widget's rectangle.
bool widget_contains(const Widget& widget, float x, float y);

// Handles one key on the selected widget.
WidgetOutcome widget_input(Widget& widget, const MenuInput& input);

// Steps an option index by +1 or -1 round a list of `count` options. A list without options keeps
// the index as it is.
int choice_step(int index, int count, int direction);
// The first option, from `from` on and wrapping round, whose text contains `needle` ignoring letter
// case; -1 when none does.
int choice_find(const std::vector<std::string>& options, int from, const char* needle);
// The choices' shared search text and the choice it belongs to.
const char* choice_search_text();
void choice_search_reset();

// A number stepped by `direction` steps and clamped to its range.
double number_stepped(double value, double step, double minimum, double maximum, int direction);
// The value a slider from `left` to `right` gives at pointer x: minimum + whole steps nearest to the
// pointer's share of the range, clamped. A slider without width gives the minimum; a step of 0 or
// less leaves the value unstepped.
double number_from_slider(float x, float left, float right, double minimum, double maximum, double step);
// The value as the menus show it, with as many decimals as the step needs (at most 5).
std::string number_text(double value, double step);

// Printable: a letter, digit, punctuation or blank.
bool menu_printable(int character);
