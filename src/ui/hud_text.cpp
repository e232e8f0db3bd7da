/*
 * Turns race timing, engine and clock values into the numbers and strings the HUD draws. The
 * functions keep no state and work on MarkView records, each a count of marks passed plus the tick
 * of each mark. Every time string goes through whole_ms, which truncates rather than rounds, and
 * every string is written with snprintf into the caller's buffer.
 */
#include "ui/hud_text.h"

#include "base/floor_mod.h"
#include "base/tick.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Whole milliseconds of a time, never negative (a time that is not a number shows as 0).
long long whole_ms(double seconds) {
    // Non-positive and NaN times give 0, and the 1e12 s cap keeps the millisecond count inside
    // long long.
    if (!(seconds > 0)) return 0;
    if (seconds > 1e12) seconds = 1e12;
    return static_cast<long long>(std::trunc(seconds * 1000));
}
} // namespace

void hud_time_text(double seconds, char* out, int size) {
    long long ms = whole_ms(seconds);
    long long minutes = ms / 60000;
    // Example: 83.456 s gives 83456 ms, so 1 minute, 23 seconds and 4 tenths: "1:23.4".
    snprintf(out, size_t(size), "%lld:%02lld.%lld", minutes, ms / 1000 - minutes * 60, (ms % 1000) / 100);
}

void hud_time_text_ms(double seconds, char* out, int size) {
    long long ms = whole_ms(seconds);
    long long minutes = ms / 60000;
    // Example: 83.456 s gives "1:23.456".
    snprintf(out, size_t(size), "%lld:%02lld.%03lld", minutes, ms / 1000 - minutes * 60, ms % 1000);
}

double hud_needle_degrees(double rpm) {
    // Example: 0 rpm gives -135°, 8000 rpm gives 0° and 16000 rpm gives 135°.
    return (rpm * 0.000046875 - 0.375) * 360;
}

GearCell hud_gear_cell(int gear) {
    // Negative gears count as 0. Example: gear 5 gives column 2, row 1, and gear 9 wraps back to
    // (0, 0).
    int g = gear < 0 ? 0 : gear;
    return GearCell{g % 3, (g / 3) % 3};
}

int32_t mark_view_tick(const MarkView& view, int mark) {
    // Gives -1 for a mark outside the recorded ticks or when there is no tick array.
    if (mark < 0 || mark >= view.tick_count || !view.ticks) return -1;
    return view.ticks[mark];
}

void hud_level_ticks(const MarkView& a, const MarkView& b, int32_t& tick_a, int32_t& tick_b) {
    // With equal mark counts the riders' latest ticks are compared; otherwise both are read at the
    // fewer count's latest mark. Example: 10 and 8 marks compare mark index 7.
    if (a.marks == b.marks) {
        tick_a = a.last_tick;
        tick_b = b.last_tick;
        return;
    }
    int mark = (a.marks < b.marks ? a.marks : b.marks) - 1;
    tick_a = mark_view_tick(a, mark);
    tick_b = mark_view_tick(b, mark);
}

double hud_gap_seconds(const MarkView* order, int count, int p) {
    if (count < 2 || p < 0 || p >= count) return 0;
    // The gap is to the rider one place ahead, or for the leader to the second. It is negative
    // when p reached the level mark later. Example: p at tick 1000 and q at tick 900 give -100
    // ticks.
    int q = p == 0 ? 1 : p - 1;
    int32_t tick_p = 0, tick_q = 0;
    hud_level_ticks(order[p], order[q], tick_p, tick_q);
    // A missing or zero tick on either side shows as 0.
    if (tick_p <= 0 || tick_q <= 0) return 0;
    return (double(tick_q) - double(tick_p)) * k_tick_length;
}

void hud_gap_text(double gap, char* out, int size) {
    snprintf(out, size_t(size), "%+.1f ", gap);
}

void hud_lapping_text(const MarkView* order, const char* const* names, int count, int p, int first_lap_marks,
                      int lap_marks, char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    // No warning for the leader, an unknown place, or before the first lap's marks are reached.
    if (count < 2 || p <= 0 || p >= count || lap_marks <= 0) return;
    const MarkView& k = order[p];
    int32_t a = k.marks;
    if (a < first_lap_marks) return;
    int limit = size - 1 < 1023 ? size - 1 : 1023;
    size_t length = 0;
    for (int j = 0; j < p; ++j) {
        const MarkView& ahead = order[j];
        int32_t o = ahead.marks;
        if (a >= o) continue;
        // The mark at the gate of j's latest mark that k passed most recently.
        int32_t idx = o - 1 - lap_marks * ((o - a - 1) / lap_marks + 1);
        int32_t t = mark_view_tick(k, idx);
        if (t < 0 || ahead.last_tick < t) continue;
        // k must have passed that gate within 15 s, and j must reach it between 0 and 3 s after k.
        if ((double(k.last_tick) - t) * k_tick_length > 15) continue;
        double c = (double(ahead.last_tick) - t) * k_tick_length;
        if (!(c > 0 && c <= 3)) continue;
        // Stops when fewer than 40 characters are left; each name is cut to 5 characters.
        if (int(length) + 40 > limit) break;
        const char* name = names && names[j] ? names[j] : "";
        int n = snprintf(out + length, size_t(size) - length, " %.5s (%.1f) ", name, c);
        if (n < 0) break;
        length += size_t(n);
        if (int(length) >= limit) {
            out[limit] = 0;
            break;
        }
    }
}

int hud_completed_laps(int32_t marks, int first_lap_marks, int lap_marks) {
    if (marks < first_lap_marks || lap_marks <= 0) return 0;
    // Example: first_lap_marks 3, lap_marks 5 and 13 marks give (13 - 3) / 5 + 1 = 3 laps.
    return (marks - first_lap_marks) / lap_marks + 1;
}

void hud_position_text(bool time_trial, int completed_laps, int position, char* out, int size) {
    if (time_trial)
        snprintf(out, size_t(size), "P%d", position + 1);
    else
        snprintf(out, size_t(size), "L%d P%d", completed_laps + 1, position + 1);
}

void hud_last_text(double seconds, char* out, int size) {
    out[0] = 0;
    if (!(seconds > 0)) return;
    char time[32];
    hud_time_text(seconds, time, sizeof time);
    snprintf(out, size_t(size), "Last - %s ", time);
}

void hud_best_text(double seconds, char* out, int size) {
    out[0] = 0;
    if (!(seconds > 0)) return;
    char time[32];
    hud_time_text(seconds, time, sizeof time);
    snprintf(out, size_t(size), "Best - %s", time);
}

void hud_race_length_text(int32_t minutes_ticks, int laps, char* out, int size) {
    if (minutes_ticks <= 0) {
        snprintf(out, size_t(size), "%d laps", laps);
        return;
    }
    // Ticks are converted to minutes rounded to the nearest whole minute.
    int minutes = int(std::trunc(minutes_ticks * k_tick_length / 60 + 0.5));
    if (laps > 0)
        snprintf(out, size_t(size), "%d minutes + %d laps", minutes, laps);
    else
        snprintf(out, size_t(size), "%d minutes", minutes);
}

double hud_intro_alpha(double race_seconds) {
    double a = 3 - race_seconds;
    return a < 0 ? 0 : a > 1 ? 1 : a;
}

TickerStart hud_ticker_start(double global_clock, int listed) {
    // The ticker moves one cell per two units of global_clock. Example: clock 7 gives s = 3.5, so
    // x is half a cell left and, with 2 riders, index is 3 mod 3 = 0.
    double s = global_clock * 0.5;
    double whole = std::floor(s);
    TickerStart start;
    start.x = (whole - s) * k_ticker_cell_width;
    int n = listed < 0 ? 0 : listed;
    // The clock only grows, but a huge value must not overflow the index.
    double cells = std::fmod(whole, double(n + 1));
    // The cycle has n + 1 cells: every rider plus the blank one.
    start.index = floor_mod(int(cells), n + 1);
    return start;
}

LapFlagState hud_lap_flag(int completed_laps, int32_t lap_target) {
    LapFlagState state;
    int64_t e = completed_laps;
    // Example: with a target of 5, 3 completed laps give green, 4 give white and 5 give chequered,
    // with the lap number hidden.
    if (e < int64_t(lap_target) - 1)
        state.flag = FlagGreen;
    else if (e == int64_t(lap_target) - 1)
        state.flag = FlagWhite;
    else
        state.flag = FlagChequered;
    state.show_lap = e < lap_target;
    state.lap = completed_laps + 1;
    return state;
}

void hud_interval_text(const MarkView& first, const MarkView& rider, char* out, int size) {
    out[0] = 0;
    int32_t tick_first = 0, tick_rider = 0;
    hud_level_ticks(first, rider, tick_first, tick_rider);
    // Shown only when the rider reached the level mark after the leader.
    if (tick_first <= 0 || tick_rider <= 0 || tick_rider <= tick_first) return;
    snprintf(out, size_t(size), "%7.3f", (double(tick_rider) - tick_first) * k_tick_length);
}

void hud_fps_text(double longest_advance, char* out, int size) {
    int fps = longest_advance > 0 ? int(std::trunc(1 / longest_advance)) : 0;
    snprintf(out, size_t(size), "FPS - %d", fps);
}

void hud_clock_text(int32_t race_clock, int32_t gate_drop_tick, char* out, int size) {
    double t = (double(race_clock) - gate_drop_tick) * k_tick_length;
    char time[32];
    // Time since the gate drop, shown as 0 before it.
    hud_time_text(t < 0 ? 0 : t, time, sizeof time);
    snprintf(out, size_t(size), "Time - %s ", time);
}

int hud_message_entry(int write_pos, int line, int ring_size) {
    return floor_mod(write_pos - line, ring_size);
}
