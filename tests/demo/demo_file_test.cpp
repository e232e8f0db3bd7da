// Demo files: recording and reading back (header, chained chunks, messages), damage, backups, the
// time trial's files, the older versions, and the track a demo names.
#include "demo_fixture.h"

#include "data/stream.h"

#include <cstdint>

namespace {

// Reads a 32-bit little-endian word at a byte offset; chunk headers store their length and tick
// this way.
uint32_t u32_at(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Where the chunks begin: after the header's lines (two, then four per rider).
size_t chunks_start(const std::string& b, int riders) {
    // Each step moves just past the next newline, so the header lines must all be present.
    size_t at = 0;
    for (int i = 0; i < 2 + 4 * riders; ++i)
        at = b.find('\n', at) + 1;
    return at;
}

// Opens with a default request; the tests write demos/default.kvdemo in the home folder before
// calling it.
bool open_default() {
    DemoOpenRequest r;
    return demo_open_playback(r);
}

// Plays to `clock`, with ordinal i in slot slots[i].
int32_t play_to(const std::vector<int>& slots, int32_t until) {
    // Ordinals are assigned before reading so that read-ahead puts each recorded rider in its
    // chosen slot. Every clock from 0 to until is fed in turn, and until itself is returned.
    for (size_t i = 0; i < slots.size(); ++i)
        demo_playback_assign(int(i), slots[i]);
    int32_t clock = 0;
    for (; clock <= until; ++clock)
        demo_read_ahead(clock);
    return clock - 1;
}

bool message_shown(const char* start) {
    // Looks at no more than 50 lines, stops at the first null line, and matches by prefix.
    for (int i = 0; i < 50 && message_line(i); ++i)
        if (strncmp(message_line(i), start, strlen(start)) == 0) return true;
    return false;
}

using DemoFiles = DemoTest;

TEST_F(DemoFiles, RecordedRaceReadsBackWithItsHeaderStatesAndMessages) {
    // Declared static so the array starts zero-filled and unset fields are empty.
    static DemoRider ids[k_max_riders] = {};
    snprintf(ids[0].bike, sizeof ids[0].bike, "yz250f");
    snprintf(ids[0].body, sizeof ids[0].body, "@rider_body-alt1.png");
    snprintf(ids[0].name, sizeof ids[0].name, "Evil\nName|x");
    snprintf(ids[0].plate, sizeof ids[0].plate, "7\n");
    snprintf(ids[2].bike, sizeof ids[2].bike, "kx125");
    snprintf(ids[2].head, sizeof ids[2].head, "odd|head\r");
    snprintf(ids[2].name, sizeof ids[2].name, "Plain");
    // Slots 0 and 2 are recorded, so they become ordinals 0 and 1 in the header; the text goes
    // into a message chunk.
    std::string bytes = record({0, 2}, 300, ids, 101, "Server says hello");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "KV06 2 0 3 1700\n");

    // The chain: each length word XOR the previous length gives a length that steps exactly to the
    // next chunk and ends at the end of the file.
    size_t at = chunks_start(bytes, 2);
    uint32_t previous = 0;
    int chunks = 0, texts = 0;
    while (at < bytes.size()) {
        ASSERT_LE(at + 9, bytes.size());
        uint32_t length = u32_at(bytes, at) ^ previous;
        int type = uint8_t(bytes[at + 8]);
        // Type 1 chunks hold whole 44-byte records, and type 2 holds the message text.
        if (type == 1) {
            EXPECT_EQ(length % 44, 0u);
        }
        if (type == 2) {
            ++texts;
            EXPECT_EQ(bytes.substr(at + 9, length), "Server says hello");
        }
        at += 9 + length;
        previous = length;
        ++chunks;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(texts, 1);
    // There is at least one chunk for every 16 recorded ticks.
    EXPECT_GE(chunks, 300 / 16);

    history_reset();
    world_state_reset();
    ASSERT_TRUE(open_default());
    const DemoHeader* h = demo_playback_header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->version, 6);
    EXPECT_EQ(h->rider_count, 2);
    EXPECT_EQ(h->laps, 3);
    EXPECT_EQ(h->gate_drop_tick, 1700);
    EXPECT_STREQ(h->track, "tracks/tarnwick");
    EXPECT_STREQ(h->riders[0].bike, "yz250f");
    EXPECT_STREQ(h->riders[0].body, "@rider_body-alt1.png");
    EXPECT_STREQ(h->riders[0].name, "Evil Name|x") << "a line break in a name does not split the header";
    // Line breaks in fields become spaces. '|' is kept in the name but becomes a space in the
    // head.
    EXPECT_STREQ(h->riders[0].plate, "7 ");
    EXPECT_STREQ(h->riders[1].bike, "kx125");
    EXPECT_STREQ(h->riders[1].head, "odd head ");
    EXPECT_STREQ(h->riders[1].name, "Plain");

    // Played into other slots than recorded: ordinal 0 into slot 9, ordinal 1 into slot 4.
    play_to({9, 4}, 200);
    EXPECT_TRUE(message_shown("Server says hello"));
    // Samples run past tick 200 because read-ahead fills history beyond the clock. The second
    // rider's positions are 200 higher.
    for (int32_t t = 0; t <= 260; t += 4) {
        HistorySample s;
        ASSERT_TRUE(history_sample(9, t, s));
        EXPECT_NEAR(state_unpack(s.current, demo_test_frame()).frame_position[0], t, 0.01) << t;
        ASSERT_TRUE(history_sample(4, t, s));
        EXPECT_NEAR(state_unpack(s.current, demo_test_frame()).frame_position[0], t + 200, 0.01) << t;
    }
    EXPECT_GE(history_newest_tick(9), 264) << "read 64 ticks ahead";
    EXPECT_FALSE(demo_playback_ended());
}

TEST_F(DemoFiles, ATruncatedChunkPlaysUpToTheDamageAndStops) {
    std::string bytes = record({1}, 400);
    std::string path = home.home_root() + "demos/default.kvdemo";
    // Cut the file 30 bytes into the payload of the chunk written at tick 320.
    size_t at = chunks_start(bytes, 1);
    uint32_t previous = 0;
    size_t cut = 0;
    while (at < bytes.size()) {
        uint32_t length = u32_at(bytes, at) ^ previous;
        // The tick word is at offset 4 of the chunk header. The cut keeps the 9-byte header, one
        // 44-byte record and 30 bytes of the next.
        if (int32_t(u32_at(bytes, at + 4)) == 320) cut = at + 9 + 44 + 30;
        at += 9 + length;
        previous = length;
    }
    ASSERT_GT(cut, 0u);
    write_file(path, bytes.substr(0, cut));
    history_reset();
    ASSERT_TRUE(open_default());
    play_to({1}, 600);
    EXPECT_TRUE(demo_playback_ended());
    EXPECT_TRUE(message_shown("Demo stops here"));
    // The chunk at 320 holds ticks 308..320: its first record (308) is whole, the rest was cut.
    EXPECT_EQ(history_newest_tick(1), 308);
}

TEST_F(DemoFiles, BackupsKeepTheNewestEarlierRecordings) {
    struct Case {
        int backups;
        std::vector<const char*> present, absent;
    };
    // A negative count keeps no backups, the same as 0.
    const Case cases[] = {
        {0, {"default.kvdemo"}, {"default00.kvdemo"}},
        {1, {"default.kvdemo", "default00.kvdemo"}, {"default01.kvdemo"}},
        {3, {"default00.kvdemo", "default01.kvdemo", "default02.kvdemo"}, {"default03.kvdemo"}},
        {-5, {"default.kvdemo"}, {"default00.kvdemo"}},
    };
    for (const Case& c : cases) {
        std::string folder = home.home_root() + "demos/";
        // Removes default.kvdemo and default00 to default04 before each case, so an earlier case
        // leaves nothing behind.
        for (int i = 0; i < 6; ++i)
            remove((folder + (i ? "default0" + std::to_string(i - 1) : std::string("default")) + ".kvdemo")
                       .c_str());
        for (int run = 0; run < 5; ++run) {
            DemoRecordRequest r;
            r.backups = c.backups;
            r.track = "tracks/test";
            r.laps = run; // tells the recordings apart
            ASSERT_TRUE(demo_record_start(r));
            demo_record_stop();
        }
        for (const char* name : c.present)
            EXPECT_TRUE(file_exists(folder + name)) << c.backups << " " << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(file_exists(folder + name)) << c.backups << " " << name;
        // In each case the newest recording is default.kvdemo, with laps 4 from the last run.
        EXPECT_EQ(read_file(folder + "default.kvdemo").substr(0, 16), "KV06 0 0 4 0\ntra");
        if (c.backups >= 3) {
            // With three backups the older files shift down: default00 holds run 3, default02
            // holds run 1, and run 0 is gone.
            EXPECT_EQ(read_file(folder + "default00.kvdemo").substr(0, 13), "KV06 0 0 3 0\n");
            EXPECT_EQ(read_file(folder + "default02.kvdemo").substr(0, 13), "KV06 0 0 1 0\n");
        }
    }
}

TEST_F(DemoFiles, TimeTrialRecordsTheLastLapAndCopiesItAsTheFastest) {
    put(0, Local);
    DemoRecordRequest r;
    r.time_trial = true;
    r.track = "tracks/test";
    r.laps = 1000;
    ASSERT_TRUE(demo_record_start(r));
    // A time trial records into the track folder instead of the demos folder.
    EXPECT_STREQ(demo_recording_name(), "@tracks/test/lastlap.kvdemo");
    demo_record_stop();
    std::string last = read_file(home.home_root() + "tracks/test/lastlap.kvdemo");
    EXPECT_EQ(last.substr(0, 15), "KV06 1 0 1000 0");
    char from[256], to[256];
    demo_last_lap_name("tracks/test", from, sizeof from);
    demo_fast_lap_name("tracks/test", to, sizeof to);
    // The fast-lap file must be a byte copy of the last lap.
    ASSERT_TRUE(demo_copy_file(from, to));
    EXPECT_EQ(read_file(home.home_root() + "tracks/test/fastlap.kvdemo"), last);

    // The time trial plays the fastest lap as its ghost.
    DemoOpenRequest open;
    open.time_trial = true;
    open.track = "tracks/test";
    ASSERT_TRUE(demo_open_playback(open));
    EXPECT_EQ(demo_playback_header()->laps, 1000);
}

TEST_F(DemoFiles, AGhostStartsWhenTheLapStarts) {
    record({0}, 200);
    history_reset();
    DemoOpenRequest open;
    open.ghost = true;
    ASSERT_TRUE(demo_open_playback(open));
    demo_playback_assign(0, 1);
    int32_t clock = 38400;
    demo_read_ahead(clock);
    EXPECT_EQ(clock, 38400) << "the ghost does not move the clock";
    HistorySample s;
    // Ordinal 0 plays in slot 1. A ghost is placed relative to the clock at which reading starts,
    // so its tick 40 shows at 38400 + 40.
    ASSERT_TRUE(history_sample(1, 38400 + 40, s));
    EXPECT_NEAR(state_unpack(s.current, demo_test_frame()).frame_position[0], 40, 0.01);
}

TEST_F(DemoFiles, NamingTheRecordingKeepsItUnderThatName) {
    struct Case {
        const char* name;
        bool accepted;
        const char* file;
    };
    const Case cases[] = {
        {"myrace", true, "myrace.kvdemo"},
        {"fast.kvdemo", true, "fast.kvdemo"},
        {"../escape", false, nullptr},
        {"a/b", false, nullptr},
        {"", false, nullptr},
    };
    // Each row records once. A refused name leaves the recording under the default name, and
    // '.kvdemo' is not added a second time.
    for (const Case& c : cases) {
        DemoRecordRequest r;
        r.track = "tracks/test";
        ASSERT_TRUE(demo_record_start(r));
        EXPECT_EQ(demo_record_set_name(c.name), c.accepted) << c.name;
        demo_record_stop();
        if (c.file) {
            EXPECT_TRUE(file_exists(home.home_root() + "demos/" + c.file)) << c.name;
            EXPECT_FALSE(file_exists(home.home_root() + "demos/default.kvdemo")) << c.name;
        } else {
            EXPECT_TRUE(file_exists(home.home_root() + "demos/default.kvdemo")) << c.name;
        }
    }
}

// A file of an older version: the header, then one record per rider for every tick.
std::string old_demo(int version, int riders, int ticks, bool gate_number) {
    // The header line gives version, rider count, a 0 and 2 laps, then a gate tick only when
    // gate_number is set.
    std::string b = "KV0" + std::to_string(version) + " " + std::to_string(riders) + " 0 2";
    b += gate_number ? " 1500\n" : "\n";
    b += "tracks/test\n";
    for (int i = 0; i < riders; ++i)
        b += "cr125||||\n" + std::to_string(20 + i) + "\n" + (version >= 6 ? "Name\n" : "") + "\n";
    for (int t = 0; t < ticks; ++t)
        for (int i = 0; i < riders; ++i) {
            // Rider i at tick t is placed at t × 2 + i × 500.
            PackedRiderState p = demo_test_state(t * 2.0 + i * 500);
            // Version 4 records are 26 bytes: the first 20 bytes of the packed state, a byte 128,
            // then the 5 bytes from offset 34. Later versions store the first 39 bytes.
            if (version == 4) {
                b.append(reinterpret_cast<const char*>(p.bytes), 20);
                b.push_back(char(128));
                b.append(reinterpret_cast<const char*>(p.bytes + 34), 5);
            } else {
                b.append(reinterpret_cast<const char*>(p.bytes), 39);
            }
        }
    return b;
}

TEST_F(DemoFiles, OlderVersionsPlayTickByTick) {
    struct Case {
        int version;
        bool gate_number;
        int32_t gate;
    };
    // When the gate number is left out, playback must report 1792.
    const Case cases[] = {{5, true, 1500}, {5, false, 1792}, {4, true, 1500}, {4, false, 1792}};
    for (const Case& c : cases) {
        write_file(home.home_root() + "demos/default.kvdemo", old_demo(c.version, 2, 100, c.gate_number));
        history_reset();
        // Slots 3 and 6 are marked as replayed before the demo fills them.
        put(3, Replayed);
        put(6, Replayed);
        ASSERT_TRUE(open_default()) << c.version;
        EXPECT_EQ(demo_playback_version(), c.version);
        EXPECT_EQ(demo_playback_header()->gate_drop_tick, c.gate) << c.version;
        EXPECT_STREQ(demo_playback_header()->riders[1].plate, "21");
        play_to({3, 6}, 50);
        EXPECT_EQ(history_newest_tick(3), 58) << "8 ticks ahead";
        HistorySample s;
        ASSERT_TRUE(history_sample(6, 31, s));
        // Slot 6 holds rider 1, so tick 31 interpolated is 31 × 2 + 500 = 562, and tick 30 alone
        // is 560.
        double x = state_unpack(s.current, demo_test_frame()).frame_position[0];
        // Version 4 is shown without interpolation: the state of tick 30.
        EXPECT_NEAR(x, c.version == 4 ? 560 : 562, 0.01) << c.version;
        // Seeking straight to a tick's records.
        history_reset();
        // History is cleared first, so only the seek can supply tick 80; rider 0 there is at 80 ×
        // 2 = 160.
        ASSERT_TRUE(demo_playback_seek(80));
        int32_t clock = 80;
        demo_read_ahead(clock);
        ASSERT_TRUE(history_sample(3, 80, s));
        EXPECT_NEAR(state_unpack(s.current, demo_test_frame()).frame_position[0], 160, 0.01) << c.version;
        demo_playback_close();
    }
}

// Reports only tracks/tarnwick as installed.
bool only_tarnwick(const char* folder) {
    return strcmp(folder, "tracks/tarnwick") == 0;
}

TEST_F(DemoFiles, TheTrackNamedMustBeInstalledAndInsideTheData) {
    struct Case {
        const char* track;
        bool opens;
    };
    // The track line must name an installed folder in plain relative form. '@', backslashes,
    // doubled slashes, '..' and absolute paths are refused even when the rest would match.
    const Case cases[] = {
        {"tracks/tarnwick", true},   {"tracks/elsewhere", false}, {"../../etc", false},
        {"/etc/passwd", false},      {"tracks/../../x", false},   {"tracks//tarnwick", false},
        {"@tracks/tarnwick", false}, {"tracks\\tarnwick", false}, {"", false},
    };
    for (const Case& c : cases) {
        // The header has no riders, so the track line is the last one read.
        write_file(home.home_root() + "demos/default.kvdemo", std::string("KV06 0 0 1 0\n") + c.track + "\n");
        DemoOpenRequest r;
        r.track_installed = only_tarnwick;
        EXPECT_EQ(demo_open_playback(r), c.opens) << c.track;
        demo_playback_close();
    }
}

TEST_F(DemoFiles, MalformedHeadersAreRefused) {
    const char* cases[] = {
        "",
        "KV06 1\n",                                  // too few numbers
        "KV07 0 0 1 0\ntracks/test\n",               // unknown version
        "KV06 161 0 1 0\ntracks/test\n",             // more riders than slots
        "KV06 -3 0 1 0\ntracks/test\n",              //
        "KV06 2000000000 0 1 0\ntracks/test\n",      //
        "KV06 0 0 1 0\ntracks/test",                 // no line end
        "KV06 1 0 1 0\ntracks/test\ncr125||||\n7\n", // rider block cut short
        "XX06 0 0 1 0\ntracks/test\n",               //
    };
    for (const char* c : cases) {
        write_file(home.home_root() + "demos/default.kvdemo", c);
        EXPECT_FALSE(open_default()) << c;
        // A refused open leaves nothing playing.
        EXPECT_FALSE(demo_playing());
    }
    // The track line alone is 2000 characters long.
    std::string long_line = "KV06 0 0 1 0\n" + std::string(2000, 'a') + "\n";
    write_file(home.home_root() + "demos/default.kvdemo", long_line);
    EXPECT_FALSE(open_default()) << "a line longer than the line buffer";
}

} // namespace
