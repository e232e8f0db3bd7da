/*
 * Checks that file names taken from data files stay inside the data. data_name_refusal runs every
 * rule and names the first one broken. The other three functions build on it: one only tests it,
 * one adds a message line, and one also probes each search root with stat for something that is
 * not a regular file.
 */
#include "data/data_name.h"

#include "base/messages.h"
#include "data/search_paths.h"
#include "data/stream.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

// The checks run in a fixed order and the first failure wins, so "@/.." reports "absolute path"
// before any component is looked at.
const char* data_name_refusal(const char* name) {
    if (!name || !name[0]) return "empty name";
    if (name[0] != '@') return "not a data-relative name";
    const char* relative = name + 1;
    size_t length = strlen(relative);
    if (length == 0) return "empty name";
    if (relative[0] == '/' || relative[0] == '\\') return "absolute path";
    if (length > k_stream_path_max) return "name too long";
    if (length >= 2 && relative[1] == ':') return "drive letter";
    for (const char* p = relative; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127) return "control character";
    }
    // The components between separators: none may be empty, "." or "..".
    const char* start = relative;
    // Treats the terminating zero as a final separator. "@a//b" fails on its empty middle
    // component and "@dir/" fails on its empty last one.
    for (const char* q = relative;; ++q) {
        if (*q == '/' || *q == '\\' || *q == 0) {
            size_t n = size_t(q - start);
            if (n == 0) return "empty path component";
            if (n == 1 && start[0] == '.') return "\".\" in the path";
            if (n == 2 && start[0] == '.' && start[1] == '.') return "\"..\" in the path";
            if (*q == 0) break;
            start = q + 1;
        }
    }
    return nullptr;
}

bool data_name_confined(const char* name) {
    return data_name_refusal(name) == nullptr;
}

bool data_name_allowed(const char* name, const char* context) {
    const char* why = data_name_refusal(name);
    if (!why) return true;
    add_messagef("Refused file name '%.200s' in '%.200s': %s", name ? name : "", context ? context : "?",
                 why);
    return false;
}

namespace {

// False when something exists at the path and it is not a regular file.
bool regular_or_absent(const std::string& path) {
    struct stat st {};
    // A failing stat counts as absent. Because stat follows symbolic links, a link to a regular
    // file passes.
    if (stat(path.c_str(), &st) != 0) return true;
    return S_ISREG(st.st_mode);
}

} // namespace

bool data_name_openable(const char* name) {
    if (!data_name_confined(name)) return false;
    // The loop ends at the first index for which search_root gives null, and every root before it
    // must pass for both names.
    for (int r = 0; search_root(r); ++r) {
        std::string path = std::string(search_root(r)) + (name + 1); // as the stream layer opens it
        if (!regular_or_absent(path) || !regular_or_absent(path + ".gz")) return false;
    }
    return true;
}
