/*
 * Builds the finishers' results table from the shown race order and draws it with immediate-mode
 * OpenGL. results_table_draw rebuilds the table through results_table_build on every call, so what
 * it draws always follows the current order, timing and final results. The build reads the rider
 * slots, identities, lap layout and gate-drop tick. Drawing stacks a title band, half-size column
 * headings, one row per entry and, once final, the total time and wrapped penalty lines, moving
 * down one unit per line.
 */
#include "race/results_table.h"

#include "base/tick.h"
#include "race/identity.h"
#include "race/race.h"
#include "race/results.h"
#include "race/timing.h"
#include "render/text.h"
#include "sim/rider.h"
#include "track/track_objects.h"

#include <GL/gl.h>

#include <cstdio>

namespace {

// Columns in heading units (the headings are drawn at half size).
struct Column {
    const char* heading;
    float left, right;
};
// Row text is drawn at full size, so the drawing halves these edges; the last right edge, 38,
// halves to 19, the table width.
constexpr Column k_columns[] = {{"Pos.", 0, 4},     {"No.", 4, 8},         {"Lap", 8, 12.5f},
                                {"Gap", 12.5f, 23}, {"Best Time", 23, 33}, {"BLap", 33, 38}};

std::string format(const char* f, int value) {
    char text[64];
    snprintf(text, sizeof text, f, value);
    return text;
}

// The gap to the rider one place ahead (the leader against the second), in seconds: their last-mark
// ticks when they have passed as many marks, else their ticks at the last mark both have passed.
double gap_seconds(const RaceOrderEntry& mine, const RaceOrderEntry& other) {
    int32_t a, b;
    if (mine.marks == other.marks) {
        a = mine.last_tick;
        b = other.last_tick;
    } else {
        // The last mark both have passed, counted from 0: with 5 and 7 marks passed this is mark
        // 4.
        int mark = (mine.marks < other.marks ? mine.marks : other.marks) - 1;
        const Rider* r = g_slots[size_t(mine.slot)].rider;
        const Rider* o = g_slots[size_t(other.slot)].rider;
        a = r ? timing_mark_tick(r->timing, mark) : -1;
        b = o ? timing_mark_tick(o->timing, mark) : -1;
    }
    // A gap needs both ticks positive and this rider's tick later: a = 1500 and b = 1200 give 300
    // ticks times k_tick_length. A missing rider or an unreached mark (-1) gives 0.
    if (a > 0 && b > 0 && a - b > 0) return (a - b) * k_tick_length;
    return 0;
}

// Fills one line's strip, from top - 1 up to top. Texturing is turned off for the flat colour and
// back on for the text drawn after it, while blending stays on.
void band(float left, float right, float top, float r, float g, float b, float a) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex2f(left, top - 1);
    glVertex2f(right, top - 1);
    glVertex2f(right, top);
    glVertex2f(left, top);
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

void text_at(float left, float right, float y, float grey, const std::string& text) {
    glPushMatrix();
    // The text sits in the line below y, centred between left and right.
    glTranslatef(0, y - 1, 0);
    draw_text_centred_shadowed(grey, grey, grey, 1, left, right, text.c_str());
    glPopMatrix();
}

} // namespace

void results_table_build(int viewed_slot, ResultsTable& out) {
    out = ResultsTable{};
    int count = results_shown_count();
    if (count == 0) return;
    RaceOrderEntry leader = results_shown_entry(0);
    const Rider* first = g_slots[size_t(leader.slot)].rider;
    // Nothing is shown until the leader of the shown order has finished.
    if (!first || !first->timing.finished) return;
    out.shown = true;
    out.final = g_race.results_final;
    out.title = out.final ? "Final Results" : "Unofficial Results";
    LapLayout layout = lap_layout(g_track_objects.gates);
    int32_t start = g_world.gate_drop_tick;
    for (int i = 0; i < count; ++i) {
        RaceOrderEntry e = results_shown_entry(i);
        const Rider* r = g_slots[size_t(e.slot)].rider;
        if (!r || (!out.final && !r->timing.finished)) continue;
        ResultsRow row;
        row.place = i + 1;
        char text[64];
        // Right-aligned in three characters, so plate "7" becomes "  7".
        snprintf(text, sizeof text, "%3s", g_identities[e.slot].plate);
        row.plate = text;
        row.laps = format("L%d", laps_completed(layout, e.marks));
        // The leader is measured against the second and everyone else against the entry one place
        // ahead. A lone rider is paired with itself and gets 0.000.
        RaceOrderEntry other = results_shown_entry(i == 0 ? (count > 1 ? 1 : 0) : i - 1);
        snprintf(text, sizeof text, "%7.3f", i == 0 && count < 2 ? 0.0 : gap_seconds(e, other));
        row.gap = text;
        int best = timing_best_lap(r->timing, layout, start);
        // The best lap's length is the tick at its finish mark minus the tick at the previous
        // lap's finish mark. With no best lap (0) the time is 0 ticks and the lap reads "(0)".
        int32_t best_ticks = best > 0 ? timing_mark_tick(r->timing, lap_finish_mark(layout, best)) -
                                            timing_mark_tick(r->timing, lap_finish_mark(layout, best - 1))
                                      : 0;
        results_time_text(best_ticks, 1, text, sizeof text);
        row.best_time = text;
        row.best_lap = format("(%d)", best);
        row.viewed = e.slot == viewed_slot;
        out.rows.push_back(row);
    }
    if (!out.final) return;
    char time[32];
    // The race time runs from the gate drop to the leader's last mark.
    results_time_text(leader.last_tick - start, 1, time, sizeof time);
    out.total_time = std::string("Total Race Time: ") + time;
    for (int i = 0; i < g_results.count; ++i) {
        const FinalEntry& f = g_results.order[i];
        // Riders with neither a time penalty nor laps taken get no line.
        if (f.penalty <= 0 && f.laps_taken == 0) continue;
        char text[160];
        // n tracks how much of text is filled, so the later parts append after it.
        int n = snprintf(text, sizeof text, "%3s penalized ", g_identities[f.entry.slot].plate);
        if (f.laps_taken > 0)
            n += snprintf(text + n, sizeof text - size_t(n), "%d %s ", f.laps_taken,
                          f.laps_taken == 1 ? "lap" : "laps");
        // The penalty is counted in ticks and shown in seconds with two decimals.
        snprintf(text + n, sizeof text - size_t(n), "%.2f seconds for cutting track",
                 f.penalty * k_tick_length);
        out.penalties.push_back(text);
    }
}

int results_table_draw(int viewed_slot) {
    ResultsTable table;
    results_table_build(viewed_slot, table);
    if (!table.shown) return 0;
    float y = 0;
    band(0, k_results_table_width, y, 0, 0, 0, 0.25f);
    text_at(0, k_results_table_width, y, 1, table.title);
    y -= 1;
    glPushMatrix();
    // Headings are drawn at half scale in a half-line strip. Under the scale, column edges in
    // heading units land at half their value, which is where the rows' halved edges put them.
    glTranslatef(0, y - 0.5f, 0);
    glScalef(0.5f, 0.5f, 1);
    for (const Column& c : k_columns)
        draw_text_centred_shadowed(0.75f, 0.75f, 0.75f, 1, c.left, c.right, c.heading);
    glPopMatrix();
    y -= 0.5f;
    int drawn = 0;
    for (const ResultsRow& row : table.rows) {
        // Every second row gets a light band.
        if (++drawn % 2 == 0) band(0, k_results_table_width, y, 1, 1, 1, 0.25f);
        float grey = row.viewed ? 1.0f : 0.75f;
        const std::string* fields[] = {nullptr,  &row.plate,     &row.laps,
                                       &row.gap, &row.best_time, &row.best_lap};
        // The place is formatted here so that fields[0] can point at it for the loop below.
        std::string place = format("%d", row.place);
        fields[0] = &place;
        for (int c = 0; c < 6; ++c)
            text_at(k_columns[c].left / 2, k_columns[c].right / 2, y, grey, *fields[c]);
        y -= 1;
    }
    if (table.final) {
        text_at(0, k_results_table_width, y, 1, table.total_time);
        y -= 1;
        for (const std::string& line : table.penalties) {
            // Wrapped to the table's width, so the lines beside the table stay clear.
            std::string wrapped = text_wrap(line.c_str(), k_results_table_width);
            glPushMatrix();
            glTranslatef(0, y - 1, 0);
            draw_text_shadowed(1, 0.25f, 0.25f, 1, wrapped.c_str());
            glPopMatrix();
            // A wrapped penalty line takes one extra unit per newline.
            for (char c : wrapped)
                y -= c == '\n' ? 1 : 0;
            y -= 1;
        }
    }
    // y is negative by the height drawn, and adding 0.5 rounds a half line up: title, headings and
    // three rows end at -4.5, giving 5.
    return int(-y + 0.5f);
}
