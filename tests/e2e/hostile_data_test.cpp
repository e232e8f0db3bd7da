// The real program with hostile files in its data folder: it starts with no more memory than with
// the shipped data alone, and files that name FIFOs or terminals neither stop its start-up nor its
// shutdown.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct ProgramRun {
    bool saw_line = false; // the awaited line reached the log
    bool exited = false;   // the program ended after SIGTERM, before the deadline
    int status = -1;
    long peak_kb = 0;
    std::string log;
};

// A data folder with the shipped archive and a small track, and a home folder.
struct ProgramFolders {
    TempFolder home, data;
    ProgramFolders() {
        std::filesystem::copy_file(build_dir() + "/zzzz.saf", data / "zzzz.saf");
        write_file(data / "tracks/mini/terrain.hf", "");
        write_file(data / "tracks/mini/desc", "Mini Track\n");
    }
    std::string log_path() const { return home.path + "/share/Korvane/lastlog.txt"; }
};

// Starts the real program with --debug, waits until its log holds `line`, then asks it to stop with
// SIGTERM. Gives up (killing it) when either takes longer than `limit` seconds. Waits on events (the
// log folder changing, the program's end), never on a fixed time.
ProgramRun run_until_logged(const ProgramFolders& f, const std::string& line, double limit) {
    ProgramRun run;
    std::filesystem::create_directories(f.home.path + "/share/Korvane");
    int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(notify, (f.home.path + "/share/Korvane").c_str(), IN_MODIFY | IN_CREATE);
    int ended[2];
    if (pipe(ended) != 0) return run;
    std::string program = build_dir() + "/korvane";
    pid_t child = fork();
    if (child == 0) {
        close(ended[0]); // the write end stays open in the program until it ends
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("HOME", f.home.path.c_str(), 1);
        setenv("XDG_DATA_HOME", (f.home.path + "/share").c_str(), 1);
        setenv("KV_HOME", f.data.path.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program.c_str(), program.c_str(), "--debug", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ended[1]);
    double deadline = now_seconds() + limit;
    while (!run.saw_line && now_seconds() < deadline) {
        pollfd fds[2] = {{notify, POLLIN, 0}, {ended[0], POLLIN, 0}};
        poll(fds, 2, int((deadline - now_seconds()) * 1000) + 1);
        char events[4096];
        while (read(notify, events, sizeof events) > 0) {
        }
        run.saw_line = read_file(f.log_path()).find(line) != std::string::npos;
        if (fds[1].revents) break; // the program ended by itself
    }
    kill(child, SIGTERM);
    deadline = now_seconds() + limit;
    pollfd end{ended[0], POLLIN, 0};
    while (!run.exited && now_seconds() < deadline) {
        int left = int((deadline - now_seconds()) * 1000) + 1;
        run.exited = poll(&end, 1, left) > 0;
    }
    if (!run.exited) kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peak_kb = usage.ru_maxrss;
    run.log = read_file(f.log_path());
    close(ended[0]);
    close(notify);
    return run;
}

bool sanitized_build() {
#ifdef KV_SANITIZED
    return true;
#else
    return false;
#endif
}

// A 10 MB archive of empty entries costs the start-up no more than a few megabytes: the archive is
// refused once it holds too many entries.
TEST(HostileData, ArchiveOfEmptyEntriesLeavesStartUpMemoryAlone) {
    ProgramFolders normal;
    ProgramRun plain = run_until_logged(normal, "GL_EXTENSIONS", 120);
    ASSERT_TRUE(plain.saw_line) << plain.log;
    EXPECT_EQ(plain.status, 0);

    ProgramFolders hostile;
    std::string header;
    for (int i = 0; i < 2600000; ++i)
        header += "0 e\n";
    write_file(hostile.data / "many.saf", header + "-\n");
    ProgramRun run = run_until_logged(hostile, "GL_EXTENSIONS", 120);
    ASSERT_TRUE(run.saw_line) << run.log;
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.log.find("many.saf': it holds too many entries"), std::string::npos) << run.log;
    long extra_mb = (run.peak_kb - plain.peak_kb) / 1024;
    printf("normal start %ld MB, with the archive %ld MB\n", plain.peak_kb / 1024, run.peak_kb / 1024);
    if (!sanitized_build()) {
        EXPECT_LE(extra_mb, 32);
    }
}

// Start-up images replaced by links to a FIFO and a terminal, and an animation whose frame is a
// FIFO: start-up goes on past them, and the program shuts down when asked.
TEST(HostileData, LinksToFifosAndTerminalsNeitherStopStartUpNorShutdown) {
    ProgramFolders f;
    ASSERT_EQ(mkfifo((f.data / "fifo").c_str(), 0600), 0);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ASSERT_EQ(symlink(ptsname(master), (f.data / "tty").c_str()), 0);
    // The title image loads last: its refusal is the line awaited.
    write_file(f.data / "tach.png", "LINK @fifo\n");
    write_file(f.data / "title.png", "LINK @tty\n");
    write_file(f.data / "pitboard.png", "ANIM1 1 1 1 0\n0\nPNG @fifo\n");
    ProgramRun run = run_until_logged(f, "tty': not a regular file", 120);
    EXPECT_TRUE(run.saw_line) << run.log;
    EXPECT_TRUE(run.exited) << "still running after SIGTERM";
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.log.find("fifo': not a regular file"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Window shutdown complete"), std::string::npos) << run.log;
    close(master);
}

} // namespace
