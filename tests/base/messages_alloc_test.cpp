#include "base/alloc.h"
#include "base/messages.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Messages, LongMessageIsCutButLoggedWhole) {
    TestHome home;
    messages_clear();
    std::string log = home.home.path + "/log.txt";
    ScopedEnv env("VORL_LOGFILE", log.c_str());
    std::string text(200, 'x');
    add_message(text.c_str());
    EXPECT_EQ(std::string(message_line(0)), std::string(127, 'x'));
    EXPECT_NE(read_file(log).find(text + "\n"), std::string::npos);
}

TEST(Messages, RingWrapsAndShownCountIsLimited) {
    messages_clear();
    g_message_lines = 5;
    for (int i = 0; i < 1001; ++i)
        add_messagef("line %d", i);
    EXPECT_STREQ(message_line(0), "line 1000");
    EXPECT_STREQ(message_line(999), "line 1");
    EXPECT_STREQ(g_messages.lines[0], "line 1000"); // the 1001st overwrote the first
    EXPECT_EQ(g_messages.shown, 5);
}

TEST(Messages, ExpiryHidesOneLineAtATime) {
    messages_clear();
    g_message_lines = 5;
    add_message("a");
    add_message("b");
    double deadline = g_messages.deadline;
    messages_expire(deadline - 0.1);
    EXPECT_EQ(g_messages.shown, 2);
    messages_expire(deadline + 0.1);
    EXPECT_EQ(g_messages.shown, 1);
    EXPECT_DOUBLE_EQ(g_messages.deadline, deadline + 5.1);
}

// The longest time a progress text stayed up is kept with that text; a quicker one after it does not
// replace it.
TEST(Progress, LongestGapKeepsTheSlowestStep) {
    progress_reset();
    show_progress("first");
    g_progress.last_time -= 5; // "first" has been showing for five seconds
    show_progress("second");
    EXPECT_GE(g_progress.longest_gap, 5.0);
    EXPECT_LT(g_progress.longest_gap, 6.0);
    EXPECT_STREQ(g_progress.longest_gap_text, "first");
    show_progress_done("Loading");
    EXPECT_STREQ(g_progress.last_text, "Loading...done");
    EXPECT_STREQ(g_progress.longest_gap_text, "first");
    EXPECT_LT(g_progress.longest_gap, 6.0);
}

TEST(Interning, EqualStringsShareOneCopy) {
    char a[] = "tarnwick";
    char b[] = "tarnwick";
    const char* x = intern(a);
    EXPECT_EQ(x, intern(b));
    EXPECT_NE(x, static_cast<const char*>(a));
    EXPECT_NE(x, intern("other"));
}

TEST(AllocationTracker, ReportsDoubleReleaseAndLeaks) {
    ScopedEnv env("KV_CHECK_ALLOC", "1");
    allocation_tracker_reset();
    void* a = kv_alloc(16);
    void* b = kv_calloc(4, 4);
    b = kv_realloc(b, 1 << 20); // moves: the old record goes, a new one comes
    EXPECT_EQ(allocation_tracker_count(), 2);
    kv_free(a);
    testing::internal::CaptureStderr();
    kv_free(a); // second release: reported, memory left alone
    allocation_report();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Allocation not found for"), std::string::npos);
    EXPECT_NE(err.find(":2\n"), std::string::npos) << err; // b's newest serial
    kv_free(b);
    EXPECT_EQ(allocation_tracker_count(), 0);
    allocation_tracker_reset();
}

// An allocation that fails inside a standard container ends the program through the out-of-memory
// exit ("Out of virtual memory", status 1), not through an uncaught exception's abort.
TEST(OutOfMemory, AFailingContainerEndsThroughTheOutOfMemoryExit) {
#ifdef KV_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reports a failed operator new itself, without the new-handler";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv headless("SDL_VIDEODRIVER", "offscreen");
    EXPECT_EXIT(
        {
            alloc_install_new_handler();
            std::vector<char> huge;
            huge.reserve(size_t(1) << 46); // 64 TiB: more than any address space gives
        },
        ::testing::ExitedWithCode(1), "Error: Out of virtual memory");
}

TEST(WorkingSet, RangesFromPhysicalMemory) {
    const unsigned long long mib = 1024ull * 1024;
    unsigned long long lo = 0, hi = 0;
    ASSERT_TRUE(working_set_range(512 * mib, lo, hi));
    EXPECT_EQ(lo, 480 * mib);
    EXPECT_EQ(hi, 480 * mib);
    ASSERT_TRUE(working_set_range(4096 * mib, lo, hi));
    EXPECT_EQ(lo, 1024 * mib);
    EXPECT_EQ(hi, 2016 * mib);
    EXPECT_FALSE(working_set_range(32 * mib, lo, hi));
}

} // namespace
