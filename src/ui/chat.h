#pragma once
// The chat line: a one-line text field with the prompt "> " at the bottom of the chat view, opened
// with the Chat key while riding. Enter runs the line through the console; up and down walk the
// history of lines run before; page up and page down scroll the view of the message ring.
//
// The history holds the lines that were run (newest first) and, apart from them, the line being
// typed: walking up keeps what was typed, and running an older line never puts the typed one into
// the history.
#include "ui/console.h"
#include "ui/menus.h"

// The chat line is this menu of the main loop's menu numbers; it draws and takes its keys itself.
constexpr int k_chat_menu = MenuChat;
constexpr int k_chat_view_rows = 50;
constexpr int k_chat_scroll_max = 950;

struct ChatLine {
    char field[k_chat_line_max + 1] = {};
    int cursor = 0; // text cursor, 0..length
    // lines[0] is the line being typed while walking the history; lines[1..count] were run.
    char lines[k_chat_history_lines + 1][k_chat_line_max + 1] = {};
    int count = 0;
    int history_cursor = 0; // 0 = the line being typed
    int scroll = 0;         // message lines scrolled back, 0..k_chat_scroll_max
    int swallow_char = -1;  // the character of the key that opened the line, dropped once
};

extern ChatLine g_chat;

// Empties the field, the history and the scroll (tests, start-up).
void chat_reset();

// Opening the line with a key: its own character, which follows as an event of its own, is not typed.
void chat_open(int opening_key);

// One key for the chat line (pressed keys only); `now` is the global clock.
void chat_key(int code, double now);

// The ring entry shown on row r (0..49) of the chat view with the ring's next write at `write_pos`
// and the view scrolled back by `scroll` lines.
int chat_view_entry(int write_pos, int row, int scroll);

// Draws the chat view: the darkened screen, the last 50 message lines and the field with its prompt.
// X and Y are the view's half-extents at unit depth.
void chat_draw(double half_width, double half_height);
