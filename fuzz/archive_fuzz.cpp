// ".saf" archives: the header reader, then every entry opened and read through the data index, as
// the program does with an archive found in the data folder.
#include "fuzz_support.h"

#include "data/search_paths.h"
#include "data/stream.h"

#include <strings.h>

void fuzz_seeds(FuzzSeeds& seeds) {
    // Archives of a few small shipped files, plain and gzip-compressed entries mixed.
    std::vector<std::pair<std::string, std::string>> small;
    for (const std::string& name : fuzz_data_names()) {
        if (small.size() >= 6) break;
        std::string bytes = fuzz_data_file(("@" + name).c_str());
        if (bytes.empty() || bytes.size() > 1024) continue;
        small.emplace_back(name, bytes);
    }
    if (small.empty()) return;
    seeds.add("plain.saf", fuzz_saf(small));
    std::vector<std::pair<std::string, std::string>> mixed = small;
    for (size_t i = 0; i < mixed.size(); i += 2) {
        mixed[i].first += ".gz";
        mixed[i].second = fuzz_gzip(mixed[i].second);
    }
    seeds.add("mixed.saf", fuzz_saf(mixed));
    seeds.add("one.saf", fuzz_saf({small.front()}));
    seeds.add("empty-entry.saf", fuzz_saf({{small.front().first, ""}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_write("a.saf", data, size);
    std::vector<DataIndexEntry> entries;
    saf_read_entries(path.c_str(), 0, entries);
    // The same archive through the index: every entry it contributes is opened and read to its end.
    fuzz_rescan();
    int count = data_index_count();
    char block[4096];
    for (int i = 0; i < count && i < 64; ++i) {
        const DataIndexEntry* e = data_index_entry(i);
        if (!e || strcasecmp(e->name.c_str(), "a.saf") == 0) continue;
        std::string name = "@" + e->name;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
        DataStream* s = stream_open(name.c_str(), "rb");
        if (!s) continue;
        while (stream_read(s, block, sizeof block) > 0) {
        }
        stream_error(s);
        stream_close(s);
    }
    return 0;
}
