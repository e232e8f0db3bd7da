#pragma once
// What the HUD shows, worked out without drawing: the texts of the pitboard, the intro, the
// information lines and the broadcast ticker, the needle's angle, the gear's cell, the gap between
// two riders, the lapping warning, the ticker's scroll and the lap flag. Everything here is plain
// arithmetic over race-clock ticks so that it can be checked case by case.
#include <cstdint>

// Minutes, seconds and tenths: "%d:%02d.%d" from t seconds (negative times show as 0:00.0).
void hud_time_text(double seconds, char* out, int size);
// Minutes, seconds and thousandths: "%d:%02d.%03d".
void hud_time_text_ms(double seconds, char* out, int size);

// Clockwise turn of the tachometer needle from straight up, in degrees: 0 rpm is 135 degrees left,
// 8000 rpm straight up, 16000 rpm 135 degrees right.
double hud_needle_degrees(double rpm);

// The cell of the gear atlas (3 x 3, rows counted from the top) for gear index g (0 = first gear).
struct GearCell {
    int column = 0, row = 0;
};
GearCell hud_gear_cell(int gear);

// A rider's timing marks as the HUD reads them: how many it has passed, the tick of its last mark,
// and the tick of any mark (-1 when missing).
struct MarkView {
    int32_t marks = 0;
    int32_t last_tick = 0;
    const int32_t* ticks = nullptr; // one per mark index, -1 for a skipped mark
    int tick_count = 0;
};
int32_t mark_view_tick(const MarkView& view, int mark);

// The ticks at which two riders were last level on the course: their last-mark ticks when both have
// passed the same number of marks, otherwise both ticks at mark min(marks) - 1.
void hud_level_ticks(const MarkView& a, const MarkView& b, int32_t& tick_a, int32_t& tick_b);
// The pitboard's gap of the rider at order position p in seconds: against the rider ahead (the leader
// against the second). Positive for a lead, negative for a deficit, 0 when it cannot be told (fewer
// than two riders, p outside the order, a tick that is not positive).
double hud_gap_seconds(const MarkView* order, int count, int p);
// "%+.1f " of the gap.
void hud_gap_text(double gap, char* out, int size);

// The lapping warning of the rider at order position p: every rider ahead of it in the order that
// has it within 3 s behind on the track at the same gate, as " %.5s (%.1f) " with the first five
// characters of its name and the seconds. `names` has one entry per order position. F and P are the
// first-lap and per-lap mark counts. The text stays within `size` bytes (at most 1023 characters).
void hud_lapping_text(const MarkView* order, const char* const* names, int count, int p, int first_lap_marks,
                      int lap_marks, char* out, int size);

// Completed laps for a number of marks passed: 0 before the first lap's F marks, then
// (marks - F) div P + 1.
int hud_completed_laps(int32_t marks, int first_lap_marks, int lap_marks);

// The pitboard's position line: "P%d" in a time trial, otherwise "L%d P%d" (lap being ridden and
// position, both 1-based).
void hud_position_text(bool time_trial, int completed_laps, int position, char* out, int size);
// The "Last - ..." and "Best - ..." lines; empty when the time is not positive.
void hud_last_text(double seconds, char* out, int size);
void hud_best_text(double seconds, char* out, int size);

// The intro's race-length line: "%d laps" when the race has no minutes, otherwise the minutes
// rounded to the nearest whole and "%d minutes" or "%d minutes + %d laps".
void hud_race_length_text(int32_t minutes_ticks, int laps, char* out, int size);
// The intro's opacity at race clock t seconds: clamp(3 - t, 0, 1); 0 from 3 s on.
double hud_intro_alpha(double race_seconds);

// The broadcast ticker. The scroll position is half the global clock in cells; the first cell starts
// left of the screen's edge by the fraction of the position and shows entry floor(position) mod
// (n + 1), where index n is the separator after the last listed rider.
constexpr double k_ticker_cell_width = 21.5;
struct TickerStart {
    double x = 0;  // text units, at most 0
    int index = 0; // 0..n; n is the separator
};
TickerStart hud_ticker_start(double global_clock, int listed);

// The lap flag of the broadcast overlay, from the leader's completed laps e and the lap target.
enum LapFlag { FlagGreen, FlagWhite, FlagChequered };
struct LapFlagState {
    LapFlag flag = FlagGreen;
    bool show_lap = true; // "Lap %d" with lap
    int lap = 1;
};
LapFlagState hud_lap_flag(int completed_laps, int32_t lap_target);

// The ticker's interval of a rider to the first listed rider: "%7.3f" seconds when it is behind
// (a positive difference of the level ticks), otherwise empty.
void hud_interval_text(const MarkView& first, const MarkView& rider, char* out, int size);

// The information lines.
// "FPS - %d" with trunc(1 / longest advance), 0 when that is 0.
void hud_fps_text(double longest_advance, char* out, int size);
// "Time - %d:%02d.%d " with the time since the gate drop (0 before it).
void hud_clock_text(int32_t race_clock, int32_t gate_drop_tick, char* out, int size);

// The ring entry shown on line i (c lines shown, i from c down to 1, oldest first) of a ring whose
// next write goes to `write_pos`: (write_pos - i) mod ring, never negative.
int hud_message_entry(int write_pos, int line, int ring_size);
