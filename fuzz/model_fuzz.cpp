// Fuzz target: the model reader over arbitrary bytes. The bytes are written to a file of the scratch
// data folder and read through the data layer, as a downloaded statue would be.
//
// Built and run by scripts/fuzz.sh (fuzz/README.md).
#include "fuzz_support.h"

#include "data/stream.h"
#include "render/model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Seeds: the smaller shipped models.
void fuzz_seeds(FuzzSeeds& seeds) {
    int made = 0;
    for (const std::string& name : fuzz_data_names()) {
        if (made >= 6) break;
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".jm") != 0) continue;
        std::string bytes = fuzz_data_file(("@" + name).c_str());
        if (bytes.empty() || bytes.size() > 16384) continue;
        seeds.add(name.substr(name.rfind('/') + 1), bytes);
        ++made;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("fuzz.jm", data, size);
    DataStream* s = stream_open("@fuzz.jm", "r");
    if (!s) return 0;
    Model* model = model_read(s, "@fuzz.jm");
    stream_close(s);
    if (model) {
        // Everything the drawing walks must be consistent with the counts.
        for (const ModelSubmesh& m : model->submeshes) {
            size_t halves = m.bone_count > 0 ? 2 : 1;
            if (m.positions.size() != size_t(m.vertex_count) * 3 * halves ||
                m.tangents.size() != m.positions.size() || m.triangles.size() != size_t(m.triangle_count) * 3)
                abort();
            for (int v : m.triangles)
                if (v < 0 || v >= m.vertex_count) abort();
            for (int b : m.bone_indices)
                if (b < 0 || b >= m.bone_count) abort();
        }
    }
    model_free(model);
    return 0;
}
