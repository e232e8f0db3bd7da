// The results table: when it shows, its title, rows (places, plates, laps, gaps, best laps), the
// winner's time and the lines of riders charged for cutting; and the table drawn with the shipped font
// after a race, against its reference picture (preview build/previews/results-table.png).
#include "race/results_table.h"

#include "race/identity.h"
#include "race/results.h"
#include "race_fixture.h"
#include "render/font.h"
#include "render/render_fixture.h"
#include "render/texture_manager.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>

namespace {

// The gate-drop tick shared by every fixture here; the table's times and gaps are counted from it.
constexpr int32_t k_drop = 1000;

// Laps of 400 ticks in the small layout (F = 3, P = 4): marks every 100 ticks from the drop on.
std::vector<int32_t> clean(int32_t offset, int marks) {
    // Mark m falls at drop + offset + 100·(m+1), so clean(40, 7) gives 1140, 1240, …, 1740 and a
    // rider with the larger offset reaches each mark later.
    std::vector<int32_t> ticks;
    for (int m = 0; m < marks; ++m)
        ticks.push_back(k_drop + offset + 100 * (m + 1));
    return ticks;
}

// A race of two laps (final mark 6): six riders, one of them charged for a cut, one lapped.
void race_of_six(std::vector<Rider*>& made, const std::function<Rider&(int, SlotKind)>& rider_in) {
    struct Entry {
        int slot;
        const char* plate;
        std::vector<int32_t> ticks;
    } entries[] = {
        {0, "12", clean(0, 7)},
        {1, "7", clean(40, 7)},
        {2, "33", clean(75, 7)},
        {3, "5", {1100, 1200, -1, -1, 1450, 1500, 1600}}, // charged for two gates left out
        {4, "61", clean(20, 7)},
        {5, "99", clean(450, 3)}, // a lap down, over the line after the winner
    };
    (void)made;
    for (const Entry& e : entries) {
        Rider& r = rider_in(e.slot, Robot);
        r.bike.name = "kx125";
        // Marks set to -1 stand for gates not passed, which the results charge as a cut; rider 5's
        // three marks run from 1550 to 1750, so it is still a lap down when the winner's last mark
        // (1700) is behind it.
        RaceFixture::set_marks(r, e.ticks);
        identity_set(g_identities[e.slot].plate, k_identity_plate, e.plate);
    }
}

struct Table : RaceFixture {
    void SetUp() override {
        RaceFixture::SetUp();
        identities_clear();
        // Timing and the total race time count from this tick, so it must be set before any marks
        // are read.
        g_world.gate_drop_tick = k_drop;
        // Two laps with no time limit, which makes mark index 6 the finishing one.
        race_length_reset(0, 2);
    }
    void TearDown() override {
        identities_clear();
        RaceFixture::TearDown();
    }
};

TEST_F(Table, HiddenUntilTheLeaderHasFinished) {
    Rider& a = rider_in(0);
    // Five marks leave the only leader short of the final mark, so nobody has finished and the
    // table stays hidden.
    set_marks(a, clean(0, 5));
    rider_in(1);
    g_world.clock = 3000;
    race_refresh();
    ResultsTable t;
    results_table_build(0, t);
    EXPECT_FALSE(t.shown);
}

TEST_F(Table, UnofficialWhileRidersAreOutThenFinal) {
    Rider& a = rider_in(0);
    set_marks(a, clean(0, 7));
    identity_set(g_identities[0].plate, k_identity_plate, "12");
    Rider& b = rider_in(1);
    set_marks(b, clean(50, 5));
    identity_set(g_identities[1].plate, k_identity_plate, "7");
    g_world.clock = 3000;
    race_refresh();
    ResultsTable t;
    // Viewing slot 1 while that rider is still out: only finished riders get rows, and the viewed
    // flag marks none of them.
    results_table_build(1, t);
    ASSERT_TRUE(t.shown);
    EXPECT_FALSE(t.final);
    EXPECT_EQ(t.title, "Unofficial Results");
    ASSERT_EQ(t.rows.size(), 1u) << "only the finished";
    // Plates are padded to three characters and gaps to seven.
    EXPECT_EQ(t.rows[0].plate, " 12");
    EXPECT_EQ(t.rows[0].gap, "  0.000");
    EXPECT_FALSE(t.rows[0].viewed);

    // Once the second rider also finishes, the results become final and its row appears.
    set_marks(b, clean(50, 7));
    race_refresh();
    results_table_build(1, t);
    EXPECT_TRUE(t.final);
    EXPECT_EQ(t.title, "Final Results");
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1].place, 2);
    EXPECT_EQ(t.rows[1].laps, "L2");
    // 50 ticks at 128 ticks per second is 0.390625 s.
    EXPECT_EQ(t.rows[1].gap, "  0.391"); // 50 ticks behind
    // A 400-tick lap is 3.125 s at 128 ticks per second.
    EXPECT_EQ(t.rows[1].best_time, "0:03.125");
    EXPECT_EQ(t.rows[1].best_lap, "(2)");
    EXPECT_TRUE(t.rows[1].viewed);
    // The winner's last mark at 1700 is 700 ticks after the drop.
    EXPECT_EQ(t.total_time, "Total Race Time: 0:05.468");
    EXPECT_TRUE(t.penalties.empty());
}

TEST_F(Table, PenaltyLinesNameTheLapsTakenAndTheSeconds) {
    struct Case {
        int laps_taken;
        int32_t penalty;
        const char* line;
    } cases[] = {
        {0, 512, "  5 penalized 4.00 seconds for cutting track"},
        {1, 64, "  5 penalized 1 lap 0.50 seconds for cutting track"},
        {2, 0, "  5 penalized 2 laps 0.00 seconds for cutting track"},
    };
    Rider& a = rider_in(0);
    set_marks(a, clean(0, 7));
    identity_set(g_identities[0].plate, k_identity_plate, "5");
    g_world.clock = 3000;
    race_refresh();
    ASSERT_TRUE(g_race.results_final);
    // The stored order is edited after the refresh, so each build reads these values directly; 512
    // ticks print as 4.00 s and 64 as 0.50 s.
    for (const Case& c : cases) {
        g_results.order[0].laps_taken = c.laps_taken;
        g_results.order[0].penalty = c.penalty;
        ResultsTable t;
        results_table_build(0, t);
        ASSERT_EQ(t.penalties.size(), 1u);
        EXPECT_EQ(t.penalties[0], c.line);
    }
}

struct TablePicture : RenderTest {
    std::vector<Rider*> made;
    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        race_state_reset();
        identities_clear();
        // The small layout fills the shared gate data, which TearDown clears again with memset.
        timing_layout_small(g_track_objects.gates);
        g_world.gate_drop_tick = k_drop;
        race_length_reset(0, 2);
        use_shipped_data();
        load_fonts();
    }
    void TearDown() override {
        for (Rider* r : made) {
            timing_clear(r->timing);
            // Riders are built with placement new in kv_calloc memory, so each is destroyed by
            // hand and its memory returned with kv_free, after its timing is cleared.
            r->~Rider();
            kv_free(r);
        }
        memset(&g_track_objects.gates, 0, sizeof g_track_objects.gates);
        race_state_reset();
        identities_clear();
        if (window) purge_textures(true);
        RenderTest::TearDown();
    }
};

TEST_F(TablePicture, TheTableAfterARace) {
    ASSERT_NE(g_text_font.texture, 0u) << "the data set has no font";
    race_of_six(made, [&](int slot, SlotKind kind) -> Rider& {
        Rider* r = new (kv_calloc(1, sizeof(Rider))) Rider{};
        // Rider slots are 1-based while the g_slots index is 0-based.
        r->slot = slot + 1;
        made.push_back(r);
        g_slots[size_t(slot)] = RiderSlot{r, kind};
        return *r;
    });
    g_world.clock = 4000;
    race_refresh();
    ASSERT_TRUE(g_race.results_final);
    // The rider in slot 3 skipped two gates, so the final results must charge it.
    ASSERT_GT(results_final_of(3)->penalty, 0);

    glClearColor(0.18f, 0.32f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // An orthographic pixel projection with its origin at the bottom left; the translate then puts
    // the table 8 px in from the top-left corner and the scale makes one text unit 14 px.
    glOrtho(0, k_width, 0, k_height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glTranslatef(8, k_height - 8, 0);
    glScalef(14, 14, 1);
    // Title, headings, six rows, the race time and the cutter's line (wrapped onto a second line).
    EXPECT_EQ(results_table_draw(2), 1 + 1 + 6 + 1 + 2);
    std::vector<uint8_t> got = frame();
    write_preview("results-table", got, k_width, k_height);
    matches_reference("results-table", got, k_width, k_height, 1.0, 0.005);
}

} // namespace
