// Models: reading a skinned model file, and skinning it on the processor as drivers without shader
// programs do for every drawn rider each frame. The model is a generated mesh of 4096 vertices and
// 8192 triangles with four influences per vertex over nine bones, about the size of a detailed
// rider. Items per second are vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "data/stream.h"
#include "render/model.h"
#include "render/skinning.h"

namespace {

constexpr int k_vertices = 4096, k_triangles = 8192, k_bones = 9;

// Builds the model text once, so each read iteration times only the file round trip and the parse,
// not this generation.
std::string model_text() {
    std::string text = "JM2\n" + std::to_string(k_bones) + " skeleton\n16 1 1 1 1 " + std::to_string(k_vertices) +
                       " " + std::to_string(k_triangles) + "\n";
    char line[256];
    for (int v = 0; v < k_vertices; ++v) {
        double a = v * 0.37, b = v * 0.011;
        // Each vertex gets eight numbers: the first three circle a unit radius while rising 0.011
        // per vertex, and the last two step over a 64 by 64 grid.
        snprintf(line, sizeof line, "%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f", std::cos(a), b - 2, std::sin(a),
                 std::cos(a), 0.0, std::sin(a), (v % 64) / 64.0, (v / 64) / 64.0);
        text += line;
        for (int bone = 0; bone < k_bones; ++bone) {
            // Each vertex weights four consecutive bones and wraps past the ninth; for v = 10, v %
            // 9 = 1, so bone 1 gets 0.4 and bones 2 to 4 get 0.2 each, summing to 1.
            int d = (bone - v % k_bones + k_bones) % k_bones;
            text += d < 4 ? (d == 0 ? " 0.4" : " 0.2") : " 0";
        }
        text += "\n";
    }
    for (int t = 0; t < k_triangles; ++t) {
        // Vertex t / 2 gets two triangles, each joining it to the next vertex and to the vertex 64
        // on, with the winding swapped on odd t; indices wrap modulo the vertex count.
        int a = (t / 2) % k_vertices, b = (a + 1) % k_vertices, c = (a + 64) % k_vertices;
        snprintf(line, sizeof line, "%d %d %d\n", a, t % 2 ? c : b, t % 2 ? b : c);
        text += line;
    }
    return text;
}

Model* read_generated(const std::string& text) {
    // model_read takes a stream, so the text passes through a unique temporary file, which is
    // unlinked either way; a failed mkstemp or a short write yields nullptr.
    char path[] = "/tmp/kv_model_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return nullptr;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    Model* model = nullptr;
    if (ok) {
        DataStream* s = stream_open(path, "r");
        model = model_read(s, "@bench.jm");
        stream_close(s);
    }
    unlink(path);
    return model;
}

void BM_ModelRead(benchmark::State& state) {
    std::string text = model_text();
    for (auto _ : state) {
        // Each iteration also pays for writing the temporary file.
        Model* model = read_generated(text);
        if (!model) state.SkipWithError("the generated model did not read");
        model_free(model);
    }
    state.SetItemsProcessed(state.iterations() * k_vertices);
}
BENCHMARK(BM_ModelRead)->Unit(benchmark::kMillisecond);

void BM_SkinCpu(benchmark::State& state) {
    Model* model = read_generated(model_text());
    if (!model) {
        state.SkipWithError("the generated model did not read");
        return;
    }
    float centres[k_bones * 3], translations[k_bones * 3], rotations[k_bones * 9];
    for (int b = 0; b < k_bones; ++b) {
        // Each bone turns about the vertical axis 0.2 radians further than the one before, so bone
        // 0 is the identity and bone 5 turns by 1 radian.
        double angle = 0.2 * b;
        const float r[9] = {float(std::cos(angle)), 0, float(-std::sin(angle)), 0, 1, 0,
                            float(std::sin(angle)), 0, float(std::cos(angle))};
        for (int k = 0; k < 9; ++k)
            rotations[b * 9 + k] = r[k];
        for (int k = 0; k < 3; ++k) {
            centres[b * 3 + k] = 0.1f * b;
            translations[b * 3 + k] = 0.2f * k;
        }
    }
    ModelSubmesh& m = model->submeshes[0];
    for (auto _ : state) {
        model_skin_cpu(m, centres, translations, rotations, k_bones);
        // Keeps the skinned positions observable, so the skinning call cannot be optimised away.
        benchmark::DoNotOptimize(m.positions.data());
    }
    state.SetItemsProcessed(state.iterations() * k_vertices);
    model_free(model);
}
BENCHMARK(BM_SkinCpu)->Unit(benchmark::kMicrosecond);

} // namespace
