// Broken object files, as a downloaded track may carry them: truncated, binary junk, huge counts, not
// a number, hostile names. Each loads or fails with a message, never crashes, and a failed load
// leaves the loaded track as it was.
#include "data/stream.h"
#include "sim/object_contacts.h"
#include "track/track_names.h"
#include "track_fixture.h"

#include <sys/stat.h>

#include <random>

namespace {

// One corpus entry: which file in the track folder is replaced, and the bytes written.
struct Broken {
    const char* file;
    std::string text;
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The seeded mt19937 makes the bytes the same on every run; each byte is the low 8 bits of a draw,
// so zero bytes and newlines occur.
std::string junk(unsigned seed, size_t size) {
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = char(random() & 255);
    return s;
}

const char* const k_object_files[] = {"lighting", "timing_gates", "flaggers", "billboards",
                                      "statues",  "cameras",      "decals"};

struct TrackCorpus : TrackTest {};

TEST_F(TrackCorpus, BrokenObjectFilesLoadOrFailWithAMessage) {
    sim_install_track_hooks();
    const Broken cases[] = {
        // Truncated records.
        {"lighting", "sun_vector [ 1 2"},
        {"lighting", "flare_element [ 0 1 ] [ 1 1"},
        {"timing_gates", "startinggate:\n[ 1 2 3 ]"},
        {"timing_gates", "startinggate:\n[ 1 0 1 ] 0\ncheckpoints:\n5 [ 1 2 3 ] [ 0"},
        {"timing_gates", "startinggate:\ncheckpoints:\n5 [0 0 0] [0 0 1]\nfirstlap:\n0 1"},
        {"flaggers", "[ 1 2 3 ] [ 4 5 6 ] 1 1 1 @a @b"},
        {"billboards", "[ 1 2 3 ] 4 5"},
        {"statues", "[ 1 2 3 ] 4 @a.jm @a.png"},
        {"cameras", "addcamera 1 2"},
        {"decals", "[ 1 2 ] 3 4"},
        // Numbers that are not numbers, or too large for a float.
        {"lighting", "near_plane nan\nfar_plane inf\nsun_vector [ nan nan nan ]\nfog [ 1 1 1 ] 1e999\n"},
        {"lighting", "near_plane 1e999\nfar_plane -1e999\nsun_vector [ 1e999 -1e999 1e999 ]\n"},
        {"timing_gates",
         "startinggate:\n[ 1e999 0 1 ] 1e999\n[ nan 0 0 ] 0\ncheckpoints:\n1e999 [ 0 0 0 ] [ 0 0 1 ]\n"
         "firstlap:\n0\nnormallap:\n0\n"},
        {"billboards", "[ 1e999 0 1 ] 1e999 -1e999 @a.png\n"},
        {"statues", "[ 1e38 0 -1e38 ] 1e38 @a.jm @a.png @a.shp\n[ 1 1 1 ] 1e999 @a.jm @a.png @a.shp\n"},
        {"statues", "[ 10 0 10 ] 4000 @a.jm @a.png null\n"},
        {"cameras", "addcamera 1e999 0 0\nfov nan\ngate 99999999999999999999 -99999999999\n"},
        {"decals", "[ nan 2 ] 3 4 5 @a.png\n[ 1 2 ] 1e999 4 5 @a.png\n"},
        {"flaggers", "[ 1 2 3 ] [ 4 5 6 ] 1e999 1 1 @a @b @c @d @e\n"},
        // Huge counts: more entries than any table holds, and numbers beyond any index.
        {"timing_gates", "startinggate:\n" + repeat("[ 1 0 1 ] 0\n", 5000) + "checkpoints:\n" +
                             repeat("5 [ 1 0 1 ] [ 0 0 1 ]\n", 5000) + "firstlap:\n" +
                             repeat("2147483647 ", 5000) + "\nnormallap:\n" +
                             repeat("-2147483648 99999999999999999999 ", 2000) + "\n"},
        {"flaggers", "[ 1 2 3 ] [ 4 5 6 ] 1 1 1 @a @b @c @d @e\n[ 1 1 1 ] 1 1 @a @b @c @d\n" +
                         repeat("[ 1 1 1 ] 1 1 2147483647 -2147483648 99999999999 7 @c @f\n", 3000)},
        {"lighting", repeat("flare_element [ 0 1 ] [ 1 1 1 ] 0.1 @f.png\nflare_point [ 1 1 1 ]\n", 1000)},
        {"cameras", repeat("gate 1 2 3 4 5 255\naddcamera 1 1 1\n", 3000)},
        // Lines far longer than any line buffer, and names of the longest kind.
        {"lighting", "sky_n @" + std::string(100000, 'a') + "\n"},
        {"billboards", "[ 1 2 3 ] 4 5 @" + std::string(5000, 'b') + "\n[ 1 2 3 ] 4 5 @x.png\n"},
        {"statues", "[ 1 2 3 ] 4 " + std::string(3000, 'c') + " " + std::string(3000, 'd') + " x\n"},
        {"cameras", std::string(200000, ' ') + "addcamera 1 1 1\n"},
        // Hostile names: outside the data, a folder, climbing out.
        {"statues", "[ 1 0 1 ] 0 /etc/passwd @../../etc/passwd @tracks/fix\n"},
        {"billboards", "[ 1 0 1 ] 1 1 #ff0000#/dev/zero\n[ 1 0 1 ] 1 1 @tracks/../../x.png\n"},
        {"lighting", "sky_n /dev/zero\nsky_env @..\nflare_element [ 0 1 ] [ 1 1 1 ] 1 \\\\server\\x\n"},
        {"timing_gates", "startinggate:\n[ 1 0 1 ] 0 /etc/passwd ../x @tracks\n"},
        // Binary junk.
        {"lighting", junk(1, 4096)},
        {"timing_gates", junk(2, 4096)},
        {"flaggers", junk(3, 4096)},
        {"billboards", junk(4, 4096)},
        {"statues", junk(5, 4096)},
        {"cameras", junk(6, 4096)},
        {"decals", junk(7, 4096)},
        {"timing_gates", std::string("startinggate:\n") + junk(8, 2048)},
        {"statues", std::string("[ 1 0 1 ] 0 ") + junk(9, 512)},
        {"lighting", std::string("\0\0\0sun_vector [ 1 1 1 ]\0\n", 25)},
    };
    // Every case starts from a fresh flat track with one file replaced, so no damage carries into
    // the next case.
    for (const Broken& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text.substr(0, 60));
        std::filesystem::remove_all(dir);
        write_flat_track(dir);
        put(c.file, c.text);
        messages_clear();
        // Each broken object file must still let the track load; bad records are dropped or
        // clamped, never fatal.
        ASSERT_EQ(load(), 1);
        const TrackObjects& o = g_track_objects;
        // Counts stay within their tables even with 5000 entries given.
        EXPECT_LE(o.gates.slot_count, k_max_gate_slots);
        EXPECT_LE(o.gates.checkpoint_count, k_max_checkpoints);
        EXPECT_LE(o.gates.first_lap.count, k_max_lap_entries);
        for (const LapList* list : {&o.gates.first_lap, &o.gates.normal_lap})
            for (int i = 0; i < list->count; ++i) {
                // Lap entries can carry a multiple of k_lap_marker. The remainder is the
                // checkpoint index, which must be valid; the max lets index 0 pass when no
                // checkpoint was read.
                int index = list->entries[i] % k_lap_marker;
                EXPECT_TRUE(index >= 0 && index < std::max(o.gates.checkpoint_count, 1));
            }
        // A flagger's checkpoint link is -1 for none or a real checkpoint.
        for (const CheckpointFlagger& f : o.flaggers)
            for (int k : f.checkpoints)
                EXPECT_TRUE(k >= -1 && k < o.gates.checkpoint_count);
        // Entries are -1 or at most cameras.count.
        for (int camera : o.camera_for_checkpoint)
            EXPECT_TRUE(camera >= -1 && camera <= o.cameras.count);
        EXPECT_LE(o.lighting.flares.count, k_max_lens_flares);
        // The planes stay ordered even after nan, inf and 1e999 were given.
        EXPECT_GT(o.lighting.far_plane, o.lighting.near_plane);
        // A sum of three floats is finite only if each of them is, so one check covers all three.
        EXPECT_TRUE(
            std::isfinite(o.lighting.sun_vector[0] + o.lighting.sun_vector[1] + o.lighting.sun_vector[2]));
        for (const Statue& s : o.statues)
            EXPECT_TRUE(std::isfinite(s.orientation[0] + s.orientation[4] + s.orientation[8]));
        // A name outside the data is never kept.
        for (const Statue& s : o.statues) {
            // Model, texture and shape names are either dropped to null or start with '@';
            // absolute, relative and ../ names must not survive.
            const char* names[] = {s.model_name, s.texture.name, statue_shape_name(o, s)};
            for (const char* n : names)
                if (n) {
                    EXPECT_EQ(n[0], '@') << n;
                }
        }
        for (const Billboard& b : o.billboards)
            if (b.texture.name) {
                EXPECT_EQ(b.texture.name[0], '@') << b.texture.name;
            }
    }
}

// A FIFO and a folder are given texture-like names in the data root; opening a FIFO for reading
// blocks until a writer appears, so they must be refused without that.
TEST_F(TrackCorpus, NamesOfPipesAndFoldersAreRefusedWithoutBlocking) {
    std::string fifo = home.data_root() + "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(home.data_root() + "folder.png");
    // Absolute paths, names without '@', and ".." parts with either slash are refused. An existing
    // file is Ok, an absent one Missing, and "null" or empty means no name.
    struct Case {
        const char* name;
        TrackName kind;
    } cases[] = {
        {"@pipe.png", TrackName::Refused},
        {"@folder.png", TrackName::Refused},
        {"/etc/passwd", TrackName::Refused},
        {"@../x.png", TrackName::Refused},
        {"@a/../../x.png", TrackName::Refused},
        {"@/etc/passwd", TrackName::Refused},
        {"relative.png", TrackName::Refused},
        {"@a\\..\\x.png", TrackName::Refused},
        {"@tracks/fix/tilemap", TrackName::Ok},
        {"@nowhere.png", TrackName::Missing},
        {"null", TrackName::None},
        {"", TrackName::None},
        {"@a/..b/x.png", TrackName::Missing}, // ".." only as a whole part
    };
    for (const Case& c : cases) {
        messages_clear();
        EXPECT_EQ(track_name_check(c.name, "test"), c.kind) << c.name;
        // The "Refused file name" message appears for exactly the refused cases.
        EXPECT_EQ(message_seen("Refused file name"), c.kind == TrackName::Refused) << c.name;
    }
    // A track naming them loads at once.
    put("statues", "[ 1 0 1 ] 0 @pipe.png @pipe.png @pipe.png\n");
    put("billboards", "[ 1 0 1 ] 1 1 @pipe.png\n");
    put("lighting", "sky_n @pipe.png\n");
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(g_track_objects.statues[0].model_name, nullptr);
    EXPECT_EQ(g_track_objects.lighting.sky[SkyNorth].name, nullptr);
}

TEST_F(TrackCorpus, RandomBytesThroughEveryReader) {
    // A deterministic sample of what the fuzz targets do, run with every test.
    sim_install_track_hooks();
    Terrain terrain;
    // A small generated terrain whose heights vary with x*z, copied each round for the readers
    // that place objects on it.
    terrain_generate(terrain, 3, 4.0f, [](double x, double z) { return 0.01 * x * z; });
    // Fixed seed: the same 400 texts every run.
    std::mt19937 random(2024);
    const char* const pieces[] = {"[",
                                  "]",
                                  " ",
                                  "\n",
                                  "1",
                                  "-7",
                                  "0.5",
                                  "1e39",
                                  "nan",
                                  "@a.png",
                                  "null",
                                  "#ff00ff#",
                                  "startinggate:",
                                  "checkpoints:",
                                  "firstlap:",
                                  "normallap:",
                                  "100003",
                                  "gate",
                                  "addcamera",
                                  "fov",
                                  "sun_vector",
                                  "flare_element",
                                  "flare_point",
                                  "fog",
                                  "sky_n"};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // Up to 59 pieces per text, possibly none.
        int n = int(random() % 60);
        for (int i = 0; i < n; ++i)
            text += random() % 8 ? pieces[random() % (sizeof pieces / sizeof *pieces)]
                                 : std::string(1, char(random()));
        // Rounds cycle through seven readers; 400 rounds give reader 0 58 texts and each other
        // reader 57.
        int reader = round % 7;
        TrackObjects o;
        track_objects_init(o);
        // A fresh copy, so decals or objects from one round cannot reach the next.
        Terrain t = terrain;
        DataStream* s = stream_open_memory(text.data(), text.size());
        ASSERT_NE(s, nullptr);
        switch (reader) {
        case 0:
            read_lighting_stream(s, o.lighting);
            break;
        case 1:
            read_timing_gates_stream(s, o, t);
            break;
        case 2:
            read_flaggers_stream(s, o, t);
            break;
        case 3:
            read_billboards_stream(s, o, t);
            break;
        case 4:
            read_statues_stream(s, o, t);
            // Binning runs on whatever statues were read, including none.
            statue_bins_build(o, t);
            break;
        case 5:
            read_cameras_stream(s, o, t);
            break;
        default:
            read_decals_stream(s, t, 2, true);
            break;
        }
        stream_close(s);
        // The round has no checks of its own; it passes when every reader returns and its objects
        // are freed.
        track_objects_free(o);
    }
}

} // namespace
