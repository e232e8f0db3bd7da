/*
 * Turns one menu input into a widget outcome. widget_input dispatches on the widget's kind to the
 * button, choice, number or text handling. These change the bound value through its pointer and
 * call the changed hook only when the value really changes. Choices share one search buffer that
 * follows whichever choice last received a typed character. The number helpers are pure and clamp
 * to the widget's range. Widget rects and slider ends are only read here, for pointer hits.
 */
#include "ui/widgets.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The choices' search text: typed characters collect here for the choice that received the last key.
constexpr int k_search_size = 32;
// One byte beyond the limit for the terminator.
char g_search[k_search_size + 1] = {};
int g_search_length = 0;
const Widget* g_search_owner = nullptr;

constexpr int k_char_backspace = 8;
constexpr int k_char_tab = 9;
constexpr int k_char_delete = 127;

// Enter or a space activates. For that reason choice search never takes a space.
bool activates(const MenuInput& in) {
    return in.kind == MenuEnter || (in.kind == MenuChar && in.character == ' ');
}

// An empty needle matches anything, so an empty search finds the first option it looks at.
bool contains_ignoring_case(const std::string& text, const char* needle) {
    size_t n = strlen(needle);
    if (n == 0) return true;
    if (n > text.size()) return false;
    // Every start position is tried and compared one lowercased byte at a time. The unsigned char
    // cast keeps high bytes valid for tolower.
    for (size_t at = 0; at + n <= text.size(); ++at) {
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(text[at + k])) ==
                            std::tolower(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == n) return true;
    }
    return false;
}

int option_count(const Widget& w) {
    return w.options ? static_cast<int>(w.options->size()) : 0;
}

WidgetOutcome set_choice(Widget& w, int index) {
    // With no bound index, or the same index, the result is Kept and the hook is not called.
    if (!w.index || index == *w.index) return WidgetKept;
    *w.index = index;
    if (w.changed) w.changed(w);
    return WidgetChanged;
}

WidgetOutcome choice_input(Widget& w, const MenuInput& in) {
    if (!w.index) return WidgetUnused;
    int count = option_count(w);
    if (in.kind == MenuChar && in.character != ' ') {
        // Typing belongs to one choice at a time: another choice's search starts afresh.
        if (g_search_owner != &w) choice_search_reset();
        g_search_owner = &w;
        int c = in.character;
        // Backspace clears the whole search, not one character, and keeps this choice as owner.
        if (c == k_char_backspace) {
            choice_search_reset();
            g_search_owner = &w;
            return WidgetKept;
        }
        if (c == k_char_tab) {
            if (count == 0) return WidgetKept;
            // Searches from the option after the current one, so repeated Tabs cycle through the
            // matches. With an empty search, Tab simply steps to the next option.
            int found = choice_find(*w.options, choice_step(*w.index, count, 1), g_search);
            return found < 0 ? WidgetKept : set_choice(w, found);
        }
        if (!menu_printable(c)) return WidgetUnused;
        if (g_search_length >= k_search_size) return WidgetKept;
        g_search[g_search_length++] = static_cast<char>(c);
        g_search[g_search_length] = 0;
        // Searching starts at the current option, so it stays selected while it still matches.
        // Example with Red, Green, Grey and Red current: "g" selects Green, "gre" keeps it, "grey"
        // moves to Grey.
        int found = count > 0 ? choice_find(*w.options, *w.index, g_search) : -1;
        if (found < 0) {
            g_search[--g_search_length] = 0; // nothing matches: the character is taken out again
            return WidgetKept;
        }
        return set_choice(w, found);
    }
    // A choice with a chooser opens it for Enter or a click inside, instead of stepping.
    if (w.chooser && (in.kind == MenuEnter || in.kind == MenuPointer)) {
        if (in.kind == MenuPointer && !widget_contains(w, in.x, in.y)) return WidgetUnused;
        return WidgetOpenChooser;
    }
    if (in.kind == MenuPointer && !widget_contains(w, in.x, in.y)) return WidgetUnused;
    // Right, Enter, space or a click inside all step forward with wrap-around.
    if (activates(in) || in.kind == MenuRight || in.kind == MenuPointer)
        return set_choice(w, choice_step(*w.index, count, 1));
    if (in.kind == MenuLeft) return set_choice(w, choice_step(*w.index, count, -1));
    return WidgetUnused;
}

WidgetOutcome set_number(Widget& w, double value) {
    // Setting the value it already holds gives Kept, without the hook.
    if (value == *w.value) return WidgetKept;
    *w.value = value;
    if (w.changed) w.changed(w);
    return WidgetChanged;
}

WidgetOutcome number_input(Widget& w, const MenuInput& in) {
    if (!w.value) return WidgetUnused;
    if (in.kind == MenuLeft) return set_number(w, number_stepped(*w.value, w.step, w.minimum, w.maximum, -1));
    if (in.kind == MenuRight) return set_number(w, number_stepped(*w.value, w.step, w.minimum, w.maximum, 1));
    if (in.kind == MenuPointer || in.kind == MenuDrag) {
        // The slider takes the pointer a little beyond its ends, so its first and last value are
        // easy to hit.
        constexpr float k_reach = 15;
        // A click must land in the widget's rect. A drag must stay inside the rect's vertical span
        // but may go past the slider ends by the reach.
        if (!widget_contains(w, in.x, in.y) && in.kind == MenuPointer) return WidgetUnused;
        if (in.x < w.slider_left - k_reach || in.x > w.slider_right + k_reach) return WidgetUnused;
        if (in.kind == MenuDrag && (in.y <= w.rect[1] || in.y >= w.rect[3])) return WidgetUnused;
        return set_number(
            w, number_from_slider(in.x, w.slider_left, w.slider_right, w.minimum, w.maximum, w.step));
    }
    return WidgetUnused;
}

WidgetOutcome text_input(Widget& w, const MenuInput& in) {
    if (!w.text) return WidgetUnused;
    std::string& t = *w.text;
    int length = static_cast<int>(t.size());
    // The cursor is clamped to the current text before use, since it may exceed it.
    if (w.cursor > length) w.cursor = length;
    if (w.cursor < 0) w.cursor = 0;
    if (in.kind == MenuLeft) {
        if (w.cursor > 0) --w.cursor;
        return WidgetKept;
    }
    if (in.kind == MenuRight) {
        if (w.cursor < length) ++w.cursor;
        return WidgetKept;
    }
    if (in.kind != MenuChar) return WidgetUnused;
    int c = in.character;
    if (c == k_char_backspace) {
        if (w.cursor == 0) return WidgetKept;
        t.erase(static_cast<size_t>(w.cursor - 1), 1);
        --w.cursor;
    } else if (c == k_char_delete) {
        if (w.cursor >= length) return WidgetKept;
        t.erase(static_cast<size_t>(w.cursor), 1);
    } else if (menu_printable(c)) {
        // At max_length typing is ignored, even in overwrite mode.
        if (w.cursor >= w.max_length) return WidgetKept;
        // Insert mode or typing at the end inserts; otherwise the character under the cursor is
        // overwritten.
        if (w.insert || w.cursor >= length) {
            if (length >= w.max_length) return WidgetKept; // full: nothing is pushed off the end
            t.insert(static_cast<size_t>(w.cursor), 1, static_cast<char>(c));
        } else {
            t[static_cast<size_t>(w.cursor)] = static_cast<char>(c);
        }
        ++w.cursor;
    } else {
        return WidgetUnused;
    }
    if (w.changed) w.changed(w);
    return WidgetChanged;
}

} // namespace

bool menu_printable(int c) {
    return c >= 32 && c < 127;
}

bool widget_selectable(const Widget& w) {
    if (w.kind == WidgetLine) return false;
    if (w.kind == WidgetRow && w.label.empty()) return false;
    return true;
}

bool widget_contains(const Widget& w, float x, float y) {
    return x > w.rect[0] && x < w.rect[2] && y > w.rect[1] && y < w.rect[3];
}

// Wraps both ways: index 0, count 3, direction −1 gives −1 % 3 = −1, so 2. A count of 0 or less
// leaves the index as it is.
int choice_step(int index, int count, int direction) {
    if (count <= 0) return index;
    int next = (index + direction) % count;
    return next < 0 ? next + count : next;
}

int choice_find(const std::vector<std::string>& options, int from, const char* needle) {
    int count = static_cast<int>(options.size());
    if (count == 0) return -1;
    // A from outside the list restarts the scan at 0.
    if (from < 0 || from >= count) from = 0;
    for (int k = 0; k < count; ++k) {
        // The scan wraps from `from` and tests each option exactly once.
        int i = (from + k) % count;
        if (contains_ignoring_case(options[static_cast<size_t>(i)], needle)) return i;
    }
    return -1;
}

const char* choice_search_text() {
    return g_search;
}

void choice_search_reset() {
    g_search_length = 0;
    g_search[0] = 0;
    g_search_owner = nullptr;
}

double number_stepped(double value, double step, double minimum, double maximum, int direction) {
    double v = value + direction * step;
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
    return v;
}

double number_from_slider(float x, float left, float right, double minimum, double maximum, double step) {
    // A slider with no width gives the minimum.
    if (!(right > left)) return minimum;
    // share can fall outside 0..1 within the slider's reach, and the result is clamped afterwards.
    // Rounding goes to the nearest step: minimum 0, maximum 10, step 0.5 and share 0.33 give 6.6 +
    // 0.5, floor 7, so 3.5.
    double share = (static_cast<double>(x) - left) / (static_cast<double>(right) - left);
    double v = step > 0 ? minimum + std::floor(share * (maximum - minimum) / step + 0.5) * step
                        : minimum + share * (maximum - minimum);
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
    return v;
}

// Uses the fewest decimals, up to 5, that make the step whole. Step 0.25 tries 0.25 and 2.5, then
// 25, so 2 decimals.
std::string number_text(double value, double step) {
    int decimals = 0;
    while (decimals < 5) {
        double scaled = step * std::pow(10.0, decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-9) break;
        ++decimals;
    }
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

WidgetOutcome widget_input(Widget& w, const MenuInput& in) {
    switch (w.kind) {
    case WidgetButton:
    case WidgetRow:
        // Rows with an empty label take no input.
        if (!widget_selectable(w)) return WidgetUnused;
        if (activates(in)) return WidgetActivated;
        if (in.kind == MenuPointer && widget_contains(w, in.x, in.y)) return WidgetActivated;
        return WidgetUnused;
    case WidgetChoice:
        return choice_input(w, in);
    case WidgetNumber:
        return number_input(w, in);
    case WidgetText:
        return text_input(w, in);
    case WidgetLine:
        return WidgetUnused;
    }
    // Reached only for a kind outside the listed values.
    return WidgetUnused;
}
