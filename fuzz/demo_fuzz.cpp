// Demo files: the header read as playback reads it, then the chunks played into the riders' rings
// for a few seconds of race clock, moving back through the chunk chain now and then as the rewind key
// does, and every ring read at the clock as the world tick reads it.
#include "fuzz_support.h"

#include "data/stream.h"
#include "demo/demo_file.h"
#include "demo/demo_playback.h"
#include "demo/state_history.h"

#include <cstring>

namespace {

// A demo written by the program's own writer: two riders, a message, states every fourth tick.
std::string written_demo(int ticks) {
    std::string path = fuzz_data_folder() + "written.kvdemo";
    DataStream* out = stream_open(path.c_str(), "wb");
    if (!out) return std::string();
    static DemoHeader header;
    header = DemoHeader{};
    header.rider_count = 2;
    header.laps = 3;
    header.gate_drop_tick = 1700;
    snprintf(header.track, sizeof header.track, "tracks/tarnwick");
    demo_field_set(header.riders[0].bike, sizeof header.riders[0].bike, "450sxf(2016)", true);
    demo_field_set(header.riders[0].name, sizeof header.riders[0].name, "One", false);
    demo_field_set(header.riders[1].bike, sizeof header.riders[1].bike, "kx125", true);
    demo_field_set(header.riders[1].plate, sizeof header.riders[1].plate, "12", false);
    demo_header_write(out, header);
    uint32_t previous = 0;
    for (int32_t tick = 0; tick <= ticks; tick += 16) {
        uint8_t payload[8 * k_demo_record];
        uint32_t length = 0;
        for (int rider = 0; rider < 2; ++rider)
            for (int32_t t = tick - 12; t <= tick; t += 4) {
                if (t < 0) continue;
                PackedRiderState state{};
                for (int i = 0; i < k_packed_state_size; ++i)
                    state.bytes[i] = uint8_t(t * 7 + i * 13 + rider);
                demo_record_encode(payload + length, rider, t, state);
                length += k_demo_record;
            }
        demo_chunk_write(out, tick, k_demo_chunk_states, payload, length, previous);
        if (tick == 64) demo_chunk_write(out, tick, k_demo_chunk_text, "hello", 5, previous);
    }
    stream_close(out);
    return fuzz_data_file(path.c_str());
}

} // namespace

void fuzz_seeds(FuzzSeeds& seeds) {
    seeds.add("two_riders.kvdemo", written_demo(256));
    std::string old = "KV05 1 0 2\ntracks/tarnwick\ncr125||||\n7\n\n";
    old += std::string(39 * 20, '\x40');
    seeds.add("old.kvdemo", old);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("demos/fuzzed.kvdemo", data, size);
    demo_playback_state_reset();
    history_state_reset();
    DemoOpenRequest request;
    request.picked = "@demos/fuzzed.kvdemo";
    if (!demo_open_playback(request)) return 0;
    const DemoHeader* header = demo_playback_header();
    for (int i = 0; i < header->rider_count; ++i)
        demo_playback_assign(i, i);
    int32_t clock = 0;
    for (int t = 0; t < 400; ++t, ++clock) {
        demo_read_ahead(clock);
        if (t % 97 == 96) {
            history_reset();
            demo_playback_seek(clock - 130);
        }
        HistorySample sample;
        for (int i = 0; i < header->rider_count; ++i)
            if (history_sample(i, clock, sample)) history_covers(i, clock);
    }
    demo_playback_close();
    return 0;
}
