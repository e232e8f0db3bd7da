/*
 * Decides when a race is over, builds the penalised final order and writes the results file,
 * reading the shared race order, slots, world clock and track gates. results_refresh drives it:
 * results_race_over asks still_counts of each rider, then results_build_final_order turns every
 * occupied entry into a FinalEntry. Each entry is charged through results_cut_penalty, which
 * measures cuts against results_segment_reference's field average. Once g_race.results_final is
 * set, the shown-order accessors read g_results instead of the live race order.
 */
#include "race/results.h"

#include "base/tick.h"
#include "data/search_paths.h"
#include "data/stream.h"
#include "platform/log.h"
#include "race/identity.h"
#include "race/race_order.h"
#include "race/series.h"
#include "race/timing.h"
#include "sim/rider.h"
#include "track/track_load.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

ResultsState g_results{};
ResultsHooks g_results_hooks{};

namespace {

LapLayout current_layout() {
    return lap_layout(g_track_objects.gates);
}

// Null for a slot outside 0..k_max_riders-1 as well as for an empty slot, so callers may pass any
// slot number.
const Rider* rider_of(int slot) {
    if (slot < 0 || slot >= k_max_riders) return nullptr;
    return g_slots[size_t(slot)].rider;
}

bool tick_present(const RiderTiming& t, int mark) {
    return timing_mark_tick(t, mark) != -1;
}

// Ticks of a stretch a -> b ridden without a skipped mark in between (a < 0: from the gate drop);
// -1 when it was not ridden that way.
int32_t stretch_ticks(const RiderTiming& t, int a, int b, int32_t gate_drop_tick) {
    // b must already be passed. Every mark strictly between a and b must be recorded; from the
    // gate drop (a = -1) that is marks 0..b-1. Example: a=2, b=5 needs marks 3 and 4; ticks 1200
    // and 1500 give 300.
    if (b >= t.marks_passed || b < 0) return -1;
    int32_t from = a < 0 ? gate_drop_tick : timing_mark_tick(t, a);
    int32_t to = timing_mark_tick(t, b);
    if (from == -1 || to == -1) return -1;
    for (int m = std::max(a + 1, 0); m < b; ++m)
        if (!tick_present(t, m)) return -1;
    return to >= from ? to - from : -1;
}

// Whether a rider's times through a stretch count towards the field's.
bool contributes(int slot) {
    // Offline or after warm-up every rider contributes; in warm-up only replayed riders do.
    if (!race_warm_up()) return true;
    return g_slots[size_t(slot)].kind == Replayed;
}

// Whether a rider in the order still holds the race up until it finishes.
bool still_counts(int slot) {
    const RiderSlot& s = g_slots[size_t(slot)];
    bool counts = true;
    switch (s.kind) {
    case Local:
        // Online, the local rider does not hold the race up during warm-up.
        counts = !g_race.online || !race_warm_up();
        break;
    case Replayed:
        if (!g_race.online && g_results_hooks.replay_newest_tick) {
            int32_t newest = g_results_hooks.replay_newest_tick(slot);
            // A replayed rider with no history (-1), or whose newest recorded tick is more than
            // k_replay_stale behind the clock, stops counting.
            counts = newest >= 0 && newest + k_replay_stale >= g_world.clock;
        }
        // Without the hook (tests of the results alone) every replayed rider counts.
        break;
    case Robot:
        break;
    }
    // The widening to 64 bits keeps newest_state_tick + k_network_stale from overflowing.
    if (counts && g_race.online && s.kind != Local &&
        int64_t(g_race.newest_state_tick[slot]) + k_network_stale <= g_world.clock)
        counts = false;
    return counts;
}

void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the full length wanted, so the clamp appends only what fits in the 511
    // characters written; a failure or empty result appends nothing.
    if (n > 0) out.append(text, size_t(std::min<int>(n, int(sizeof text) - 1)));
}

// Minutes, seconds and milliseconds of a duration in ticks (negative durations show as 0).
void split_time(int32_t ticks, int& minutes, int& seconds, int& millis) {
    // Milliseconds are truncated. Example: 83450 ms splits into 1 minute, 23 s, 450 ms.
    long ms = ticks > 0 ? long(double(ticks) * k_tick_length * 1000) : 0;
    minutes = int(ms / 60000);
    seconds = int(ms / 1000 % 60);
    millis = int(ms % 1000);
}

// More marks first, then the earlier last tick, then the lower slot, so every pair of distinct
// slots has a fixed order.
bool order_before(const RaceOrderEntry& a, const RaceOrderEntry& b) {
    if (a.marks != b.marks) return a.marks > b.marks;
    if (a.last_tick != b.last_tick) return a.last_tick < b.last_tick;
    return a.slot < b.slot;
}

} // namespace

bool home_file_write(const char* name, const std::string& bytes) {
    const char* home = search_root(0);
    // The name must be '@' followed by at least one character; the '@' is dropped and the rest is
    // appended to the home root.
    if (!home || !name || name[0] != '@' || !name[1]) return false;
    std::string path = std::string(home) + (name + 1);
    std::string temporary = path + ".tmp";
    make_folders_for(path.c_str());
    DataStream* s = stream_open(temporary.c_str(), "wb");
    if (!s) return false;
    bool ok = stream_write(s, bytes.data(), bytes.size()) == bytes.size();
    // The close is attempted even after a short write, and a failed close also fails the result.
    ok = stream_close(s) && ok;
    if (ok && stream_rename(temporary.c_str(), path.c_str())) return true;
    remove(temporary.c_str()); // no half-written file is left behind
    return false;
}

int32_t results_segment_reference(int a, int b) {
    LapLayout layout = current_layout();
    // 0 for an invalid layout, a negative b, or a stretch that does not go forward.
    if (!lap_layout_valid(layout) || b < 0 || a >= b) return 0;
    int32_t start = g_world.gate_drop_tick;
    double sum = 0;
    int riders = 0;
    for (int i = 0; i < g_race.order_count; ++i) {
        int slot = g_race.order[i].slot;
        const Rider* r = rider_of(slot);
        if (!r || !contributes(slot)) continue;
        const RiderTiming& t = r->timing;
        // A stretch starting before the first lap's marks is ridden once, so it counts once per
        // rider.
        if (a < layout.first) {
            int32_t ticks = stretch_ticks(t, a, b, start);
            if (ticks < 0) continue;
            sum += ticks;
            ++riders;
            continue;
        }
        // The same stretch in every lap from the second on.
        int lowest = a - (a - layout.first) / layout.per_lap * layout.per_lap;
        int shift = lowest - a;
        double laps_sum = 0;
        int laps = 0;
        // Stops at the first copy whose end mark is not yet passed; copies with a skipped mark are
        // left out.
        for (int from = a + shift, to = b + shift; to < t.marks_passed;
             from += layout.per_lap, to += layout.per_lap) {
            int32_t ticks = stretch_ticks(t, from, to, start);
            if (ticks < 0) continue;
            laps_sum += ticks;
            ++laps;
        }
        if (laps == 0) continue;
        // Each rider's laps are averaged first, so a rider with more laps weighs no more than one
        // with fewer.
        sum += laps_sum / laps;
        ++riders;
    }
    return riders ? int32_t(sum / riders) : 0;
}

int32_t results_cut_penalty(const RiderTiming& t, const LapLayout& layout, int32_t gate_drop_tick) {
    (void)layout;
    int64_t penalty = 0;
    int missed = 0;
    // The tick of the last recorded mark before the run of skipped marks: a run from the very first
    // mark is measured from the gate drop, so a cut straight after the start is charged like any other.
    int32_t before = gate_drop_tick;
    for (int m = 0; m < t.marks_passed; ++m) {
        int32_t tick = timing_mark_tick(t, m);
        if (tick == -1) {
            ++missed;
            continue;
        }
        if (missed > 0) {
            // The stretch runs from the last recorded mark (-1, the gate drop, when the run began
            // at mark 0). Example: field 600 ticks plus allowance A, rider took 400, charge 200 +
            // A. With no field time the allowance alone is the reference.
            int64_t reference = int64_t(results_segment_reference(m - missed - 1, m)) + k_cut_allowance;
            if (tick - before < reference) penalty += reference + before - tick;
        }
        // A run of skipped marks with no recorded mark after it is never charged.
        missed = 0;
        before = tick;
    }
    // The sum is kept in 64 bits and capped at INT32_MAX / 2.
    return penalty > INT32_MAX / 2 ? INT32_MAX / 2 : int32_t(penalty);
}

FinalEntry results_final_entry(const RaceOrderEntry& entry, const RiderTiming& t, const LapLayout& layout,
                               int32_t gate_drop_tick) {
    FinalEntry f;
    f.entry = entry;
    int32_t penalty = results_cut_penalty(t, layout, gate_drop_tick);
    int best = timing_best_lap(t, layout, gate_drop_tick);
    if (best > 0 && penalty > 0) {
        int32_t lap = timing_mark_tick(t, lap_finish_mark(layout, best)) -
                      timing_mark_tick(t, lap_finish_mark(layout, best - 1));
        // Example: best lap 900 ticks, penalty 2000. Two laps go (their marks removed) and 200
        // ticks remain; laps stop going once only the first lap's marks are left.
        while (lap > 0 && penalty > lap && f.entry.marks > layout.first) {
            f.entry.marks -= layout.per_lap;
            penalty -= lap;
            ++f.laps_taken;
        }
    }
    f.penalty = penalty;
    // The remaining penalty goes onto the last-mark tick, so the sort places the rider behind
    // those it reached a mark before.
    f.entry.last_tick += penalty;
    return f;
}

bool results_race_over() {
    for (int i = 0; i < g_race.order_count; ++i) {
        int slot = g_race.order[i].slot;
        if (!rider_of(slot)) continue;
        // Any unfinished rider that still counts keeps the race going; empty slots are ignored.
        if (!race_rider_finished(slot) && still_counts(slot)) return false;
    }
    return true;
}

void results_build_final_order() {
    LapLayout layout = current_layout();
    int count = 0;
    for (int i = 0; i < g_race.order_count; ++i) {
        const RaceOrderEntry& e = g_race.order[i];
        const Rider* r = rider_of(e.slot);
        if (!r) continue;
        // Empty slots are dropped, so count can be below order_count.
        g_results.order[count++] = results_final_entry(e, r->timing, layout, g_world.gate_drop_tick);
    }
    std::sort(g_results.order, g_results.order + count,
              [](const FinalEntry& a, const FinalEntry& b) { return order_before(a.entry, b.entry); });
    g_results.count = count;
}

void results_refresh() {
    // Once final, nothing is rebuilt or rewritten until the state is reset.
    if (g_race.results_final || !results_race_over()) return;
    results_build_final_order();
    const Rider* winner = g_results.count > 0 ? rider_of(g_results.order[0].entry.slot) : nullptr;
    // The file is written only when the winner finished; the flag and the series record follow
    // either way.
    if (winner && winner->timing.finished) g_results.written = results_write_file(k_results_file);
    g_race.results_final = true;
    series_record_pending();
}

std::string results_file_text(long date) {
    LapLayout layout = current_layout();
    int32_t start = g_world.gate_drop_tick;
    std::string out;
    append(out, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", g_race.minutes * k_tick_length, g_race.laps,
           g_track.name.c_str(), date);
    append(out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
           "Best Time");
    for (int i = 0; i < g_results.count; ++i) {
        const FinalEntry& f = g_results.order[i];
        const Rider* r = rider_of(f.entry.slot);
        // Unfinished riders stay in the final order but are left out of the file.
        if (!r || !r->timing.finished) continue;
        int minutes, seconds, millis;
        // Total time from the gate drop to the penalised last tick.
        split_time(f.entry.last_tick - start, minutes, seconds, millis);
        append(out, "%4s | %12s | %4d | %3d:%02d.%03d | ", g_identities[f.entry.slot].plate,
               r->bike.name ? r->bike.name : "", laps_completed(layout, f.entry.marks), minutes, seconds,
               millis);
        int best = timing_best_lap(r->timing, layout, start);
        // With no best lap (0), a zero time is shown.
        int32_t best_ticks = best > 0 ? timing_mark_tick(r->timing, lap_finish_mark(layout, best)) -
                                            timing_mark_tick(r->timing, lap_finish_mark(layout, best - 1))
                                      : 0;
        split_time(best_ticks, minutes, seconds, millis);
        append(out, "%4d | %3d:%02d.%03d\r\n", best, minutes, seconds, millis);
    }
    for (int i = 0; i < g_results.count; ++i) {
        const FinalEntry& f = g_results.order[i];
        const Rider* r = rider_of(f.entry.slot);
        if (!r || !r->timing.finished) continue;
        const RiderTiming& t = r->timing;
        // Per rider, the count of marks and then each mark's time since the drop, -1 when skipped;
        // a line ends at each lap's finish mark.
        append(out, "\r\n%d\r\n", t.marks_passed);
        for (int m = 0; m < t.marks_passed; ++m) {
            int32_t tick = timing_mark_tick(t, m);
            if (tick == -1)
                append(out, "%8d", -1);
            else
                append(out, "%8.3f", (tick - start) * k_tick_length);
            bool line_end = lap_mark_is_finish(layout, m) || m + 1 == t.marks_passed;
            out += line_end ? "\r\n" : " ";
        }
    }
    return out;
}

bool results_write_file(const char* path) {
    if (home_file_write(path, results_file_text(long(time(nullptr))))) return true;
    log_printf("Results could not be written to %s\n", path);
    return false;
}

int results_shown_count() {
    return g_race.results_final ? g_results.count : g_race.order_count;
}

RaceOrderEntry results_shown_entry(int index) {
    // The index is not checked; callers keep it below results_shown_count().
    if (g_race.results_final) return g_results.order[index].entry;
    return g_race.order[index];
}

const FinalEntry* results_final_of(int slot) {
    if (!g_race.results_final) return nullptr;
    for (int i = 0; i < g_results.count; ++i)
        if (g_results.order[i].entry.slot == slot) return &g_results.order[i];
    return nullptr;
}

void results_time_text(int32_t ticks, int width, char* out, int size) {
    int minutes, seconds, millis;
    split_time(ticks, minutes, seconds, millis);
    snprintf(out, size_t(size), "%*d:%02d.%03d", width, minutes, seconds, millis);
}

void results_state_reset() {
    // Back to an empty order with the written flag cleared.
    g_results = ResultsState{};
}
