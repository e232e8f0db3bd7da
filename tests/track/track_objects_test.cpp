// The object files of a track folder: lighting, timing gates, billboards, statues, flaggers and
// cameras, each read from text the test gives.
#include "data/stream.h"
#include "track/terrain.h"
#include "track_fixture.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Pi to double precision; expected angles are worked out in double and compared with float results
// within a tolerance.
constexpr double k_pi = 3.14159265358979323846;

// Reads text through a reader into a fresh object record on a flat terrain.
struct Objects {
    // The record every reader fills; it is set up in the constructor and released in the
    // destructor, so each test gets a fresh one per Objects.
    TrackObjects o;
    // Ground that the readers use to place objects; built with the given size and height function,
    // flat at zero by default.
    Terrain terrain;
    Objects(
        int size_log2 = 4,
        std::function<double(double, double)> height = [](double, double) { return 0.0; }) {
        // The record is set up before the terrain is generated, and track_objects_free runs only
        // in the destructor, so objects stay readable until the Objects leaves scope.
        track_objects_init(o);
        terrain_generate(terrain, size_log2, 2.0f, height);
    }
    ~Objects() { track_objects_free(o); }
    // Wraps the text in a memory stream, hands it to the reader and closes it. ASSERT_NE here only
    // returns from this helper, so a failed open skips the reader but the calling test goes on.
    template <typename Reader> void read(const std::string& text, Reader reader) {
        // The stream reads text's own bytes, so text must outlive it; closing it before read
        // returns keeps that true.
        DataStream* s = stream_open_memory(text.data(), text.size());
        ASSERT_NE(s, nullptr);
        reader(s);
        stream_close(s);
    }
    // The gate reader gets the whole record and the terrain, because each slot also adds a
    // gate-piece statue to o.statues.
    void gates(const std::string& text) {
        read(text, [&](DataStream* s) { read_timing_gates_stream(s, o, terrain); });
    }
    void lighting(const std::string& text) {
        // Lighting is read into its own member only and needs no terrain.
        read(text, [&](DataStream* s) { read_lighting_stream(s, o.lighting); });
    }
    void cameras(const std::string& text) {
        read(text, [&](DataStream* s) { read_cameras_stream(s, o, terrain); });
    }
    void billboards(const std::string& text) {
        read(text, [&](DataStream* s) { read_billboards_stream(s, o, terrain); });
    }
    void statues(const std::string& text) {
        read(text, [&](DataStream* s) { read_statues_stream(s, o, terrain); });
    }
    void flaggers(const std::string& text) {
        read(text, [&](DataStream* s) { read_flaggers_stream(s, o, terrain); });
    }
};

// The fixture supplies home.data_root, write_file and message_seen used below.
struct ObjectFiles : TrackTest {};

// ---- Lighting

TEST_F(ObjectFiles, LightingDefaultsWithoutAFile) {
    Objects x;
    // No lighting file is written under this path, so every value checked here is a reader
    // default.
    read_lighting((home.data_root() + "tracks/fix/lighting").c_str(), x.o.lighting);
    const TrackLighting& l = x.o.lighting;
    // The default sun vector has three equal components of 1/sqrt(3), about 0.57735, which gives
    // unit length.
    float k = float(1 / std::sqrt(3.0));
    EXPECT_FLOAT_EQ(l.sun_vector[0], k);
    EXPECT_FLOAT_EQ(l.sun_vector[1], k);
    EXPECT_FLOAT_EQ(l.ambient[0], 0.5f);
    EXPECT_FLOAT_EQ(l.global_ambient[2], 0.2f);
    EXPECT_FLOAT_EQ(l.near_plane, 0.25f);
    EXPECT_FLOAT_EQ(l.far_plane, 5000.0f);
    EXPECT_EQ(l.dynamic_lighting, 0);
    EXPECT_EQ(l.fog_density, 0.0f);
    // With no file the sky names stay null; a read file fills missing sides with stock names
    // instead.
    for (const TrackTexture& side : l.sky)
        EXPECT_EQ(side.name, nullptr) << "no sky without a lighting file";
    EXPECT_EQ(l.flares.count, 0);
}

// Near below the floor (0, -3) becomes 1/1024 and 2 is lowered to 0.875. A far not above near
// becomes near plus k_clip_min_gap, and a far of 1e9 is capped at 1048576. 1e99 overflows float to
// infinity before that cap applies.
TEST_F(ObjectFiles, LightingClipPlanesAndSunAreKeptUsable) {
    struct Case {
        const char* text;
        float near_plane, far_plane;
    } cases[] = {
        {"near_plane 0\n", 1.0f / 1024, 5000},
        {"near_plane -3\nfar_plane 100\n", 1.0f / 1024, 100},
        {"near_plane 2\n", 0.875f, 5000},
        {"near_plane 0.5\nfar_plane 0.1\n", 0.5f, 0.5f + k_clip_min_gap}, // far below near
        {"near_plane 0.5\nfar_plane 0.5\n", 0.5f, 0.5f + k_clip_min_gap}, // far equal to near
        {"far_plane 1e9\n", 0.25f, 1048576},
        {"far_plane 1e99\n", 0.25f, 1048576}, // beyond float: infinite, then limited
    };
    // A fresh Objects per case, so planes not named in the text keep their defaults (near 0.25,
    // far 5000).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Objects x;
        x.lighting(c.text);
        EXPECT_FLOAT_EQ(x.o.lighting.near_plane, c.near_plane);
        EXPECT_FLOAT_EQ(x.o.lighting.far_plane, c.far_plane);
        // In every case far ends strictly above near.
        EXPECT_GT(x.o.lighting.far_plane, x.o.lighting.near_plane);
    }
    // The sun is normalised: [0 2 0] gives (0,1,0) and [3 0 4], of length 5, gives (0.6,0,0.8). A
    // zero vector or one beyond float range leaves the default.
    struct Sun {
        const char* text;
        float x, y, z;
    } suns[] = {
        {"sun_vector [ 0 2 0 ]\n", 0, 1, 0},
        {"sun_vector [0 0 0]\n", float(1 / std::sqrt(3.0)), float(1 / std::sqrt(3.0)),
         float(1 / std::sqrt(3.0))},
        {"sun_vector [ 3 0 4 ]\n", 0.6f, 0, 0.8f},
        {"sun_vector [ 1e39 0 0 ]\n", float(1 / std::sqrt(3.0)), float(1 / std::sqrt(3.0)),
         float(1 / std::sqrt(3.0))}, // not finite: ignored
    };
    for (const Sun& s : suns) {
        SCOPED_TRACE(s.text);
        Objects x;
        x.lighting(s.text);
        // Normalising in float leaves small rounding, hence the 1e-6 tolerance.
        EXPECT_NEAR(x.o.lighting.sun_vector[0], s.x, 1e-6);
        EXPECT_NEAR(x.o.lighting.sun_vector[1], s.y, 1e-6);
        EXPECT_NEAR(x.o.lighting.sun_vector[2], s.z, 1e-6);
    }
}

// Leading whitespace and blank lines are skipped. A fog line needs a colour and a density, so the
// three-value one is ignored. Flare elements gather until flare_vector or flare_point closes a
// flare, so the last element, never closed, makes no flare.
TEST_F(ObjectFiles, LightingKeywordsSkyFlaresAndFog) {
    Objects x;
    x.lighting("\t sun_color [ 1 0.9 0.8 ]\n"
               "\n"
               "ambient [0.3 0.3 0.35]\n"
               "global_ambient [ 0.1 0.1 0.1 ]\n"
               "sky_n @tracks/fix/north.png\n"
               "sky_env @tracks/fix/env.png\n"
               "dynamic_lighting 2\n"
               "fog [ 0.5 0.6 0.7 ]\n" // not all four: ignored
               "fog [ 0.5 0.6 0.7 ] 0.002\n"
               "flare_element [ 0 1 ] [ 1 1 1 ] 0.1 @flare.png\n"
               "flare_element [ 0 0.5 ] [ 1 0.5 0 ] 0.05 @flare.png\n"
               "flare_vector [ 1 1 1 ]\n"
               "flare_element [ 0 1 ] [ 1 1 1 ] 0.1 @flare.png\n"
               "flare_point [ 10 20 30 ]\n"
               "flare_element [ 0 1 ] [ 1 1 1 ] 0.1 @flare.png\n"); // never finished: no flare
    const TrackLighting& l = x.o.lighting;
    EXPECT_FLOAT_EQ(l.sun_color[2], 0.8f);
    EXPECT_FLOAT_EQ(l.ambient[2], 0.35f);
    EXPECT_FLOAT_EQ(l.global_ambient[0], 0.1f);
    // A dynamic_lighting of 2 is stored as 1.
    EXPECT_EQ(l.dynamic_lighting, 1);
    EXPECT_FLOAT_EQ(l.fog_density, 0.002f);
    EXPECT_FLOAT_EQ(l.fog_colour[1], 0.6f);
    // Asserted first so EXPECT_STREQ never sees a null name.
    ASSERT_NE(l.sky[SkyNorth].name, nullptr);
    EXPECT_STREQ(l.sky[SkyNorth].name, "@tracks/fix/north.png");
    // Sides not given take their stock names.
    EXPECT_STREQ(l.sky[SkyEast].name, "@sky-e.ppm");
    EXPECT_STREQ(l.sky[SkyUp].name, "@sky-u.ppm");
    EXPECT_STREQ(l.environment.name, "@tracks/fix/env.png");
    // The first flare has two elements and is closed by a vector (directional). The second has one
    // element and is closed by a point, whose source is kept.
    ASSERT_EQ(l.flares.count, 2);
    EXPECT_EQ(l.flares[0].directional, 1);
    EXPECT_EQ(l.flares[0].element_count, 2);
    EXPECT_FLOAT_EQ(l.flares[0].elements[1].colour[1], 0.5f);
    EXPECT_FLOAT_EQ(l.flares[0].elements[1].half_size, 0.05f);
    EXPECT_EQ(l.flares[1].directional, 0);
    EXPECT_FLOAT_EQ(l.flares[1].source[2], 30.0f);
}

// Nine elements precede the closing vector; only the first eight are kept. The unknown keyword
// stops the read, so the later near_plane never applies.
TEST_F(ObjectFiles, LightingFlareKeepsEightElementsAndUnknownKeywordsEndTheFile) {
    Objects x;
    std::string text;
    // Element i gets offset [0 i], which shows which elements survive.
    for (int i = 0; i < 9; ++i)
        text += "flare_element [ 0 " + std::to_string(i) + " ] [ 1 1 1 ] 0.1 @flare.png\n";
    text += "flare_vector [ 0 1 0 ]\nbogus_key 12\nnear_plane 0.5\n";
    x.lighting(text);
    ASSERT_EQ(x.o.lighting.flares.count, 1);
    EXPECT_EQ(x.o.lighting.flares[0].element_count, 8);
    // Offset 7 in the last kept element shows the ninth (offset 8) was dropped and did not
    // overwrite it.
    EXPECT_FLOAT_EQ(x.o.lighting.flares[0].elements[7].offset[1], 7.0f);
    EXPECT_TRUE(message_seen("Error reading lighting: Unknown identifier 'bogus_key'"));
    EXPECT_FLOAT_EQ(x.o.lighting.near_plane, 0.25f) << "the rest of the file is ignored";
}

// ---- Timing gates

const char* const k_layout = "checkpoints:\n"
                             "12 [ 100 0 50 ] [ 0 0 -1 ]\n"
                             "12 [ 100 0 20 ] [ 0 0 -1 ]\n"
                             "10 [ 60 0 20 ] [ -1 0 0 ]\n"
                             "firstlap:\n"
                             "1 2 0\n"
                             "normallap:\n"
                             "1 2 0\n";

// A slot line is a position and an angle, then optionally model, texture and shape names. Names
// left out take the stock gate names, and null names stay null.
TEST_F(ObjectFiles, GateLinesWithAndWithoutNames) {
    Objects x;
    x.gates(std::string("startinggate:\n"
                        "[ 10 0.5 20 ] 0\n"
                        "[ 14 0 20 ] 7 @post.jm @post.png @post.shp\n"
                        "[ 18 0 20 ] -7 @post.jm\n"
                        "[ 22 0 20 ] 0.5 null null null\n") +
            k_layout);
    // Four slots are read before k_layout's three checkpoints.
    const TimingGates& g = x.o.gates;
    ASSERT_EQ(g.slot_count, 4);
    EXPECT_EQ(g.checkpoint_count, 3) << "the checkpoints line is not taken as a name";
    EXPECT_EQ(g.enabled, 1);
    struct Expect {
        float angle;
        const char *model, *texture, *shape;
    } expect[] = {
        {0, "@startgate.jm", "@startgate.ppm", "@startgate.shp"},
        {float(7 - 2 * k_pi), "@post.jm", "@post.png", "@post.shp"},
        {float(-7 + 2 * k_pi), "@post.jm", "@startgate.ppm", "@startgate.shp"},
        {0.5f, nullptr, nullptr, nullptr},
    };
    // Slot angles are wrapped: 7 becomes 7-2pi, about 0.717, and -7 becomes -7+2pi.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const GateSlot& slot = g.slots[i];
        EXPECT_NEAR(slot.angle, expect[i].angle, 1e-6);
        // Each slot holds the index of its own gate-piece statue in o.statues.
        const Statue& piece = x.o.statues[slot.statue];
        EXPECT_EQ(piece.gate_piece, 1);
        // Two names match when both are null or both hold equal text; strcmp runs only when both
        // are non-null.
        auto same = [](const char* a, const char* b) { return (!a && !b) || (a && b && !strcmp(a, b)); };
        EXPECT_TRUE(same(piece.model_name, expect[i].model))
            << (piece.model_name ? piece.model_name : "null");
        EXPECT_TRUE(same(piece.texture.name, expect[i].texture));
        EXPECT_TRUE(same(statue_shape_name(x.o, piece), expect[i].shape));
        // The piece stands three feet behind the slot along its heading, on the ground plus y.
        EXPECT_NEAR(piece.x, slot.x - 3 * std::sin(slot.angle), 1e-5);
        EXPECT_NEAR(piece.z, slot.z - 3 * std::cos(slot.angle), 1e-5);
        EXPECT_FLOAT_EQ(piece.y, slot.y);
    }
}

// The wrap keeps results in [-pi, pi]. For example -4 gives -4+2pi, about 2.283, and 20 gives
// 20-6pi, about 1.150. 3 and -3 are already in range and are kept, and NaN becomes 0.
TEST_F(ObjectFiles, GateAnglesWrapWithAFlooredModulo) {
    struct Case {
        float in;
        double out;
    } cases[] = {{7, 7 - 2 * k_pi}, {-7, -7 + 2 * k_pi}, {-4, -4 + 2 * k_pi},   {3, 3},
                 {-3, -3},          {20, 20 - 6 * k_pi}, {-20, -20 + 6 * k_pi}, {NAN, 0}};
    for (const Case& c : cases) {
        float w = gate_angle_wrap(c.in);
        EXPECT_NEAR(w, c.out, 1e-5) << c.in;
        // Bounds are checked against pi cast to float, the precision the wrap returns.
        EXPECT_GE(w, float(-k_pi));
        EXPECT_LE(w, float(k_pi));
    }
}

// Values from 100000 up keep the marker and add the remaining checkpoint. Indices are limited to
// the last checkpoint, so 9 with five checkpoints gives 4 and 250001 gives marker+4. Negatives
// give 0, as does any value when there are no checkpoints.
TEST_F(ObjectFiles, LapListEntriesKeepMarkersAndStayInTheTable) {
    struct Case {
        long long value;
        int checkpoints;
        int entry;
    } cases[] = {
        {3, 5, 3},
        {100002, 5, k_lap_marker + 2},
        {-4, 5, 0},
        {9, 5, 4},
        {100009, 5, k_lap_marker + 4},
        {250001, 5, k_lap_marker + 4},
        {1LL << 40, 5, k_lap_marker + 4},
        {7, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lap_entry_from_file(c.value, c.checkpoints), c.entry) << c.value;

    // Four checkpoints, so the last index is 3; the normal lap's 99 and -1 show the lowering and
    // the floor.
    Objects x;
    x.gates("startinggate:\ncheckpoints:\n"
            "5 [ 0 0 0 ] [ 0 0 1 ]\n5 [ 1 0 0 ] [ 0 0 1 ]\n5 [ 2 0 0 ] [ 0 0 1 ]\n5 [ 3 0 0 ] [ 0 0 1 ]\n"
            "firstlap:\n3 100002\nnormallap:\n0 1 2 3 99 -1\n");
    const TimingGates& g = x.o.gates;
    ASSERT_EQ(g.enabled, 1);
    ASSERT_EQ(g.first_lap.count, 2);
    EXPECT_EQ(g.first_lap.entries[0], 3);
    EXPECT_EQ(g.first_lap.entries[1], k_lap_marker + 2);
    // One of the two first-lap entries has no marker, and unmarked records that count.
    EXPECT_EQ(g.first_lap.unmarked, 1);
    ASSERT_EQ(g.normal_lap.count, 6);
    EXPECT_EQ(g.normal_lap.entries[4], 3) << "lowered to the last checkpoint";
    EXPECT_EQ(g.normal_lap.entries[5], 0);
}

// Each layout keeps its one slot but disables timing and clears checkpoints and both lap lists.
// Four layouts are covered: no checkpoint, an empty first lap, a first lap of only a marked value,
// and no normal lap.
TEST_F(ObjectFiles, IncompleteLapLayoutsKeepOnlyTheSlots) {
    const char* cases[] = {
        "startinggate:\n[ 1 0 1 ] 0\ncheckpoints:\nfirstlap:\n0\nnormallap:\n0\n", // no checkpoint
        "startinggate:\n[ 1 0 1 ] 0\ncheckpoints:\n5 [0 0 0] [0 0 1]\nfirstlap:\nnormallap:\n0\n", // empty
                                                                                                   // list
        "startinggate:\n[ 1 0 1 ] 0\ncheckpoints:\n5 [0 0 0] [0 0 1]\nfirstlap:\n100000\nnormallap:\n0\n",
        "startinggate:\n[ 1 0 1 ] 0\ncheckpoints:\n5 [0 0 0] [0 0 1]\nfirstlap:\n0\n", // no normal lap
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Objects x;
        x.gates(text);
        EXPECT_EQ(x.o.gates.slot_count, 1);
        EXPECT_EQ(x.o.gates.enabled, 0);
        EXPECT_EQ(x.o.gates.checkpoint_count, 0);
        EXPECT_EQ(x.o.gates.first_lap.count, 0);
        EXPECT_EQ(x.o.gates.normal_lap.count, 0);
    }
}

// More slots (200), checkpoints (300) and first-lap entries (400) than the tables hold; each table
// is filled to its cap and the rest dropped.
TEST_F(ObjectFiles, GateTablesStopAtTheirCaps) {
    std::string text = "startinggate:\n";
    for (int i = 0; i < 200; ++i)
        text += "[ " + std::to_string(i) + " 0 5 ] 0\n";
    text += "checkpoints:\n";
    for (int i = 0; i < 300; ++i)
        text += "4 [ " + std::to_string(i) + " 0 9 ] [ 0 0 1 ]\n";
    text += "firstlap:\n299 ";
    for (int i = 1; i < 400; ++i)
        text += std::to_string(i) + " ";
    text += "\nnormallap:\n0\n";
    Objects x;
    x.gates(text);
    // Only kept slots add a gate piece, so the statue count matches the slot cap.
    EXPECT_EQ(x.o.gates.slot_count, k_max_gate_slots);
    EXPECT_EQ(x.o.statues.count, k_max_gate_slots);
    EXPECT_EQ(x.o.gates.checkpoint_count, k_max_checkpoints);
    EXPECT_EQ(x.o.gates.first_lap.count, k_max_lap_entries);
    EXPECT_EQ(x.o.gates.first_lap.entries[0], k_max_checkpoints - 1) << "beyond the table: the last";
    // After the first entry, entry i reads i, so index 255 holding 255 shows the entries stay in
    // file order.
    EXPECT_EQ(x.o.gates.first_lap.entries[255], 255);
}

TEST_F(ObjectFiles, GateFileWithoutItsFirstHeading) {
    // An older editor left "startinggate:" out when there were no slots.
    Objects x;
    x.gates(k_layout);
    // Without the heading the reader still finds the checkpoints and enables timing with no slots.
    EXPECT_EQ(x.o.gates.slot_count, 0);
    EXPECT_EQ(x.o.gates.checkpoint_count, 3);
    EXPECT_EQ(x.o.gates.enabled, 1);
    Objects junk;
    // A line that is neither a heading nor data before the layout leaves timing disabled.
    junk.gates(std::string("garbage\n") + k_layout);
    EXPECT_EQ(junk.o.gates.enabled, 0);
}

// ---- Billboards

TEST_F(ObjectFiles, BillboardColourPrefix) {
    // A prefix is '#', six hex digits of either case, then '#', eight characters in all. On a
    // match the colour is set and the texture pointer moves past it. Otherwise the colour and
    // pointer stay as they were.
    struct Case {
        const char* name;
        bool prefix;
        uint8_t r, g, b;
        const char* texture;
    } cases[] = {
        {"#ff0000#@tree.png", true, 255, 0, 0, "@tree.png"},
        {"#00FF7f#@a/b.png", true, 0, 255, 127, "@a/b.png"},
        {"#ff0000@tree.png", false, 255, 255, 255, "#ff0000@tree.png"}, // no second '#'
        {"#ff0000#", true, 255, 0, 0, ""},                              // eight characters
        {"#ff000#", false, 255, 255, 255, "#ff000#"},                   // seven: too short
        {"#gg0000#@x.png", false, 255, 255, 255, "#gg0000#@x.png"},
        {"@plain.png", false, 255, 255, 255, "@plain.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts white so a case without a prefix shows the colour untouched.
        uint8_t colour[3] = {255, 255, 255};
        const char* texture = c.name;
        EXPECT_EQ(billboard_colour_prefix(c.name, colour, &texture), c.prefix);
        EXPECT_STREQ(texture, c.texture);
        EXPECT_EQ(colour[0], c.r);
        EXPECT_EQ(colour[1], c.g);
        EXPECT_EQ(colour[2], c.b);
    }
    Objects x;
    // A billboard record is position, size, aspect and texture name. The third lacks the name, so
    // reading stops and the fourth is never reached.
    x.billboards(
        "[ 1 2 3 ] 4 0.5 #ff0000#@tree.png\n[4 0 5] 6 1 @bush.png\n[ 1 2 3 ] 4\n[9 9 9] 1 1 @late.png\n");
    ASSERT_EQ(x.o.billboards.count, 2) << "reading stops at the record that does not scan";
    const Billboard& red = x.o.billboards[0];
    EXPECT_EQ(red.colour[0], 255);
    EXPECT_EQ(red.colour[1], 0);
    EXPECT_EQ(red.colour[3], 255);
    EXPECT_STREQ(red.texture.name, "@tree.png");
    EXPECT_FLOAT_EQ(red.y, 2.0f);
    // On flat ground at height 0 both y and y_offset equal the file's 2.
    EXPECT_FLOAT_EQ(red.y_offset, 2.0f);
    EXPECT_FLOAT_EQ(red.size, 4.0f);
    EXPECT_FLOAT_EQ(red.aspect, 0.5f);
    EXPECT_EQ(x.o.billboards[1].colour[0], 255);
    // billboard_sort gets one slot for each billboard read.
    EXPECT_EQ(x.o.billboard_sort.count, 2) << "a sort slot per billboard";
}

// ---- Statues

TEST_F(ObjectFiles, StatueOrientation) {
    // A plane rising by 0.5 per foot along x.
    Objects slope(4, [](double x, double) { return 0.5 * x; });
    // A flat terrain to compare with the slope above.
    Objects flat;
    struct Case {
        Objects* where;
        float angle;
        float up[3];     // the y column
        float x_axis[3]; // the x column
    };
    // n = 1/sqrt(1.25), about 0.894, normalises the slope's normal (-0.5,1,0) and its rising
    // tangent (1,0.5,0).
    float n = float(1 / std::sqrt(1.25));
    // At angle 0 the slope tilts the statue onto the surface. At pi/2 the x axis turns to
    // (0,0,-1). At 3.25, at 5 and at -2pi-1 the statue stays upright, with y straight up.
    Case cases[] = {
        {&flat, 0, {0, 1, 0}, {1, 0, 0}},
        {&flat, float(k_pi / 2), {0, 1, 0}, {0, 0, -1}},
        {&flat, 3.25f, {0, 1, 0}, {1, 0, 0}},             // faces the viewer: identity
        {&slope, 5.0f, {0, 1, 0}, {1, 0, 0}},             // likewise on a slope
        {&slope, 0, {-0.5f * n, n, 0}, {n, 0.5f * n, 0}}, // tilted onto the slope
        {&slope,
         float(-2 * k_pi - 1),
         {0, 1, 0},
         {float(std::cos(-2 * k_pi - 1)), 0, float(-std::sin(-2 * k_pi - 1))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        float m[9];
        // object_orientation fills a 3x3 row-major matrix for the point (10,10), so column j of
        // row r is m[r*3+j].
        object_orientation(c.where->terrain, 10, 10, c.angle, m);
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(m[r * 3 + 1], c.up[r], 1e-5);
            EXPECT_NEAR(m[r * 3 + 0], c.x_axis[r], 1e-5);
        }
        // Orthonormal and right-handed: z = x cross y.
        float zx = m[3] * m[7] - m[6] * m[4], zy = m[6] * m[1] - m[0] * m[7], zz = m[0] * m[4] - m[3] * m[1];
        EXPECT_NEAR(m[2], zx, 1e-5);
        EXPECT_NEAR(m[5], zy, 1e-5);
        EXPECT_NEAR(m[8], zz, 1e-5);
    }
}

TEST_F(ObjectFiles, StatueRecordsAndTurnDistance) {
    // The ground stands at height 3 everywhere, so a statue's y is 3 plus its offset.
    Objects x(4, [](double, double) { return 3.0; });
    // A statue record is position, angle, model, texture and shape. The third has only two names,
    // so reading stops there.
    x.statues("[ 10 1 12 ] 0.5 @hay.jm @hay.png @hay.shp\n"
              "[ 20 0 22 ] 4 @sign.jm null null\n"
              "[ 30 0 32 ] 0 null null\n" // short: ends the file
              "[ 40 0 42 ] 0 @late.jm null null\n");
    ASSERT_EQ(x.o.statues.count, 2);
    const Statue& hay = x.o.statues[0];
    EXPECT_FLOAT_EQ(hay.y, 4.0f);
    EXPECT_FLOAT_EQ(hay.y_offset, 1.0f);
    EXPECT_STREQ(hay.model_name, "@hay.jm");
    EXPECT_STREQ(hay.texture.name, "@hay.png");
    EXPECT_STREQ(statue_shape_name(x.o, hay), "@hay.shp");
    // Angle 0.5 gives no turn distance and angle 4 gives 16, as checked below; touch_tick starts
    // at -1.
    EXPECT_EQ(hay.turn_distance, 0.0f);
    EXPECT_EQ(hay.touch_tick, -1);
    const Statue& sign = x.o.statues[1];
    EXPECT_EQ(sign.texture.name, nullptr);
    // A null shape name leaves no shape index.
    EXPECT_EQ(sign.shape_index, -1);
    EXPECT_FLOAT_EQ(sign.turn_distance, 16.0f);
}

// Worked bins: 14.1 gives (14.1-8)/6, about 1.02, so bin 1; 32 gives 24/6 = 4; 55.9 gives about
// 7.98, so bin 7. Values outside clamp to 0 or 7, and NaN gives 0.
TEST_F(ObjectFiles, StatueBinsCoverTheMiddleOfTheTerrain) {
    // Extent 64: bins are 6 ft wide from 8 ft to 56 ft.
    struct Case {
        float c;
        int bin;
    } cases[] = {{0, 0},     {8, 0},  {13.9f, 0}, {14.1f, 1}, {32, 4},
                 {55.9f, 7}, {60, 7}, {-100, 0},  {1e30f, 7}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(statue_bin_of(c.c, 64), c.bin) << c.c;

    // Two shape files whose bounds, 2 and 10, set the ranges in the comments below.
    write_file(home.data_root() + "ball.shp", ball_shape(2));
    write_file(home.data_root() + "big.shp", ball_shape(10));
    // The global hooks must be set before statues are read, so the reader can load each named
    // shape, learn its bound and own a copy that free_shape releases.
    g_track_hooks.load_shape = [](const char* name, float& bound) -> CollisionShape* {
        const CollisionShape* s = shape_load(name);
        if (!s) return nullptr;
        bound = s->bound;
        return shape_copy(s);
    };
    g_track_hooks.free_shape = shape_free;
    Objects x(4);
    x.statues("[ 20 0 20 ] 0 null null @ball.shp\n"    // 18 .. 22: bins 1 .. 2
              "[ 32 0 32 ] 0 null null @big.shp\n"     // 22 .. 42: bins 2 .. 5
              "[ 50 0 10 ] 0 @x.jm null null\n"        // no shape: in no bin
              "[ 90 0 -40 ] 0 null null @ball.shp\n"); // off the terrain: a border bin
    // Bins are built only after reading, from each statue's position and shape bound; the grid is
    // 8 by 8, row-major by z.
    statue_bins_build(x.o, x.terrain);
    auto bin = [&](int col, int row) { return x.o.statue_bins[row * 8 + col]; };
    // Statue 0 covers bins 1..2 and statue 1 covers bins 2..5 on both axes, so bin (2,2) holds
    // both in index order.
    ASSERT_EQ(bin(2, 2).count, 2);
    EXPECT_EQ(bin(2, 2)[0], 0);
    EXPECT_EQ(bin(2, 2)[1], 1);
    EXPECT_EQ(bin(5, 5).count, 1);
    // Statue 3 at x 90, z -40 clamps to column 7, row 0.
    EXPECT_EQ(bin(7, 0).count, 1);
    EXPECT_EQ(bin(7, 0)[0], 3);
    int entries = 0;
    for (const TrackArray<int>& b : x.o.statue_bins)
        entries += b.count;
    // 2x2 bins for statue 0, 4x4 for statue 1 and one for statue 3; statue 2 has no shape and is
    // in none.
    EXPECT_EQ(entries, 4 + 16 + 1);
    EXPECT_EQ(x.o.shapes.count, 2) << "one shape per file, shared by the statues naming it";
    // A rider's square visits each nearby statue once, in order.
    std::vector<int> seen;
    // The square 14..26 spans bins 1..3, and each statue there is reported once though it sits in
    // several of those bins.
    statue_bins_visit(x.o, x.terrain.extent, 14, 14, 26, 26, [&](int i) { seen.push_back(i); });
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    seen.clear();
    // A square wholly off the terrain clamps to the border bin (7,0) and finds statue 3.
    statue_bins_visit(x.o, x.terrain.extent, 100, -60, 112, -48, [&](int i) { seen.push_back(i); });
    EXPECT_EQ(seen, (std::vector<int>{3}));
}

// ---- Cameras

TEST_F(ObjectFiles, CamerasAndTheirGateMap) {
    // Ground at height 2, so addcamera 10 5 20 stands at y 7.
    Objects x(4, [](double, double) { return 2.0; });
    // A gate line maps its checkpoints to the next camera added. fov and autofovsize set values
    // for that camera, and a negative fov is stored as its magnitude. Indices outside the map
    // (300, -1) are ignored while 255 and 8 are kept. Unknown lines are skipped, and an addcamera
    // with two numbers adds nothing.
    x.cameras("gate 4 7\n"
              "fov -60\n"
              "autofovsize 30\n"
              "addcamera 10 5 20\n"
              "gate 300 -1 255 8\n" // outside the map: ignored
              "something else\n"
              "addcamera 1 1 1\n"
              "gate 4\n"
              "addcamera 2 2\n" // short: no camera
              "addcamera 3 3 3\n");
    ASSERT_EQ(x.o.cameras.count, 3);
    EXPECT_FLOAT_EQ(x.o.cameras[0].y, 7.0f);
    EXPECT_FLOAT_EQ(x.o.cameras[0].fov, 60.0f);
    EXPECT_FLOAT_EQ(x.o.cameras[0].auto_fov_size, 30.0f);
    // The settings revert after each addcamera, so camera 1 gets the default fov and no auto size.
    EXPECT_FLOAT_EQ(x.o.cameras[1].fov, k_camera_default_fov) << "settings reset after each camera";
    EXPECT_FLOAT_EQ(x.o.cameras[1].auto_fov_size, 0.0f);
    // Cameras are 0, 1 and 2 for the three full addcamera lines; the later "gate 4" points
    // checkpoint 4 at camera 2.
    EXPECT_EQ(x.o.camera_for_checkpoint[4], 2) << "a later gate line remaps";
    EXPECT_EQ(x.o.camera_for_checkpoint[7], 0);
    EXPECT_EQ(x.o.camera_for_checkpoint[255], 1);
    EXPECT_EQ(x.o.camera_for_checkpoint[8], 1);
    // A checkpoint no gate line names maps to -1.
    EXPECT_EQ(x.o.camera_for_checkpoint[0], -1);
}

// ---- Flaggers

TEST_F(ObjectFiles, FlaggersReadAndLimitTheirCheckpoints) {
    Objects x;
    // Three checkpoints are read first so flagger indices can be limited to index 2.
    x.gates(std::string("startinggate:\n") + k_layout);
    ASSERT_EQ(x.o.gates.checkpoint_count, 3);
    // The starter is two points, size, aspect, walk time and five board names (here across two
    // lines). The lap board is a point, size, aspect and four names. A flagger adds four
    // checkpoint numbers and two names, and a record with only two numbers ends the file.
    x.flaggers("[ 10 0 10 ] [ 20 0 10 ] 6 0.5 2\n"
               "@s1.png @s2.png @s3.png @s4.png @s5.png\n"
               "[ 30 1 30 ] 5 1 @lap.png @last.png @half.png @done.png\n"
               "[ 40 0 40 ] 5 0.5 0 2 -1 9 @clear.png @flag.png\n"
               "[ 41 0 40 ] 5 0.5 -7 1 1 1 @clear.png @flag.png\n"
               "[ 42 0 40 ] 5 0.5 0 1\n");
    const Starter& st = x.o.starter;
    ASSERT_EQ(st.present, 1);
    EXPECT_FLOAT_EQ(st.walk_time, 2.0f);
    EXPECT_STREQ(st.boards[4].name, "@s5.png");
    EXPECT_STREQ(x.o.billboards[st.billboard].texture.name, "@s1.png");
    ASSERT_EQ(x.o.lap_board.present, 1);
    EXPECT_STREQ(x.o.lap_board.boards[LapBoardFinished].name, "@done.png");
    EXPECT_FLOAT_EQ(x.o.billboards[x.o.lap_board.billboard].y, 1.0f);
    ASSERT_EQ(x.o.flaggers.count, 2) << "the short record ends the file";
    // Indices 0, 2 and -1 are kept; 9 is lowered to 2 and -7 becomes -1.
    EXPECT_EQ(x.o.flaggers[0].checkpoints[0], 0);
    EXPECT_EQ(x.o.flaggers[0].checkpoints[1], 2);
    EXPECT_EQ(x.o.flaggers[0].checkpoints[2], -1);
    EXPECT_EQ(x.o.flaggers[0].checkpoints[3], 2) << "limited to the last checkpoint";
    EXPECT_EQ(x.o.flaggers[1].checkpoints[0], -1);
    // Four billboards in all result from the starter, lap board and two flagger records.
    EXPECT_EQ(x.o.billboards.count, 4);

    // Without the walk time the starter walks for one second.
    Objects y;
    // Five names straight after the aspect mean no walk time, and no lap board line follows.
    y.flaggers("[ 1 0 1 ] [ 2 0 2 ] 6 0.5 @a @b @c @d @e\n");
    EXPECT_EQ(y.o.starter.present, 1);
    EXPECT_FLOAT_EQ(y.o.starter.walk_time, 1.0f);
    EXPECT_EQ(y.o.lap_board.present, 0);
    // Without checkpoints every flagger index is none.
    Objects z;
    // No gates were read here, so with no checkpoints every flagger index becomes -1.
    z.flaggers("[ 1 0 1 ] [ 2 0 2 ] 6 0.5 1 @a @b @c @d @e\n[ 3 0 3 ] 5 1 @a @b @c @d\n"
               "[ 4 0 4 ] 5 1 0 1 2 3 @c @f\n");
    ASSERT_EQ(z.o.flaggers.count, 1);
    for (int k : z.o.flaggers[0].checkpoints)
        EXPECT_EQ(k, -1);
}

// With start 10 and walk 2: board 1 until 10.1, board 2 until 10.4, board 3 until 11, then board 4
// while the walk fraction rises as (t-11)/2 (12 gives 0.5). Board 5 shows from 13 at fraction 1.
TEST_F(ObjectFiles, FlaggerDisplayRules) {
    struct StarterCase {
        double t;
        StarterBoard board;
        float walk;
    } starter[] = {{9.95, StarterBoard1, 0},  {10.05, StarterBoard1, 0},   {10.1001, StarterBoard2, 0},
                   {10.39, StarterBoard2, 0}, {10.4001, StarterBoard3, 0}, {10.99, StarterBoard3, 0},
                   {11.0, StarterBoard4, 0},  {12.0, StarterBoard4, 0.5f}, {12.99, StarterBoard4, 0.995f},
                   {13.0, StarterBoard5, 1}};
    for (const StarterCase& c : starter) {
        EXPECT_EQ(starter_board(c.t, 10, 2), c.board) << c.t;
        EXPECT_FLOAT_EQ(starter_walk_fraction(c.t, 10, 2), c.walk) << c.t;
    }
    // Below the marker the board is plain, at the marker it shows the marker lap, and at target-1
    // the last lap. From the target on it shows finished. In {2,3,2} the last lap wins over the
    // marker.
    struct LapCase {
        int leader, target, marker;
        LapBoardShown shown;
    } laps[] = {{0, 5, 3, LapBoardPlain},
                {3, 5, 3, LapBoardMarkerLap},
                {4, 5, 3, LapBoardLastLap},
                {5, 5, 3, LapBoardFinished},
                {7, 5, 3, LapBoardFinished},
                {2, 3, 2, LapBoardLastLap},
                {1, 1000000, 1000000, LapBoardPlain}};
    for (const LapCase& c : laps)
        EXPECT_EQ(lap_board_shown(c.leader, c.target, c.marker), c.shown) << c.leader << "/" << c.target;

    // The starter walks on the ground from A to B; the flaggers wave while a rider is down.
    Objects x(4, [](double x, double) { return 0.1 * x; });
    x.gates(std::string("startinggate:\n") + k_layout);
    x.flaggers("[ 10 0 10 ] [ 30 0 10 ] 6 0.5 2 @s1.png @s2.png @s3.png @s4.png @s5.png\n"
               "[ 30 1 30 ] 5 1 @lap.png @last.png @half.png @done.png\n"
               "[ 40 0 40 ] 5 0.5 1 -1 -1 -1 @clear.png @flag.png\n");
    // FlaggerRace is filled positionally; the two leading values are scaled by 128.
    FlaggerRace race{int32_t(12 * 128), int32_t(10.5 * 128), 0, 5, 3};
    flaggers_update(x.o, x.terrain, race);
    const Billboard& starter_board_now = x.o.billboards[x.o.starter.billboard];
    EXPECT_EQ(x.o.starter.shown, StarterBoard4);
    EXPECT_NEAR(starter_board_now.x, 20.0f, 1e-4) << "half-way through the walk";
    EXPECT_NEAR(starter_board_now.y, 2.0f, 1e-4) << "on the ground";
    EXPECT_EQ(x.o.flaggers[0].shown, 0);
    // Flagger 0 watches checkpoint 1, so a rider down there switches it to its second board on the
    // next update.
    x.o.gates.checkpoints[1].rider_down = 1;
    flaggers_update(x.o, x.terrain, race);
    EXPECT_EQ(x.o.flaggers[0].shown, 1);
}

} // namespace
