/*
 * Supplies the helpers the tests share: a temporary folder removed with its contents, an
 * environment variable restored when its guard ends, and a TestHome that points HOME,
 * XDG_DATA_HOME and KV_HOME at fresh temporary folders and resets search paths, log and options on
 * both sides of a test. Small file helpers read and write whole files. run_program starts the
 * built program with standard output and error captured, a time limit that escalates from SIGTERM
 * to SIGKILL, and optionally a signal sent once a given text appears in a log file.
 */
#include "test_support.h"

#include "data/search_paths.h"
#include "platform/log.h"
#include "platform/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

// mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable NUL-terminated copy; on
// failure the path stays empty and the destructor removes nothing.
TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const char* made = mkdtemp(buffer.data());
    path = made ? made : "";
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string TempFolder::operator/(const std::string& name) const { return path + "/" + name; }

// The old value is copied into a string at once, because the pointer getenv returns may not
// survive the setenv or unsetenv that follows; a null value means the variable is removed for the
// guard's lifetime.
ScopedEnv::ScopedEnv(const char* n, const char* value) : name(n) {
    const char* current = getenv(n);
    had = current != nullptr;
    if (had) old = current;
    if (value)
        setenv(n, value, 1);
    else
        unsetenv(n);
}

ScopedEnv::~ScopedEnv() {
    if (had)
        setenv(name.c_str(), old.c_str(), 1);
    else
        unsetenv(name.c_str());
}

// The home and data folders must already exist when these guards are built, since their paths are
// read here; XDG_DATA_HOME is placed under the same home so home_root lands inside it.
TestHome::TestHome()
    : env_home("HOME", home.path.c_str()), env_xdg("XDG_DATA_HOME", (home.path + "/share").c_str()),
      env_kv("KV_HOME", data.path.c_str()) {
    // Reset after the variables change, so nothing kept from an earlier test's paths, log or
    // options carries into this one.
    search_paths_reset();
    log_reset();
    options_reset();
}

// The body runs before the guards restore the old variables, so the reset happens while the test
// environment is still in place.
TestHome::~TestHome() {
    search_paths_reset();
    log_reset();
    options_reset();
}

std::string TestHome::home_root() const { return home.path + "/share/Korvane/"; }
std::string TestHome::data_root() const { return data.path + "/"; }

void write_file(const std::string& path, const std::string& bytes) {
    // Missing parent folders are created, so a test can write straight into a new subfolder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that does not exist reads as an empty string, which is what the log watch in run_program
// relies on before the program has written its log.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::string build_dir() { return KV_BUILD_DIR; }

namespace {
// The monotonic clock keeps run deadlines immune to changes of the wall-clock time.
double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}
} // namespace

namespace {

// Runs the program; when `log_path` is given, sends stop_signal once `text` appears in that file.
RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env, double limit,
                      const std::string& log_path, const std::string& text, int stop_signal) {
    int out_pipe[2], err_pipe[2];
    RunResult result{-1, "", ""};
    // If a pipe cannot be made the program is never started and the result keeps status -1 with no
    // output.
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    std::string program = build_dir() + "/korvane";
    pid_t child = fork();
    if (child == 0) {
        // In the child, standard output and error go into the pipes and standard input comes from
        // /dev/null, so the program never waits on the terminal.
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, 0);
        // Headless drivers unless the test names others: a run from a shell without a display must
        // not add the system's complaints to the program's own standard error.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // putenv keeps the pointer it is given, so each "NAME=value" entry is copied to storage
        // that lasts until the exec.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // _exit, not exit, so a failed exec does not run the test process's exit handlers in the
        // child; 127 marks that the program never started.
        _exit(127);
    }
    // The parent drops its write ends, otherwise the reads below would never see end of file after
    // the child exits.
    close(out_pipe[1]);
    close(err_pipe[1]);
    double deadline = now_seconds() + limit;
    bool out_open = true, err_open = true;
    bool watching_log = !log_path.empty();
    bool terminated = false;
    while (out_open || err_open) {
        // The log is read whole on every pass; once the text appears the signal is sent a single
        // time and watching stops.
        if (watching_log && read_file(log_path).find(text) != std::string::npos) {
            kill(child, stop_signal);
            watching_log = false;
        }
        // A closed pipe is given fd -1, which poll ignores.
        pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0}, {err_open ? err_pipe[0] : -1, POLLIN, 0}};
        // Past the deadline the program first gets SIGTERM and ten more seconds, then SIGKILL and
        // the loop ends.
        int wait_ms = static_cast<int>((deadline - now_seconds()) * 1000);
        if (wait_ms <= 0) {
            if (!terminated) {
                ADD_FAILURE() << "the program was still running after " << limit << " s"
                              << (watching_log ? " without logging '" + text + "'" : std::string());
                // Ask politely first: the program shuts down normally on SIGTERM.
                kill(child, SIGTERM);
                terminated = true;
                deadline = now_seconds() + 10;
                continue;
            }
            kill(child, SIGKILL);
            break;
        }
        // While watching the log, look at it again every 20 ms.
        if (poll(fds, 2, watching_log && wait_ms > 20 ? 20 : wait_ms) <= 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is included so a closed pipe is still read and its end of file, a read of 0,
            // marks the stream closed.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                (i == 0 ? out_open : err_open) = false;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    // Reaping the child here also keeps it from lingering as a zombie after the test.
    waitpid(child, &status, 0);
    // Still watching means the text never appeared, even if the program ended by itself.
    if (watching_log && read_file(log_path).find(text) == std::string::npos)
        ADD_FAILURE() << "the program ended without logging '" << text << "'";
    // A program ended by a signal reports -1, the same as one that could not be started.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

RunResult run_korvane(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      double limit) {
    // No log is watched here, so the stop signal is never sent and its value does not matter.
    return run_program(args, env, limit, "", "", 0);
}

RunResult run_korvane_until_logged(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                   const std::string& log_path, const std::string& text, int stop_signal,
                                   double limit) {
    return run_program(args, env, limit, log_path, text, stop_signal);
}
