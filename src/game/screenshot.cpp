#include "game/screenshot.h"

#include "base/messages.h"
#include "data/image.h"
#include "data/search_paths.h"
#include "render/gl_caps.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* k_screenshot_stem = "screenshot";
// Numbers with more digits than this are not screenshots of ours (and would overflow).
constexpr int k_max_number_digits = 8;
// Existing files passed over before giving up (a folder full of screenshots is not a reason to loop).
constexpr int k_max_skipped_files = 10000;

int g_next_number = 0; // 0: not scanned yet this run
bool g_requested = false;

// The number of a name "screenshot<digits>...", or -1.
int number_of(const char* name) {
    size_t stem = strlen(k_screenshot_stem);
    if (strncmp(name, k_screenshot_stem, stem) != 0) return -1;
    const char* p = name + stem;
    int value = 0, digits = 0;
    while (*p >= '0' && *p <= '9' && digits < k_max_number_digits) {
        value = value * 10 + (*p++ - '0');
        ++digits;
    }
    if (digits == 0 || (*p >= '0' && *p <= '9')) return -1;
    return value;
}

int largest_number() {
    int largest = 0;
    size_t folder = strlen(k_screenshot_folder);
    for (const std::string& name : data_file_names()) {
        const char* n = name.c_str();
        if (strncmp(n, k_screenshot_folder, folder) == 0) n += folder;
        int number = number_of(n);
        if (number > largest) largest = number;
    }
    return largest;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string file_name(int number) {
    char name[64];
    snprintf(name, sizeof name, "%s%03d.png", k_screenshot_stem, number);
    return name;
}

} // namespace

void screenshot_request() {
    g_requested = true;
}

bool screenshot_requested() {
    return g_requested;
}

int screenshot_next_number() {
    if (g_next_number == 0) g_next_number = largest_number() + 1;
    return g_next_number;
}

bool screenshot_take(int width, int height) {
    g_requested = false;
    const char* home = search_root(0);
    if (!home) {
        add_message("Screenshot not saved: there is no home folder");
        return false;
    }
    int number = screenshot_next_number();
    std::string folder = std::string(home) + k_screenshot_folder;
    // Files made since the data index was built (by another run, say) are never overwritten.
    for (int skipped = 0; exists(folder + file_name(number)) && skipped < k_max_skipped_files; ++skipped)
        ++number;
    std::string name = file_name(number);
    std::string path = folder + name;
    if (exists(path)) {
        add_messagef("Screenshot not saved: \"%.60s\" already exists", name.c_str());
        return false;
    }
    static std::vector<unsigned char> pixels;
    gl_read_frame_rgb(width, height, pixels);
    if (pixels.empty()) {
        add_message("Screenshot not saved: there is no picture");
        return false;
    }
    make_folders_for(path.c_str());
    if (!write_png_rgb(path.c_str(), pixels.data(), width, height)) {
        // A partly written file is no screenshot.
        remove(path.c_str());
        add_messagef("Screenshot not saved: %.90s", image_error());
        return false;
    }
    g_next_number = number + 1;
    add_messagef("Saved \"%s\"", name.c_str());
    return true;
}

void screenshot_reset() {
    g_next_number = 0;
    g_requested = false;
}
