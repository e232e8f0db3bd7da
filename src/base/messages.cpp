/*
 * Keeps the game's message lines in a fixed ring of 1000 entries and counts how many of the newest
 * are visible. Lines are hidden one by one as the clock from the main loop passes a deadline, and
 * every line is also logged. The loading-progress functions pass their text to an installed
 * painter. They also time the gaps between calls and remember the text shown before the longest
 * gap.
 */
#include "base/messages.h"

#include "platform/clock.h"
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

MessageRing g_messages{};
int g_message_lines = 5;
ProgressState g_progress{};

namespace {
void (*g_painter)(const char*) = nullptr;
}

void messages_clear() {
    memset(&g_messages, 0, sizeof g_messages);
}

void add_message(const char* text) {
    size_t length = strlen(text);
    // When the text holds an escape character, a reset sequence is appended in the log so that
    // terminal colours it sets do not run on into later lines.
    const char* reset = strchr(text, 27) ? "\033[0m" : "";
    if (length > 0 && text[length - 1] == '\n')
        log_printf("%s%s", text, reset);
    else
        log_printf("%s%s\n", text, reset);
    char* line = g_messages.lines[g_messages.write_pos];
    snprintf(line, k_message_length, "%s", text);
    g_messages.write_pos = (g_messages.write_pos + 1) % k_message_ring_size;
    // With a limit of 3 and 3 lines already shown, the count stays at 3, so the newest three lines
    // are the visible ones.
    int limit = g_message_lines < k_message_ring_size ? g_message_lines : k_message_ring_size;
    if (g_messages.shown < limit) ++g_messages.shown;
    g_messages.deadline = g_messages.clock + 2.0;
}

void add_messagef(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    add_message(text);
}

void messages_set_line_limit(int lines) {
    g_message_lines = lines < 0 ? 0 : lines > k_message_ring_size ? k_message_ring_size : lines;
    if (g_messages.shown > g_message_lines) g_messages.shown = g_message_lines;
}

const char* message_line(int newest_index) {
    if (newest_index < 0 || newest_index >= k_message_ring_size) return "";
    // Adding twice the ring size keeps the dividend non-negative. With write_pos 0, index 0 maps
    // to slot 999, the line written last.
    int at = (g_messages.write_pos - 1 - newest_index + 2 * k_message_ring_size) % k_message_ring_size;
    return g_messages.lines[at];
}

void messages_set_clock(double global_clock) {
    g_messages.clock = global_clock;
}

void messages_expire(double global_clock) {
    g_messages.clock = global_clock;
    // Only one line goes per call, and the next deadline is 5 s away, so three shown lines vanish
    // one at a time.
    if (global_clock > g_messages.deadline && g_messages.shown > 0) {
        --g_messages.shown;
        g_messages.deadline = global_clock + 5.0;
    }
}

void set_progress_painter(void (*painter)(const char*)) {
    g_painter = painter;
}

void progress_reset() {
    g_progress = ProgressState{};
    g_progress.last_time = clock_seconds();
}

void show_progress(const char* text) {
    if (g_painter) g_painter(text);
    double now = clock_seconds();
    double gap = now - g_progress.last_time;
    // The text recorded is the one shown before the gap, which names the step that took longest to
    // finish.
    if (gap > g_progress.longest_gap) {
        g_progress.longest_gap = gap;
        snprintf(g_progress.longest_gap_text, sizeof g_progress.longest_gap_text, "%s", g_progress.last_text);
    }
    g_progress.last_time = now;
    snprintf(g_progress.last_text, sizeof g_progress.last_text, "%s", text);
}

void show_progress_and_log(const char* text) {
    g_progress.spinner = 0;
    show_progress(text);
    if (text[0]) log_printf("%s\n", text);
}

void show_progress_with_spinner(const char* text) {
    double now = clock_seconds();
    // At most eight updates a second reach the painter; calls in between are dropped without a
    // trace.
    if (now - g_progress.spinner_time < 0.125) return;
    static const char* const dots[4] = {"", ".", "..", "..."};
    char shown[96];
    snprintf(shown, sizeof shown, "%.64s%s", text, dots[g_progress.spinner]);
    show_progress(shown);
    g_progress.spinner = (g_progress.spinner + 1) % 4;
    g_progress.spinner_time = now;
}

void show_progress_done(const char* text) {
    char shown[96];
    snprintf(shown, sizeof shown, "%.64s...done", text);
    show_progress(shown);
}
