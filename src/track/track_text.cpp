/*
 * Helpers for bounded line reading, exact float formatting and replace-by-rename file writing. A
 * TrackWriter goes through track_write_begin, any number of track_write calls, then
 * track_write_finish. The first failure sets failed, and later writes are skipped. Finish then
 * reports the failure and deletes the temporary file instead of renaming it over the final one.
 */
#include "track/track_text.h"

#include "base/messages.h"
#include "data/search_paths.h"
#include "data/stream.h"
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool track_read_line(DataStream* s, char* buffer, int size) {
    int n = 0, c = 0;
    bool any = false;
    while ((c = stream_getc(s)) >= 0) {
        any = true;
        if (c == '\n') break;
        // Characters past size - 1 are read and dropped, so the next call starts on the next line,
        // and the buffer always gets its terminator.
        if (n < size - 1) buffer[n++] = static_cast<char>(c);
    }
    if (n > 0 && buffer[n - 1] == '\r') --n;
    buffer[n] = 0;
    // A last line without a line feed still returns true, and an empty line between two feeds
    // returns true with an empty buffer.
    return any;
}

DataStream* track_text_stream(const char* text) {
    return stream_open_memory(text, strlen(text));
}

bool track_text_blank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != '\f' && *text != '\v')
            return false;
    return true;
}

void track_format_float(char out[48], float value) {
    snprintf(out, 48, "%f", double(value));
    // Example: 0.5f prints "0.500000", which reads back equal and stays; 1e-7f prints "0.000000",
    // which reads back as 0, so "%.9g" writes "1.00000001e-07" instead.
    if (strtof(out, nullptr) == value) return;
    snprintf(out, 48, "%.9g", double(value));
}

namespace {

// The file-system path a data-relative name is written to (the home folder), or the name itself.
std::string written_path(const std::string& name) {
    if (name.empty() || name[0] != '@') return name;
    const char* home = search_root(0);
    // Without a home root there is no path: begin then fails, and discard removes nothing.
    return home ? path_join(home, name.c_str() + 1) : std::string();
}

void discard(TrackWriter& w) {
    if (w.stream) stream_close(w.stream);
    w.stream = nullptr;
    std::string path = written_path(w.temp_name);
    if (!path.empty()) remove(path.c_str());
}

} // namespace

bool track_write_begin(TrackWriter& w, const std::string& folder, const char* file) {
    // The writer is reset first, so a reused writer starts out not failed.
    w = TrackWriter{};
    w.final_name = folder + "/" + file;
    w.temp_name = w.final_name + ".tmp";
    // Written in the home folder only: a write never falls through to the data folder, where the
    // rename into place could not follow it.
    std::string path = written_path(w.temp_name);
    w.stream = path.empty() ? nullptr : stream_open(path.c_str(), "wb");
    if (!w.stream) {
        add_messagef("Can't open '%s'\n", file);
        w.failed = true;
        return false;
    }
    return true;
}

void track_write(TrackWriter& w, const char* format, ...) {
    if (!w.stream || w.failed) return;
    char text[4096 + 64];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Output that would not fit the buffer fails the writer instead of writing a truncated line.
    if (n < 0 || size_t(n) >= sizeof text || stream_puts(w.stream, text) < 0) w.failed = true;
}

void track_write_float(TrackWriter& w, float value) {
    char text[48];
    track_format_float(text, value);
    track_write(w, "%s", text);
}

bool track_write_finish(TrackWriter& w) {
    if (!w.stream) return false;
    // The stream is closed even after a failure, and ok needs both a clean flush and a clean
    // close.
    bool ok = !w.failed && stream_flush(w.stream) == 0;
    ok = stream_close(w.stream) && ok;
    w.stream = nullptr;
    // The rename runs only after a clean close, so the final file is replaced only by a complete
    // temporary one.
    if (ok && !stream_rename(w.temp_name.c_str(), w.final_name.c_str())) {
        log_printf("Can't replace '%.900s'\n", w.final_name.c_str());
        ok = false;
    }
    // The failure is reported once here, and the partly written temporary file is removed.
    if (!ok) {
        add_messagef("Can't write '%.900s'", w.final_name.c_str());
        discard(w);
    }
    return ok;
}
