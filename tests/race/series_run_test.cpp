// The shipped series run headless from its first event to its last: every event set up through the
// series (its line-up, track, length and robot skill) and raced on a schedule through the track's
// checkpoints with the game's race control, its result recorded when the results go final. The
// standings file then holds a full set of places per event, reads back the same, and the points add up:
// each rider's total is the sum of its rounds, and every round hands out exactly its points table.
#include "race/race.h"
#include "race/race_reset.h"
#include "race/results.h"
#include "race/series.h"

#include "data/search_paths.h"
#include "scheduled_race.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/shapes.h"
#include "test_support.h"
#include "track/track_hooks.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

const char* const k_folders[] = {"tracks/tarnwick", "tracks/testbed"};

int shipped_track(const char* folder) {
    for (int i = 0; i < 2; ++i)
        if (std::string(k_folders[i]) == folder ||
            std::string(k_folders[i]) == std::string("tracks/") + folder)
            return i;
    return -1;
}

RaceSetupContext g_context;
int g_selected = -1;

void select_track(int track) {
    g_selected = track;
}

int reset_race(const Lineup& lineup, int32_t minutes, int32_t laps, int skill) {
    g_context.wanted_track = k_folders[g_selected];
    RaceResetRequest request;
    request.lineup = &lineup;
    request.minutes = minutes;
    request.laps = laps;
    request.skill = skill;
    return race_reset(request, g_context);
}

struct ShippedSeries : testing::Test {
    TestHome home;
    ScopedEnv data{"KV_HOME", build_dir().c_str()};

    void SetUp() override {
        search_paths_reset();
        track_state_reset();
        track_hooks_reset();
        shape_cache_reset();
        sim_install_track_hooks();
        race_state_reset();
        race_setup_state_reset();
        series_state_reset();
        ASSERT_TRUE(world_create());
        g_context = RaceSetupContext{};
        g_context.player.bike = "450sxf(2016)";
        g_context.player.plate = "1";
        g_context.player.name = "Player";
    }
    void TearDown() override {
        race_free_riders(false);
        track_state_reset();
        world_destroy();
        track_hooks_reset();
        shape_cache_reset();
        race_state_reset();
        race_setup_state_reset();
        series_state_reset();
        search_paths_reset();
    }
};

TEST_F(ShippedSeries, AWholeSeriesRunHeadlessGivesStandingsThatAddUp) {
    series_discover(shipped_track, 0);
    ASSERT_EQ(g_series.size(), 1u) << "the data set ships one series";
    const Series& series = g_series[0];
    int events = int(series.events.size());
    int n = series.competitors;
    ASSERT_GE(events, 3);
    int rounds = 0, motos_in_a_round = 0;
    for (int e = 0, run = 0; e < events; ++e) {
        ++run;
        if (series_round_end(series.events[size_t(e)])) {
            ++rounds;
            motos_in_a_round = std::max(motos_in_a_round, run);
            run = 0;
        }
    }
    EXPECT_GE(rounds, 2);
    EXPECT_GE(motos_in_a_round, 2) << "a round of several motos";

    SeriesStartHooks hooks;
    hooks.select_track = select_track;
    hooks.reset_race = reset_race;
    for (int e = 0; e < events; ++e) {
        const SeriesEvent& event = series.events[size_t(e)];
        ASSERT_EQ(series_start_next_event(0, true, hooks), 1) << event.name;
        EXPECT_EQ(g_series_current.series, 0);
        EXPECT_EQ(g_series_current.event, e);
        EXPECT_EQ(g_track.name, k_folders[event.track_index]) << event.name;
        EXPECT_EQ(g_race.laps, event.laps);
        int riders = 0;
        for (const RiderSlot& s : g_slots)
            riders += s.rider != nullptr;
        ASSERT_EQ(riders, n + 1) << event.name;
        // A different winner each event: the rider order rotates with the event.
        bool final = run_scheduled_race(
            [&](int slot, int) { return int32_t(60 + ((slot * 7 + e * 11) % 17) * 3); }, 200000);
        ASSERT_TRUE(final) << event.name;
        EXPECT_EQ(series.events_done, e + 1) << "recorded once the results were final";
        EXPECT_EQ(g_series_current.series, -1);
    }
    EXPECT_EQ(series_start_next_event(0, true, hooks), 0) << "every event done";

    // The file: a line per event with every place once.
    std::string text = read_file(home.home_root() + series.path + "_standings");
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::istringstream values(line);
        std::set<int> places;
        int v, read = 0;
        while (values >> v) {
            places.insert(v);
            ++read;
        }
        EXPECT_EQ(read, n + 1) << line;
        EXPECT_EQ(int(places.size()), n + 1) << "every rider placed once: " << line;
        EXPECT_EQ(*places.begin(), 1);
        EXPECT_EQ(*places.rbegin(), n + 1);
        ++count;
    }
    EXPECT_EQ(count, events);

    // The points add up.
    SeriesStandings screen;
    series_standings(series, "1", screen);
    int64_t handed_out = 0, totals = 0;
    for (const SeriesRound& round : screen.rounds)
        for (int p = 0; p <= n; ++p)
            handed_out += series_points(series.events[size_t(round.last_event)].round_points, p);
    for (const SeriesStandingsRow& row : screen.rows) {
        int32_t sum = 0;
        for (const std::string& cell : row.cells)
            sum += std::stoi(cell);
        EXPECT_EQ(row.total, sum) << row.number;
        totals += row.total;
    }
    EXPECT_EQ(totals, handed_out);
    EXPECT_GE(screen.rows[0].total, screen.rows.back().total);

    // Read back at the next start-up: the same places and positions.
    std::vector<SeriesEvent> kept = series.events;
    series_discover(shipped_track, 0);
    ASSERT_EQ(g_series.size(), 1u);
    EXPECT_EQ(g_series[0].events_done, events);
    for (int e = 0; e < events; ++e)
        for (int i = 0; i <= n; ++i) {
            EXPECT_EQ(g_series[0].events[size_t(e)].finishing[i], kept[size_t(e)].finishing[i]);
            EXPECT_EQ(g_series[0].events[size_t(e)].overall[i], kept[size_t(e)].overall[i]);
        }
}

} // namespace
