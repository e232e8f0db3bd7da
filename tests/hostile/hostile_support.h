#pragma once
// Running a reader on a hostile file in a child process: its peak memory, whether it finished, and
// builders for the hostile files themselves.
#include <cstdint>
#include <functional>
#include <string>

struct ChildRun {
    bool started = false;   // the child reached the work
    bool finished = false;  // it ended before the watchdog
    bool succeeded = false; // exit status 0: the work returned true
    long peak_kb = 0;       // its peak resident memory (kilobytes)
};

// Forks a child that signals the start of `work`, runs it and exits with 0 when it returns true.
// The parent allows 120 s for the child to reach the work, then `limit_seconds` for the work itself;
// a child still running then is killed and reported unfinished. Nothing waits by sleeping: the
// parent watches a pipe that the child's exit closes.
ChildRun run_in_child(const std::function<bool()>& work, double limit_seconds);
// The peak memory of a child that does nothing: what every child inherits from the test.
long child_baseline_kb();
// True in a build with AddressSanitizer, whose shadow memory and quarantine change peak memory.
bool sanitized_build();

// PNG files built chunk by chunk.
std::string png_chunk(const char type[5], const std::string& data);
// Signature and header chunk: width, height, bit depth 8, the colour type, no interlace.
std::string png_head(uint32_t width, uint32_t height, int colour_type);
// A zlib stream of `bytes` zero bytes, made in blocks so that nothing that large is ever held.
std::string zlib_zeros(uint64_t bytes, int level = 9);
// zlib and gzip streams of text.
std::string zlib_bytes(const std::string& text);
std::string gzip_of_repeated(const std::string& head, const std::string& unit, uint64_t repeats);
// A complete RGBA PNG of width x height black, transparent pixels.
std::string png_black_rgba(uint32_t width, uint32_t height);
