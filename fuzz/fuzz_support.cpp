/*
 * Runs each libFuzzer target inside a scratch folder of its own. LLVMFuzzerInitialize either
 * writes seeds and exits (KV_FUZZ_SEEDS), or points KV_HOME and HOME into the scratch folder and
 * then calls the target's fuzz_setup. Both paths get their folder from scratch_root, which
 * registers its removal at exit, and both set g_data_folder, which fuzz_write and fuzz_data_folder
 * then use. Reads with "@" names go through the stream layer, so which data set they see depends
 * on use_folders having run first. The builders at the end turn bytes or images into gzip, archive
 * and compact image files for seeds.
 */
#include "fuzz_support.h"

#include "data/image.h"
#include "data/search_paths.h"
#include "data/stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder fuzz_write writes below, always ending in "/"; it stays empty until
// LLVMFuzzerInitialize or write_seeds sets it.
std::string g_data_folder;
std::string g_made_folder; // a scratch folder this process made itself and removes at exit

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Parent folders are made first, so callers can write nested names such as
// "tracks/f/lines_novice". A failed open is dropped silently, and a zero size still leaves an
// empty file.
void write_whole(const fs::path& path, const void* data, size_t size) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

void remove_made_folder() {
    std::error_code ec;
    if (!g_made_folder.empty()) fs::remove_all(g_made_folder, ec);
}

// A folder of our own: the one named by KV_FUZZ_SCRATCH (scripts/fuzz.sh makes and removes it), or a
// fresh temporary folder removed at exit.
std::string scratch_root() {
    // The process id is appended so that several fuzzing jobs sharing one scratch folder each get
    // a folder of their own and remove only that one at exit.
    if (const char* given = getenv("KV_FUZZ_SCRATCH"); given && given[0]) {
        std::string root = given;
        root += "/" + std::to_string(getpid());
        std::error_code ec;
        fs::create_directories(root, ec);
        g_made_folder = root;
        atexit(remove_made_folder);
        return root;
    }
    // mkdtemp replaces the six X characters in place, hence the writable, zero-terminated copy.
    std::string pattern = (fs::temp_directory_path() / "kvfuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const char* made = mkdtemp(buffer.data());
    if (!made) {
        fprintf(stderr, "fuzz: can't make a scratch folder\n");
        exit(2);
    }
    g_made_folder = made;
    atexit(remove_made_folder);
    return g_made_folder;
}

// Points the data layer at a data folder, with the home folder and the log kept out of the way.
void use_folders(const std::string& data, const std::string& home) {
    setenv("KV_HOME", data.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    setenv("VORL_LOGFILE", "/dev/null", 1);
    // Search roots are cached, so they must be dropped before the changed variables take effect.
    search_paths_reset();
}

// "*.hex" regression inputs: hexadecimal digits, white space ignored, "#" starts a comment line.
std::string decode_hex(const std::string& text) {
    std::string out;
    int high = -1;
    bool comment = false;
    // A "#" anywhere, not only at a line start, hides everything up to the newline. Digits pair up
    // high nibble first: "4a 1f" gives bytes 0x4a and 0x1f, and a final unpaired digit is dropped.
    for (char c : text) {
        if (comment) {
            comment = c != '\n';
            continue;
        }
        if (c == '#') {
            comment = true;
            continue;
        }
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

// KV_FUZZ_SEEDS=<folder>: writes the target's seeds (and the decoded regression inputs of
// KV_FUZZ_REGRESSIONS, when set) into the folder and ends the process.
[[noreturn]] void write_seeds(const char* folder) {
    std::string home = scratch_root();
    g_data_folder = home + "/scratch/";
    fs::create_directories(g_data_folder);
    const char* data = getenv("KV_FUZZ_DATA");
    // In seed mode the data layer reads the shipped data set (KV_FUZZ_DATA or the build folder),
    // while files targets write through fuzz_data_folder land in a separate scratch subfolder.
    use_folders(data && data[0] ? data : KV_BUILD_DIR, home);
    FuzzSeeds seeds;
    if (fuzz_seeds)
        fuzz_seeds(seeds);
    else
        seeds.add("empty", "");
    int written = 0;
    for (const auto& [name, bytes] : seeds.files) {
        write_whole(fs::path(folder) / name, bytes.data(), bytes.size());
        ++written;
    }
    if (const char* regressions = getenv("KV_FUZZ_REGRESSIONS");
        regressions && fs::is_directory(regressions)) {
        for (const auto& entry : fs::directory_iterator(regressions)) {
            if (entry.path().extension() != ".hex") continue;
            std::string bytes = decode_hex(read_whole(entry.path()));
            write_whole(fs::path(folder) / ("regression-" + entry.path().stem().string()), bytes.data(),
                        bytes.size());
            ++written;
        }
    }
    // Exit code 1 when neither the target nor the regression folder produced any file.
    if (written == 0) {
        fprintf(stderr, "fuzz: no seeds made (is the data set built?)\n");
        exit(1);
    }
    exit(0);
}

// Little-endian, as the gzip trailer stores its CRC-32 and length.
void put_u32(std::string& out, unsigned long v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 255));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Seed mode never returns, so the folders below are set up only for a fuzzing run.
    if (const char* seeds = getenv("KV_FUZZ_SEEDS"); seeds && seeds[0]) write_seeds(seeds);
    std::string root = scratch_root();
    g_data_folder = root + "/data/";
    fs::create_directories(g_data_folder);
    use_folders(root + "/data", root + "/home");
    // fuzz_setup runs after use_folders, so the files it writes or reads resolve against the
    // scratch data folder.
    if (fuzz_setup) fuzz_setup();
    return 0;
}

std::string fuzz_data_file(const char* name) {
    DataStream* s = stream_open(name, "rb");
    if (!s) return std::string();
    std::string bytes;
    char block[4096];
    size_t got = 0;
    // Reads go through the stream layer in 4096-byte blocks, so "@" names resolve as the program's
    // own reads do; a missing file and an empty one both give "".
    while ((got = stream_read(s, block, sizeof block)) > 0)
        bytes.append(block, got);
    stream_close(s);
    return bytes;
}

const std::vector<std::string>& fuzz_data_names() {
    // The build folder holds more than the data set: only archive entries and track files count.
    static std::vector<std::string> names;
    // The list is built on the first call and cached; a duplicate is dropped only when it directly
    // follows the same name in index order.
    if (names.empty()) {
        for (int i = 0; i < data_index_count(); ++i) {
            const DataIndexEntry* e = data_index_entry(i);
            bool archived = e->offset > 0; // loose files start at 0, archive entries after the header
            bool track = e->name.compare(0, 7, "tracks/") == 0;
            if ((archived || track) && (names.empty() || names.back() != e->name)) names.push_back(e->name);
        }
    }
    return names;
}

const std::string& fuzz_data_folder() {
    return g_data_folder;
}

std::string fuzz_write(const std::string& relative, const void* data, size_t size) {
    std::string path = g_data_folder + relative;
    write_whole(path, data, size);
    return path;
}

std::string fuzz_write(const std::string& relative, const std::string& bytes) {
    return fuzz_write(relative, bytes.data(), bytes.size());
}

void fuzz_rescan() {
    search_paths_reset();
}

std::string fuzz_gzip(const std::string& bytes, int flags) {
    // Fixed header: magic, deflate method, the caller's flags, a zero time stamp, no extra flags
    // and operating system 3. The optional fields follow in the order gzip readers expect: extra,
    // name, comment, header check.
    std::string out = {'\x1f', '\x8b', 8, static_cast<char>(flags), 0, 0, 0, 0, 0, 3};
    // The extra field is a two-byte little-endian length of 4 followed by four bytes.
    if (flags & 4)
        out += std::string("\x04\x00"
                           "kv01",
                           6);
    // Lengths 5 and 23 include each string's terminating zero byte, which ends the name and
    // comment fields in gzip.
    if (flags & 8) out += std::string("seed", 5);
    if (flags & 16) out += std::string("made from the data set", 23);
    if (flags & 2) out += "\x12\x34";
    z_stream z{};
    // Window bits of -15 give raw deflate data without a zlib wrapper, since the gzip header and
    // trailer are written here. Sizing the buffer with deflateBound lets one Z_FINISH call finish
    // the stream.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    out += packed;
    // Trailer: the CRC-32 of the uncompressed bytes, then their length modulo 2^32.
    put_u32(out, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    put_u32(out, bytes.size());
    return out;
}

std::string fuzz_saf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string header, data;
    for (const auto& [name, bytes] : entries) {
        // Each entry adds a "<size> <name>" line and appends its bytes in the same order; the
        // single entry ("a", "xyz") gives the lines "3 a" and "-" followed by "xyz".
        header += std::to_string(bytes.size()) + " " + name + "\n";
        data += bytes;
    }
    return header + "-\n" + data;
}

FuzzPicture fuzz_picture(const char* name, int side) {
    FuzzPicture picture;
    Image image;
    // Channels 0 marks an unreadable image, and callers test for it before using the picture.
    if (!read_image_file(name, image) || image.channels <= 0) return picture;
    picture.width = std::min(side, image.width);
    picture.height = std::min(side, image.height);
    picture.channels = image.channels;
    for (int y = 0; y < picture.height; ++y) {
        // Rows are stepped by the full image width, and only the first picture.width pixels of
        // each row are copied.
        const uint8_t* row = image.pixels.data() + size_t(y) * image.width * image.channels;
        picture.pixels.insert(picture.pixels.end(), row, row + size_t(picture.width) * image.channels);
    }
    return picture;
}

std::string fuzz_compact(const FuzzPicture& p, bool alpha) {
    int stored = alpha ? 4 : 3;
    std::string out =
        (alpha ? "J7 " : "J6 ") + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    // prev holds the row above and cur the row being coded; the swap at each row end makes cur the
    // new prev.
    std::vector<int> prev(size_t(p.width) * stored), cur(prev.size());
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            for (int c = 0; c < stored; ++c) {
                size_t i = size_t(x) * stored + c;
                // A missing channel, such as alpha for an RGB picture in J7, is coded as 255.
                int value = c < p.channels ? p.pixels[(size_t(y) * p.width + x) * p.channels + c] : 255;
                int guess = 0;
                // Each byte is the value minus a guess. The guess is the left neighbour on the
                // first row and the pixel above in the first column; elsewhere it is left plus
                // above minus upper-left, clamped to 0..255. Left 100, above 120 and upper-left 90
                // give 130, so a value of 128 is stored as (128 - 130) & 255 = 254.
                if (y == 0)
                    guess = x == 0 ? 0 : cur[i - stored];
                else if (x == 0)
                    guess = prev[i];
                else
                    guess = std::clamp(cur[i - stored] + prev[i] - prev[i - stored], 0, 255);
                cur[i] = value;
                out.push_back(static_cast<char>((value - guess) & 255));
            }
        }
        std::swap(prev, cur);
    }
    return out;
}
