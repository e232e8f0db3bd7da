// What the HUD shows, case by case: times, the needle, the gear's cell, gaps and the lapping warning
// from mark ticks, the ticker's scroll, the lap flag, the intro's race length and the message lines'
// ring entries.
#include "ui/hud_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string text_of(void (*format)(double, char*, int), double v) {
    char out[64];
    format(v, out, sizeof out);
    return out;
}

TEST(HudText, TimesShowMinutesSecondsAndTenths) {
    struct Case {
        double seconds;
        const char* tenths;
        const char* thousandths;
    } cases[] = {
        {0, "0:00.0", "0:00.000"},          {-5, "0:00.0", "0:00.000"},
        {83.456, "1:23.4", "1:23.456"},     {59.99, "0:59.9", "0:59.990"},
        {600.05, "10:00.0", "10:00.050"},   {std::nan(""), "0:00.0", "0:00.000"},
        {3599.999, "59:59.9", "59:59.999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(hud_time_text, c.seconds), c.tenths) << c.seconds;
        EXPECT_EQ(text_of(hud_time_text_ms, c.seconds), c.thousandths) << c.seconds;
    }
}

TEST(HudText, NeedleTurnsClockwiseWithEngineSpeed) {
    struct Case {
        double rpm, degrees;
    } cases[] = {{0, -135}, {8000, 0}, {16000, 135}, {4000, -67.5}, {12000, 67.5}};
    for (const Case& c : cases)
        EXPECT_NEAR(hud_needle_degrees(c.rpm), c.degrees, 1e-9) << c.rpm;
}

TEST(HudText, GearCellsRunAlongRowsFromTheTop) {
    struct Case {
        int gear, column, row;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 0, 1}, {5, 2, 1}, {8, 2, 2}, {9, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        GearCell cell = hud_gear_cell(c.gear);
        EXPECT_EQ(cell.column, c.column) << c.gear;
        EXPECT_EQ(cell.row, c.row) << c.gear;
    }
}

// A rider who passed marks at the given ticks (-1 for a skipped one).
struct Marks {
    std::vector<int32_t> ticks;
    MarkView view() const {
        MarkView v;
        v.marks = int32_t(ticks.size());
        v.ticks = ticks.data();
        v.tick_count = int(ticks.size());
        v.last_tick = ticks.empty() ? 0 : ticks.back();
        return v;
    }
};

TEST(HudText, GapAgainstTheRiderAheadAndTheLeadersLead) {
    // Three riders: the leader at mark 3, the second 158 ticks behind it at mark 3, the third a mark
    // down and 300 ticks behind the second at mark 2.
    Marks leader{{1000, 2000, 3000}}, second{{1050, 2100, 3158}}, third{{1100, 2400}};
    MarkView order[3] = {leader.view(), second.view(), third.view()};
    struct Case {
        int p;
        double gap;
        const char* text;
    } cases[] = {
        {0, 1.234375, "+1.2 "},                                    // the leader's lead over the second
        {1, -1.234375, "-1.2 "}, {2, -300 * (1.0 / 128), "-2.3 "}, // level at mark 2 (index 1)
        {3, 0, "+0.0 "},                                           // not in the order
        {-1, 0, "+0.0 "},
    };
    for (const Case& c : cases) {
        double gap = hud_gap_seconds(order, 3, c.p);
        EXPECT_NEAR(gap, c.gap, 1e-9) << c.p;
        char text[32];
        hud_gap_text(gap, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.p;
    }
    // Alone, or against a rider without a recorded tick at the level mark, there is no gap.
    EXPECT_EQ(hud_gap_seconds(order, 1, 0), 0);
    Marks cut_leader{{1000, 2000, -1, 4000}}; // skipped the mark where the second is now
    MarkView with_cut[2] = {cut_leader.view(), second.view()};
    EXPECT_EQ(hud_gap_seconds(with_cut, 2, 1), 0);
}

TEST(HudText, LappingWarningListsLeadersWithinThreeSeconds) {
    // F = 3, P = 4. The rider at position 1 has passed 8 marks (the last at tick 9000); a leader a lap
    // ahead (12 marks) passed the same gate (its mark 11 against the rider's mark 7) c seconds after
    // the rider did.
    const int F = 3, P = 4;
    struct Case {
        double behind; // seconds between the rider and the leader at that gate
        bool listed;
        const char* text;
    } cases[] = {
        {2.0, true, " Hanne (2.0) "},
        {3.0, true, " Hanne (3.0) "},
        {3.5, false, ""},
        {0.0, false, ""},
    };
    for (const Case& c : cases) {
        Marks rider{{100, 200, 300, 400, 500, 600, 700, 9000}};
        int32_t leader_tick = 9000 + int32_t(std::lround(c.behind * 128));
        Marks leader{{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, leader_tick}};
        MarkView order[2] = {leader.view(), rider.view()};
        const char* names[2] = {"Hannelore", "Tovrik"};
        char text[1024];
        hud_lapping_text(order, names, 2, 1, F, P, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.behind;
    }
    // Not before the rider's first lap, not for the leader itself, not for a rider level on marks.
    Marks early{{100, 200}};
    Marks leader{{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 300}};
    MarkView order[2] = {leader.view(), early.view()};
    const char* names[2] = {"Hannelore", "Tovrik"};
    char text[1024];
    hud_lapping_text(order, names, 2, 1, F, P, text, sizeof text);
    EXPECT_STREQ(text, "");
    hud_lapping_text(order, names, 2, 0, F, P, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(HudText, LappingWarningStaysWithinItsText) {
    // Many leaders all about to lap the last rider: the text stops adding before 1023 characters.
    const int F = 1, P = 1, riders = 90;
    std::vector<Marks> marks(riders);
    std::vector<MarkView> order(riders);
    std::vector<const char*> names(riders, "Rider");
    for (int j = 0; j < riders - 1; ++j)
        marks[size_t(j)].ticks = {100, 1000 + 128}; // 1 s after the last rider at mark 1
    marks[riders - 1].ticks = {1000};
    for (int j = 0; j < riders; ++j)
        order[size_t(j)] = marks[size_t(j)].view();
    char text[2048];
    hud_lapping_text(order.data(), names.data(), riders, riders - 1, F, P, text, sizeof text);
    EXPECT_LE(std::string(text).size(), 1023u);
    EXPECT_NE(std::string(text).find(" Rider (1.0) "), std::string::npos);
    char small[40];
    hud_lapping_text(order.data(), names.data(), riders, riders - 1, F, P, small, sizeof small);
    EXPECT_LT(std::string(small).size(), sizeof small);
}

TEST(HudText, PitboardLines) {
    char text[64];
    hud_position_text(false, 0, 0, text, sizeof text);
    EXPECT_STREQ(text, "L1 P1");
    hud_position_text(false, 2, 4, text, sizeof text);
    EXPECT_STREQ(text, "L3 P5");
    hud_position_text(true, 2, 4, text, sizeof text);
    EXPECT_STREQ(text, "P5");
    hud_last_text(83.45, text, sizeof text);
    EXPECT_STREQ(text, "Last - 1:23.4 ");
    hud_last_text(0, text, sizeof text);
    EXPECT_STREQ(text, "");
    hud_best_text(61.09, text, sizeof text);
    EXPECT_STREQ(text, "Best - 1:01.0");
    hud_best_text(-1, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(HudText, IntroRaceLength) {
    struct Case {
        int32_t minutes_ticks;
        int laps;
        const char* text;
    } cases[] = {
        {0, 5, "5 laps"},
        {300 * 128, 2, "5 minutes + 2 laps"},
        {90 * 128, 0, "2 minutes"}, // 1.5 minutes round up
        {89 * 128, 0, "1 minutes"},
    };
    for (const Case& c : cases) {
        char text[64];
        hud_race_length_text(c.minutes_ticks, c.laps, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    struct Fade {
        double t, alpha;
    } fades[] = {{0, 1}, {1.5, 1}, {2, 1}, {2.5, 0.5}, {3, 0}, {10, 0}};
    for (const Fade& f : fades)
        EXPECT_DOUBLE_EQ(hud_intro_alpha(f.t), f.alpha) << f.t;
}

TEST(HudText, TickerScrollsHalfACellASecondAndSeparatesTheList) {
    struct Case {
        double clock;
        int listed;
        double x;
        int index;
    } cases[] = {
        {0, 12, 0, 0},          {1, 12, -0.5 * 21.5, 0},
        {2, 12, 0, 1},          {24, 12, 0, 12}, // the separator after the 12th
        {26, 12, 0, 0},                          // and the first again
        {5, 0, -0.5 * 21.5, 0},
    };
    for (const Case& c : cases) {
        TickerStart start = hud_ticker_start(c.clock, c.listed);
        EXPECT_NEAR(start.x, c.x, 1e-9) << c.clock;
        EXPECT_EQ(start.index, c.index) << c.clock;
    }
}

TEST(HudText, LapFlagByTheLeadersLaps) {
    struct Case {
        int laps;
        int32_t target;
        LapFlag flag;
        bool show_lap;
        int lap;
    } cases[] = {
        {0, 5, FlagGreen, true, 1},      {3, 5, FlagGreen, true, 4},      {4, 5, FlagWhite, true, 5},
        {5, 5, FlagChequered, false, 6}, {6, 5, FlagChequered, false, 7}, {2, 1000000, FlagGreen, true, 3},
    };
    for (const Case& c : cases) {
        LapFlagState s = hud_lap_flag(c.laps, c.target);
        EXPECT_EQ(s.flag, c.flag) << c.laps;
        EXPECT_EQ(s.show_lap, c.show_lap) << c.laps;
        if (s.show_lap) {
            EXPECT_EQ(s.lap, c.lap) << c.laps;
        }
    }
}

TEST(HudText, CompletedLapsFromMarks) {
    struct Case {
        int marks, laps;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {6, 1}, {7, 2}, {11, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(hud_completed_laps(c.marks, 3, 4), c.laps) << c.marks;
}

TEST(HudText, IntervalOnlyBehindTheFirst) {
    Marks first{{1000, 2000}}, behind{{1010, 2256}}, level{{1000, 2000}};
    char text[32];
    hud_interval_text(first.view(), behind.view(), text, sizeof text);
    EXPECT_STREQ(text, "  2.000");
    hud_interval_text(first.view(), level.view(), text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(HudText, InformationLines) {
    char text[64];
    hud_fps_text(1.0 / 60, text, sizeof text);
    EXPECT_STREQ(text, "FPS - 60");
    hud_fps_text(0, text, sizeof text);
    EXPECT_STREQ(text, "FPS - 0");
    hud_clock_text(128 * 75, 128 * 14, text, sizeof text);
    EXPECT_STREQ(text, "Time - 1:01.0 ");
    hud_clock_text(100, 128 * 14, text, sizeof text);
    EXPECT_STREQ(text, "Time - 0:00.0 ");
}

TEST(HudText, MessageEntriesWrapBackwardsIntoTheRing) {
    struct Case {
        int write_pos, line, entry;
    } cases[] = {{10, 1, 9}, {10, 5, 5}, {0, 1, 999}, {2, 5, 997}, {999, 1000, 999}};
    for (const Case& c : cases)
        EXPECT_EQ(hud_message_entry(c.write_pos, c.line, 1000), c.entry) << c.write_pos << " " << c.line;
}

} // namespace
