// Fuzz target: the engine sound table reader over arbitrary bytes. The bytes are a table file of the
// scratch data folder; the recordings it may name are small files written there once, so tables
// that parse reach the sample reader and the cell checks too.
//
// Built and run by scripts/fuzz.sh (fuzz/README.md).
#include "fuzz_support.h"

#include "audio/sound_table.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Seeds: the shipped engine tables.
void fuzz_seeds(FuzzSeeds& seeds) {
    for (const std::string& name : fuzz_data_names()) {
        if (name.size() < 6 || name.compare(name.size() - 6, 6, ".table") != 0) continue;
        std::string bytes = fuzz_data_file(("@" + name).c_str());
        if (!bytes.empty() && bytes.size() <= 16384) seeds.add(name.substr(name.rfind('/') + 1), bytes);
    }
}

// Recordings a fuzzed table can name: "@a.raw" (64 samples), "@b.raw" (one odd byte) and "@c.raw"
// (empty).
void fuzz_setup() {
    std::string a;
    for (int i = 0; i < 64; ++i) {
        int16_t v = int16_t((i * 2731) & 0x7fff) - 16384;
        a.push_back(char(v & 0xff));
        a.push_back(char((v >> 8) & 0xff));
    }
    fuzz_write("a.raw", a);
    fuzz_write("b.raw", std::string(1, '\x7f'));
    fuzz_write("c.raw", std::string());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sound_tables_reset(); // every input is read afresh, never from the list of loaded tables
    fuzz_write("fuzz.table", data, size);
    if (const SoundTable* t = sound_table_get("@fuzz.table")) {
        // What the engine voices index must be consistent with the counts the table gives.
        if (t->rows < 1 || t->cols < 1 || t->rows > k_sound_table_max_rows || t->cols > k_sound_table_max_cols ||
            t->cells.size() != size_t(t->rows) * size_t(t->cols))
            abort();
        for (const SoundTableCell& c : t->cells) {
            if (c.divisions < 1 || c.sample_count < 0 || int64_t(c.sample_count) > k_sound_sample_max) abort();
            if (c.sample_count > 0 && !c.samples) abort();
            for (int slice : c.remap)
                if (slice < 0 || slice >= c.divisions) abort();
            for (int i = 0; i < c.sample_count; ++i)
                if (!(c.samples[i] >= -1.0f && c.samples[i] <= 1.0f)) abort(); // 16-bit values / 32768
        }
    }
    sound_tables_reset();
    return 0;
}
