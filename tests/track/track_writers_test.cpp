// The editor's writers: each writes its file under a temporary name, renames it into place, and what
// it writes reads back to the same objects.
#include "track_fixture.h"

#include <cmath>
#include <cstring>
#include <random>

namespace {

// The writers put their files in the home folder's copy of track "fix", so written() builds paths
// there rather than under the fixture's dir.
struct TrackWriters : TrackTest {
    std::string written(const char* file) { return home.home_root() + "tracks/fix/" + file; }
};

// Bitwise equality, so that -0 and 0 differ and every last bit counts.
bool same_float(float a, float b) {
    // Because memcmp compares the bytes, two NaNs with the same bits also compare equal here.
    return memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(TrackWriters, WhatIsWrittenReadsBackTheSame) {
    // There are two starting slots. The first gives only position and angle, so it gets stock
    // names. The second names its model, "null" for no texture, and a shape. The file also has two
    // checkpoints and both lap lists.
    put("timing_gates", "startinggate:\n"
                        "[ 20 0 30 ] 0\n"
                        "[ 24 0.5 30 ] 1.5 @post.jm null @post.shp\n"
                        "checkpoints:\n"
                        "8 [ 40 0 40 ] [ 0 0 -1 ]\n"
                        "8 [ 40 0 20 ] [ -1 0 0 ]\n"
                        "firstlap:\n0 100001 1\n"
                        "normallap:\n1 0\n");
    // The second and third billboards carry a colour between '#' marks ahead of the texture name.
    put("billboards", "[ 5 1 5 ] 8 0.5 @tree.png\n[ 6 0 70 ] 8 0.5 #00ff80#@tree.png\n"
                      "[ 7 0 7 ] 3 1 #ffffff#@white.png\n");
    // The second statue has "null" for both texture and shape, which must survive the round trip
    // as "null".
    put("statues", "[ 30 0 50 ] 0.5 @hay.jm @hay.png @hay.shp\n[ 34 2 50 ] 4 @sign.jm null null\n");
    put("flaggers", "[ 10 0 10 ] [ 20 0 10 ] 6 0.5 2 @s1.png @s2.png @s3.png @s4.png @s5.png\n");
    ASSERT_EQ(load(), 1);
    // Values that "%f" would not keep: the writers must still give them back exactly.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-3000, 3000);
    // The first file statue is the hay statue. Values like 1e-7 would print as 0.000000 with six
    // decimals, so they only come back if the writer prints enough digits.
    Statue& hay = g_track_objects.statues[g_track_objects.file_statues_from];
    hay.x = 1.00000012f;
    hay.y_offset = 1e-7f;
    hay.angle = 0.123456789f;
    Billboard& tree = g_track_objects.billboards[g_track_objects.file_billboards_from];
    tree.x = any(random);
    tree.size = 0.000123456f;
    g_track_objects.gates.slots[0].angle = -3.1415925f;
    g_track_objects.gates.checkpoints[1].radius = 1234.5677f;
    g_track_objects.gates.checkpoints[1].direction[0] = -0.33333334f;

    // The snapshot keeps the counts and gate values. The names are copied out below as std::string
    // because the reload frees the loaded strings.
    TrackObjects before = g_track_objects;
    int file_billboards = before.billboards.count - before.file_billboards_from;
    int file_statues = before.statues.count - before.file_statues_from;
    // Copies of what is compared, since the reload frees the loaded records.
    struct B {
        float x, y_offset, z, size, aspect;
        uint8_t colour[4];
        std::string name;
    };
    struct S {
        float x, y_offset, z, angle;
        std::string model, texture, shape;
    };
    std::vector<B> billboards;
    for (int i = before.file_billboards_from; i < before.billboards.count; ++i) {
        const Billboard& b = before.billboards[i];
        billboards.push_back(B{b.x,
                               b.y_offset,
                               b.z,
                               b.size,
                               b.aspect,
                               {b.colour[0], b.colour[1], b.colour[2], 255},
                               b.texture.name});
    }
    std::vector<S> statues;
    for (int i = before.file_statues_from; i < before.statues.count; ++i) {
        const Statue& s = before.statues[i];
        const char* shape = statue_shape_name(before, s);
        // Missing names are recorded as "null", the spelling the files use for none, so they can
        // be compared with strings later.
        statues.push_back(S{s.x, s.y_offset, s.z, s.angle, s.model_name ? s.model_name : "null",
                            s.texture.name ? s.texture.name : "null", shape ? shape : "null"});
    }
    TimingGates gates = before.gates;

    std::string folder = "@" + name;
    EXPECT_EQ(write_billboards(g_track_objects, folder), 1);
    EXPECT_EQ(write_statues(g_track_objects, folder), 1);
    EXPECT_EQ(write_timing_gates(g_track_objects, folder), 1);
    // Each file must exist under its final name and no ".tmp" file may be left, showing that the
    // rename into place finished.
    for (const char* file : {"billboards", "statues", "timing_gates"}) {
        EXPECT_TRUE(file_exists(written(file))) << file;
        EXPECT_FALSE(file_exists(written(file) + std::string(".tmp"))) << file;
    }
    // A slot with the stock names is written without them.
    std::string gate_text = read_file(written("timing_gates"));
    // The file must open with the heading immediately followed by a slot line, not an empty
    // section.
    EXPECT_EQ(gate_text.rfind("startinggate:\n[", 0), 0u) << gate_text;
    // The slot angle is written as -3.1415925, whereas six decimals would have rounded it to
    // -3.141593 and lost the exact float.
    EXPECT_NE(gate_text.find("] -3.1415925\n"), std::string::npos) << gate_text;
    EXPECT_NE(gate_text.find(" @post.jm null @post.shp\n"), std::string::npos) << gate_text;

    ASSERT_EQ(load(), 1); // the home folder's copies take precedence
    const TrackObjects& after = g_track_objects;
    ASSERT_EQ(after.billboards.count - after.file_billboards_from, file_billboards);
    for (int i = 0; i < file_billboards; ++i) {
        SCOPED_TRACE(i);
        const Billboard& b = after.billboards[after.file_billboards_from + i];
        const B& e = billboards[size_t(i)];
        EXPECT_TRUE(same_float(b.x, e.x) && same_float(b.y_offset, e.y_offset) && same_float(b.z, e.z) &&
                    same_float(b.size, e.size) && same_float(b.aspect, e.aspect));
        EXPECT_EQ(memcmp(b.colour, e.colour, 4), 0);
        EXPECT_STREQ(b.texture.name, e.name.c_str());
    }
    ASSERT_EQ(after.statues.count - after.file_statues_from, file_statues);
    // This checks the reloaded count against the copied vector as well, so the loop below cannot
    // index past it.
    ASSERT_EQ(after.statues.count - after.file_statues_from, int(statues.size()));
    for (int i = 0; i < file_statues; ++i) {
        SCOPED_TRACE(i);
        const Statue& s = after.statues[after.file_statues_from + i];
        const S& e = statues[size_t(i)];
        EXPECT_TRUE(same_float(s.x, e.x) && same_float(s.y_offset, e.y_offset) && same_float(s.z, e.z) &&
                    same_float(s.angle, e.angle))
            << s.x << " " << e.x << " " << s.y_offset << " " << e.y_offset << " " << s.angle << " "
            << e.angle;
        const char* shape = statue_shape_name(after, s);
        EXPECT_EQ(s.model_name ? s.model_name : "null", e.model);
        EXPECT_EQ(s.texture.name ? s.texture.name : "null", e.texture);
        EXPECT_EQ(shape ? shape : "null", e.shape);
    }
    const TimingGates& g = after.gates;
    ASSERT_EQ(g.slot_count, gates.slot_count);
    for (int i = 0; i < g.slot_count; ++i) {
        EXPECT_TRUE(same_float(g.slots[i].x, gates.slots[i].x) &&
                    same_float(g.slots[i].y, gates.slots[i].y) &&
                    same_float(g.slots[i].angle, gates.slots[i].angle));
        // Each slot's statue field indexes the statue that holds its gate piece, whose names are
        // checked below.
        const Statue& piece = after.statues[g.slots[i].statue];
        const char* shape = statue_shape_name(after, piece);
        // Slot 0 was written without names and reads back with the stock startgate names. Slot 1
        // keeps the post names it was given.
        EXPECT_STREQ(piece.model_name, i == 0 ? "@startgate.jm" : "@post.jm");
        if (i == 0)
            EXPECT_STREQ(piece.texture.name, "@startgate.ppm");
        else
            EXPECT_EQ(piece.texture.name, nullptr) << "\"null\" stays none";
        EXPECT_STREQ(shape, i == 0 ? "@startgate.shp" : "@post.shp");
    }
    ASSERT_EQ(g.checkpoint_count, gates.checkpoint_count);
    // Checkpoints and both lap lists are compared byte for byte, including the radius and
    // direction set above.
    EXPECT_EQ(memcmp(g.checkpoints, gates.checkpoints, sizeof(Checkpoint) * size_t(g.checkpoint_count)), 0);
    EXPECT_EQ(memcmp(&g.first_lap, &gates.first_lap, sizeof g.first_lap), 0);
    EXPECT_EQ(memcmp(&g.normal_lap, &gates.normal_lap, sizeof g.normal_lap), 0);
    EXPECT_EQ(g.enabled, 1);
}

TEST_F(TrackWriters, GateFileKeepsItsFirstHeadingWithoutSlots) {
    put("timing_gates",
        "startinggate:\ncheckpoints:\n8 [ 40 0 40 ] [ 0 0 -1 ]\nfirstlap:\n0\nnormallap:\n0\n");
    ASSERT_EQ(load(), 1);
    ASSERT_EQ(g_track_objects.gates.slot_count, 0);
    ASSERT_EQ(write_timing_gates(g_track_objects, "@" + name), 1);
    // With no slots the heading is still written. Numbers here come out with six decimals,
    // brackets lose their inner spaces, and each lap line ends with a space after its numbers.
    EXPECT_EQ(
        read_file(written("timing_gates")),
        "startinggate:\ncheckpoints:\n8.000000 [40.000000 0.000000 40.000000] [0.000000 0.000000 -1.000000]\n"
        "firstlap:\n0 \nnormallap:\n0 \n");
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(g_track_objects.gates.checkpoint_count, 1);
    EXPECT_EQ(g_track_objects.gates.enabled, 1);

    // Nothing at all: still a file a reader understands.
    g_track_objects.gates = TimingGates{};
    ASSERT_EQ(write_timing_gates(g_track_objects, "@" + name), 1);
    EXPECT_EQ(read_file(written("timing_gates")), "startinggate:\n");
}

TEST_F(TrackWriters, DecalsAreSavedWithTheTerrainAndReadBack) {
    // The file holds two full records separated by a blank line, then the short record "[ 1 2 ]
    // 3", which ends reading, so the record after it is never loaded.
    put("decals", "[ 20 30 ] 0.7853982 6 2 @start.png\n\n[ 40.5 10.25 ] -1 3 0.5 @finish.png\n[ 1 2 ] 3\n[ 5 "
                  "5 ] 0 1 1 @late.png\n");
    ASSERT_EQ(load(), 1);
    ASSERT_EQ(g_terrain.decals.size(), 2u) << "blank lines are skipped; the short record ends the file";
    // 40.500004f is one float step above 40.5, which the save must keep exactly.
    g_terrain.decals[1].x = 40.500004f;
    std::vector<Decal> before = g_terrain.decals;
    // An angle of 0.7853982 radians is a quarter turn of pi, so the loader's sin and cos both come
    // out near sqrt(0.5).
    EXPECT_NEAR(before[0].sin_angle, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(before[0].cos_angle, std::sqrt(0.5), 1e-6);
    // save_terrain writes the decals into the home folder's track copy, which the reload then
    // reads.
    ASSERT_EQ(save_terrain(g_terrain), 1);
    EXPECT_TRUE(file_exists(written("decals")));
    ASSERT_EQ(load(), 1);
    ASSERT_EQ(g_terrain.decals.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const Decal& a = g_terrain.decals[i];
        const Decal& b = before[i];
        EXPECT_TRUE(same_float(a.x, b.x) && same_float(a.z, b.z) && same_float(a.angle, b.angle) &&
                    same_float(a.size, b.size) && same_float(a.aspect, b.aspect))
            << i;
        EXPECT_EQ(a.name, b.name);
    }
}

TEST_F(TrackWriters, AFileThatCannotBeCreatedKeepsTheOldOne) {
    put("billboards", "[ 5 1 5 ] 8 0.5 @tree.png\n");
    ASSERT_EQ(load(), 1);
    // The home folder's track folder is a file: nothing can be created inside it.
    std::filesystem::create_directories(home.home_root() + "tracks");
    write_file(home.home_root() + "tracks/fix", "in the way");
    // All three writers share one signature, so one table drives the same failure check for each.
    struct Writer {
        const char* file;
        int (*write)(const TrackObjects&, const std::string&);
    } writers[] = {
        {"billboards", write_billboards}, {"statues", write_statues}, {"timing_gates", write_timing_gates}};
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.file);
        messages_clear();
        // A failed writer returns 0 and leaves exactly one message naming the file it could not
        // open.
        EXPECT_EQ(w.write(g_track_objects, "@" + name), 0);
        EXPECT_EQ(std::string(message_line(0)), std::string("Can't open '") + w.file + "'\n");
    }
    // The track's own billboards file in dir must be untouched by the failed writes.
    EXPECT_EQ(read_file(dir + "/billboards"), "[ 5 1 5 ] 8 0.5 @tree.png\n");
}

} // namespace
