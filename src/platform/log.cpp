/*
 * Writes time-stamped log lines to one file under a single mutex and keeps the last error message.
 * The file opens on the first write or when a default name is given. log_set_up runs at most once
 * until log_reset. A null format passed through log_vprintf, as log_close does, closes the file
 * and silences every later write until log_reset.
 */
#include "platform/log.h"

#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_log_lock;
FILE* g_log_file = nullptr;
bool g_log_set_up = false;
bool g_log_closed = false;
std::string g_last_error = "Unknown";

// Opens the file named by the environment or by the default the game supplied. Called under the lock.
void log_set_up(const char* default_name) {
    g_log_set_up = true;
    const char* env_name = getenv("VORL_LOGFILE");
    const char* env_flags = getenv("VORL_LOGFILE_FLAGS");
    // VORL_LOGFILE wins over the default name.
    const char* name = env_name ? env_name : default_name;
    // With no name the log counts as set up without a file, so every later line is dropped.
    if (!name) return;
    const char* mode = "w";
    // A leading ">>" opens for appending and a single ">" is only stripped; VORL_LOGFILE_FLAGS,
    // when set, replaces the fopen mode outright.
    if (strncmp(name, ">>", 2) == 0) {
        name += 2;
        mode = "a";
    } else if (name[0] == '>') {
        name += 1;
    }
    if (env_flags) mode = env_flags;
    g_log_file = fopen(name, mode);
    if (!g_log_file) return;
    char prefix[32];
    log_time_prefix(clock_milliseconds(), prefix, sizeof prefix);
    fprintf(g_log_file, "%sLogfile \"%s\" opened\n", prefix, name);
    fprintf(g_log_file, "%sVORL 0.31\n", prefix);
    fflush(g_log_file);
}

} // namespace

void log_time_prefix(long long ms, char* out, int size) {
    // 3723456 ms gives hours 1, minutes 2, seconds 3 and hundredths 45, written as "[1:02:03.45]
    // ".
    long long hours = ms / 3600000;
    int minutes = static_cast<int>(ms / 60000 % 60);
    int seconds = static_cast<int>(ms / 1000 % 60);
    int hundredths = static_cast<int>(ms / 10 % 100);
    snprintf(out, size, "[%lld:%02d:%02d.%02d] ", hours, minutes, seconds, hundredths);
}

void log_vprintf(const char* format, va_list args) {
    // Format outside the lock; one write per line under it, so lines never interleave.
    std::string text;
    if (format) {
        char small[1024];
        va_list copy;
        // The sizing pass uses up the copy, so args is still usable for the second vsnprintf when
        // the text needs more than 1023 characters.
        va_copy(copy, args);
        int n = vsnprintf(small, sizeof small, format, copy);
        va_end(copy);
        if (n < 0) return;
        if (n < static_cast<int>(sizeof small)) {
            text.assign(small, static_cast<size_t>(n));
        } else {
            text.assign(static_cast<size_t>(n) + 1, '\0');
            vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<size_t>(n));
        }
    }
    std::lock_guard<std::mutex> hold(g_log_lock);
    if (g_log_closed) return;
    if (!format) {
        if (g_log_file) fclose(g_log_file);
        g_log_file = nullptr;
        g_log_closed = true;
        return;
    }
    // A first write with no default given opens only what VORL_LOGFILE names.
    if (!g_log_set_up) log_set_up(nullptr);
    if (!g_log_file || text[0] == 19) return;
    char prefix[32];
    log_time_prefix(clock_milliseconds(), prefix, sizeof prefix);
    fprintf(g_log_file, "%s%s", prefix, text.c_str());
    fflush(g_log_file);
}

void log_set_default_file(const char* path) {
    std::lock_guard<std::mutex> hold(g_log_lock);
    // Has effect only before the first write and before closing.
    if (!g_log_set_up && !g_log_closed) log_set_up(path);
}

void log_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_vprintf(format, args);
    va_end(args);
}

void log_close() {
    va_list none{};
    log_vprintf(nullptr, none);
}

void log_error(const char* message) {
    // Logged before the lock below is taken, since log_printf takes the same mutex.
    log_printf("Error: %s\n", message);
    std::lock_guard<std::mutex> hold(g_log_lock);
    g_last_error = message ? message : "Unknown";
}

const char* last_error() {
    // Each thread gets its own copy, so the returned pointer stays valid for that thread until its
    // next call.
    static thread_local std::string copy;
    std::lock_guard<std::mutex> hold(g_log_lock);
    copy = g_last_error;
    return copy.c_str();
}

void log_reset() {
    std::lock_guard<std::mutex> hold(g_log_lock);
    if (g_log_file) fclose(g_log_file);
    g_log_file = nullptr;
    g_log_set_up = false;
    g_log_closed = false;
    g_last_error = "Unknown";
}
