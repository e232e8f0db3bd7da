// Hostile files, one class each, made by the test: small files that once made the program allocate
// without bound, or wait for ever. Each is read in a child process the way the program reads it; the
// child's peak memory must stay within the stated bound above a child that reads nothing, the
// reader must answer as stated and say why in the log, and nothing may wait for input that will not
// come.
#include "hostile_support.h"

#include "data/gzip.h"
#include "data/image.h"
#include "data/search_paths.h"
#include "data/stream.h"
#include "platform/log.h"
#include "render/texture_file.h"
#include "render/texture_manager.h"
#include "test_support.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool texture_read_as(const char* name, TextureFileResult expected) {
    TextureFile file;
    return texture_file_read(name, file) == expected;
}

struct HostileCase {
    const char* what;
    std::function<void(const std::string& data)> make; // writes the files into the data folder
    std::function<bool()> read;                        // reads them; true when the answer is right
    const char* logged;                                // what the log must say
    long bound_mb;                                     // peak memory above a child that reads nothing
};

std::string frames_table(int count) {
    std::string table;
    for (int i = 0; i < count; ++i)
        table += "0 ";
    return table + "\n";
}

TEST(HostileFiles, MemoryStaysBoundedAndEveryFileIsRefusedWithAReason) {
    // The largest complete PNG within the pixel bound, shared by two cases.
    const std::string big_png = png_black_rgba(4096, 4096);
    const HostileCase cases[] = {
        {"a 69-byte PNG whose header claims 32768 x 2048 RGBA",
         [](const std::string& d) {
             write_file(d + "huge.png",
                        png_head(32768, 2048, 6) + png_chunk("IDAT", zlib_zeros(16)) + png_chunk("IEND", ""));
         },
         [] { return texture_read_as("@huge.png", TextureFileResult::Bad); }, "size 32768x2048 is too large",
         8},
        {"a PNG header within the pixel bound (4096 x 4096) and no rows",
         [](const std::string& d) {
             write_file(d + "empty.png",
                        png_head(4096, 4096, 6) + png_chunk("IDAT", zlib_zeros(16)) + png_chunk("IEND", ""));
         },
         [] { return texture_read_as("@empty.png", TextureFileResult::Bad); },
         "Can't read texture '@empty.png'", 8},
        {"a complete 4096 x 4096 RGBA PNG: memory grows with the rows, to twice its mip chain at most",
         [&](const std::string& d) { write_file(d + "full.png", big_png); },
         [] { return texture_read_as("@full.png", TextureFileResult::Read); }, "", 180},
        {"a complete 8192 x 4096 RGBA PNG, beyond the pixel bound",
         [](const std::string& d) { write_file(d + "wide.png", png_black_rgba(8192, 4096)); },
         [] { return texture_read_as("@wide.png", TextureFileResult::Bad); }, "size 8192x4096 is too large",
         8},
        {"a 1 x 1 PNG with 100 compressed text chunks of 8 MB each",
         [](const std::string& d) {
             std::string text =
                 png_chunk("zTXt", std::string("Comment\0\0", 9) + zlib_bytes(std::string(8000000, 'a')));
             std::string png = png_head(1, 1, 6);
             for (int i = 0; i < 100; ++i)
                 png += text;
             write_file(d + "talk.png", png + png_chunk("IDAT", zlib_zeros(5)) + png_chunk("IEND", ""));
         },
         [] {
             TextureFile file;
             return texture_file_read("@talk.png", file) == TextureFileResult::Read &&
                    file.image.description.size() <= k_image_description_max;
         },
         "", 40},
        {"an animation of 8 frames naming a 4096 x 4096 PNG",
         [&](const std::string& d) {
             write_file(d + "big.png", big_png);
             std::string seq = "ANIM1 8 8 1 0\n0 1 2 3 4 5 6 7\n";
             for (int i = 0; i < 8; ++i)
                 seq += "PNG @big.png\n";
             write_file(d + "big.seq", seq);
         },
         [] { return texture_read_as("@big.seq", TextureFileResult::Bad); }, "Can't read @big.png", 8},
        {"an animation of 1024 images of 256 x 256 (350 MB once reduced)",
         [](const std::string& d) {
             write_file(d + "many.seq",
                        "ANIM1 1 1024 1 0\n0\nJ7 256 256\n" + std::string(256 * 256 * 4, '\0'));
         },
         [] { return texture_read_as("@many.seq", TextureFileResult::Bad); }, "is too large: 1024 images", 8},
        {"a gzip-compressed animation whose frame table has 100 million entries",
         [](const std::string& d) {
             write_file(d + "table.seq.gz", gzip_of_repeated("ANIM1 100000000 1 1 0\n", "0 ", 100000000));
         },
         [] { return texture_read_as("@table.seq", TextureFileResult::Bad); },
         "has too many frames (100000000)", 8},
        {"an animation at the frame-table bound",
         [](const std::string& d) {
             write_file(d + "long.seq",
                        "ANIM1 65536 1 1 1\n" + frames_table(65536) + "J7 1 1\n" + std::string(4, '\0'));
         },
         [] { return texture_read_as("@long.seq", TextureFileResult::Read); }, "", 8},
        {"a gzip file inflating to 256 MiB, read in place of its plain name",
         [](const std::string& d) {
             write_file(d + "bomb.txt.gz", gzip_of_repeated("", std::string(1, '\0'), 256 << 20));
         },
         [] {
             DataStream* s = stream_open("@bomb.txt", "rb");
             if (!s) return false;
             char block[65536];
             int64_t total = 0;
             for (size_t n; (n = stream_read(s, block, sizeof block)) > 0;)
                 total += int64_t(n);
             bool refused = stream_error(s) && total == k_gzip_inflated_floor;
             stream_close(s);
             return refused;
         },
         "inflates beyond 67108864 bytes", 8},
        {"a 10 MB archive of empty entries in the data folder",
         [](const std::string& d) {
             std::string header;
             for (int i = 0; i < 2600000; ++i)
                 header += "0 e\n";
             write_file(d + "many.saf", header + "-\n");
         },
         [] { return data_index_build() && data_index_count() == 1; }, "many.saf': it holds too many entries",
         16},
        {"an archive at the entry bound",
         [](const std::string& d) {
             std::string header;
             for (int i = 0; i < k_saf_max_entries; ++i)
                 header += "0 entries/" + std::to_string(i) + "\n";
             write_file(d + "full.saf", header + "-\n");
         },
         [] { return data_index_build() && data_index_count() == k_saf_max_entries + 1; }, "", 24},
        {"a 9-byte terrain.hf of size_log2 12, which could never load",
         [](const std::string& d) { write_file(d + "tracks/t/terrain.hf", "12 1 0 1\n"); },
         [] {
             Terrain t;
             return load_terrain(t, "@tracks/t", 0) == 0;
         },
         "Grid size out of range", 8},
        {"a terrain.hf header of the largest size, without samples or shading",
         [](const std::string& d) { write_file(d + "tracks/t/terrain.hf", "11 1 0 1\n"); },
         [] {
             Terrain t;
             return load_terrain(t, "@tracks/t", 0) == 0;
         },
         "Can't open '@tracks/t/shading.ppm'", 80},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestHome home;
        std::string log_path = home.home / "log.txt";
        ScopedEnv log_env("VORL_LOGFILE", log_path.c_str());
        c.make(home.data_root());
        long baseline = child_baseline_kb();
        ChildRun run = run_in_child(
            [&] {
                log_reset();
                search_paths_reset();
                return c.read();
            },
            120);
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.succeeded);
        std::string log = read_file(log_path);
        if (c.logged[0]) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        long cost_mb = (run.peak_kb - baseline) / 1024;
        printf("%-90s %5ld MB (bound %ld MB)\n", c.what, cost_mb, c.bound_mb);
        // AddressSanitizer keeps freed memory in quarantine and adds shadow memory: bounds hold for
        // the build that ships.
        if (!sanitized_build()) {
            EXPECT_LE(cost_mb, c.bound_mb);
        }
    }
}

// A file named by a data file that is a FIFO, a terminal, a device or a folder is refused at once:
// opening it never waits for a writer or for input. The watchdog gives each read one second.
TEST(HostileFiles, NamesOfFifosTerminalsAndDevicesAreRefusedAtOnce) {
    TestHome home;
    std::string data = home.data_root();
    ASSERT_EQ(mkfifo((data + "fifo").c_str(), 0600), 0);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ASSERT_EQ(symlink(ptsname(master), (data + "tty").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (data + "zero").c_str()), 0);
    ASSERT_EQ(mkdir((data + "folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((data + "fifo.saf").c_str(), 0600), 0); // an archive that is a FIFO
    struct Case {
        const char* what;
        std::string file; // a data file naming the target
        const char* logged;
    } cases[] = {
        {"a link to a FIFO", "LINK @fifo", "fifo': not a regular file"},
        {"a link to a terminal", "LINK @tty", "tty': not a regular file"},
        {"a link to a device", "LINK @zero", "zero': not a regular file"},
        {"a link to a folder", "LINK @folder", nullptr},
        {"an animation frame that is a FIFO", "ANIM1 1 1 1 0\n0\nPNG @fifo\n", "Can't read @fifo"},
        {"an animation frame that is a terminal", "ANIM1 1 1 1 0\n0\nPNG @tty\n", "Can't read @tty"},
        {"a link to an absolute device path", "LINK /dev/tty", "not a data-relative name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(data + "named.tex", c.file);
        std::string log_path = home.home / "log.txt";
        write_file(log_path, "");
        ScopedEnv log_env("VORL_LOGFILE", log_path.c_str());
        ChildRun run = run_in_child(
            [] {
                log_reset();
                search_paths_reset();
                texture_manager_reset();
                // The texture manager follows the link; without a white texture in this data folder
                // nothing is uploaded, so no OpenGL is needed.
                return load_texture("@named.tex") == 0;
            },
            1.0);
        ASSERT_TRUE(run.started);
        EXPECT_TRUE(run.finished) << "still waiting after a second";
        EXPECT_TRUE(run.succeeded);
        if (c.logged) {
            EXPECT_NE(read_file(log_path).find(c.logged), std::string::npos) << read_file(log_path);
        }
    }
    close(master);
}

} // namespace
