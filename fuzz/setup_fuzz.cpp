// Bike setup files: the setup keys only, read by name from "setups/", then written and read back,
// which must give the same setup.
#include "fuzz_support.h"

#include "data/stream.h"
#include "game/config.h"
#include "game/settings.h"
#include "game/setups.h"
#include "render/texture_manager.h"
#include "sim/bike_info.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string written() {
    std::string path = fuzz_data_folder() + "written";
    DataStream* out = stream_open(path.c_str(), "wb");
    if (!out) return std::string();
    setup_write(out);
    stream_close(out);
    return fuzz_data_file(path.c_str());
}

} // namespace

// The riding-gear lists exist before any setting is read, as at start-up.
void fuzz_setup() {
    collect_texture_choices(texture_variant_prefix(bike_info_at(0).bike_texture).c_str());
    setup_texture_options_from_choices();
}

void fuzz_seeds(FuzzSeeds& seeds) {
    fuzz_setup();
    settings_reset();
    std::string path = fuzz_data_folder() + "setup";
    DataStream* out = stream_open(path.c_str(), "wb");
    if (!out) return;
    setup_write(out);
    stream_close(out);
    seeds.add("defaults.setup", fuzz_data_file(path.c_str()));
    seeds.add("changed.setup", "bike=kx250f\nstability=80\nfork_preload_adjustment=12.5\nleveling=-3\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    settings_reset();
    fuzz_write("setups/fuzzed", data, size);
    setup_file_read("fuzzed");
    std::string first = written();
    settings_reset();
    fuzz_write("setups/again", first);
    setup_file_read("again");
    std::string second = written();
    if (first != second) {
        fprintf(stderr, "setup does not survive a round trip:\n--- first\n%s\n--- second\n%s\n",
                first.c_str(), second.c_str());
        abort();
    }
    return 0;
}
