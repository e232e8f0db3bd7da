// Lines files: the round trip, corrupt files refused whole with the store left empty, statistics
// halved on reading, and the store's persistence across race set-ups (kept on the same track and
// skill, written back when learning is on, also when the track had no file yet).
#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "data/search_paths.h"
#include "data/stream.h"
#include "race/race_fixture.h"
#include "robots/line_store.h"
#include "robots/lines_file.h"
#include "robots/robot_race.h"
#include "test_support.h"

namespace {

// Each test starts from a store built on the small layout's six sections and an empty message
// list, so the first message a test reads comes from its own load.
struct LinesFileTest : testing::Test {
    TimingGates gates;
    LineStore store;
    void SetUp() override {
        timing_layout_small(gates); // 6 sections
        line_store_create(store, gates);
        messages_clear();
    }
    // Parses the text as a lines file from memory into the fixture's store and closes the stream
    // on success and refusal alike; the result is the reader's verdict.
    bool read_text(const std::string& text) {
        DataStream* s = stream_open_memory(text.data(), text.size());
        bool ok = lines_read_stream(store, s, "test");
        stream_close(s);
        return ok;
    }
    // Sums the filled slots of every section, so a refused file must show 0 here and the one
    // accepted case exactly 1.
    int total_lines() const {
        int n = 0;
        for (int s = 0; s < store.sections; ++s)
            n += section_line_count(store, s);
        return n;
    }
};

// Each point differs in x, and point 1 carries a negative speed, so the round trip must keep the
// sign; every statistic is non-zero, so a field dropped on the way would show.
RacingLine sample_line(int points, float base) {
    RacingLine l;
    for (int i = 0; i < points; ++i) {
        LinePoint p;
        p.x = base + float(i);
        p.y = 2.5f;
        p.z = -base;
        p.speed = i == 1 ? -40.25f : 40.5f;
        p.roll = 0.125f;
        l.points.push_back(p);
    }
    l.time1 = 700;
    l.time2 = 1500;
    l.tested = 6;
    l.best_time1 = 650;
    l.best_time2 = 1400;
    l.total_time1 = 4200;
    l.total_time2 = 9000;
    l.faults = 2;
    return l;
}

// Section 0 gets one line and section 5 two, one of them in slot 44, the section's last slot, so
// writing must walk the whole section.
TEST_F(LinesFileTest, RoundTrip) {
    TempFolder folder;
    section_lines(store, 0)[3] = sample_line(4, 10);
    section_lines(store, 5)[0] = sample_line(2, 20);
    section_lines(store, 5)[44] = sample_line(3, 30);
    std::string path = folder / "lines_expert";
    ASSERT_TRUE(lines_write_file(store, path));
    // A successful write leaves no file under the temporary name beside the real one.
    EXPECT_FALSE(file_exists(path + ".tmp"));
    LineStore back;
    line_store_create(back, gates);
    DataStream* s = stream_open(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(lines_read_stream(back, s, "back"));
    stream_close(s);
    // Slots are written in order and read into the first slots of their section.
    struct Case {
        int section, slot_written, slot_read;
    } cases[] = {{0, 3, 0}, {5, 0, 0}, {5, 44, 1}};
    for (const Case& c : cases) {
        const RacingLine& a = section_lines(store, c.section)[c.slot_written];
        const RacingLine& b = section_lines(back, c.section)[c.slot_read];
        ASSERT_EQ(a.points.size(), b.points.size());
        for (size_t i = 0; i < a.points.size(); ++i) {
            EXPECT_FLOAT_EQ(a.points[i].x, b.points[i].x);
            EXPECT_FLOAT_EQ(a.points[i].speed, b.points[i].speed);
            EXPECT_FLOAT_EQ(a.points[i].roll, b.points[i].roll);
        }
        EXPECT_EQ(a.time2, b.time2);
        EXPECT_EQ(a.tested, b.tested);
        EXPECT_EQ(a.total_time1, b.total_time1);
        EXPECT_EQ(a.faults, b.faults);
        // Serials are not carried by the file but handed out on reading: three lines read take the
        // counter to 3.
        EXPECT_NE(b.serial, 0);
    }
    EXPECT_EQ(back.serial_counter, 3);
    EXPECT_EQ(section_line_count(back, 1), 0);
}

TEST_F(LinesFileTest, CorruptFilesAreRefusedWholeAndLeaveTheStoreEmpty) {
    // One line as the file lays it out: a point count, time1, time2, tested, best_time1,
    // best_time2, total_time1, total_time2 and faults, then one "[x y z] speed roll" row per
    // point.
    const std::string good_line = "2 700 1500 0 1000000 1000000 0 0 0\n[1 2 3] 4 0.5\n[2 2 3] 4 0.5\n";
    // Five empty sections; with the one holding good_line they make the six the header announces.
    const std::string empty_rest = "0\n0\n0\n0\n0\n";
    struct Case {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"a good file", "ct03 6\n1\n" + good_line + empty_rest, true},
        {"no header", "ct02 6\n" + empty_rest, false},
        {"another section count", "ct03 7\n1\n" + good_line + empty_rest + "0\n", false},
        {"huge line count", "ct03 6\n2000000000\n" + good_line, false},
        {"huge point count", "ct03 6\n1\n2147483647 700 1500 0 0 0 0 0 0\n[1 2 3] 4 0.5\n" + empty_rest,
         false},
        {"point count past the end", "ct03 6\n1\n3 700 1500 0 0 0 0 0 0\n[1 2 3] 4 0.5\n", false},
        {"line count past the end", "ct03 6\n3\n" + good_line, false},
        {"negative point count", "ct03 6\n1\n-2 700 1500 0 0 0 0 0 0\n" + empty_rest, false},
        {"negative tests", "ct03 6\n1\n2 700 1500 -1 0 0 0 0 0\n[1 2 3] 4 0.5\n[2 2 3] 4 0.5\n" + empty_rest,
         false},
        {"a point that does not scan",
         "ct03 6\n1\n2 700 1500 0 0 0 0 0 0\n[1 2 x] 4 0.5\n[2 2 3] 4 0.5\n" + empty_rest, false},
        {"junk after the last section", "ct03 6\n1\n" + good_line + empty_rest + "junk", false},
        {"a section missing", "ct03 6\n1\n" + good_line + "0\n0\n", false},
        {"binary junk", std::string("ct03 6\n\x01\xff\x00\x7f", 11), false},
        {"a point far off the track", "ct03 6\n1\n1 700 1500 0 0 0 0 0 0\n[1e30 2 3] 4 0.5\n" + empty_rest,
         false},
        {"a point that is not a number", "ct03 6\n1\n1 700 1500 0 0 0 0 0 0\n[1 2 3] nan 0.5\n" + empty_rest,
         false},
    };
    // The store is cleared before each case so that a refusal shows as zero lines, not as the line
    // kept from an earlier good case.
    for (const Case& c : cases) {
        line_store_clear(store);
        EXPECT_EQ(read_text(c.text), c.read) << c.what;
        EXPECT_EQ(total_lines(), c.read ? 1 : 0) << c.what;
    }
}

TEST_F(LinesFileTest, GrownStatisticsAreHalvedKeepingTheirAverages) {
    // 131072 tests, totals of 1000 and 2000 ticks a test, and 8 faults.
    std::string text =
        "ct03 6\n1\n1 700 1500 131072 600 1400 131072000 262144000 8\n[1 2 3] 4 0.5\n0\n0\n0\n0\n0\n";
    ASSERT_TRUE(read_text(text));
    const RacingLine& l = section_lines(store, 0)[0];
    // Tests and faults are both divided by four, 131072 to 32768 and 8 to 2, while both totals
    // keep their per-test averages.
    EXPECT_EQ(l.tested, 32768);
    EXPECT_EQ(l.faults, 2);
    EXPECT_EQ(l.total_time1 / l.tested, 1000);
    EXPECT_EQ(l.total_time2 / l.tested, 2000);
    // A single test cannot be halved, yet normalising still bounds the grown total and fault
    // count.
    RacingLine capped;
    capped.tested = 1;
    capped.total_time2 = 2000000000;
    capped.faults = 1000000;
    line_normalise(capped);
    EXPECT_LE(capped.total_time2, 100000000);
    EXPECT_LE(capped.faults, 65535);
}

// The store's life across race set-ups, through the data folders.
struct LinesPersistenceTest : LinesFileTest {
    TestHome home;
    // The persistence tests work on the global store and the real search paths, so both start from
    // scratch and robot state is reset again afterwards.
    void SetUp() override {
        LinesFileTest::SetUp();
        robots_state_reset();
        search_paths_reset();
    }
    void TearDown() override { robots_state_reset(); }
};

TEST_F(LinesPersistenceTest, LearnedLinesSurviveResetsAndAreWrittenWhenLearning) {
    const std::string track = "tracks/mini";
    // Without a file the load reports false but still builds an empty six-section store from the
    // gates, which the next lines fill by hand.
    EXPECT_FALSE(robot_lines_load(track, 0, gates)) << "no file yet";
    ASSERT_EQ(g_line_store.sections, 6);
    section_lines(g_line_store, 2)[0] = sample_line(3, 5);
    g_line_store.learned = true;
    // A set-up without learning on: nothing written, but the lines stay for the next race.
    robot_lines_remember(false);
    EXPECT_FALSE(file_exists(home.home_root() + "tracks/mini/lines_novice"));
    // Same track and skill: the load keeps the lines held in memory and reports true, with no file
    // written.
    EXPECT_TRUE(robot_lines_load(track, 0, gates));
    EXPECT_EQ(section_line_count(g_line_store, 2), 1);
    // With learning on the lines are written, although the track had no file.
    robot_lines_remember(true);
    // Skill 0 writes lines_novice; skill 1 reads lines_amateur.
    ASSERT_TRUE(file_exists(home.home_root() + "tracks/mini/lines_novice"));
    // Another skill reads its own (missing) file: empty; back to novice reads the file written.
    EXPECT_FALSE(robot_lines_load(track, 1, gates));
    EXPECT_TRUE(robot_lines_load(track, 0, gates));
    EXPECT_EQ(section_line_count(g_line_store, 2), 1);
    EXPECT_EQ(section_lines(g_line_store, 2)[0].points.size(), 3u);
}

TEST_F(LinesPersistenceTest, ACorruptFileInTheHomeFolderIsReportedAndIgnored) {
    // The line claims 999999 points but only one point row follows, so the whole file is refused.
    write_file(home.home_root() + "tracks/mini/lines_amateur",
               "ct03 6\n1\n999999 1 1 1 1 1 1 1 1\n[1 2 3] 4 5\n");
    // The refused home file counts as no lines: the load returns false, and the first message says
    // it was refused.
    EXPECT_FALSE(robot_lines_load("tracks/mini", 1, gates));
    EXPECT_NE(std::string(message_line(0)).find("refused"), std::string::npos) << message_line(0);
}

} // namespace
