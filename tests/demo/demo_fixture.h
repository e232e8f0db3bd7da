#pragma once
// Demo tests without physics: riders in the slots are bare records (the recording only asks whether a
// slot is filled and of which kind), and the rings are filled directly. Recording as a connected
// spectator records the Replayed riders, whose rings the test fills itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "data/search_paths.h"
#include "demo/demo_playback.h"
#include "demo/demo_record.h"
#include "demo/state_history.h"
#include "sim/rider.h"
#include "test_support.h"

inline PackingFrame demo_test_frame() {
    PackingFrame f;
    f.extent = 4096;
    f.min_height = -50;
    return f;
}

// A state with frame x = x, z = z.
inline PackedRiderState demo_test_state(double x, double z = 100) {
    RiderState s{};
    s.frame_position[0] = x;
    s.frame_position[2] = z;
    s.frame_rotation[0] = 1;
    s.rider_rotation[0] = 1;
    s.gear_field = 2;
    s.rpm = 3000 + x;
    return state_pack(s, demo_test_frame());
}

struct DemoTest : testing::Test {
    TestHome home;
    std::vector<Rider*> riders;

    void SetUp() override {
        search_paths_reset();
        world_state_reset();
        history_state_reset();
        demo_record_state_reset();
        demo_playback_state_reset();
        messages_clear();
    }
    void TearDown() override {
        demo_record_state_reset();
        demo_playback_state_reset();
        history_state_reset();
        world_state_reset();
        for (Rider* r : riders)
            delete r;
        search_paths_reset();
    }
    void put(int slot, SlotKind kind) {
        Rider* r = new Rider{};
        r->slot = slot + 1;
        riders.push_back(r);
        g_slots[size_t(slot)] = RiderSlot{r, kind};
    }
    // Records the riders in `slots` for ticks 0..last: each rider's state every fourth tick (x moving
    // by a foot a tick, offset by the slot), the chunks every sixteenth. Returns the file's bytes.
    std::string record(const std::vector<int>& slots, int32_t last, const DemoRider* identities = nullptr,
                       int32_t message_tick = -1, const char* message = nullptr) {
        static DemoRider ids[k_max_riders];
        if (!identities) {
            memset(ids, 0, sizeof ids);
            for (int slot : slots) {
                snprintf(ids[slot].bike, sizeof ids[slot].bike, "bike%d", slot);
                demo_field_set(ids[slot].plate, sizeof ids[slot].plate, std::to_string(slot + 10).c_str(),
                               false);
                snprintf(ids[slot].name, sizeof ids[slot].name, "Rider %d", slot);
            }
            identities = ids;
        }
        for (int slot : slots)
            put(slot, Replayed);
        DemoRecordRequest request;
        request.who.connected = true;
        request.who.spectator = true;
        request.minutes = 0;
        request.laps = 3;
        request.gate_drop_tick = 1700;
        request.track = "tracks/tarnwick";
        request.riders = identities;
        EXPECT_TRUE(demo_record_start(request));
        for (int32_t t = 0; t <= last; ++t) {
            if (t % 4 == 0)
                for (int slot : slots)
                    add_state_to_history(slot, demo_test_state(t + slot * 100.0), t);
            if (t == message_tick) demo_write_message(message);
            g_world.clock = t;
            demo_record_tick(t, t == last);
        }
        demo_record_stop();
        return read_file(home.home_root() + "demos/default.kvdemo");
    }
};
