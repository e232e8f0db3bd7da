#pragma once
// The points series: championships of events against numbered robot riders. Each ".series" file in the
// data names the series, its robots' skill, the competitors' plate numbers and its events (track, race
// length, points per finishing position and, for the last moto of a round, championship points per
// overall position). The standings (each completed event's finishing positions) are kept in a file
// beside the series in the home folder, rewritten whole after every event.
//
// Positions are 0-based in memory and 1-based in the standings file. Index N of a position table (N the
// competitor count) is the player; position N means "not placed".
#include <cstdint>
#include <string>
#include <vector>

#include "race/race_reset.h"
#include "sim/world.h"

struct DataStream;

constexpr int k_series_points = 40;                    // entries of the moto and round points tables
constexpr int k_series_competitors = k_max_riders - 1; // the player takes the last place on the gate
constexpr int k_series_name = 1023;                    // longest name (quoted or a single word)
// Events per series. Each event costs two position tables, so the count is checked before anything is
// kept; real series have a handful of events.
constexpr int k_series_events_max = 200;
constexpr int k_series_plate_max = 999;          // plates are up to three digits
constexpr int32_t k_series_points_max = 1000000; // points per place: totals stay far inside int32
constexpr int32_t k_series_minutes_max = 600;
constexpr int32_t k_series_laps_max = 1000;

struct SeriesEvent {
    std::string name;
    std::string track; // the track folder as the file names it
    int track_index = -1;
    int32_t minutes = 0;
    int32_t laps = 0;
    int32_t moto_points[k_series_points] = {};
    int32_t round_points[k_series_points] = {}; // first entry 0: a moto that does not end its round
    int32_t finishing[k_max_riders] = {};       // finishing position per competitor, [N] the player
    int32_t overall[k_max_riders] = {};         // overall position in the round ending here
};

struct Series {
    std::string name;
    std::string path;           // data path of the series file ("series/x.series")
    std::string standings_path; // "@" + path + "_standings"
    int skill = 2;              // 0 Novice, 1 Amateur, 2 Expert
    int competitors = 0;        // N
    int numbers[k_series_competitors] = {};
    std::vector<SeriesEvent> events;
    int events_done = 0;
};

extern std::vector<Series> g_series;

// The event being raced for the standings (series and event index), or -1 for none.
struct SeriesCurrent {
    int series = -1;
    int event = -1;
};
extern SeriesCurrent g_series_current;

// Whether an event ends its round (its round points start with a non-zero value).
inline bool series_round_end(const SeriesEvent& e) {
    return e.round_points[0] != 0;
}
// Points for a 0-based position in a 40-entry table; positions past the table score 0.
int32_t series_points(const int32_t table[k_series_points], int position);

// Reads a series file. `track_index` finds a discovered track by the folder the file names (-1: none,
// and the series is refused). False for any fault, with `out` in an unspecified state.
bool series_parse(DataStream* stream, const char* path, int (*track_index)(const char* folder), Series& out);
// Reads the standings: one line per completed event, N + 1 positions (1-based) each. Every line must
// have exactly that many numbers, each from 1 to N + 1 with no place from 1 to N given twice, and there
// may be no more lines than events; otherwise the standings are refused (false) and none are kept.
bool series_read_standings(DataStream* stream, Series& series);
// The standings file's text.
std::string series_standings_text(const Series& series);
// Writes the standings into the home folder, whole or not at all.
bool series_write_standings(const Series& series);
// Overall positions of every round completed by the done events, from the moto points.
void series_classify(Series& series);

// Finds and reads every ".series" data file with its standings (debug level 1 logs each series and
// event). Damaged standings give a message and the series starts from its first event.
void series_discover(int (*track_index)(const char* folder), int debug_level);

// The line-up of the next event: the first event puts competitor i at gate i and the player after them;
// later events fill the gates in the gate-pick order from the last finisher of the previous event to its
// winner (within a place, competitors before the player).
void series_lineup(const Series& series, Lineup& lineup);
// The gate-pick order for a line-up of `riders`: with up to 15 riders every second gate from 6 to 34,
// then 0; with more, outwards from gate 10 (10, 9, 11, 8, ... 19, 0), then every gate from 20 on.
// Always `riders` entries, so a full line-up of 160 has a gate each.
std::vector<int> series_gate_order(int riders);

// What starting an event needs from the game.
struct SeriesStartHooks {
    void (*select_track)(int track_index) = nullptr;
    void (*leave_server)() = nullptr; // when connected: leave and reset the network state
    // The race set-up: the line-up, race minutes in ticks, laps and robot skill; 1 on success.
    int (*reset_race)(const Lineup& lineup, int32_t minutes, int32_t laps, int skill) = nullptr;
};
// Starts the next event of a series (0 when every event is done or the race cannot be set up). Entered,
// the event becomes the current series event and its result is recorded; practised, nothing is.
int series_start_next_event(int series, bool entered, const SeriesStartHooks& hooks);
// Forgets the points in memory; the standings file is rewritten with the next recorded result.
void series_reset_points(int series);

// Records the result of the current series event, when there is one: called once the results are final,
// at the next race set-up and at shutdown, whichever comes first.
void series_record_pending();
// The positions the race just run gives: the shown order walked from the front, the player placed
// (without final results only when it has finished without a charge) and each competitor whose number
// is an entry's plate; the rest keep position N.
void series_positions(const Series& series, int32_t positions[k_max_riders]);

// The standings screen's data (the menus draw it).
struct SeriesRound {
    int first_event, last_event; // the motos of the round
    char label[16];              // "Rd %d"
};
struct SeriesStandingsRow {
    int competitor = 0; // index, N for the player
    bool player = false;
    char number[16] = {};
    int32_t total = 0;
    std::vector<std::string> cells; // one per round
};
struct SeriesStandings {
    std::string title;
    std::string heading; // "Next Event: ..." or "... Final Standings"
    std::vector<SeriesRound> rounds;
    std::vector<SeriesStandingsRow> rows; // by total, highest first
};
constexpr int k_series_rounds_per_block = 8; // rounds shown side by side
void series_standings(const Series& series, const char* player_number, SeriesStandings& out);

void series_state_reset();
