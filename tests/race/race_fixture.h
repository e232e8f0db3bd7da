#pragma once
// Race-control tests: a small timing layout on the loaded track's objects, and riders in the slots
// whose timing the test writes directly (no physics needed for marks, laps and the order).
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "base/alloc.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/timing.h"
#include "sim/rider.h"
#include "track/track_objects.h"

// A layout of F = 3 and P = 4 on five checkpoints standing 100 ft apart along x, each facing +x with
// a radius of 10: the first lap runs through checkpoints 1, 2 and 0 (the finish line), every further
// lap through 3, 1 (marked), 2 and 0. So marks 0..7 are checkpoints 1, 2, 0, 3, 1, 2, 0, 3 and the
// finish lines are marks 2, 6, 10, ...
inline void timing_layout_small(TimingGates& g) {
    memset(&g, 0, sizeof g);
    for (int i = 0; i < 5; ++i) {
        Checkpoint& c = g.checkpoints[i];
        c.radius = 10;
        c.position[0] = 100.0f * float(i + 1);
        c.direction[0] = 1;
    }
    g.checkpoint_count = 5;
    int first[] = {1, 2, 0}, normal[] = {3, k_lap_marker + 1, 2, 0};
    for (int e : first)
        g.first_lap.entries[g.first_lap.count++] = e;
    for (int e : normal)
        g.normal_lap.entries[g.normal_lap.count++] = e;
    g.first_lap.unmarked = 3;
    g.normal_lap.unmarked = 3;
    g.enabled = 1;
}

// A point just past checkpoint i of the small layout.
inline void inside(int checkpoint, double& x, double& z) {
    x = 100.0 * (checkpoint + 1) + 1;
    z = 0;
}

// Riders made without a physics world: only their timing is used.
struct RaceFixture : testing::Test {
    std::vector<Rider*> made;

    void SetUp() override {
        race_state_reset();
        timing_layout_small(g_track_objects.gates);
    }
    void TearDown() override {
        for (Rider* r : made) {
            timing_clear(r->timing);
            r->~Rider();
            kv_free(r);
        }
        made.clear();
        memset(&g_track_objects.gates, 0, sizeof g_track_objects.gates);
        race_state_reset();
    }
    Rider& rider_in(int slot, SlotKind kind = Robot) {
        Rider* r = new (kv_calloc(1, sizeof(Rider))) Rider{};
        r->slot = slot + 1;
        made.push_back(r);
        g_slots[size_t(slot)] = RiderSlot{r, kind};
        return *r;
    }
    // Marks passed and the ticks of every mark (-1 for a skipped one).
    static void set_marks(Rider& r, const std::vector<int32_t>& ticks) {
        timing_set_marks_passed(r.timing, 0);
        for (size_t m = 0; m < ticks.size(); ++m)
            timing_set_mark_tick(r.timing, int(m), ticks[m]);
        timing_set_marks_passed(r.timing, int(ticks.size()));
    }
};
