/*
 * Lays out and draws the current menu page with immediate-mode OpenGL inside a 4:3 area measured
 * in text units. menu_place zeroes every item's rectangle and slider ends, then fills them in only
 * for the rows currently scrolled into view. menu_draw calls menu_place first and then paints from
 * those rectangles, skipping items whose rectangle has no width. Column widths depend on
 * has_values: a page with any choice, number or text widget, or any widget with a shown callback,
 * gets a label column, a value column and an aside column. Drawing uses a pixel projection with
 * the origin at the top left, and menu_draw pops the matrices and attributes it pushed.
 */
#include "ui/menu_draw.h"

#include "base/build_id.h"
#include "render/text.h"

#include <GL/gl.h>

#include <cmath>

namespace {

constexpr float k_items_top = 3;     // units from the area's top to the first item
constexpr float k_title_top = 0.75f; // units from the area's top to the title
constexpr float k_text_scale = 0.8f; // text height within an item's line
// The value column that follows the label column; a number widget's slider sits at its start.
constexpr float k_value_width = 12;  // units: a choice's, number's or text's value
constexpr float k_aside_width = 8.5f;
constexpr float k_slider_width = 7.5f;

struct Colour {
    float r, g, b, a;
};
constexpr Colour k_box{0.5f, 0.5f, 0.5f, 0.25f}, k_box_text{0.9f, 0.9f, 0.9f, 0.8f};
constexpr Colour k_selected{0.9f, 0.9f, 0.9f, 0.8f}, k_selected_text{0, 0, 0, 1};
constexpr Colour k_start{0, 1, 0, 0.3f}, k_start_selected{0, 1, 0, 0.8f}, k_start_text{0.9f, 0.9f, 0.9f, 1};
constexpr Colour k_title_box{0, 0, 0, 0.25f}, k_title_text{0.9f, 0.9f, 0.9f, 1};
constexpr Colour k_row_even{0.2f, 0.2f, 0.2f, 0.25f}, k_row_odd{0.3f, 0.3f, 0.3f, 0.25f};
constexpr Colour k_value_text{1, 1, 1, 0.95f};

// True when any item carries a value, which switches the page to the three-column layout.
bool has_values(const MenuPage& page) {
    for (const Widget& w : page.items)
        if (w.kind == WidgetChoice || w.kind == WidgetNumber || w.kind == WidgetText || w.shown) return true;
    return false;
}

// How many units the page's columns take: a label and a value (and what is shown beside it), or a
// lone button.
float content_width(const MenuPage& page) {
    // With values the content is 15 + 0.5 + 12 + 0.5 + 8.5 = 36.5 units wide. A page of 32 units
    // is about 42.7 units wide, so that leaves a margin of roughly 3 units on each side.
    if (has_values(page)) return k_menu_button_width + 0.5f + k_value_width + 0.5f + k_aside_width;
    // A list or a plain text line widens a page without values to 30 units.
    if (page.list.first >= 0) return 30;
    for (const Widget& w : page.items)
        if (w.kind == WidgetLine) return 30;
    return k_menu_button_width;
}

int note_count(const MenuPage& page, double clock) {
    // Zero when the page has no notes callback; otherwise the number of notes it yields for that
    // clock.
    return page.notes ? static_cast<int>(page.notes(clock).size()) : 0;
}

void box(float x0, float y0, float x1, float y1, const Colour& c) {
    glDisable(GL_TEXTURE_2D);
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// A line of text whose top is at y (pixels) and whose height is `height` pixels.
void text_at(float x, float y, float height, const Colour& c, const char* text, bool shadow) {
    glPushMatrix();
    // With a y-down projection, the negative y scale turns text that is drawn upward in its own
    // units upright on screen. This puts the line's bottom at y + height.
    glTranslatef(x, y + height, 0);
    glScalef(height, -height, 1);
    if (shadow)
        draw_text_shadowed(c.r, c.g, c.b, c.a, text);
    else
        draw_text_colour(c.r, c.g, c.b, c.a, text);
    glPopMatrix();
}

void text_right(float right, float y, float height, const Colour& c, const char* text) {
    // text_width is in units of text height, so multiplying by height gives the width in pixels.
    text_at(right - text_width(text) * height, y, height, c, text, true);
}

std::string value_text(const Widget& w) {
    // A shown callback replaces the widget's own value. A choice whose index is missing or out of
    // range shows an empty string.
    if (w.shown) return w.shown(w);
    switch (w.kind) {
    case WidgetChoice:
        if (w.index && w.options && *w.index >= 0 && *w.index < static_cast<int>(w.options->size()))
            return (*w.options)[static_cast<size_t>(*w.index)];
        return "";
    case WidgetNumber:
        return w.value ? number_text(*w.value, w.step) : "";
    case WidgetText:
        return w.text ? *w.text : "";
    default:
        return "";
    }
}

} // namespace

MenuLayout menu_layout(int width, int height, int units) {
    MenuLayout l;
    float w = static_cast<float>(width), h = static_cast<float>(height);
    float area_w = w, area_h = h;
    // Example: 1920x1080 is wider than 4:3, so the area is 1440x1080 with left = 240 and top = 0.
    // With 32 units each unit is 33.75 pixels and the width is about 42.7 units.
    if (w * 3 > h * 4)
        area_w = h * 4 / 3;
    else
        area_h = w * 3 / 4;
    l.left = (w - area_w) / 2;
    l.top = (h - area_h) / 2;
    // A page with no units counts the whole area height as one unit.
    l.unit = units > 0 ? area_h / static_cast<float>(units) : area_h;
    l.width_units = static_cast<float>(units) * 4 / 3;
    return l;
}

int menu_visible_rows(const MenuPage& page) {
    // Room is the page height minus the items' top offset, the notes and 1.5 units below them, and
    // each row takes 1.125 units. With 32 units and no notes, (32 - 3 - 0 - 1.5) / 1.125 gives 24
    // rows. The notes are counted at clock 0.
    float room =
        static_cast<float>(page.units) - k_items_top - static_cast<float>(note_count(page, 0)) - 1.5f;
    int rows = static_cast<int>(room / (1 + k_menu_item_spacing));
    return rows < 1 ? 1 : rows;
}

int menu_first_shown(const MenuPage& page, int selected) {
    int count = static_cast<int>(page.items.size());
    int rows = menu_visible_rows(page);
    if (count <= rows) return 0;
    // The selection sits a third of the way down while there is more above it.
    int first = selected - rows / 3;
    // Example: 40 items, 24 rows and item 30 selected give first = 30 - 8 = 22. That is capped at
    // 40 - 24 = 16 so the last row is not left empty.
    if (first > count - rows) first = count - rows;
    return first < 0 ? 0 : first;
}

void menu_place(MenuContext& context, int width, int height) {
    if (context.current < 0) return;
    MenuPage& page = menu_page(context.current);
    MenuLayout l = menu_layout(width, height, page.units);
    float x0 = l.left + (l.width_units - content_width(page)) / 2 * l.unit;
    int first = menu_first_shown(page, context.selected);
    int rows = menu_visible_rows(page);
    bool values = has_values(page);
    for (int i = 0; i < static_cast<int>(page.items.size()); ++i) {
        Widget& w = page.items[static_cast<size_t>(i)];
        for (float& v : w.rect)
            v = 0;
        w.slider_left = w.slider_right = 0;
        if (i < first || i >= first + rows) continue;
        float y = l.top + (k_items_top + static_cast<float>(i - first) * (1 + k_menu_item_spacing)) * l.unit;
        float right = x0 + content_width(page) * l.unit;
        // On a page with values, a plain button ends at the label column, unless it has a shown
        // callback.
        if (w.kind == WidgetButton && values && !w.shown) right = x0 + k_menu_button_width * l.unit;
        if (w.kind == WidgetNumber) {
            // The slider starts 0.75 units past the label column and is 7.5 units long; the
            // number's text is then drawn after its right end.
            w.slider_left = x0 + (k_menu_button_width + 0.75f) * l.unit;
            w.slider_right = w.slider_left + k_slider_width * l.unit;
        }
        w.rect[0] = x0;
        w.rect[1] = y;
        w.rect[2] = right;
        w.rect[3] = y + l.unit;
    }
}

void menu_draw(MenuContext& context, int width, int height) {
    if (context.current < 0 || width <= 0 || height <= 0) return;
    MenuPage& page = menu_page(context.current);
    menu_place(context, width, height);
    MenuLayout l = menu_layout(width, height, page.units);

    // All attributes and both matrices are saved, and the projection maps window pixels with y
    // growing downward.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    float w = static_cast<float>(width), h = static_cast<float>(height);
    if (page.backdrop) {
        box(0, 0, w, h, Colour{0.2f, 0.2f, 0.2f, 0.5f});
        // The build label: 1/16 of the half-height.
        text_right(w - 2, h - h / 32 - 2, h / 32, Colour{0.75f, 0.75f, 0.75f, 1}, k_build_id);
    }
    float text_h = l.unit * k_text_scale;
    // pad centres text vertically in its line: at 33.75 pixels per unit the text is 27 pixels tall
    // and pad is 3.375.
    float pad = (l.unit - text_h) / 2;
    float content = content_width(page);
    float x0 = l.left + (l.width_units - content) / 2 * l.unit;
    if (!page.title.empty()) {
        float y = l.top + k_title_top * l.unit;
        float tw = text_width(page.title.c_str()) * l.unit;
        float cx = l.left + l.width_units / 2 * l.unit;
        // The title's box extends one unit beyond the text on each side and is 1.25 units tall,
        // with the text set an eighth of a unit lower.
        box(cx - tw / 2 - l.unit, y, cx + tw / 2 + l.unit, y + l.unit * 1.25f, k_title_box);
        text_at(cx - tw / 2, y + l.unit * 0.125f, l.unit, k_title_text, page.title.c_str(), true);
    }
    int row_parity = 0;
    for (int i = 0; i < static_cast<int>(page.items.size()); ++i) {
        const Widget& wd = page.items[static_cast<size_t>(i)];
        if (wd.rect[2] <= wd.rect[0]) continue;
        bool selected = i == context.selected;
        float y = wd.rect[1];
        if (wd.kind == WidgetLine) {
            text_at(wd.rect[0] + pad, y + pad, text_h, k_box_text, wd.label.c_str(), true);
            continue;
        }
        if (wd.kind == WidgetRow) {
            // The parity counts only row widgets, so list rows alternate stripes whatever other
            // items come before them.
            bool odd = (row_parity++ & 1) != 0;
            // Empty rows that are not selected are drawn as a bare stripe, which keeps the list's
            // height constant on a short last page.
            if (wd.label.empty() && !selected) {
                box(wd.rect[0], y, wd.rect[2], wd.rect[3], odd ? k_row_odd : k_row_even);
                continue;
            }
            box(wd.rect[0], y, wd.rect[2], wd.rect[3], selected ? k_selected : odd ? k_row_odd : k_row_even);
            text_at(wd.rect[0] + pad * 2, y + pad, text_h, selected ? k_selected_text : k_box_text,
                    wd.label.c_str(), false);
            continue;
        }
        // The label in a button's box; a value beside it.
        float box_right = x0 + k_menu_button_width * l.unit;
        // On a page without values, a button fills its whole rectangle.
        if (wd.kind == WidgetButton && !has_values(page)) box_right = wd.rect[2];
        const Colour& fill =
            wd.start ? (selected ? k_start_selected : k_start) : (selected ? k_selected : k_box);
        const Colour& ink = wd.start ? k_start_text : (selected ? k_selected_text : k_box_text);
        box(wd.rect[0], y, box_right, wd.rect[3], fill);
        float label_w = text_width(wd.label.c_str()) * text_h;
        // Button labels are centred in the box; other labels are left-aligned at twice the
        // padding.
        float label_x =
            wd.kind == WidgetButton ? (wd.rect[0] + box_right - label_w) / 2 : wd.rect[0] + pad * 2;
        text_at(label_x, y + pad, text_h, ink, wd.label.c_str(), false);
        // A button with no shown callback has no value to draw.
        if (wd.kind == WidgetButton && !wd.shown) continue;
        float vx = box_right + 0.5f * l.unit;
        std::string value = value_text(wd);
        if (wd.kind == WidgetNumber) {
            // The slider: a groove and a knob at the value's share of the range.
            float mid = y + l.unit / 2;
            box(wd.slider_left, mid - l.unit * 0.08f, wd.slider_right, mid + l.unit * 0.08f, k_box);
            double range = wd.maximum - wd.minimum;
            // Example: minimum 0, maximum 10 and value 2.5 put the knob a quarter of the way
            // along. An empty range or a missing value leaves it at the left end.
            double share = range > 0 && wd.value ? (*wd.value - wd.minimum) / range : 0;
            float kx = wd.slider_left + static_cast<float>(share) * (wd.slider_right - wd.slider_left);
            box(kx - l.unit * 0.15f, y + pad, kx + l.unit * 0.15f, y + l.unit - pad,
                selected ? k_selected : k_box_text);
            vx = wd.slider_right + 0.5f * l.unit;
        } else if (wd.kind == WidgetText) {
            box(vx - pad, y, vx + k_value_width * l.unit, wd.rect[3], k_row_even);
        }
        text_at(vx, y + pad, text_h, k_value_text, value.c_str(), true);
        if (wd.kind == WidgetText && selected && wd.text) {
            // The cursor: a bar before the character it stands at.
            int cursor = wd.cursor < 0                                   ? 0
                         : wd.cursor > static_cast<int>(wd.text->size()) ? static_cast<int>(wd.text->size())
                                                                         : wd.cursor;
            std::string before = wd.text->substr(0, static_cast<size_t>(cursor));
            float cx = vx + text_width(before.c_str()) * text_h;
            // The bar is at least one pixel wide even on very small windows.
            box(cx, y + pad * 0.5f, cx + std::fmax(1.0f, l.unit * 0.08f), wd.rect[3] - pad * 0.5f,
                k_value_text);
        }
        if (wd.aside) {
            std::string aside = wd.aside(wd);
            // The aside column starts after the label and value columns and their half-unit gaps,
            // whatever the widget's kind.
            float ax = x0 + (k_menu_button_width + 0.5f + k_value_width + 0.5f) * l.unit;
            text_at(ax, y + pad, text_h * 0.9f, k_box_text, aside.c_str(), true);
        }
    }
    // Scroll marks when the page holds more than it shows.
    int first = menu_first_shown(page, context.selected);
    int rows = menu_visible_rows(page);
    int count = static_cast<int>(page.items.size());
    float mark_x = x0 - 1.25f * l.unit;
    if (first > 0) text_at(mark_x, l.top + k_items_top * l.unit, text_h, k_box_text, "^", true);
    if (first + rows < count)
        text_at(mark_x,
                l.top + (k_items_top + static_cast<float>(rows - 1) * (1 + k_menu_item_spacing)) * l.unit,
                text_h, k_box_text, "v", true);
    if (page.notes) {
        std::vector<MenuNote> notes = page.notes(context.clock);
        // The notes start half a unit below the last shown row and sit one unit apart. A note with
        // zero alpha is not drawn, but it still takes its line.
        int shown = count < rows ? count : rows;
        float y =
            l.top + (k_items_top + static_cast<float>(shown) * (1 + k_menu_item_spacing) + 0.5f) * l.unit;
        for (const MenuNote& note : notes) {
            float lw = text_width(note.text.c_str()) * text_h;
            if (note.a > 0)
                text_at(l.left + (l.width_units * l.unit - lw) / 2, y, text_h,
                        Colour{note.r, note.g, note.b, note.a}, note.text.c_str(), true);
            y += l.unit;
        }
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, 0);
}
