// Checks the built tracks' "timing_gates" files: the layout of the file, tarnwick's starting gate
// on its start straight, checkpoints across the course, and lap lists that a rider going round
// the course passes in order, counted the way the race counts marks.
#include "test_support.h"
#include "tools/data_set_support.h"
#include "tools/track_files_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

constexpr double k_pi = 3.14159265358979323846;

std::string built(const std::string& name) {
    return read_file(build_dir() + "/" + name);
}

TimingRecords timing_of(const std::string& folder) {
    TimingRecords timing;
    std::string error;
    EXPECT_TRUE(timing_read(built(folder + "/timing_gates"), timing, error)) << folder << ": " << error;
    return timing;
}

CentreLine tarnwick_centre() {
    return tarnwick_centre_line();
}

// The tile texture under (x, z), by the tile map and the "tileinfo" type list.
std::string tile_texture(const std::string& folder, const TerrainGrid& grid, double x, double z) {
    static std::map<std::string, std::vector<std::string>> names;
    if (!names.count(folder)) {
        std::istringstream in(built(folder + "/tileinfo"));
        std::string keyword, name, last;
        std::vector<std::string>& list = names[folder];
        while (in >> keyword) {
            if (keyword == "texture") in >> last;
            if (keyword == "addtile") list.push_back(last);
            if (keyword != "texture" && keyword != "addtile") std::getline(in, name);
        }
    }
    static std::map<std::string, std::string> maps;
    if (!maps.count(folder)) maps[folder] = built(folder + "/tilemap");
    int tiles = 1 << grid.size_log2;
    int col = int(x / (2 * grid.cell_size)), row = int(z / (2 * grid.cell_size));
    if (col < 0 || row < 0 || col >= tiles || row >= tiles) return "";
    uint8_t type = uint8_t(maps[folder][size_t(row) * size_t(tiles) + size_t(col)]);
    const std::vector<std::string>& list = names[folder];
    return type < list.size() ? list[type] : "";
}

bool grass_at(const std::string& folder, const TerrainGrid& grid, double x, double z) {
    std::string t = tile_texture(folder, grid, x, z);
    return t.substr(t.rfind('/') + 1).rfind("grass", 0) == 0;
}

// The race's counting of marks for one rider, as an independent model: the gate sequence is the
// first-lap entries followed by the per-lap entries repeating; a rider passes mark m when it is
// within the checkpoint's reach of its centre point and on the far side of it.
struct MarkCounter {
    explicit MarkCounter(const TimingRecords& timing) : t(timing) {}
    const TimingRecords& t;
    long passed = 0;
    std::vector<long> ticks;
    long F() const { return long(t.first_lap.size()); }
    long P() const { return long(t.normal_lap.size()); }
    const CheckpointRecord& gate(long m) const {
        long entry = m < F() ? t.first_lap[size_t(m)] : t.normal_lap[size_t((m - F()) % P())];
        return t.checkpoints[size_t(entry % 100000)];
    }
    bool inside(long m, double x, double z) const {
        const CheckpointRecord& c = gate(m);
        double dx = x - c.x, dz = z - c.z;
        return dx * dx + dz * dz <= c.width * c.width && dx * c.dx + dz * c.dz >= 0;
    }
    bool missing(long m) const { return m >= long(ticks.size()) || ticks[size_t(m)] == -1; }
    void update(double x, double z, long tick) {
        bool gap = false;
        for (long i : {-3L, -2L, 0L, 1L, 2L}) {
            long m = passed + i;
            if (m < 0) continue;
            if (missing(m)) gap = true;
            if (inside(m, x, z)) {
                if (!gap && i < 0) continue;
                if (long(ticks.size()) <= m) ticks.resize(size_t(m) + 1, -1);
                ticks[size_t(m)] = tick;
                passed = m + 1;
                return;
            }
            bool finish_line = m + 1 - F() >= 0 && (m + 1 - F()) % P() == 0;
            if (finish_line && missing(m)) return;
        }
    }
    long laps() const { return passed < F() ? 0 : (passed - F()) / P() + 1; }
};

TEST(TimingGates, FilesFollowTheLayoutAndAreAccepted) {
    for (const char* folder : {"tracks/tarnwick", "tracks/testbed"}) {
        SCOPED_TRACE(folder);
        TimingRecords t = timing_of(folder);
        ASSERT_FALSE(t.checkpoints.empty());
        EXPECT_LE(t.slots.size(), 160u);
        EXPECT_LE(t.checkpoints.size(), 256u);
        for (const std::vector<long>* list : {&t.first_lap, &t.normal_lap}) {
            ASSERT_FALSE(list->empty());
            EXPECT_LE(list->size(), 256u);
            int plain = 0;
            for (long entry : *list) {
                EXPECT_GE(entry, 0);
                EXPECT_LT(entry % 100000, long(t.checkpoints.size())) << "an index the reader would lower";
                plain += entry < 100000;
            }
            EXPECT_GT(plain, 0) << "a list of marked entries only is refused";
        }
        // The lap ends at the finish line, which both lists end with.
        EXPECT_EQ(t.first_lap.back() % 100000, t.normal_lap.back() % 100000);
        for (const GateSlotRecord& s : t.slots) {
            EXPECT_TRUE(s.names.empty()) << "gate lines use the stock gate piece";
            EXPECT_GE(s.angle, -k_pi);
            EXPECT_LE(s.angle, k_pi);
        }
        for (const CheckpointRecord& c : t.checkpoints) {
            EXPECT_GT(c.width, 0);
            // The direction runs from the centre point to the tip of the reach.
            EXPECT_NEAR(std::hypot(c.dx, c.dz), c.width, 0.01);
        }
    }
}

TEST(TimingGates, TarnwickGateStandsOnTheStartStraight) {
    TimingRecords t = timing_of("tracks/tarnwick");
    CentreLine centre = tarnwick_centre();
    TerrainGrid grid;
    ASSERT_TRUE(terrain_grid_read(built("tracks/tarnwick/terrain.hf"), grid));
    ASSERT_GE(t.slots.size(), 40u);
    CentrePoint gate = centre.at(centre.gate_s);
    double heights_lo = 1e9, heights_hi = -1e9;
    for (size_t i = 0; i < t.slots.size(); ++i) {
        const GateSlotRecord& s = t.slots[i];
        SCOPED_TRACE("slot " + std::to_string(i));
        // Every rider faces along the straight.
        double fx = -std::sin(s.angle), fz = -std::cos(s.angle);
        EXPECT_GT(fx * gate.dx + fz * gate.dz, 0.999);
        // The slot, its gate piece 3 ft ahead and the rider's place just behind it are all on
        // the dirt of the start pad, behind the gate line.
        double along = 0, lateral = 0;
        centre.project(s.x, s.z, along, lateral);
        EXPECT_LT(along, centre.gate_s);
        EXPECT_GT(along, centre.gate_s - 10);
        for (double ahead : {3.0, 0.0, -0.625, -3.0}) {
            double x = s.x + fx * ahead, z = s.z + fz * ahead;
            EXPECT_FALSE(grass_at("tracks/tarnwick", grid, x, z)) << ahead;
            EXPECT_LT(std::fabs(lateral), centre.at(along).half_width - 3);
        }
        // Level ground along the lane.
        double h0 = grid.height_at(s.x + fx * 3, s.z + fz * 3),
               h1 = grid.height_at(s.x - fx * 3, s.z - fz * 3);
        EXPECT_LT(std::fabs(h0 - h1) / 6, 0.05);
        heights_lo = std::min(heights_lo, grid.height_at(s.x, s.z));
        heights_hi = std::max(heights_hi, grid.height_at(s.x, s.z));
        // No two lanes overlap: a gate piece is 3.2 ft wide.
        for (size_t k = i + 1; k < t.slots.size(); ++k)
            EXPECT_GE(std::hypot(t.slots[k].x - s.x, t.slots[k].z - s.z), 3.3) << "slot " << k;
    }
    EXPECT_LT(heights_hi - heights_lo, 1.0) << "the row stands on level ground";
}

TEST(TimingGates, TarnwickCheckpointsCrossTheCourse) {
    TimingRecords t = timing_of("tracks/tarnwick");
    CentreLine centre = tarnwick_centre();
    std::vector<double> places;
    for (size_t i = 0; i < t.checkpoints.size(); ++i) {
        const CheckpointRecord& c = t.checkpoints[i];
        SCOPED_TRACE("checkpoint " + std::to_string(i));
        double s = 0, lateral = 0;
        centre.project(c.x, c.z, s, lateral);
        EXPECT_LT(std::fabs(lateral), 1.0) << "its centre lies on the centre line";
        CentrePoint p = centre.at(s);
        EXPECT_GT((c.dx * p.dx + c.dz * p.dz) / c.width, 0.95) << "it faces along the course";
        EXPECT_GE(c.width, p.half_width + 2) << "it reaches past both edges";
        // No other part of the course comes within its reach: the distance from its centre to
        // each slice across the track further along the lap.
        for (const CentrePoint& q : centre.points) {
            double gap = std::fabs(q.s - s);
            gap = std::min(gap, centre.length - gap);
            if (gap < 3 * c.width) continue;
            double rx = -q.dz, rz = q.dx; // across the track
            double l = std::clamp((c.x - q.x) * rx + (c.z - q.z) * rz, -q.half_width, q.half_width);
            EXPECT_GT(std::hypot(q.x + rx * l - c.x, q.z + rz * l - c.z), c.width) << "near s = " << q.s;
        }
        places.push_back(s);
    }
    // Every section of the course (as the builder reports them) holds a checkpoint.
    int sections = 0;
    for (const std::string& line : lines_of(built("previews/tarnwick.txt"))) {
        double start = 0, length = 0;
        if (sscanf(line.c_str(), "section %lf ft, %lf ft long", &start, &length) != 2) continue;
        ++sections;
        bool found = false;
        for (double s : places)
            found = found || (s >= start && s < start + length);
        EXPECT_TRUE(found) << "no checkpoint in " << line;
    }
    EXPECT_GE(sections, 10);
    // Checkpoints go round the lap in their numbered order; the longest gaps are over the jumps
    // and the whoops, where none stands.
    for (size_t i = 1; i < places.size(); ++i)
        EXPECT_GT(places[i], places[i - 1]);
    for (size_t i = 0; i < places.size(); ++i) {
        double next = i + 1 < places.size() ? places[i + 1] : places[0] + centre.length;
        EXPECT_LE(next - places[i], 250) << "after checkpoint " << i;
    }
}

// Riders leave the gate along the centre line and along both sides of the track and go round
// three times: each passes every mark of both lists in turn, none is skipped, and each lap ends
// at the finish line.
TEST(TimingGates, TarnwickLapsFollowTheCourse) {
    TimingRecords t = timing_of("tracks/tarnwick");
    CentreLine centre = tarnwick_centre();
    ASSERT_FALSE(t.slots.empty());
    const CheckpointRecord& finish = t.checkpoints[size_t(t.first_lap.back() % 100000)];
    double finish_s = 0, unused = 0;
    centre.project(finish.x, finish.z, finish_s, unused);
    // The first lap begins with the first checkpoint past the gate.
    double first_s = 0;
    centre.project(t.checkpoints[size_t(t.first_lap[0])].x, t.checkpoints[size_t(t.first_lap[0])].z, first_s,
                   unused);
    for (const CheckpointRecord& c : t.checkpoints) {
        double s = 0;
        centre.project(c.x, c.z, s, unused);
        EXPECT_FALSE(s > centre.gate_s && s < first_s)
            << "a checkpoint between the gate and the first lap's first";
    }
    for (double side : {-0.85, 0.0, 0.85}) {
        SCOPED_TRACE("across the track at " + std::to_string(side));
        MarkCounter counter(t);
        std::vector<double> finishes;
        double start = centre.gate_s - 3.6; // where the front row waits
        long tick = 0;
        for (double s = start; s < start + 3 * centre.length + 200 && counter.laps() < 3; s += 0.5, ++tick) {
            CentrePoint p = centre.at(s);
            double lateral = side * p.half_width;
            long before = counter.laps();
            counter.update(p.x - p.dz * lateral, p.z + p.dx * lateral, tick);
            if (counter.laps() > before) finishes.push_back(std::fmod(s, centre.length));
        }
        ASSERT_EQ(counter.laps(), 3);
        ASSERT_EQ(finishes.size(), 3u);
        for (double s : finishes) {
            double d = std::fmod(s - finish_s + centre.length, centre.length);
            EXPECT_LT(d, 2.0) << "lap counted at s = " << s << ", the finish is at " << finish_s;
        }
        for (size_t m = 0; m < counter.ticks.size(); ++m)
            EXPECT_GE(counter.ticks[m], 0) << "mark " << m << " skipped";
    }
}

// The test track: a lap of four lines round the flat part of the field, counted twice.
TEST(TimingGates, TestbedHasASmallGateAndALapOfFourCheckpoints) {
    TimingRecords t = timing_of("tracks/testbed");
    ASSERT_GE(t.slots.size(), 2u);
    ASSERT_EQ(t.checkpoints.size(), 4u);
    MarkCounter counter(t);
    const GateSlotRecord& slot = t.slots[0];
    EXPECT_NEAR(slot.angle, -k_pi / 2, 1e-6) << "facing +x";
    // From the gate east along z = 100, then anticlockwise round x 20 … 150, z 40 … 100.
    const double corners[5][2] = {{150, 100}, {150, 40}, {20, 40}, {20, 100}, {150, 100}};
    double x = slot.x - 0.625, z = 100;
    long tick = 0;
    for (int lap = 0; lap < 2; ++lap)
        for (int c = 0; c < (lap == 0 ? 5 : 4); ++c) { // the second lap ends at the finish
            while (std::hypot(corners[c][0] - x, corners[c][1] - z) > 0.25) {
                double d = std::hypot(corners[c][0] - x, corners[c][1] - z);
                x += (corners[c][0] - x) / d * 0.25, z += (corners[c][1] - z) / d * 0.25;
                counter.update(x, z, tick++);
            }
        }
    EXPECT_EQ(counter.laps(), 2);
    for (long m : counter.ticks)
        EXPECT_GE(m, 0);
}

} // namespace
