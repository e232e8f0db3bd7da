// Fuzz target: the model reader over arbitrary bytes. The bytes are written to a temporary file and
// read through the data layer, as a downloaded statue would be.
//
// Built with libFuzzer against the program's sources, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DdDOUBLE -Isrc fuzz/model_fuzz.cpp \
//       src/render/model.cpp src/data/*.cpp src/base/*.cpp src/platform/*.cpp \
//       $(pkg-config --cflags --libs sdl2 libpng zlib ode) -lGL -o build/model_fuzz
#include "data/stream.h"
#include "render/model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string temporary_path() {
    char path[] = "/tmp/kv_model_fuzz_XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = temporary_path();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    DataStream* s = stream_open(path.c_str(), "r");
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
