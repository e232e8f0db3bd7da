#include "data/data_name.h"

#include "data/search_paths.h"
#include "data/stream.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

bool data_name_confined(const char* name) {
    if (!name || name[0] != '@') return false;
    const char* p = name + 1;
    size_t length = strlen(p);
    if (length == 0 || length > k_stream_path_max) return false;
    // Walk the components between separators: none may be empty (which also refuses a leading
    // separator, the absolute form), "." or "..".
    const char* start = p;
    for (const char* q = p;; ++q) {
        if (*q == '/' || *q == '\\' || *q == 0) {
            size_t n = size_t(q - start);
            if (n == 0) return false;
            if (n == 1 && start[0] == '.') return false;
            if (n == 2 && start[0] == '.' && start[1] == '.') return false;
            if (*q == 0) break;
            start = q + 1;
        }
    }
    // A drive-letter form ("c:...") is not relative either.
    return !(length >= 2 && p[1] == ':');
}

namespace {

// False when something exists at the path and it is not a regular file.
bool regular_or_absent(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return true;
    return S_ISREG(st.st_mode);
}

} // namespace

bool data_name_openable(const char* name) {
    if (!data_name_confined(name)) return false;
    for (int r = 0; search_root(r); ++r) {
        std::string path = std::string(search_root(r)) + (name + 1); // as the stream layer opens it
        if (!regular_or_absent(path) || !regular_or_absent(path + ".gz")) return false;
    }
    return true;
}
