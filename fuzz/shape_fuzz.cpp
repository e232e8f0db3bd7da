// Collision shapes (".shp"): the reader, then the parsed spheres placed and tested against a small
// terrain as a rider's parts are every tick.
#include "fuzz_support.h"

#include "data/stream.h"
#include "sim/shapes.h"
#include "track/terrain.h"

#include <cmath>

namespace {

Terrain g_ground;

} // namespace

void fuzz_setup() {
    terrain_generate(g_ground, 2, 4.0f, [](double x, double z) { return std::sin(x) + 0.5 * z; });
}

void fuzz_seeds(FuzzSeeds& seeds) {
    for (const std::string& name : fuzz_data_names())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".shp") == 0)
            seeds.add(name, fuzz_data_file(("@" + name).c_str()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("f.shp", data, size);
    DataStream* s = stream_open("@f.shp", "rb");
    if (!s) return 0;
    CollisionShape shape;
    std::string error;
    bool ok = shape_parse(s, shape, error);
    stream_close(s);
    if (!ok) return 0;
    const double position[3] = {4.0, 1.0, 4.0};
    const double rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    shape_terrain_contact(shape, nullptr, position, rotation, g_ground);
    return 0;
}
