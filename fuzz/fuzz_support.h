#pragma once
// What every libFuzzer target shares: a scratch data folder that each run's input is written into,
// quiet logging, and seed making from the shipped data set. A target file defines
// LLVMFuzzerTestOneInput and fuzz_seeds (and, when it needs fixed companion files, fuzz_setup);
// fuzz/README.md says how to add one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Seed inputs a target makes from the shipped data set.
struct FuzzSeeds {
    std::vector<std::pair<std::string, std::string>> files; // (file name, bytes)
    void add(const std::string& name, const std::string& bytes) { files.emplace_back(name, bytes); }
};

// Defined by each target: its seeds, made from the shipped data set (read with fuzz_data_file and
// fuzz_data_names). Called once, in a run of its own (scripts/fuzz.sh seeds the corpus this way). A
// target without it starts from one empty input.
void fuzz_seeds(FuzzSeeds& seeds) __attribute__((weak));
// Optionally defined by a target: called once before the first input, with the scratch folder in
// place as the data folder (write fixed companion files here).
void fuzz_setup() __attribute__((weak));

// While seeding: the bytes of a shipped data file ("@tracks/testbed/tileinfo"), "" when missing.
std::string fuzz_data_file(const char* name);
// While seeding: every data-relative name of the shipped data set.
const std::vector<std::string>& fuzz_data_names();

// The scratch data folder of this run (KV_HOME), ending in "/". The home folder lies elsewhere.
const std::string& fuzz_data_folder();
// Writes a file below the scratch data folder (folders made as needed). Returns its full path.
std::string fuzz_write(const std::string& relative, const void* data, size_t size);
std::string fuzz_write(const std::string& relative, const std::string& bytes);
// Forgets the search roots and the data index, so the next data-relative open lists the scratch
// folder again (targets that change which files exist between runs).
void fuzz_rescan();

// Small builders shared by seeds.
// A gzip file of the bytes with the given header flags (2 header check, 4 extra, 8 name, 16 comment).
std::string fuzz_gzip(const std::string& bytes, int flags = 0);
// A ".saf" archive of (name, data) pairs.
std::string fuzz_saf(const std::vector<std::pair<std::string, std::string>>& entries);
// Level 0 of a shipped image read through the image readers, cropped to at most side x side from its
// top-left corner; channels 0 when it cannot be read.
struct FuzzPicture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};
FuzzPicture fuzz_picture(const char* name, int side);
// The picture in the program's own compact formats (J6 drops alpha, J7 adds alpha 255 when missing).
std::string fuzz_compact(const FuzzPicture& picture, bool alpha);
