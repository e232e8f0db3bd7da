// Tile types: "tileinfo" (first byte even) or the older "texturelist" (odd), then the friction and
// rolling-resistance curves read back over a range of speeds.
#include "fuzz_support.h"

#include "data/stream.h"
#include "track/terrain.h"
#include "track/tiles.h"

#include <cstring>

void fuzz_seeds(FuzzSeeds& seeds) {
    for (const char* track : {"testbed", "tarnwick"}) {
        std::string tileinfo = fuzz_data_file(("@tracks/" + std::string(track) + "/tileinfo").c_str());
        if (tileinfo.empty()) continue;
        seeds.add(std::string(track) + ".tileinfo", std::string(1, '\0') + tileinfo.substr(0, 3000));
        // The same texture names as an older "texturelist", with and without friction values.
        std::string list;
        size_t at = 0;
        int line = 0;
        while ((at = tileinfo.find("texture @", at)) != std::string::npos && line < 12) {
            size_t end = tileinfo.find('\n', at);
            std::string name = tileinfo.substr(at + 9, end - at - 9);
            list += (line % 2 ? "0.9 4 12 " : "") + name + "\n";
            at = end;
            ++line;
        }
        seeds.add(std::string(track) + ".texturelist", std::string(1, '\1') + list);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_write("t.txt", data + 1, size - 1);
    DataStream* s = stream_open("@t.txt", "rb");
    if (!s) return 0;
    Terrain terrain;
    if (data[0] % 2 == 0)
        read_tileinfo(terrain, s);
    else
        read_texturelist(terrain, s);
    stream_close(s);
    for (int type = 0; type < terrain.tile_count; ++type)
        for (float speed : {0.0f, 0.5f, 3.0f, 40.0f, 1e6f}) {
            float a = 0, b = 0;
            tile_friction(terrain, type, speed);
            tile_roll_resist(terrain, type, speed, a, b);
        }
    return 0;
}
