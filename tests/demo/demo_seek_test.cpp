// Moving back through a demo by its chunk chain lands on the states that playing it forward gave;
// damaged demo files play up to the damage or are refused, never crash.
#include "demo_fixture.h"

#include <random>

namespace {

using DemoSeek = DemoTest;

bool same_sample(const HistorySample& a, const HistorySample& b) {
    return memcmp(a.current.bytes, b.current.bytes, sizeof a.current.bytes) == 0 &&
           memcmp(a.before.bytes, b.before.bytes, sizeof a.before.bytes) == 0 &&
           memcmp(a.after.bytes, b.after.bytes, sizeof a.after.bytes) == 0 && a.span == b.span;
}

TEST_F(DemoSeek, BackwardLandsOnTheStatesOfPlayingForward) {
    const std::vector<int> slots = {0, 3, 4};
    record(slots, 3000, nullptr, 1000, "a message in the middle");
    history_reset();
    ASSERT_TRUE(demo_open_playback(DemoOpenRequest{}));
    for (size_t i = 0; i < slots.size(); ++i)
        demo_playback_assign(int(i), slots[i]);

    // Forward, noting what each rider shows at a few ticks.
    const int32_t probes[] = {0, 1, 130, 517, 1000, 1999, 2500};
    HistorySample forward[7][3];
    int32_t clock = 0;
    size_t next = 0;
    for (; clock <= 2600; ++clock) {
        demo_read_ahead(clock);
        if (next < 7 && clock == probes[next]) {
            for (size_t r = 0; r < slots.size(); ++r)
                ASSERT_TRUE(history_sample(slots[r], clock, forward[next][r])) << clock;
            ++next;
        }
    }
    ASSERT_EQ(next, 7u);

    // Back to each probe from the end (latest first, then jumping about), as the rewind does: clear
    // the rings, move the reading position, read ahead.
    const int order[] = {6, 4, 5, 0, 3, 1, 2};
    for (int k : order) {
        int32_t target = probes[k];
        history_reset();
        ASSERT_TRUE(demo_playback_seek(target)) << target;
        int32_t c = target;
        demo_read_ahead(c);
        EXPECT_EQ(c, target) << "the time base is fixed once";
        for (size_t r = 0; r < slots.size(); ++r) {
            HistorySample s;
            ASSERT_TRUE(history_sample(slots[r], target, s)) << target;
            EXPECT_TRUE(same_sample(s, forward[k][r])) << "rider " << r << " at " << target;
            // At least 64 ticks of states before the target (where the file has them).
            HistoryBracket b;
            ASSERT_TRUE(history_bracket(slots[r], target, b));
            int32_t oldest = INT32_MAX;
            for (const HistoryEntry& e : g_history[slots[r]].entries)
                if (e.tick != k_history_empty_tick) oldest = std::min(oldest, e.tick);
            EXPECT_LE(oldest, std::max(0, target - 64)) << target;
        }
    }
}

// Plays a file for `ticks` ticks with riders in the first slots; false when it would not open.
bool play_damaged(const std::string& path, const std::string& bytes, int ticks) {
    write_file(path, bytes);
    history_reset();
    DemoOpenRequest r;
    if (!demo_open_playback(r)) return false;
    const DemoHeader* h = demo_playback_header();
    for (int i = 0; i < h->rider_count; ++i)
        demo_playback_assign(i, i);
    int32_t clock = 0;
    for (int t = 0; t < ticks; ++t, ++clock) {
        demo_read_ahead(clock);
        if (t % 100 == 99) demo_playback_seek(clock - 150);
        for (int i = 0; i < h->rider_count; ++i) {
            HistorySample s;
            if (history_sample(i, clock, s)) {
                RiderState d = state_unpack(s.current, demo_test_frame());
                EXPECT_FALSE(std::isnan(d.frame_rotation[0]));
            }
        }
    }
    demo_playback_close();
    return true;
}

TEST_F(DemoSeek, DamagedFilesPlayOrStopWithAMessage) {
    std::string good = record({0, 1}, 400);
    std::string path = home.home_root() + "demos/default.kvdemo";
    world_state_reset();
    std::vector<std::string> corpus;
    for (size_t cut = 0; cut < good.size(); cut += 37)
        corpus.push_back(good.substr(0, cut));
    std::mt19937 random(7);
    for (int i = 0; i < 60; ++i) {
        std::string b = good;
        for (int k = 0; k < 1 + i % 5; ++k)
            b[random() % b.size()] ^= char(1 << (random() % 8));
        corpus.push_back(b);
    }
    // Huge and negative counts, a huge chunk length, names with line breaks and no rider lines.
    corpus.push_back("KV06 160 0 1 0\ntracks/test\n");
    corpus.push_back("KV06 99999999 99999999 99999999 99999999\ntracks/test\n");
    corpus.push_back("KV05 4 0 1\ntracks/test\n" + std::string(4 * 4, '\n'));
    {
        std::string b = "KV06 1 0 1 0\ntracks/test\ncr125||||\n1\nName\n\n";
        b += std::string("\xff\xff\xff\x7f\0\0\0\0\x01", 9);
        b += std::string(100, 'x');
        corpus.push_back(b);
    }
    {
        std::string b = "KV06 1 0 1 0\ntracks/test\ncr125||||\n1\nBad\nName\nmore\n\n";
        corpus.push_back(b + good.substr(good.find("\n\n", good.find("Rider 1")) + 2));
    }
    int opened = 0;
    for (const std::string& b : corpus)
        opened += play_damaged(path, b, 600);
    EXPECT_GT(opened, 0);
    // Cutting the good file inside its chunks stops playback with a message.
    messages_clear();
    size_t cut = good.size() - 20;
    ASSERT_TRUE(play_damaged(path, good.substr(0, cut), 600));
    bool shown = false;
    for (int i = 0; i < 20 && message_line(i); ++i)
        shown = shown || strstr(message_line(i), "Demo stops here") != nullptr;
    EXPECT_TRUE(shown);
}

} // namespace
