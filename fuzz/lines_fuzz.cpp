// Fuzz target: the robot lines file reader. The input becomes a track's lines file in the scratch
// data folder and is read into a store of the six sections of a small timing layout, the way a race
// set-up reads it; a file either reads whole or leaves the store empty, and what was read is used as
// a race uses it (victims, costs, routes, a line choice's chain).
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "robots/line_store.h"
#include "robots/lines_file.h"
#include "track/timing_gates.h"

namespace {

// First lap 0, 1, 2; every lap 0, (1 marked), 1, 2: six sections.
void layout(TimingGates& gates) {
    memset(&gates, 0, sizeof gates);
    gates.checkpoint_count = 3;
    for (int e : {0, 1, 2})
        gates.first_lap.entries[gates.first_lap.count++] = e;
    for (int e : {0, k_lap_marker + 1, 1, 2})
        gates.normal_lap.entries[gates.normal_lap.count++] = e;
    gates.enabled = 1;
}

} // namespace

// Seeds: a store of this layout written by the program's own writer, and the start of a shipped file
// (another section count: the count check).
void fuzz_seeds(FuzzSeeds& seeds) {
    static TimingGates gates;
    layout(gates);
    LineStore store;
    line_store_create(store, gates);
    for (int s = 0; s < store.sections; ++s)
        for (int k = 0; k < 2; ++k) {
            RacingLine& l = section_lines(store, s)[k];
            for (int i = 0; i < 3; ++i)
                l.points.push_back(LinePoint{float(s * 30 + i * 10), 1, float(k * 5), 30, 0.1f});
            l.time1 = 300;
            l.time2 = 600;
            l.tested = k * 7;
            l.total_time1 = k * 2100;
            l.total_time2 = k * 4200;
            l.faults = k;
        }
    std::string path = fuzz_write("seed_lines", "");
    if (lines_write_file(store, path)) {
        FILE* f = fopen(path.c_str(), "rb");
        std::string bytes;
        char buffer[4096];
        size_t n;
        while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        if (f) fclose(f);
        seeds.add("six_sections", bytes);
    }
    std::string shipped = fuzz_data_file("@tracks/testbed/lines_novice");
    seeds.add("testbed_start", shipped.substr(0, 2048));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TimingGates gates;
    layout(gates);
    fuzz_write("tracks/f/lines_novice", data, size);
    LineStore store;
    line_store_create(store, gates);
    bool read = lines_read(store, "tracks/f", 0);
    int lines = 0;
    for (int k = 0; k < store.sections; ++k)
        lines += section_line_count(store, k);
    if (!read && lines != 0) abort(); // a refused file must leave nothing behind
    for (int k = 0; k < store.sections; ++k)
        line_victim(store, k);
    lines_prune(store);
    plan_routes(store);
    chain_costs(store, 1, k_chain_depth, 3);
    return 0;
}
