// Engine-sound synthesis: every voice makes its share of a second of audio in 60 frames, as the
// main loop asks of it. The design load is 160 voices; the figure that matters is the processor
// time per second of audio per voice, and 160 of those as a share of one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "audio/engine_voice.h"
#include "bench_support.h"

namespace {

void EngineSound_Synthesis(benchmark::State& state) {
    bench_use_build_data();
    const int voices = int(state.range(0));
    const char* files[] = {"@default450f.braap", "@default250f.braap", "@default250.braap",
                           "@default125.braap", "@default50.braap"};
    const EngineSoundKind kinds[] = {FourStroke, FourStroke, TwoStroke, TwoStroke, SmallTwoStroke};
    std::vector<std::unique_ptr<EngineVoice>> list;
    for (int i = 0; i < voices; ++i) {
        EngineSoundPreset p = engine_preset_builtin(kinds[i % 5]);
        engine_preset_read(files[i % 5], p);
        list.push_back(std::make_unique<EngineVoice>());
        engine_voice_init(*list.back(), p);
    }
    double seconds = 0;
    int frame = 0;
    for (auto _ : state) {
        // One second of audio for every voice, 735 samples a frame, engine speeds sweeping.
        for (int f = 0; f < 60; ++f, ++frame)
            for (int i = 0; i < voices; ++i)
                engine_voice_synthesize(*list[size_t(i)], 735, 3000 + 4000 * ((frame + i * 7) % 120) / 120.0,
                                        (frame / 30 + i) % 2 ? 20.0 : -5.0);
        seconds += 1;
    }
    state.counters["us_per_voice_second"] =
        benchmark::Counter(seconds * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_share"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(EngineSound_Synthesis)->Arg(1)->Arg(160)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
