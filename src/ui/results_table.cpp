/*
 * Builds and draws the results table. results_table_draw copies the shown order into file-level
 * arrays: the final results once they are official, otherwise the race order. It then draws the
 * title, headings, rows and, once final, the totals with immediate-mode OpenGL quads and text,
 * between a push and a pop of the model view. results_row_gap reads the mark views from those
 * arrays. The arrays are rebuilt on every call, so nothing carries over between frames.
 */
#include "ui/results_table.h"

#include "base/tick.h"
#include "race/identity.h"
#include "race/race.h"
#include "race/results.h"
#include "race/timing.h"
#include "render/text.h"
#include "sim/rider.h"
#include "sim/world.h"
#include "track/lap_marks.h"
#include "track/track_objects.h"
#include "ui/hud_text.h"

#include <GL/gl.h>

#include <cstdio>

// Example: p = 2 is compared with q = 1, and level ticks of 1200 and 1150 give 50 ticks ×
// k_tick_length seconds. For p = 0 the leader is compared with the second and gets 0 unless its
// tick is later.
double results_row_gap(const MarkView* order, int count, int p) {
    if (count < 2 || p < 0 || p >= count) return 0;
    int q = p == 0 ? 1 : p - 1;
    int32_t tick_p = 0, tick_q = 0;
    hud_level_ticks(order[p], order[q], tick_p, tick_q);
    // A non-positive tick on either side, or a row whose tick is not after the other's, shows 0
    // instead of a negative gap.
    if (tick_p <= 0 || tick_q <= 0 || tick_p <= tick_q) return 0;
    return (double(tick_p) - tick_q) * k_tick_length;
}

namespace {

// The table's width in text units. The headings are laid out in half units, and their last edge
// (38 halves) is exactly this 19.
constexpr double k_table_width = 19;

// Fills an untextured quad in the given colour. Texturing is switched off first so the band is
// flat, and it is left off afterwards.
void band(double x0, double y0, double x1, double y1, float r, float g, float b, float a) {
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3d(x0, y0, 0);
    glVertex3d(x1, y0, 0);
    glVertex3d(x1, y1, 0);
    glVertex3d(x0, y1, 0);
    glEnd();
}

// Null both for a slot outside the table and for a slot without a rider, so callers can skip such
// entries.
const Rider* rider_of(int slot) {
    if (slot < 0 || slot >= k_max_riders) return nullptr;
    return g_slots[size_t(slot)].rider;
}

// Parallel arrays indexed by shown position. They hold the mark views for the gaps, the slot for
// rider and plate lookups, and the entry's index back into g_results.order for the penalty lines.
MarkView g_marks[k_max_riders];
int g_slots_shown[k_max_riders];
int g_entry_of[k_max_riders]; // index into the shown order's entries

} // namespace

bool results_table_draw(int viewed_slot) {
    // The shown order: the final order (penalties in) once the results are final, else the race order.
    bool final = g_race.results_final;
    int count = 0;
    int entries = final ? g_results.count : g_race.order_count;
    // Entries without a rider are skipped, so positions are packed and count can be less than
    // entries.
    for (int i = 0; i < entries && count < k_max_riders; ++i) {
        const RaceOrderEntry& e = final ? g_results.order[i].entry : g_race.order[i];
        const Rider* rider = rider_of(e.slot);
        if (!rider) continue;
        MarkView& v = g_marks[count];
        v.marks = e.marks;
        v.last_tick = e.last_tick;
        v.ticks = rider->timing.mark_ticks;
        v.tick_count = rider->timing.mark_count;
        g_entry_of[count] = i;
        g_slots_shown[count++] = e.slot;
    }
    // Nothing is drawn until the first shown rider has finished. rider_of cannot be null here
    // because only entries with a rider were kept.
    if (count == 0 || !rider_of(g_slots_shown[0])->timing.finished) return false;
    LapLayout layout = lap_layout(g_track_objects.gates);

    glPushMatrix();
    band(0, -0.25, k_table_width, 1, 0, 0, 0, 0.25f);
    draw_text_centred_shadowed(1, 1, 1, 1, 0, float(k_table_width),
                               final ? "Final Results" : "Unofficial Results");
    glTranslated(0, -1, 0);
    // Headings at half size: their columns are in half units.
    struct Column {
        const char* heading;
        double left, right; // half units
    };
    // Headings are drawn at half scale directly in these half units. Cells are drawn at full scale
    // with the bounds halved, so both line up.
    const Column columns[6] = {{"Pos.", 0, 4},    {"No.", 4, 8},         {"Lap", 8, 12.5},
                               {"Gap", 12.5, 23}, {"Best Time", 23, 33}, {"BLap", 33, 38}};
    glPushMatrix();
    glScaled(0.5, 0.5, 1);
    for (const Column& c : columns)
        draw_text_centred_shadowed(1, 1, 1, 1, float(c.left), float(c.right), c.heading);
    glPopMatrix();
    glTranslated(0, -0.5, 0);
    int drawn = 0;
    char cells[6][32];
    for (int p = 0; p < count; ++p) {
        const Rider* rider = rider_of(g_slots_shown[p]);
        // Before the results are final, unfinished riders get no row, but p + 1 still numbers each
        // row by its place in the whole order.
        if (!final && !rider->timing.finished) continue;
        glTranslated(0, -1, 0);
        // Every second drawn row gets a light band. The count covers drawn rows only, so skipped
        // riders do not break the alternation.
        if (drawn % 2 == 1) band(0, -0.25, k_table_width, 0.75, 1, 1, 1, 0.25f);
        ++drawn;
        // A best lap of 0 or less means no lap is known, and the best time then shows 0.
        int best_lap = timing_best_lap(rider->timing, layout, g_world.gate_drop_tick);
        double best =
            best_lap > 0 ? timing_lap_time(rider->timing, layout, g_world.gate_drop_tick, best_lap) : 0;
        snprintf(cells[0], sizeof cells[0], "%d", p + 1);
        snprintf(cells[1], sizeof cells[1], "%3s", g_identities[g_slots_shown[p]].plate);
        snprintf(cells[2], sizeof cells[2], "L%d",
                 hud_completed_laps(g_marks[p].marks, layout.first, layout.per_lap));
        snprintf(cells[3], sizeof cells[3], "%7.3f", results_row_gap(g_marks, count, p));
        hud_time_text_ms(best, cells[4], sizeof cells[4]);
        snprintf(cells[5], sizeof cells[5], "(%d)", best_lap);
        // The viewed rider's row is full white; the others are dimmed to 0.75.
        float shade = g_slots_shown[p] == viewed_slot ? 1.0f : 0.75f;
        for (int c = 0; c < 6; ++c)
            draw_text_centred_shadowed(shade, shade, shade, 1, float(columns[c].left / 2),
                                       float(columns[c].right / 2), cells[c]);
    }
    if (final) {
        char line[160];
        // The winner's last tick minus the gate drop. For example, 5000 − 1400 = 3600 ticks,
        // multiplied by k_tick_length to give seconds.
        double total = (double(g_marks[0].last_tick) - g_world.gate_drop_tick) * k_tick_length;
        char time[32];
        hud_time_text_ms(total, time, sizeof time);
        snprintf(line, sizeof line, "Total Race Time: %s", time);
        glTranslated(0, -1, 0);
        draw_text_shadowed(1, 1, 1, 1, line);
        for (int p = 0; p < count; ++p) {
            const FinalEntry& e = g_results.order[g_entry_of[p]];
            // Only riders charged a time penalty or laps get a red line.
            if (e.penalty <= 0 && e.laps_taken <= 0) continue;
            int at = snprintf(line, sizeof line, "%3s penalized ", g_identities[g_slots_shown[p]].plate);
            if (e.laps_taken > 0 && at > 0)
                at += snprintf(line + at, sizeof line - size_t(at), "%d %s ", e.laps_taken,
                               e.laps_taken == 1 ? "lap" : "laps");
            // snprintf returns the length it wanted, so the final append happens only while at is
            // still inside the buffer.
            if (at > 0 && at < int(sizeof line))
                snprintf(line + at, sizeof line - size_t(at), "%.2f seconds for cutting track",
                         e.penalty * k_tick_length);
            glTranslated(0, -1, 0);
            draw_text_shadowed(1, 0, 0, 1, line);
        }
    }
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    return true;
}
