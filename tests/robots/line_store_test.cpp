// The racing-line store's pure pieces: sections from lap lists with markers, costs by mode, the
// replacement score and victim, turn circles, connections, chains and planned routes, pruning.
#include <gtest/gtest.h>

#include <cmath>

#include "race/race_fixture.h"
#include "robots/line_store.h"

namespace {

struct LineStoreTest : testing::Test {
    TimingGates gates;
    LineStore store;
    void SetUp() override {
        timing_layout_small(gates); // first lap 1, 2, 0; every lap 3, (1 marked), 2, 0
        line_store_create(store, gates);
    }
};

// A straight line of n points 10 ft apart along +x from (x0, 0, z0) at a speed.
RacingLine straight(float x0, float z0, int n, float speed = 30) {
    RacingLine l;
    for (int i = 0; i < n; ++i) {
        LinePoint p;
        p.x = x0 + 10.0f * float(i);
        p.z = z0;
        p.speed = speed;
        l.points.push_back(p);
    }
    l.time1 = 500;
    l.time2 = 1000;
    return l;
}

TEST_F(LineStoreTest, SectionsCountUnflaggedEntriesAndWrapRoundTheLap) {
    EXPECT_EQ(store.sections, 6);
    EXPECT_EQ(store.first_sections, 3);
    EXPECT_EQ(store.lap_sections, 3);
    struct Case {
        int passed, section, wrapped;
    } cases[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, // the lap's first entry
        {5, 4, 4},                                             // the marked entry ends no section
        {6, 5, 5}, {7, 6, 3}, {8, 7, 4}, {9, 7, 4}, {11, 9, 3}, {-1, 0, 0},
    };
    for (const Case& c : cases) {
        int s = section_of(gates, c.passed);
        EXPECT_EQ(s, c.section) << "passed " << c.passed;
        EXPECT_EQ(section_wrap(store, s), c.wrapped) << "passed " << c.passed;
    }
}

TEST_F(LineStoreTest, NoStoreWithoutAcceptedTiming) {
    gates.enabled = 0;
    line_store_create(store, gates);
    EXPECT_EQ(store.sections, 0);
    EXPECT_EQ(section_lines(store, 0), nullptr);
    EXPECT_EQ(line_victim(store, 0), -1);
}

TEST(LineCost, ByMode) {
    struct Case {
        int tested, faults, total1, mode, cost;
    } cases[] = {
        {5, 1, 5000, 0, 1106},    {5, 1, 5000, 1, 1121},
        {5, 1, 5000, 2, 1426},    {4, 0, 4000, 0, 1000000}, // too few runs to trust
        {4, 0, 4000, 1, 1000000}, {1, 0, 800, 2, 800},
        {0, 0, 0, 2, 1000000},    {0, 0, 0, 3, 0}, // untried: explore first
        {1, 0, 900, 3, 5000},     {2, 1, 900, 3, 7000},
        {1, 5, 900, 3, 100000},   {10, 40, 900, 3, 12000}, // 4 faults a run is still worth a try
    };
    for (const Case& c : cases) {
        RacingLine l;
        l.tested = c.tested;
        l.faults = c.faults;
        l.total_time1 = c.total1;
        EXPECT_EQ(line_cost(l, c.mode), c.cost) << c.tested << " " << c.faults << " mode " << c.mode;
    }
}

TEST_F(LineStoreTest, ReplacementScoreAndVictim) {
    RacingLine* s1 = section_lines(store, 1);
    s1[0] = straight(0, 0, 3);
    s1[0].time2 = 800;
    s1[1] = straight(1, 0, 3); // starts within 2 ft of line 0
    s1[1].time2 = 800;
    EXPECT_EQ(line_score(store, 1, 0), 1000);
    s1[1] = straight(0, 50, 3); // now both starts are their own
    EXPECT_EQ(line_score(store, 1, 0), 750);
    s1[0].faults = 1;
    EXPECT_EQ(line_score(store, 1, 0), (1000 + 640) * 3 / 4);
    s1[1].tested = 4;
    s1[1].faults = 1;
    s1[1].total_time2 = 4000;
    EXPECT_EQ(line_score(store, 1, 1), (640 / 5 + 1000) * 3 / 4);
    EXPECT_EQ(line_score(store, 1, 7), 1250000); // an empty slot always makes room
}

TEST_F(LineStoreTest, GoodLinesAreProtectedUntilTwentyThreeAreGood) {
    RacingLine* lines = section_lines(store, 2);
    for (int i = 0; i < k_lines_per_section; ++i) {
        lines[i] = straight(0, float(i) * 10, 3);
        lines[i].tested = 10;
        lines[i].total_time2 = 10 * (1000 + i);
    }
    // 22 good lines (faults below tested) and 23 bad ones: the slowest bad one goes.
    for (int i = 0; i < k_lines_per_section; ++i)
        lines[i].faults = i < 22 ? 0 : 20;
    lines[0].total_time2 = 10 * 5000; // slowest of all, but good
    int victim = line_victim(store, 2);
    EXPECT_GE(victim, 22);
    EXPECT_EQ(victim, 44);
    // With 23 good lines the good ones can go as well.
    lines[22].faults = 0;
    EXPECT_EQ(line_victim(store, 2), 0);
}

TEST(TurnCircle, CentreOfThreePointsAndStraightLines) {
    auto at = [](double angle) {
        LinePoint p;
        p.x = float(5 + 10 * std::cos(angle));
        p.z = float(7 + 10 * std::sin(angle));
        p.y = 3;
        return p;
    };
    LinePoint o = turn_circle_centre(at(0), at(0.5), at(1.2));
    EXPECT_NEAR(o.x, 5, 1e-3);
    EXPECT_NEAR(o.z, 7, 1e-3);
    EXPECT_EQ(o.y, 3);
    LinePoint a{}, b{}, c{};
    b.x = 10;
    c.x = 20;
    LinePoint far = turn_circle_centre(a, b, c);
    EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.z));
    EXPECT_GT(std::hypot(far.x - 5, far.z), 1e6);
    LinePoint same = turn_circle_centre(a, a, a); // one point thrice: no NaN
    EXPECT_TRUE(std::isfinite(same.x) && std::isfinite(same.z));
}

TEST(LineConnection, ContinuesOnTheCurveAtATakeableSpeed) {
    RacingLine from = straight(0, 0, 5, 30); // ends at x = 40 heading +x
    struct Case {
        const char* what;
        RacingLine to;
        bool connects;
    } cases[] = {
        {"straight on", straight(50, 0, 4, 30), true}, {"2 ft aside", straight(50, 2, 4, 30), true},
        {"4 ft aside", straight(50, 4, 4, 30), false}, {"much slower start", straight(50, 0, 4, 10), false},
        {"one point", straight(50, 0, 1, 30), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines_connect(from, c.to), c.connects) << c.what;
    EXPECT_FALSE(lines_connect(straight(0, 0, 2), straight(20, 0, 4))) << "two points give no curve";
}

TEST_F(LineStoreTest, ChainsAndRoutesFollowTheCheapestConnectedLines) {
    // Two lanes 30 ft apart through every section; lane 1 is faster in section 4.
    for (int s = 0; s < store.sections; ++s) {
        RacingLine* lines = section_lines(store, s);
        for (int lane = 0; lane < 2; ++lane) {
            RacingLine& l = lines[lane * 3];
            l = straight(float(s) * 50, float(lane) * 30, 5);
            l.tested = 10;
            l.total_time1 = 10 * 500;
            l.serial = ++store.serial_counter;
        }
    }
    section_lines(store, 4)[3].total_time1 = 10 * 300;
    // Lines on one straight continue each other (their turn circle is too large to tell), so each
    // lane closes its own lap; the lanes 30 ft apart never meet.
    const ChainCosts& c = chain_costs(store, 0, 2, 0);
    EXPECT_EQ(c.cost[0][0], 1000);
    EXPECT_EQ(c.cost[3][3], 1000);
    EXPECT_EQ(c.cost[0][3], k_no_chain);
    EXPECT_EQ(chain_back(c, 2, 0, 0), 0);
    EXPECT_EQ(chain_back(c, 2, 3, 3), 3);
    const ChainCosts& d = chain_costs(store, 3, 2, 0);
    EXPECT_EQ(d.cost[0][0], 1000);
    EXPECT_EQ(d.cost[3][3], 800);
    plan_routes(store);
    for (int mode = 0; mode < 3; ++mode)
        for (int s = 0; s < store.sections; ++s)
            EXPECT_EQ(store.routes[mode][size_t(s)], section_lines(store, s)[3].serial)
                << "mode " << mode << " section " << s << ": the faster lane, first lap included";
    // Tried only 4 times, the fast lane's last line is not trusted by mode 0, which goes round the
    // other lane; mode 2 trusts it for the chain but still plans no line it has not tried 5 times.
    section_lines(store, 5)[3].tested = 4;
    section_lines(store, 5)[3].total_time1 = 4 * 500;
    plan_routes(store);
    EXPECT_EQ(store.routes[0][5], section_lines(store, 5)[0].serial);
    EXPECT_EQ(store.routes[0][4], section_lines(store, 4)[0].serial);
    EXPECT_EQ(store.routes[2][4], section_lines(store, 4)[3].serial);
    EXPECT_EQ(store.routes[2][5], 0);
}

TEST_F(LineStoreTest, PlannedRouteTakesTheFasterLaneRoundAClosedLap) {
    // A store of one lap section and one first section whose lines all meet themselves: a circle.
    TimingGates g;
    memset(&g, 0, sizeof g);
    g.checkpoint_count = 1;
    g.first_lap.entries[g.first_lap.count++] = 0;
    g.normal_lap.entries[g.normal_lap.count++] = 0;
    g.enabled = 1;
    LineStore ring;
    line_store_create(ring, g);
    ASSERT_EQ(ring.sections, 2);
    auto circle = [](double radius, float speed) {
        RacingLine l;
        for (int i = 0; i < 36; ++i) {
            LinePoint p;
            double a = i * 0.17453292519943295;
            p.x = float(radius * std::cos(a));
            p.z = float(radius * std::sin(a));
            p.speed = speed;
            l.points.push_back(p);
        }
        return l;
    };
    for (int s = 0; s < 2; ++s) {
        RacingLine* lines = section_lines(ring, s);
        lines[0] = circle(100, 30);
        lines[1] = circle(120, 30);
        for (int i = 0; i < 2; ++i) {
            lines[i].tested = 5;
            lines[i].total_time1 = 5 * (i == 0 ? 900 : 700);
            lines[i].serial = ++ring.serial_counter;
        }
    }
    plan_routes(ring);
    EXPECT_EQ(ring.routes[0][1], section_lines(ring, 1)[1].serial);
    EXPECT_EQ(ring.routes[0][0], section_lines(ring, 0)[1].serial);
}

TEST_F(LineStoreTest, PruningThinsEverySectionOneLineAtATime) {
    for (int s : {1, 4}) { // a first-lap section and a lap section
        RacingLine* lines = section_lines(store, s);
        for (int i = 0; i < k_lines_per_section; ++i)
            lines[i] = straight(0, float(i) * 5, 4);
        // Two lines cross every other one.
        for (int k : {10, 20}) {
            lines[k].points[0].z = -10;
            lines[k].points[3].z = 400;
        }
    }
    lines_prune(store);
    for (int s : {1, 4}) {
        EXPECT_EQ(section_line_count(store, s), 43) << "section " << s;
        EXPECT_TRUE(section_lines(store, s)[10].points.empty() || section_lines(store, s)[20].points.empty());
    }
}

} // namespace
