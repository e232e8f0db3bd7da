/*
 * Keeps the chat line's editing state in g_chat and draws the chat view. lines[0] holds the entry
 * being typed and lines[1] onward hold earlier run lines, newest first. Up and Down move
 * history_cursor over these lines, writing the field back into the slot they leave, so edits there
 * last until Enter. chat_open notes the opening key so that its character is swallowed once, and
 * chat_key routes every other code to running, history, scrolling or editing. chat_draw shades the
 * view, lists the message console's lines scrolled by g_chat.scroll, and then draws the field with
 * a cursor bar.
 */
#include "ui/chat.h"

#include "base/floor_mod.h"
#include "base/messages.h"
#include "platform/input.h"
#include "render/shaders.h"
#include "render/text.h"
#include "ui/hud.h"

#include <GL/gl.h>

#include <cctype>
#include <cstdio>
#include <cstring>

ChatLine g_chat;

void chat_reset() {
    g_chat = ChatLine{};
}

namespace {

int key(const char* name) {
    return input_code_for_name(name);
}

// Both buffers are k_chat_line_max + 1 bytes and always terminated.
void load_field(const char* text) {
    // The whole slot is copied and its last byte forced to zero, so the field stays terminated.
    memcpy(g_chat.field, text, sizeof g_chat.field);
    g_chat.field[k_chat_line_max] = 0;
    g_chat.cursor = int(strlen(g_chat.field));
}

void store_field() {
    // Storing the field into the slot being left keeps its edits for when Up or Down returns to
    // it.
    memcpy(g_chat.lines[g_chat.history_cursor], g_chat.field, sizeof g_chat.field);
}

void run_field(double now) {
    char line[k_chat_line_max + 1];
    // A copy is run so the field can be cleared afterwards; a line the console rejects leaves the
    // field and the history untouched.
    snprintf(line, sizeof line, "%s", g_chat.field);
    if (!console_run_line(line, now)) return;
    // The run line becomes the newest entry; the oldest beyond the limit is dropped.
    for (int i = k_chat_history_lines; i > 1; --i)
        memcpy(g_chat.lines[i], g_chat.lines[i - 1], sizeof g_chat.lines[i]);
    memcpy(g_chat.lines[1], line, sizeof line);
    if (g_chat.count < k_chat_history_lines) ++g_chat.count;
    // The draft slot and the history cursor are cleared too, so the next Up starts at the newest
    // entry.
    g_chat.lines[0][0] = 0;
    g_chat.field[0] = 0;
    g_chat.cursor = 0;
    g_chat.history_cursor = 0;
}

// Text editing: insert at the cursor, backspace, delete, cursor left and right.
void edit(int code) {
    int length = int(strlen(g_chat.field));
    if (code == k_input_char_backspace) {
        if (g_chat.cursor > 0) {
            // The move includes the terminator, which is why it covers length - cursor + 1 bytes.
            memmove(g_chat.field + g_chat.cursor - 1, g_chat.field + g_chat.cursor,
                    size_t(length - g_chat.cursor + 1));
            --g_chat.cursor;
        }
    } else if (code == 127 || code == key("Delete")) {
        // Code 127 is the delete character; a forward delete leaves the cursor where it is.
        if (g_chat.cursor < length)
            memmove(g_chat.field + g_chat.cursor, g_chat.field + g_chat.cursor + 1,
                    size_t(length - g_chat.cursor));
    } else if (code == key("Left")) {
        if (g_chat.cursor > 0) --g_chat.cursor;
    } else if (code == key("Right")) {
        if (g_chat.cursor < length) ++g_chat.cursor;
    } else if (code >= 32 && code < 256 && code != 127) {
        // A field already holding k_chat_line_max characters ignores further typing.
        if (length >= k_chat_line_max) return;
        memmove(g_chat.field + g_chat.cursor + 1, g_chat.field + g_chat.cursor,
                size_t(length - g_chat.cursor + 1));
        g_chat.field[g_chat.cursor++] = char(code);
    }
}

} // namespace

void chat_open(int opening_key) {
    g_chat.swallow_char = -1;
    const char* name = input_code_name(opening_key);
    // Only a key whose name is one character is swallowed, compared without case; opening with "T"
    // swallows the next 't' or 'T'.
    if (name && name[0] && !name[1]) g_chat.swallow_char = tolower(static_cast<unsigned char>(name[0]));
}

void chat_key(int code, double now) {
    int swallow = g_chat.swallow_char;
    // The swallow lasts for one code only, because it is cleared whatever arrives next.
    g_chat.swallow_char = -1;
    if (swallow >= 0 && code < 256 && tolower(code) == swallow) return;
    if (code == k_input_char_enter) {
        // Enter and the keypad's Enter both arrive as this character after their key.
        run_field(now);
    } else if (code == key("Up")) {
        store_field();
        // history_cursor stops at count, the oldest filled line.
        if (g_chat.history_cursor < g_chat.count) ++g_chat.history_cursor;
        load_field(g_chat.lines[g_chat.history_cursor]);
    } else if (code == key("Down")) {
        store_field();
        if (g_chat.history_cursor > 0) --g_chat.history_cursor;
        load_field(g_chat.lines[g_chat.history_cursor]);
    } else if (code == key("Page Up")) {
        if (g_chat.scroll < k_chat_scroll_max) ++g_chat.scroll;
    } else if (code == key("Page Down")) {
        if (g_chat.scroll > 0) --g_chat.scroll;
    } else {
        edit(code);
    }
}

int chat_view_entry(int write_pos, int row, int scroll) {
    // Example with a 20-row view and a ring of 64: at write_pos 5 and scroll 0, row 0 gives
    // floor_mod(-15, 64) = 49 and row 19 gives 4, the entry just before write_pos.
    return floor_mod(write_pos + row - scroll - k_chat_view_rows, k_message_ring_size);
}

void chat_draw(double half_width, double half_height) {
    use_program(0);
    glMatrixMode(GL_MODELVIEW);
    hud_identity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.75f);
    glBegin(GL_QUADS);
    glVertex3d(-half_width, -half_height, 0);
    glVertex3d(half_width, -half_height, 0);
    glVertex3d(half_width, half_height, 0);
    glVertex3d(-half_width, half_height, 0);
    glEnd();
    // The menus' layout: the largest 4:3 area centred in the view, 53 units high here.
    double area_h = half_height, area_w = half_height * 4 / 3;
    // In a view wider than 4:3 the height sets the area; otherwise the width does.
    if (area_w > half_width) {
        area_w = half_width;
        area_h = half_width * 3 / 4;
    }
    const double rows = 53;
    // One text row is 1/53 of the area's height, and the drawing after the scale works in row
    // units.
    double unit = 2 * area_h / rows;
    glTranslated(-area_w + 0.67 * unit, area_h - unit, 0);
    glScaled(unit, unit, 1);
    for (int r = 0; r < k_chat_view_rows; ++r) {
        // While the view is scrolled back, the last message row shows a line of carets instead.
        if (r == k_chat_view_rows - 1 && g_chat.scroll > 0)
            draw_text_centred_shadowed(0.75f, 0.75f, 0.75f, 1, 0, 70.67f, "^    ^    ^    ^    ^");
        else
            draw_text_shadowed(0.75f, 0.75f, 0.75f, 1,
                               g_messages.lines[chat_view_entry(g_messages.write_pos, r, g_chat.scroll)]);
        glTranslated(0, -1, 0);
    }
    // Leaves a gap of 0.375 of a row between the messages and the input line.
    glTranslated(0, -0.375, 0);
    char shown[k_chat_line_max + 8];
    snprintf(shown, sizeof shown, "> %s", g_chat.field);
    draw_text_shadowed(1, 1, 1, 1, shown);
    // The text cursor: a bar after the characters before it.
    char before[k_chat_line_max + 8];
    snprintf(before, sizeof before, "> %.*s", g_chat.cursor, g_chat.field);
    // The cursor's x is the width of "> " plus the characters before the cursor, so it follows the
    // actual glyph widths.
    float x = text_width(before);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    // The bar is white and untextured, 0.08 units wide, and runs from just below the baseline to
    // 0.9 of a row.
    glVertex3d(x, -0.1, 0);
    glVertex3d(x + 0.08, -0.1, 0);
    glVertex3d(x + 0.08, 0.9, 0);
    glVertex3d(x, 0.9, 0);
    glEnd();
    hud_identity();
}
