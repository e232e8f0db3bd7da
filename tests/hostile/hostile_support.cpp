#include "hostile_support.h"

#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Waits until the pipe has a byte or reaches its end; false when the time runs out.
bool wait_readable(int fd, double seconds) {
    double deadline = now_seconds() + seconds;
    for (;;) {
        int left = int((deadline - now_seconds()) * 1000);
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int n = poll(&p, 1, left);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

void put_u32_be(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(char((v >> (8 * i)) & 255));
}

// Deflates what `next` hands out block by block (an empty block ends it).
std::string deflate_blocks(const std::function<std::string()>& next, int window_bits, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    char buffer[65536];
    for (;;) {
        std::string block = next();
        bool last = block.empty();
        z.next_in = reinterpret_cast<Bytef*>(block.data());
        z.avail_in = uInt(block.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (last) break;
    }
    deflateEnd(&z);
    return out;
}

} // namespace

ChildRun run_in_child(const std::function<bool()>& work, double limit_seconds) {
    ChildRun run;
    // Memory the test freed but still holds would be handed out to the child without raising its
    // resident size: give it back first, so the child's peak counts all it takes.
    malloc_trim(0);
    int fds[2];
    if (pipe(fds) != 0) return run;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        char start = 's';
        if (write(fds[1], &start, 1) != 1) _exit(3);
        bool ok = work();
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    char byte = 0;
    run.started = wait_readable(fds[0], 120) && read(fds[0], &byte, 1) == 1;
    // The write end closes when the child exits: the pipe then reads as ended.
    run.finished = run.started && wait_readable(fds[0], limit_seconds);
    if (!run.finished) kill(child, SIGKILL);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.succeeded = run.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peak_kb = usage.ru_maxrss;
    return run;
}

long child_baseline_kb() {
    return run_in_child([] { return true; }, 60).peak_kb;
}

bool sanitized_build() {
#ifdef KV_SANITIZED
    return true;
#else
    return false;
#endif
}

std::string png_chunk(const char type[5], const std::string& data) {
    std::string out;
    put_u32_be(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put_u32_be(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    return out;
}

std::string png_head(uint32_t width, uint32_t height, int colour_type) {
    std::string ihdr;
    put_u32_be(ihdr, width);
    put_u32_be(ihdr, height);
    ihdr += char(8);
    ihdr += char(colour_type);
    ihdr += std::string(3, '\0');
    return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr);
}

std::string zlib_zeros(uint64_t bytes, int level) {
    uint64_t left = bytes;
    return deflate_blocks(
        [&] {
            size_t n = size_t(std::min<uint64_t>(left, 1 << 20));
            left -= n;
            return std::string(n, '\0');
        },
        15, level);
}

std::string zlib_bytes(const std::string& text) {
    bool given = false;
    return deflate_blocks(
        [&] {
            if (given) return std::string();
            given = true;
            return text;
        },
        15, 9);
}

std::string gzip_of_repeated(const std::string& head, const std::string& unit, uint64_t repeats) {
    uint64_t left = repeats;
    bool head_given = head.empty(); // an empty block would end the stream
    std::string block;
    for (int i = 0; i < 65536; ++i)
        block += unit;
    return deflate_blocks(
        [&] {
            if (!head_given) {
                head_given = true;
                return head;
            }
            uint64_t n = std::min<uint64_t>(left, 65536);
            left -= n;
            return block.substr(0, size_t(n) * unit.size());
        },
        31, 9);
}

std::string png_black_rgba(uint32_t width, uint32_t height) {
    // Every row is its filter byte 0 and zero pixels: the image data is all zero bytes.
    std::string idat = zlib_zeros(uint64_t(height) * (1 + uint64_t(width) * 4));
    return png_head(width, height, 6) + png_chunk("IDAT", idat) + png_chunk("IEND", "");
}
