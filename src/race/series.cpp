/*
 * Loads race series from ".series" data files, keeps each series' finishing record in a standings
 * file, and turns that record into line-ups, overall round places and a standings view.
 * series_discover fills g_series by parsing each definition and then its standings.
 * series_start_next_event sets up the next event's race and, when entered, marks it in
 * g_series_current. series_record_pending later reads the race's shown order into that event's
 * finishing positions, counts the event done, reclassifies and writes the standings back.
 * events_done bounds every use of the finishing and overall arrays, so events past it are ignored
 * even if they hold old values.
 */
#include "race/series.h"

#include "base/messages.h"
#include "data/search_paths.h"
#include "data/stream.h"
#include "platform/log.h"
#include "race/identity.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/results.h"
#include "race/timing.h"
#include "sim/rider.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<Series> g_series;
// The series and event the running race counts for; series_record_pending reads it and then clears
// it.
SeriesCurrent g_series_current;

namespace {

constexpr const char* k_series_suffix = ".series";
// Appended to the series path after "@": "a.series" keeps its standings in "@a.series_standings".
constexpr const char* k_standings_suffix = "_standings";
// A standings line holds at most 160 numbers of up to four digits: anything longer is not ours.
constexpr int k_standings_line = 4096;

bool is_space(int c) {
    // White space as in the C locale: the space and tab through carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int skip_space(DataStream* s) {
    // Returns the first character that is not white space, or a negative value at the end of the
    // stream.
    int c = stream_getc(s);
    while (c >= 0 && is_space(c))
        c = stream_getc(s);
    return c;
}

// A name: a double-quoted text or a single word, up to k_series_name bytes.
bool read_name(DataStream* s, std::string& out) {
    out.clear();
    int c = skip_space(s);
    if (c < 0) return false;
    if (c == '"') {
        // There are no escapes: the name ends at the next quote, which is consumed. An
        // unterminated or overlong name fails.
        for (c = stream_getc(s); c != '"'; c = stream_getc(s)) {
            if (c < 0 || int(out.size()) >= k_series_name) return false;
            out.push_back(char(c));
        }
        return true;
    }
    // The white space that ends a word is read and dropped.
    while (c >= 0 && !is_space(c)) {
        if (int(out.size()) >= k_series_name) return false;
        out.push_back(char(c));
        c = stream_getc(s);
    }
    return true;
}

// A decimal integer within [low, high].
bool read_int(DataStream* s, int64_t low, int64_t high, int32_t& out) {
    int c = skip_space(s);
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = stream_getc(s);
    }
    if (c < '0' || c > '9') return false;
    int64_t value = 0;
    for (; c >= '0' && c <= '9'; c = stream_getc(s)) {
        value = value * 10 + (c - '0');
        // Gives up on long digit runs before value can overflow; the range check below applies to
        // everything else.
        if (value > int64_t(1) << 40) return false;
    }
    // Puts back the character after the digits so the next read sees it.
    if (c >= 0) stream_ungetc(s, c);
    if (negative) value = -value;
    if (value < low || value > high) return false;
    out = int32_t(value);
    return true;
}

bool ends_with(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Events [first, last] of the round that event `last` ends (or is in, when the round is not over).
int round_start(const Series& series, int event) {
    // Walks back while the previous event does not end a round. With round ends at events 1 and 4,
    // round_start(4) and round_start(3) both give 2.
    int first = event;
    while (first > 0 && !series_round_end(series.events[size_t(first - 1)]))
        --first;
    return first;
}

} // namespace

int32_t series_points(const int32_t table[k_series_points], int position) {
    // Positions outside the table, such as an unplaced rider's, score 0.
    if (position < 0 || position >= k_series_points) return 0;
    return table[position];
}

bool series_parse(DataStream* s, const char* path, int (*track_index)(const char* folder), Series& out) {
    out = Series{};
    out.path = path ? path : "";
    out.standings_path = "@" + out.path + k_standings_suffix;
    if (!read_name(s, out.name)) return false;
    int32_t count = 0;
    std::string skill;
    // The competitor count must lie in 0 .. k_series_competitors; the player is counted apart from
    // these.
    if (!read_int(s, 0, k_series_competitors, count) || !read_name(s, skill)) return false;
    out.competitors = count;
    // Any skill word other than "Novice" or "Amateur" reads as 2.
    out.skill = skill == "Novice" ? 0 : skill == "Amateur" ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        int32_t number = 0;
        if (!read_int(s, 0, k_series_plate_max, number)) return false;
        out.numbers[i] = number;
    }
    int32_t events = 0;
    if (!read_int(s, 1, k_series_events_max, events)) return false;
    for (int e = 0; e < events; ++e) {
        SeriesEvent event;
        if (!read_name(s, event.name) || !read_name(s, event.track)) return false;
        // Without a track_index callback, or for an unknown track folder, the whole series fails.
        event.track_index = track_index ? track_index(event.track.c_str()) : -1;
        if (event.track_index < 0) return false;
        if (!read_int(s, 0, k_series_minutes_max, event.minutes) ||
            !read_int(s, 0, k_series_laps_max, event.laps))
            return false;
        // A race of no minutes and no laps would never end.
        if (event.minutes == 0 && event.laps == 0) return false;
        // Every event reads a full table of moto points and then a full table of round points.
        for (int32_t& p : event.moto_points)
            if (!read_int(s, 0, k_series_points_max, p)) return false;
        for (int32_t& p : event.round_points)
            if (!read_int(s, 0, k_series_points_max, p)) return false;
        out.events.push_back(std::move(event));
    }
    // The last event always ends a round, or its motos would never count.
    return series_round_end(out.events.back()) && !stream_error(s);
}

bool series_read_standings(DataStream* s, Series& series) {
    // Each standings line is one completed event. It holds a 1-based position for each competitor
    // index and then for the player, competitors + 1 numbers in all.
    int values = series.competitors + 1;
    int done = 0;
    char line[k_standings_line];
    std::vector<SeriesEvent>& events = series.events;
    bool ok = true;
    while (ok && stream_gets(s, line, sizeof line)) {
        size_t length = strlen(line);
        // A full buffer without a newline means the line was cut short.
        if (length + 1 == sizeof line && line[length - 1] != '\n') {
            ok = false; // longer than any standings line
            break;
        }
        const char* at = line;
        while (*at && is_space(static_cast<unsigned char>(*at)))
            ++at;
        if (!*at) continue; // blank lines carry nothing
        // More non-blank lines than events means the file does not match this series.
        if (done >= int(events.size())) {
            ok = false;
            break;
        }
        // Positions below the competitor count may appear once each. The last position, which
        // series_positions gives every unplaced rider, may repeat.
        bool placed[k_max_riders] = {};
        int32_t* finishing = events[size_t(done)].finishing;
        int read = 0;
        for (;;) {
            while (*at && is_space(static_cast<unsigned char>(*at)))
                ++at;
            if (!*at) break;
            char* end = nullptr;
            errno = 0;
            long value = strtol(at, &end, 10);
            // Each number must be whole, end at white space or the line's end, fit in the count,
            // and lie in 1 .. competitors + 1.
            if (end == at || errno || (*end && !is_space(static_cast<unsigned char>(*end))) ||
                read >= values || value < 1 || value > values) {
                ok = false;
                break;
            }
            int position = int(value) - 1;
            if (position < series.competitors) {
                if (placed[position]) {
                    ok = false;
                    break;
                }
                placed[position] = true;
            }
            finishing[read++] = position;
            at = end;
        }
        if (ok && read != values) ok = false;
        if (ok) ++done;
    }
    if (stream_error(s)) ok = false;
    // Any bad line discards the whole record, so the series starts over from its first event.
    series.events_done = ok ? done : 0;
    // Overall places are recomputed either way, so they match events_done.
    series_classify(series);
    return ok;
}

std::string series_standings_text(const Series& series) {
    std::string text;
    char number[16];
    for (int e = 0; e < series.events_done && e < int(series.events.size()); ++e) {
        for (int i = 0; i <= series.competitors; ++i) {
            // Written 1-based, with a trailing space after each number and one line per done
            // event: finishing {2, 0, 1} becomes "3 1 2 \n", the form series_read_standings
            // accepts.
            snprintf(number, sizeof number, "%d ", series.events[size_t(e)].finishing[i] + 1);
            text += number;
        }
        text += "\n";
    }
    return text;
}

bool series_write_standings(const Series& series) {
    return home_file_write(series.standings_path.c_str(), series_standings_text(series));
}

void series_classify(Series& series) {
    // Moto points add up over the events of a round. At each round's last event the riders are
    // ranked into overall places, and the totals restart for the next round.
    int riders = series.competitors + 1;
    int64_t totals[k_max_riders] = {};
    for (int e = 0; e < series.events_done && e < int(series.events.size()); ++e) {
        SeriesEvent& event = series.events[size_t(e)];
        for (int i = 0; i < riders; ++i)
            totals[i] += series_points(event.moto_points, event.finishing[i]);
        if (!series_round_end(event)) continue;
        bool taken[k_max_riders] = {};
        for (int place = 0; place < riders; ++place) {
            // The highest total; on equal totals the better place in this event, then the lower index.
            int best = -1;
            for (int i = 0; i < riders; ++i) {
                if (taken[i]) continue;
                if (best < 0 || totals[i] > totals[best] ||
                    (totals[i] == totals[best] && event.finishing[i] < event.finishing[best]))
                    best = i;
            }
            // overall holds 0-based places by rider index. Totals 45, 45, 30 with this event's
            // positions 1, 0, 2 give places 1, 0, 2.
            event.overall[best] = place;
            taken[best] = true;
        }
        // The next round starts from a common base.
        for (int i = 0; i < riders; ++i)
            totals[i] = 0;
    }
}

// Starts from an empty list. A definition that cannot be read is logged and skipped, while damaged
// standings keep the series but with no events done.
void series_discover(int (*track_index)(const char* folder), int debug_level) {
    g_series.clear();
    g_series_current = SeriesCurrent{};
    for (const std::string& file : data_file_names()) {
        if (!ends_with(file, k_series_suffix)) continue;
        std::string name = "@" + file;
        DataStream* s = stream_open(name.c_str(), "rb");
        if (!s) continue;
        Series series;
        bool ok = series_parse(s, file.c_str(), track_index, series);
        stream_close(s);
        if (!ok) {
            log_printf("Series %s could not be read\n", file.c_str());
            continue;
        }
        // Without a standings file the series keeps the state it was parsed with.
        if (DataStream* standings = stream_open(series.standings_path.c_str(), "rb")) {
            if (!series_read_standings(standings, series))
                add_messagef("The standings of %.200s are damaged: the series starts over",
                             series.name.c_str());
            stream_close(standings);
        }
        if (debug_level >= 1) {
            log_printf("series %s (%s)\n", file.c_str(), series.name.c_str());
            for (const SeriesEvent& e : series.events)
                log_printf("  event %s (%s)\n", e.track.c_str(), e.name.c_str());
        }
        g_series.push_back(std::move(series));
    }
}

// Gate slots in the order riders take them. Up to 15 riders use gates 6, 8 .. 34. More riders
// start at 10 and spread outwards, 9, 11, 8, 12 .. 1, 19, then take 0 and 20 upwards. The list is
// cut to the rider count: 3 riders get 6, 8, 10, and 17 riders end with 2, 18. A count of zero or
// less gives an empty list.
std::vector<int> series_gate_order(int riders) {
    std::vector<int> gates;
    if (riders <= 15) {
        for (int g = 6; g <= 34; g += 2)
            gates.push_back(g);
        gates.push_back(0);
    } else {
        gates.push_back(10);
        for (int k = 1; k <= 9; ++k) {
            gates.push_back(10 - k);
            gates.push_back(10 + k);
        }
        gates.push_back(0);
        for (int g = 20; int(gates.size()) < riders; ++g)
            gates.push_back(g);
    }
    gates.resize(size_t(std::max(riders, 0)));
    return gates;
}

void series_lineup(const Series& series, Lineup& lineup) {
    lineup = Lineup{};
    int n = series.competitors;
    int next = series.events_done;
    // Before any event is done, or with events_done past the events, competitors line up in file
    // order and the player takes the slot after them.
    if (next == 0 || next > int(series.events.size())) {
        for (int i = 0; i < n; ++i)
            lineup.codes[i] = LineupPlate + series.numbers[i];
        lineup.codes[n] = LineupPlayer;
        return;
    }
    const SeriesEvent& previous = series.events[size_t(next - 1)];
    std::vector<int> riders(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        riders[size_t(i)] = i;
    // From the last finisher to the winner; within a place, competitors (lower index first) before the
    // player.
    std::stable_sort(riders.begin(), riders.end(),
                     [&](int a, int b) { return previous.finishing[a] > previous.finishing[b]; });
    // The sorted riders take the gate order in turn, so the previous event's last finisher gets
    // the first gate of series_gate_order and its winner the last.
    std::vector<int> gates = series_gate_order(n + 1);
    for (size_t k = 0; k < riders.size(); ++k) {
        int i = riders[k];
        lineup.codes[gates[k]] = i == n ? LineupPlayer : LineupPlate + series.numbers[i];
    }
}

int series_start_next_event(int index, bool entered, const SeriesStartHooks& hooks) {
    // Returns 0 for an unknown series, a missing reset_race hook, a finished series or a failed
    // reset, and 1 once the race is set up.
    if (index < 0 || index >= int(g_series.size()) || !hooks.reset_race) return 0;
    Series& series = g_series[size_t(index)];
    if (series.events_done >= int(series.events.size())) return 0;
    const SeriesEvent& event = series.events[size_t(series.events_done)];
    Lineup lineup;
    series_lineup(series, lineup);
    if (hooks.select_track) hooks.select_track(event.track_index);
    if (hooks.leave_server) hooks.leave_server();
    // Minutes become ticks in 64 bits before narrowing: 15 minutes give 15 * 60 *
    // k_ticks_per_second.
    int32_t minutes = int32_t(int64_t(event.minutes) * 60 * k_ticks_per_second);
    // select_track and leave_server run, when given, before reset_race, so the race is reset on
    // the event's track.
    if (!hooks.reset_race(lineup, minutes, event.laps, series.skill)) return 0;
    // Made current after the set-up, which records whatever was pending before.
    if (entered) g_series_current = SeriesCurrent{index, series.events_done};
    return 1;
}

void series_reset_points(int index) {
    if (index < 0 || index >= int(g_series.size())) return;
    // Only the count of done events is cleared. The old finishing values stay but lie outside
    // events_done, and nothing is written here.
    g_series[size_t(index)].events_done = 0;
}

void series_positions(const Series& series, int32_t positions[k_max_riders]) {
    // Every rider starts unplaced at n. Walking the shown order, each counting rider takes the
    // next position. The local player counts once the results are final, or once finished without
    // a cut penalty. Each competitor counts when its number printed with "%d" equals the slot's
    // plate.
    int n = series.competitors;
    for (int i = 0; i <= n; ++i)
        positions[i] = n;
    LapLayout layout = lap_layout(g_track_objects.gates);
    int next = 0;
    int count = results_shown_count();
    char number[16];
    for (int k = 0; k < count; ++k) {
        RaceOrderEntry e = results_shown_entry(k);
        const RiderSlot& slot = g_slots[size_t(e.slot)];
        if (!slot.rider) continue;
        if (slot.kind == Local) {
            bool counts = g_race.results_final ||
                          (slot.rider->timing.finished &&
                           results_cut_penalty(slot.rider->timing, layout, g_world.gate_drop_tick) == 0);
            // Only the first counting local slot places the player.
            if (counts && positions[n] == n) positions[n] = next++;
        }
        const char* plate = g_identities[e.slot].plate;
        for (int i = 0; i < n; ++i) {
            snprintf(number, sizeof number, "%d", series.numbers[i]);
            // A competitor already placed is skipped, so a later slot with the same plate does not
            // move it.
            if (positions[i] == n && strcmp(number, plate) == 0) positions[i] = next++;
        }
    }
}

void series_record_pending() {
    SeriesCurrent current = g_series_current;
    // Clearing before anything else means a started event is recorded at most once.
    g_series_current = SeriesCurrent{};
    if (current.series < 0 || current.series >= int(g_series.size())) return;
    Series& series = g_series[size_t(current.series)];
    // The event must still be the next undone one; a reset or another record in between leaves it
    // unrecorded.
    if (series.events_done != current.event || current.event >= int(series.events.size())) return;
    series_positions(series, series.events[size_t(current.event)].finishing);
    ++series.events_done;
    // Overall places are brought up to date before the standings are written.
    series_classify(series);
    if (!series_write_standings(series))
        add_messagef("The standings of %.200s could not be written", series.name.c_str());
}

void series_standings(const Series& series, const char* player_number, SeriesStandings& out) {
    out = SeriesStandings{};
    out.title = series.name;
    char text[1024];
    int events = int(series.events.size());
    // The heading names the next event, or the final standings once every event is done; "%.900s"
    // keeps it inside text.
    if (series.events_done < events)
        snprintf(text, sizeof text, "Next Event: %.900s",
                 series.events[size_t(series.events_done)].name.c_str());
    else
        snprintf(text, sizeof text, "%.900s Final Standings", series.name.c_str());
    out.heading = text;
    for (int e = 0; e < events; ++e) {
        if (!series_round_end(series.events[size_t(e)])) continue;
        SeriesRound round;
        round.first_event = round_start(series, e);
        round.last_event = e;
        // Rounds are labelled in order: "Rd 1", "Rd 2".
        snprintf(round.label, sizeof round.label, "Rd %d", int(out.rounds.size()) + 1);
        out.rounds.push_back(round);
    }
    int n = series.competitors;
    for (int i = 0; i <= n; ++i) {
        SeriesStandingsRow row;
        row.competitor = i;
        row.player = i == n;
        if (row.player)
            snprintf(row.number, sizeof row.number, "%.3s", player_number ? player_number : "");
        else
            snprintf(row.number, sizeof row.number, "%d", series.numbers[i]);
        for (const SeriesRound& round : out.rounds) {
            std::string cell;
            // A finished round scores its round points by the overall place at its last event. Its
            // cell shows the points and then the overall place for a one-event round, or each
            // moto's position otherwise: "25 (3)" or "25 (2-5)".
            if (round.last_event < series.events_done) {
                const SeriesEvent& last = series.events[size_t(round.last_event)];
                int32_t points = series_points(last.round_points, last.overall[i]);
                row.total += points;
                snprintf(text, sizeof text, "%d (", points);
                cell = text;
                if (round.first_event == round.last_event) {
                    cell += std::to_string(last.overall[i] + 1);
                } else {
                    for (int e = round.first_event; e <= round.last_event; ++e) {
                        if (e > round.first_event) cell += "-";
                        cell += std::to_string(series.events[size_t(e)].finishing[i] + 1);
                    }
                }
                cell += ")";
            } else if (round.first_event < series.events_done) {
                // A round under way lists its done motos with a dash after each, as in "- (2-5-)",
                // and an unstarted round shows "-".
                cell = "- (";
                for (int e = round.first_event; e < series.events_done; ++e)
                    cell += std::to_string(series.events[size_t(e)].finishing[i] + 1) + "-";
                cell += ")";
            } else {
                cell = "-";
            }
            row.cells.push_back(cell);
        }
        out.rows.push_back(row);
    }
    // Highest total first; the stable sort keeps equal totals in index order, with competitors
    // ahead of the player.
    std::stable_sort(
        out.rows.begin(), out.rows.end(),
        [](const SeriesStandingsRow& a, const SeriesStandingsRow& b) { return a.total > b.total; });
}

void series_state_reset() {
    // Drops every series and the pending event.
    g_series.clear();
    g_series_current = SeriesCurrent{};
}
