/*
 * Classifies and copies file names read from track files. track_name_check first rejects names
 * that are not well formed. It then probes each search root for the loose file and its ".gz" form,
 * where any existing path that is not a regular file refuses the name. Failing that, it looks in
 * the data index for archive entries, and only a refused name produces a message.
 * track_name_usable folds the result into a yes or no for loaders, while track_name_copy and
 * track_name_free manage heap copies of names.
 */
#include "track/track_names.h"

#include "base/messages.h"
#include "data/search_paths.h"
#include "track/track_array.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Whether the path exists; when it does, `regular` says whether it is a regular file.
bool path_kind(const std::string& path, bool& regular) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as regular and a dangling
    // link counts as absent.
    if (stat(path.c_str(), &st) != 0) return false;
    regular = S_ISREG(st.st_mode);
    return true;
}

// A well-formed data-relative name: "@" and a relative path without "..", backslashes or control
// characters.
bool well_formed(const char* name) {
    // Refuses names without the leading "@", a bare "@", and names whose path starts with "/".
    if (name[0] != '@' || name[1] == 0 || name[1] == '/') return false;
    for (const char* p = name + 1; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32 || *p == 127 || *p == '\\') return false;
    const char* part = name + 1;
    while (*part) {
        size_t length = strcspn(part, "/");
        // Each part between slashes is tested on its own: ".." alone is refused, but "..x" or
        // "a.." pass, and runs of slashes are skipped, so "@a//b" has the parts "a" and "b".
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        part += length;
        while (*part == '/')
            ++part;
    }
    return true;
}

} // namespace

TrackName track_name_check(const char* name, const char* source) {
    if (!name || !*name || !strcmp(name, "null")) return TrackName::None;
    bool refused = !well_formed(name);
    if (!refused) {
        // The loose file in a root wins over an archive entry, as when the stream layer opens it.
        const char* relative = name + 1;
        // Roots are probed in index order until search_root returns null; the first root holding
        // either the plain or the ".gz" path decides the answer.
        for (int r = 0; search_root(r); ++r) {
            for (const char* suffix : {"", ".gz"}) {
                bool regular = false;
                std::string path = std::string(search_root(r)) + relative + suffix;
                if (!path_kind(path, regular)) continue;
                // A folder, device or pipe at the path refuses the name even when a later root or
                // the archive holds a regular file of that name.
                if (!regular) {
                    refused = true;
                    break;
                }
                return TrackName::Ok;
            }
            if (refused) break;
        }
        if (!refused) {
            std::string packed = std::string(relative) + ".gz";
            // The archive index is searched only when no root holds the path, again the plain name
            // first and then the ".gz" one.
            if (data_index_find(relative) >= 0 || data_index_find(packed.c_str()) >= 0) return TrackName::Ok;
            return TrackName::Missing;
        }
    }
    add_messagef("Refused file name '%.900s' in %.60s", name, source ? source : "a track file");
    return TrackName::Refused;
}

bool track_name_usable(const char* name, const char* source) {
    TrackName kind = track_name_check(name, source);
    return kind == TrackName::Ok || kind == TrackName::Missing;
}

char* track_name_copy(const char* name) {
    // Unlike track_name_check, an empty name is copied as an empty string; only null and "null"
    // give no copy.
    if (!name || !strcmp(name, "null")) return nullptr;
    size_t length = strlen(name);
    char* copy = static_cast<char*>(alloc_or_die(length + 1));
    memcpy(copy, name, length + 1);
    return copy;
}

void track_name_free(char*& name) {
    // Nulls the caller's pointer, so the field reads as no name afterwards.
    kv_free(name);
    name = nullptr;
}
