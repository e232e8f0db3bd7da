// The points series: series files read or refused, points past the tables, overall positions over a
// round, the standings round trip and damaged standings, the gate-pick order for any line-up size, the
// line-ups, the positions a race gives and the standings screen's cells.
#include "race/series.h"

#include "base/messages.h"
#include "data/search_paths.h"
#include "data/stream.h"
#include "race/identity.h"
#include "race/results.h"
#include "race_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Resolves track folders for the parser. The bare folder names tarnwick and testbed become track
// indexes 0 and 1, and any other name gives -1, which makes the parser refuse the whole file.
int known_track(const char* folder) {
    std::string f = folder;
    return f == "tarnwick" ? 0 : f == "testbed" ? 1 : -1;
}

// Builds one points line of k_series_points values that fall by step from first, never below 0,
// each followed by a space. points_line(10, 3) reads 10 7 4 1 0 0 ..., and points_line(20, 5)
// reads 20 15 10 5 0 ...
std::string points_line(int first, int step) {
    std::string text;
    for (int i = 0; i < k_series_points; ++i)
        text += std::to_string(std::max(first - step * i, 0)) + " ";
    return text + "\n";
}

// Three competitors (plates 21, 22, 23) and the player; a round of two motos, then a round of one race.
std::string small_series() {
    // Each event is a name, a track folder, minutes, laps, a moto points line and a round points
    // line. Moto One's round line is all zeros, and series_round_end is false for it; it is true
    // for Moto Two and the Sprint, which carry non-zero round tables.
    return "\"Little Cup\"\n3 Novice\n21 22 23\n3\n"
           "\"Moto One\" tarnwick 0 2\n" +
           points_line(10, 3) + points_line(0, 0) + "\"Moto Two\" tarnwick 0 2\n" + points_line(10, 3) +
           points_line(20, 5) + "Sprint testbed 1 1\n" + points_line(10, 3) + points_line(20, 5);
}

// The text is parsed under the name series/little.series, from which the standings path
// @series/little.series_standings is derived. The stream is closed whatever the result.
bool parse(const std::string& text, Series& out) {
    DataStream* s = stream_open_memory(text.data(), text.size());
    bool ok = series_parse(s, "series/little.series", known_track, out);
    stream_close(s);
    return ok;
}

bool read_standings(const std::string& text, Series& series) {
    DataStream* s = stream_open_memory(text.data(), text.size());
    bool ok = series_read_standings(s, series);
    stream_close(s);
    return ok;
}

TEST(Series, AGoodFileIsReadWhole) {
    Series s;
    ASSERT_TRUE(parse(small_series(), s));
    EXPECT_EQ(s.name, "Little Cup");
    EXPECT_EQ(s.standings_path, "@series/little.series_standings");
    EXPECT_EQ(s.skill, 0);
    ASSERT_EQ(s.competitors, 3);
    EXPECT_EQ(s.numbers[2], 23);
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_EQ(s.events[0].name, "Moto One");
    EXPECT_FALSE(series_round_end(s.events[0]));
    EXPECT_TRUE(series_round_end(s.events[1]));
    EXPECT_EQ(s.events[2].name, "Sprint");
    EXPECT_EQ(s.events[2].track_index, 1);
    EXPECT_EQ(s.events[2].minutes, 1);
    // Moto Two's round line is points_line(20, 5), so index 1 (second place) holds 15.
    EXPECT_EQ(s.events[1].round_points[1], 15);
    EXPECT_EQ(s.events_done, 0);
}

TEST(Series, BrokenFilesAreRefusedWhole) {
    std::string good = small_series();
    // Each broken text is a copy of the good one with the first occurrence of from swapped out, so
    // every from string must occur in the good text.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"160 competitors", replace("3 Novice", "160 Novice")},
        {"a negative count", replace("3 Novice", "-1 Novice")},
        {"a plate of four digits", replace("21 22 23", "21 2222 23")},
        {"a plate that is not a number", replace("21 22 23", "21 xx 23")},
        {"no events", replace("\n3\n\"Moto One\"", "\n0\n\"Moto One\"")},
        {"more events than written", replace("\n3\n\"Moto One\"", "\n4\n\"Moto One\"")},
        {"a track nobody has", replace("Sprint testbed", "Sprint nowhere")},
        {"negative minutes", replace("Sprint testbed 1 1", "Sprint testbed -1 1")},
        {"neither minutes nor laps", replace("Sprint testbed 1 1", "Sprint testbed 0 0")},
        {"negative points", replace("\"Moto One\" tarnwick 0 2\n10", "\"Moto One\" tarnwick 0 2\n-10")},
        {"the last event not ending its round",
         good.substr(0, good.rfind(points_line(20, 5))) + points_line(0, 0)},
        {"cut short", good.substr(0, good.size() - 40)},
        {"an unterminated quote", "\"Little Cup\n3 Novice\n21 22 23\n"},
        {"a name longer than 1023 bytes",
         "\"" + std::string(1024, 'a') + "\"" + good.substr(good.find('\n'))},
    };
    for (const Case& c : cases) {
        Series s;
        EXPECT_FALSE(parse(c.text, s)) << c.what;
    }
    // A name of exactly 1023 bytes is fine, and any other skill word is Expert.
    Series s;
    // The skill word comes after the first newline, so the replacement leaves good.find('\n') at
    // the same offset, and the cut keeps everything after the name line.
    EXPECT_TRUE(parse(
        "\"" + std::string(1023, 'a') + "\"" + replace("3 Novice", "3 Hard").substr(good.find('\n')), s));
    EXPECT_EQ(s.skill, 2);
}

// Positions are 0-based indexes into the table. The cases are written for a 40-entry table: 39 is
// the last entry and reads 100 - 39 = 61, while 40 and beyond, and -1, fall outside and score 0.
TEST(Series, PositionsPastThePointsTablesScoreNothing) {
    int32_t table[k_series_points];
    for (int i = 0; i < k_series_points; ++i)
        table[i] = 100 - i;
    struct Case {
        int position;
        int32_t points;
    } cases[] = {{0, 100}, {39, 61}, {40, 0}, {120, 0}, {159, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(series_points(table, c.position), c.points) << c.position;
}

// Positions here are 0-based, so the moto table gives 10 to position 0 and 1 to position 3.
TEST(Series, OverallPositionsComeFromTheRoundsMotoPoints) {
    Series s;
    ASSERT_TRUE(parse(small_series(), s));
    // Moto points 10, 7, 4, 1 for places 1..4.
    struct Case {
        const char* what;
        int32_t moto1[4], moto2[4]; // finishing positions of competitors 0..2 and the player
        int32_t overall[4];
    } cases[] = {
        {"one rider wins both", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        // Totals 10+1, 7+4, 4+10, 1+7: 11, 11, 14, 8; the tie of 0 and 1 goes to the better second moto.
        {"equal totals go to the better last moto", {0, 1, 2, 3}, {3, 2, 0, 1}, {2, 1, 0, 3}},
        // Totals 8, 8, 8, 20: the three-way tie goes by the second moto.
        {"the player wins the round", {3, 2, 1, 0}, {1, 2, 3, 0}, {1, 2, 3, 0}},
    };
    // One Series serves every case. Each case overwrites all four finishing positions of both
    // motos before series_classify runs, so no earlier case's places leak into the next.
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            s.events[0].finishing[i] = c.moto1[i];
            s.events[1].finishing[i] = c.moto2[i];
        }
        // Two events done covers the whole first round. The overall positions are read from Moto
        // Two, the event that ends that round.
        s.events_done = 2;
        series_classify(s);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.events[1].overall[i], c.overall[i]) << c.what << ", rider " << i;
    }
}

TEST(Series, StandingsRoundTrip) {
    Series s;
    ASSERT_TRUE(parse(small_series(), s));
    // Finishing positions are stored 0-based per rider and written 1-based, so rider 0 at position
    // 2 becomes 3. Only the events_done lines are written, so the Sprint has none.
    int32_t moto1[4] = {2, 0, 3, 1}, moto2[4] = {0, 3, 1, 2};
    for (int i = 0; i < 4; ++i) {
        s.events[0].finishing[i] = moto1[i];
        s.events[1].finishing[i] = moto2[i];
    }
    s.events_done = 2;
    std::string text = series_standings_text(s);
    EXPECT_EQ(text, "3 1 4 2 \n1 4 2 3 \n");
    Series back;
    ASSERT_TRUE(parse(small_series(), back));
    ASSERT_TRUE(read_standings(text, back));
    EXPECT_EQ(back.events_done, 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.events[0].finishing[i], moto1[i]);
        EXPECT_EQ(back.events[1].finishing[i], moto2[i]);
    }
    // The original is classified here only to supply the overall positions that the read-back
    // series must already hold on its own.
    series_classify(s);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.events[1].overall[i], s.events[1].overall[i]) << "classified on reading";
}

// Each case reads into a freshly parsed series of four riders and three events. A refused file
// leaves events_done at 0 even when its earlier lines were good. Several riders may share place 4,
// the last place.
TEST(Series, DamagedStandingsAreRefusedAndTheSeriesStartsOver) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        int done;
    } cases[] = {
        {"none yet", "", true, 0},
        {"one event", "1 2 3 4 \n", true, 1},
        {"unplaced riders share the last place", "1 4 4 4\n", true, 1},
        {"blank lines are passed over", "\n1 2 3 4\n\n", true, 1},
        {"too few numbers", "1 2 3\n", false, 0},
        {"too many numbers", "1 2 3 4 4\n", false, 0},
        {"a place beyond the field", "1 2 3 5\n", false, 0},
        {"place 0", "0 1 2 3\n", false, 0},
        {"a negative place", "1 2 -3 4\n", false, 0},
        {"a place given twice", "1 1 2 3\n", false, 0},
        {"not a number", "1 2 x 4\n", false, 0},
        {"a number with trailing letters", "1 2 3x 4\n", false, 0},
        {"more events than the series has", "1 2 3 4\n1 2 3 4\n1 2 3 4\n1 2 3 4\n", false, 0},
        {"a good line, then a bad one", "1 2 3 4\n1 2 3\n", false, 0},
        {"a huge number", "1 2 3 99999999999999999999\n", false, 0},
        {"a line too long to be standings", std::string(5000, ' ') + "1 2 3 4\n", false, 0},
    };
    for (const Case& c : cases) {
        Series s;
        ASSERT_TRUE(parse(small_series(), s));
        EXPECT_EQ(read_standings(c.text, s), c.ok) << c.what;
        EXPECT_EQ(s.events_done, c.done) << c.what;
    }
}

// Up to 15 riders, the gates run every other one from gate 6. From 16 riders they fan out both
// ways from gate 10, and with 40 riders index 19 reaches gate 0 while the rest go on up to 39.
TEST(Series, TheGatePickOrderHasAGateForEveryRider) {
    std::vector<int> few = series_gate_order(15); // 14 competitors and the player
    EXPECT_EQ(few, (std::vector<int>{6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34}));
    EXPECT_EQ(series_gate_order(3), (std::vector<int>{6, 8, 10}));
    std::vector<int> more = series_gate_order(16);
    EXPECT_EQ(std::vector<int>(more.begin(), more.begin() + 5), (std::vector<int>{10, 9, 11, 8, 12}));
    std::vector<int> forty = series_gate_order(40);
    EXPECT_EQ(forty[19], 0);
    EXPECT_EQ(forty[20], 20);
    EXPECT_EQ(forty[39], 39);
    // For every field size up to 160, each rider must get a distinct gate below k_max_riders.
    for (int riders : {16, 40, 41, 100, 160}) {
        std::vector<int> gates = series_gate_order(riders);
        ASSERT_EQ(int(gates.size()), riders);
        std::set<int> distinct(gates.begin(), gates.end());
        EXPECT_EQ(int(distinct.size()), riders) << riders;
        EXPECT_LT(*distinct.rbegin(), k_max_riders) << riders;
    }
}

TEST(Series, LineUpsFromTheNumbersAndThePreviousEvent) {
    Series s;
    ASSERT_TRUE(parse(small_series(), s));
    Lineup l;
    // Codes are indexed by gate. With nothing raced, the competitors fill gates 0 to 2 in file
    // order and the player takes gate 3.
    series_lineup(s, l);
    EXPECT_EQ(l.codes[0], LineupPlate + 21);
    EXPECT_EQ(l.codes[2], LineupPlate + 23);
    EXPECT_EQ(l.codes[3], LineupPlayer);
    EXPECT_EQ(l.codes[4], LineupEmpty);
    // After the first moto (competitor 1 won, the player second, competitors 0 and 2 unplaced): the
    // unplaced first (competitor 0 before 2), then the player, then the winner.
    int32_t finishing[4] = {3, 0, 3, 1};
    for (int i = 0; i < 4; ++i)
        s.events[0].finishing[i] = finishing[i];
    // With one event done, the line-up follows its finishing positions, worst first, with ties
    // going by competitor index. The four picks land on gates 6, 8, 10 and 12.
    s.events_done = 1;
    series_lineup(s, l);
    EXPECT_EQ(l.codes[6], LineupPlate + 21);
    EXPECT_EQ(l.codes[8], LineupPlate + 23);
    EXPECT_EQ(l.codes[10], LineupPlayer);
    EXPECT_EQ(l.codes[12], LineupPlate + 22);
    // Together with the four gates checked above, a count of four shows that no rider took a
    // second gate.
    int riders = 0;
    for (int32_t code : l.codes)
        riders += code != LineupEmpty;
    EXPECT_EQ(riders, 4);
}

TEST(Series, AFullFieldOf159CompetitorsGetsAGateEach) {
    Series s;
    // k_series_competitors plus the player makes a full field. The test holds only if k_max_riders
    // distinct codes fill every gate.
    s.competitors = k_series_competitors;
    for (int i = 0; i < s.competitors; ++i)
        s.numbers[i] = i;
    s.events.resize(2);
    // Positions run in reverse of index: the player, at index competitors, finished first, and
    // competitor 0 finished last.
    for (int i = 0; i <= s.competitors; ++i)
        s.events[0].finishing[i] = s.competitors - i;
    s.events_done = 1;
    Lineup l;
    series_lineup(s, l);
    // Duplicate codes would collapse in the set, so a set of size k_max_riders means every gate
    // holds a different rider.
    std::set<int32_t> codes(l.codes, l.codes + k_max_riders);
    EXPECT_EQ(int(codes.size()), k_max_riders) << "every rider on a gate of its own";
    EXPECT_EQ(codes.count(LineupEmpty), 0u);
}

TEST(Series, TheStandingsScreenShowsRoundsAndTotals) {
    Series s;
    ASSERT_TRUE(parse(small_series(), s));
    SeriesStandings screen;
    series_standings(s, "7", screen);
    EXPECT_EQ(screen.title, "Little Cup");
    EXPECT_EQ(screen.heading, "Next Event: Moto One");
    ASSERT_EQ(screen.rounds.size(), 2u);
    EXPECT_STREQ(screen.rounds[1].label, "Rd 2");
    EXPECT_EQ(screen.rows[0].cells[0], "-");

    int32_t moto1[4] = {1, 0, 2, 3}, moto2[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) {
        s.events[0].finishing[i] = moto1[i];
        s.events[1].finishing[i] = moto2[i];
    }
    // Moto Two's places are set, but only one event counts as done. The cell therefore shows the
    // first-moto place 2, a dash for the moto still to come, and no points; with all totals at 0,
    // row 0 is competitor 0 by index.
    s.events_done = 1;
    series_classify(s);
    series_standings(s, "7", screen);
    EXPECT_EQ(screen.heading, "Next Event: Moto Two");
    EXPECT_EQ(screen.rows[0].cells[0], "- (2-)") << "half a round";

    // Round 1 moto totals are competitor 1 at 10+10, competitor 0 at 7+7, the player at 1+4 and
    // competitor 2 at 4+1. The tie at 5 goes to the player, who was third in Moto Two against
    // competitor 2's fourth.
    s.events_done = 3;
    s.events[2].finishing[0] = 0;
    s.events[2].finishing[1] = 1;
    s.events[2].finishing[2] = 2;
    s.events[2].finishing[3] = 3;
    series_classify(s);
    series_standings(s, "7", screen);
    EXPECT_EQ(screen.heading, "Little Cup Final Standings");
    // Round 1: competitor 1 first overall (20), 0 second (15), the player third (10), 2 last (5).
    // Round 2: 0, 1, 2, player: 20, 15, 10, 5.
    ASSERT_EQ(screen.rows.size(), 4u);
    EXPECT_EQ(screen.rows[0].competitor, 0); // 35, ahead of competitor 1 (35) by index
    EXPECT_EQ(screen.rows[0].total, 35);
    EXPECT_EQ(screen.rows[0].cells[0], "15 (2-2)");
    EXPECT_EQ(screen.rows[0].cells[1], "20 (1)");
    EXPECT_EQ(screen.rows[1].competitor, 1);
    EXPECT_EQ(screen.rows[2].competitor, 2); // 15, ahead of the player (15) by index
    EXPECT_TRUE(screen.rows[3].player);
    bool player_seen = false;
    for (const SeriesStandingsRow& row : screen.rows)
        if (row.player) {
            player_seen = true;
            EXPECT_STREQ(row.number, "7");
            EXPECT_EQ(row.total, 10 + 5);
            EXPECT_EQ(row.cells[0], "10 (4-3)");
        }
    EXPECT_TRUE(player_seen);
}

TEST(Series, ThreeMotosShowAllThreePlaces) {
    // The name is unquoted; there is one competitor with plate 5 and three events. Only the last
    // event has a non-zero round table, so all three are motos of a single round.
    std::string text = "Triple 1 Expert\n5\n3\n";
    for (int e = 0; e < 3; ++e)
        text += "M" + std::to_string(e) + " tarnwick 0 1\n" + points_line(10, 3) +
                points_line(e == 2 ? 20 : 0, 5);
    Series s;
    ASSERT_TRUE(parse(text, s));
    // Competitor 0 places 2nd, 1st and 2nd for 7+10+7 = 24 moto points. The player places 1st, 2nd
    // and 1st for 27, so the player takes 20 round points and the competitor 15.
    int32_t places[3] = {1, 0, 1};
    for (int e = 0; e < 3; ++e) {
        s.events[size_t(e)].finishing[0] = places[e];
        s.events[size_t(e)].finishing[1] = 1 - places[e];
    }
    s.events_done = 3;
    series_classify(s);
    SeriesStandings screen;
    series_standings(s, "1", screen);
    ASSERT_EQ(screen.rounds.size(), 1u);
    for (const SeriesStandingsRow& row : screen.rows)
        EXPECT_EQ(row.cells[0], row.player ? "20 (1-2-1)" : "15 (2-1-2)");
}

// Series found in the data at start-up, with their standings from the home folder.
struct SeriesFiles : testing::Test {
    TestHome home;
    void SetUp() override {
        search_paths_reset();
        series_state_reset();
        messages_clear();
        write_file(home.data_root() + "series/little.series", small_series());
        // Series files go under the data root, while standings are read from the home root. This
        // file declares three competitors but gives two plates and no events.
        write_file(home.data_root() + "series/broken.series", "\"Broken\" 3 Novice 1 2");
    }
    void TearDown() override {
        series_state_reset();
        messages_clear();
        search_paths_reset();
    }
};

TEST_F(SeriesFiles, FoundWithTheirStandingsAndDamagedOnesStartOver) {
    struct Case {
        const char* what;
        const char* standings; // null: no file
        int done;
        bool message;
    } cases[] = {
        {"no standings yet", nullptr, 0, false},
        {"two events done", "2 1 3 4 \n1 2 4 3 \n", 2, false},
        {"damaged", "2 1 3 4 \n1 2 9 3 \n", 0, true},
        {"cut off in a line", "2 1 3 4 \n1 2", 0, true},
    };
    // Each case first writes or removes the standings file, then clears search paths and messages
    // and discovers again. The events done and any message therefore come from this case's file
    // alone.
    for (const Case& c : cases) {
        std::string path = home.home_root() + "series/little.series_standings";
        if (c.standings)
            write_file(path, c.standings);
        else
            remove(path.c_str());
        search_paths_reset();
        messages_clear();
        series_discover(known_track, 0);
        ASSERT_EQ(g_series.size(), 1u) << "the broken series is left out";
        EXPECT_EQ(g_series[0].name, "Little Cup");
        EXPECT_EQ(g_series[0].events_done, c.done) << c.what;
        // message_line(0) may be null when nothing was reported, so it is read as an empty line.
        std::string message = message_line(0) ? message_line(0) : "";
        EXPECT_EQ(message.find("The standings of Little Cup are damaged") != std::string::npos, c.message)
            << c.what << ": " << message;
    }
}

TEST_F(SeriesFiles, ARecordedEventRewritesTheStandingsWhole) {
    series_discover(known_track, 0);
    ASSERT_EQ(g_series.size(), 1u);
    // Nothing raced: every rider keeps the last place.
    g_series_current = SeriesCurrent{0, 0};
    // Event 0 of series 0 is recorded with no race run, so every rider gets the last place, 4, and
    // the whole file is rewritten. The .tmp check requires that no temporary file is left beside
    // the standings.
    series_record_pending();
    EXPECT_EQ(g_series[0].events_done, 1);
    EXPECT_EQ(g_series_current.series, -1);
    std::string path = home.home_root() + "series/little.series_standings";
    EXPECT_EQ(read_file(path), "4 4 4 4 \n");
    EXPECT_FALSE(file_exists(path + ".tmp"));
    // An event that is not the next one records nothing.
    g_series_current = SeriesCurrent{0, 0};
    // events_done is already 1, so event 0 is not the next event. Nothing is recorded, but the
    // current event is still cleared.
    series_record_pending();
    EXPECT_EQ(g_series[0].events_done, 1);
    EXPECT_EQ(g_series_current.series, -1);
}

// Positions from a race: riders in the slots with their plates.
struct SeriesPositions : RaceFixture {
    Series s;
    void SetUp() override {
        RaceFixture::SetUp();
        identities_clear();
        ASSERT_TRUE(parse(small_series(), s));
        g_world.gate_drop_tick = 1000;
        g_world.clock = 5000;
        race_length_reset(0, 1);
    }
    void TearDown() override {
        identities_clear();
        RaceFixture::TearDown();
    }
    // Puts a rider of the given kind into the slot, with the kx125 bike, its mark ticks (-1 for a
    // missed gate) and a plate identity. The plate is what ties a robot to a series number.
    void add(int slot, SlotKind kind, const char* plate, const std::vector<int32_t>& ticks) {
        Rider& r = rider_in(slot, kind);
        r.bike.name = "kx125";
        set_marks(r, ticks);
        identity_set(g_identities[slot].plate, k_identity_plate, plate);
    }
};

TEST_F(SeriesPositions, TheFinalOrderPlacesThePlayerAndTheNumberedRobots) {
    add(0, Robot, "22", {1200, 1400, 1600});
    add(1, Local, "7", {1250, 1450, 1650});
    add(2, Robot, "21", {1300, 1500, 1700});
    add(3, Robot, "99", {1310, 1510, 1710}); // not in the series
    race_refresh();
    ASSERT_TRUE(g_race.results_final);
    int32_t positions[k_max_riders];
    // positions is indexed by competitor: 0 to 2 for plates 21, 22 and 23, then the player at
    // index 3, whatever slot each one rode in. Plate 99 has no index and is left out.
    series_positions(s, positions);
    EXPECT_EQ(positions[1], 0); // 22
    EXPECT_EQ(positions[3], 1); // the player
    EXPECT_EQ(positions[0], 2); // 21
    EXPECT_EQ(positions[2], 3); // 23 rode nowhere: the last place
}

TEST_F(SeriesPositions, BeforeTheResultsThePlayerCountsOnlyFinishedAndClean) {
    struct Case {
        const char* what;
        std::vector<int32_t> player;
        int32_t place;
    } cases[] = {
        {"finished clean", {1250, 1450, 1650}, 1},
        {"still riding", {1250, 1450}, 3},
        {"finished with a cut", {1250, -1, 1500}, 3},
    };
    // Each case starts from a reset race with the same clock. The slots are cleared at the end of
    // each case so that the next case adds its riders into empty slots.
    for (const Case& c : cases) {
        race_state_reset();
        g_world.gate_drop_tick = 1000;
        g_world.clock = 5000;
        race_length_reset(0, 1);
        add(0, Robot, "22", {1200, 1400, 1600});
        add(1, Local, "7", c.player);
        add(2, Robot, "21", {1300, 1500}); // still riding: the results are not final
        race_order_refresh();
        ASSERT_FALSE(g_race.results_final);
        int32_t positions[k_max_riders];
        series_positions(s, positions);
        // Robot 22 has finished ahead of the player, so a finished, clean player is position 1. A
        // player still riding, or one who missed a gate, drops to 3, the last place of the four.
        EXPECT_EQ(positions[3], c.place) << c.what;
        for (int slot : {0, 1, 2}) {
            timing_clear(g_slots[size_t(slot)].rider->timing);
            g_slots[size_t(slot)] = RiderSlot{};
        }
    }
}

} // namespace
