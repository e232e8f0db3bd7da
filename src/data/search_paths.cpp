/*
 * Finds the data search roots and builds one sorted, case-insensitive index of every file below
 * them and of the entries inside ".saf" archives found among those files. All state lives in the
 * single g_search record. The roots and the index are each built on first use and kept until
 * search_paths_reset. data_index_build lists each root recursively, sorts, reads the archives in
 * index order, sorts again and derives the distinct-name list. Lookups binary-search the sorted
 * index, so the first match for a name is the one with the lowest source.
 */
#include "data/search_paths.h"

#include "platform/log.h"
#include "platform/os.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <strings.h>
#include <utility>

namespace {

struct SearchState {
    // Set before the roots are gathered, so a root list that comes out empty is not rebuilt on
    // every call.
    bool roots_built = false;
    std::vector<std::string> roots;
    bool index_built = false;
    std::vector<DataIndexEntry> index;
    // Index entries hold raw pointers into these strings, so paths may only be cleared together
    // with index.
    std::deque<std::string> paths; // the entries' paths; a deque never moves what it holds
    std::vector<std::string> names;
};

SearchState g_search;

// Root 0 is the user data folder's "Korvane" subfolder when that folder is known. The next root is
// KV_HOME, or the executable's folder when KV_HOME is unset, so the list holds at most two roots.
void build_roots() {
    g_search.roots_built = true;
    g_search.roots.clear();
    std::string user = os_user_data_folder();
    if (!user.empty()) {
        std::string home = path_join(user.c_str(), "/Korvane/");
        if (!home.empty()) g_search.roots.push_back(home);
    }
    // An empty KV_HOME names no folder: treating it as "" + "/" would make the file-system root a
    // data folder, so it counts as unset.
    const char* kv_home = getenv("KV_HOME");
    if (kv_home && kv_home[0]) {
        g_search.roots.push_back(path_join(kv_home, "/"));
    } else {
        std::string exe = os_executable_folder();
        if (!exe.empty()) g_search.roots.push_back(path_join(exe.c_str(), "/"));
    }
}

// A strict total order: the first key is the name without case, then the source. For example
// "A.TXT" with source 0 sorts before "a.txt" with source 1, so every spelling of a name sits
// together with the lowest source first.
bool name_less(const DataIndexEntry& a, const DataIndexEntry& b) {
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    if (c != 0) return c < 0;
    if (a.source != b.source) return a.source < b.source;
    // Same name and source (names differing only in case inside one root): order by the exact
    // bytes so every run builds the same index.
    c = strcmp(a.name.c_str(), b.name.c_str());
    if (c != 0) return c < 0;
    c = strcmp(a.path, b.path);
    if (c != 0) return c < 0;
    return a.offset < b.offset;
}

using FolderId = std::pair<uint64_t, uint64_t>;

// Lists a folder recursively. Each folder is entered once per listing, so symbolic-link loops end.
void list_files(const std::string& folder, size_t root_length, int source, std::set<FolderId>& seen) {
    FolderId id{};
    // A folder whose identity cannot be read is skipped, as is one already in seen. seen is made
    // anew for each root, so a folder reachable from two roots is listed under both.
    if (!os_folder_identity(folder, id.first, id.second) || !seen.insert(id).second) return;
    std::vector<FolderEntry> entries;
    if (!os_list_folder(folder, entries)) return;
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    for (const FolderEntry& e : entries) {
        std::string full = base + "/" + e.name;
        if (e.is_folder) {
            list_files(full, root_length, source, seen);
        } else if (full.size() > root_length) {
            // Example: root "/data/" gives root_length 6; base "/data" and entry "a.txt" make full
            // "/data/a.txt", and substr(6) yields "a.txt". A path no longer than the root itself
            // is not indexed.
            std::string name = full.substr(root_length);
            // The path is stored before the entry is made so the entry can point at the deque's
            // copy. Loose files start at offset 0 and use the size the listing reports.
            g_search.paths.push_back(std::move(full));
            g_search.index.push_back(DataIndexEntry{g_search.paths.back().c_str(), std::move(name), 0, e.size, source});
        }
    }
}

bool ends_with_case(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

} // namespace

// Example: "a\\b\\" joined with "/c" gives "a\\b\\/c", which becomes "a/b/c": each backslash turns
// into "/" and the repeated "/" is dropped.
std::string path_join(const char* a, const char* b) {
    if (!a || !b) return std::string();
    std::string joined = std::string(a) + b;
    std::string out;
    out.reserve(joined.size());
    for (char c : joined) {
        if (c == '\\') c = '/';
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

const char* search_root(int i) {
    if (!g_search.roots_built) build_roots();
    if (i < 0 || i >= static_cast<int>(g_search.roots.size())) return nullptr;
    return g_search.roots[static_cast<size_t>(i)].c_str();
}

int search_root_count() {
    if (!g_search.roots_built) build_roots();
    return static_cast<int>(g_search.roots.size());
}

// Example: "/x/y/z.txt" creates "/x" and then "/x/y", cutting the copy at each "/". The slash at
// index 0 and any run of repeated slashes create nothing, and the part after the last "/" is never
// made.
void make_folders_for(const char* path) {
    size_t length = strlen(path);
    if (length >= 1024) return;
    char buffer[1024];
    memcpy(buffer, path, length + 1);
    for (size_t i = 0; i < length; ++i) {
        if (buffer[i] != '/') continue;
        if (i > 0) {
            buffer[i] = 0;
            os_make_folder(buffer);
            buffer[i] = '/';
        }
        while (i + 1 < length && buffer[i + 1] == '/') ++i;
    }
}

bool data_index_build() {
    if (g_search.index_built) return true;
    // Set before the work starts, so any later call returns at once, even while a build is still
    // in progress.
    g_search.index_built = true;
    g_search.index.clear();
    g_search.paths.clear();
    int roots = search_root_count();
    for (int r = 0; r < roots; ++r) {
        std::set<FolderId> seen;
        std::string root = search_root(r);
        list_files(root, root.size(), r, seen);
    }
    // Sorting before the archives are read fixes the order in which they are met, and so the
    // sources they receive.
    std::sort(g_search.index.begin(), g_search.index.end(), name_less);

    // Archives are read in index order; the k-th archive met ranks after every loose file.
    size_t loose = g_search.index.size();
    int archive = 0;
    // Only the entries present before this loop are scanned, so a ".saf" name listed inside an
    // archive is never opened.
    for (size_t i = 0; i < loose; ++i) {
        const DataIndexEntry& e = g_search.index[i];
        if (e.name.size() < 5 || !ends_with_case(e.name, ".saf")) continue;
        // The pointer is taken before the call because appending to the index may reallocate it
        // and leave e dangling.
        const char* archive_path = e.path; // owned by g_search.paths: stays put while the index grows
        // With two roots, the first archive gives its entries source 2 and the second gives source
        // 3, so loose files always win.
        saf_read_entries(archive_path, roots + archive, g_search.index);
        ++archive;
    }
    std::sort(g_search.index.begin(), g_search.index.end(), name_less);

    g_search.names.clear();
    for (const DataIndexEntry& e : g_search.index) {
        // Because the index is sorted without case, spellings that differ only in case are
        // adjacent, and only the first spelling is kept.
        if (!g_search.names.empty() && strcasecmp(g_search.names.back().c_str(), e.name.c_str()) == 0) continue;
        g_search.names.push_back(e.name);
    }
    return true;
}

int data_index_find(const char* name) {
    data_index_build();
    const auto& index = g_search.index;
    size_t lo = 0, hi = index.size();
    // Finds the first entry not below name without case. After name_less, that entry is the one
    // with the lowest source.
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (strcasecmp(index[mid].name.c_str(), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < index.size() && strcasecmp(index[lo].name.c_str(), name) == 0) return static_cast<int>(lo);
    return -1;
}

const DataIndexEntry* data_index_entry(int i) {
    if (i < 0 || i >= static_cast<int>(g_search.index.size())) return nullptr;
    return &g_search.index[static_cast<size_t>(i)];
}

int data_index_count() {
    data_index_build();
    return static_cast<int>(g_search.index.size());
}

const std::vector<std::string>& data_file_names() {
    data_index_build();
    return g_search.names;
}

bool data_index_entry_text(int i, char* buffer, int size) {
    const DataIndexEntry* e = data_index_entry(i);
    if (!e || size <= 0) return false;
    snprintf(buffer, static_cast<size_t>(size), "%s -> %s", e->name.c_str(), e->path);
    return true;
}

void open_home_folder() {
    const char* home = search_root(0);
    if (!home) return;
    make_folders_for(home);
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!os_open_in_file_browser(folder.c_str())) log_printf("Can't open the file browser for %s\n", folder.c_str());
}

// Replacing the record frees every path, so pointers taken earlier from search_root or
// data_index_entry become invalid.
void search_paths_reset() { g_search = SearchState{}; }
