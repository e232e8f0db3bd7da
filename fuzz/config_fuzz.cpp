// The configuration file: every line through the settings registry, then the round trip the program
// makes between runs. What is read and written must read back to the same state, so a second write
// must give the same text as the first.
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
    config_write_stream(out);
    stream_close(out);
    return fuzz_data_file(path.c_str());
}

void read_file(const char* path) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return;
    config_read_stream(s, false);
    stream_close(s);
}

} // namespace

// The riding-gear lists exist before any setting is read, as at start-up.
void fuzz_setup() {
    collect_texture_choices(texture_variant_prefix(bike_info_at(0).bike_texture).c_str());
    setup_texture_options_from_choices();
}

void fuzz_seeds(FuzzSeeds& seeds) {
    fuzz_setup();
    // The program's own configuration with every default, then one with a few values changed.
    settings_reset();
    std::string path = fuzz_data_folder() + "config";
    DataStream* out = stream_open(path.c_str(), "wb");
    if (!out) return;
    config_write_stream(out);
    stream_close(out);
    std::string defaults = fuzz_data_file(path.c_str());
    seeds.add("defaults.config", defaults);
    seeds.add("changed.config", "player_name=Rider Seven\nstability=35\nscreenshot_key=(k)s\nxres=1024\n"
                                "texture_compress=Always\nbike=crf250\nnot_a_key=1\nno equals sign\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    settings_reset();
    std::string input = fuzz_write("config.in", data, size);
    read_file(input.c_str());
    std::string first = written();
    settings_reset();
    std::string again = fuzz_write("config.again", first);
    read_file(again.c_str());
    std::string second = written();
    if (first != second) {
        fprintf(stderr, "configuration does not survive a round trip:\n--- first\n%s\n--- second\n%s\n",
                first.c_str(), second.c_str());
        abort();
    }
    return 0;
}
