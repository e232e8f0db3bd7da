// The starting gate's pieces: raised towards the riders until the drop, then falling flat, held by a
// rider leaning on them, left alone 10 s after the drop.
#include "race/start_gate.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double k_pi = 3.14159265358979323846;

// One gate slot with its piece standing upright at heading -0.3 (no terrain needed).
struct GateFixture : testing::Test {
    TrackObjects objects = track_objects_empty();
    Terrain terrain;
    StartGate gate{};
    void SetUp() override {
        track_objects_init(objects);
        Statue& s = track_array_push(objects.statues);
        s.angle = float(-2 * k_pi - 0.3);
        s.touch_tick = -1;
        s.gate_piece = 1;
        objects.gates.slots[0].statue = 0;
        objects.gates.slot_count = 1;
    }
    void TearDown() override { track_objects_free(objects); }
    const Statue& piece() const { return objects.statues[0]; }
    // Height above the hinge of a point of the plate at model z (x = y = 0).
    double height_at(double model_z) const { return piece().orientation[1 * 3 + 2] * model_z; }
};

TEST_F(GateFixture, RaisedPiecesTurnTheirRiderSideEdgeUp) {
    start_gate_raise(gate, objects, terrain, 0, 1700);
    EXPECT_FLOAT_EQ(gate.pieces[0].raised, 1);
    // The +z half (towards the riders behind the gate) rises by the raised angle, the far half dips.
    EXPECT_NEAR(height_at(3.15), 3.15 * std::sin(k_gate_raised_angle), 1e-5);
    EXPECT_NEAR(height_at(-3.15), -3.15 * std::sin(k_gate_raised_angle), 1e-5);
    // The +z axis still points towards the riders: back along the heading, (sin h, cos h).
    double h = -0.3;
    double zx = piece().orientation[0 * 3 + 2], zz = piece().orientation[2 * 3 + 2];
    EXPECT_GT(zx * std::sin(h) + zz * std::cos(h), 0.8);
    // Raising again turns nothing twice.
    float first[9];
    std::copy(piece().orientation, piece().orientation + 9, first);
    start_gate_raise(gate, objects, terrain, 0, 1700);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(piece().orientation[i], first[i]);
}

TEST_F(GateFixture, HeldUpBeforeTheDropThenFallsFlatFaster) {
    const int32_t drop = 1700;
    start_gate_raise(gate, objects, terrain, 0, drop);
    gate.pieces[0].raised = 0.5f;
    start_gate_animate(gate, objects, drop - 1, drop);
    EXPECT_FLOAT_EQ(gate.pieces[0].raised, 1) << "held up before the drop";
    start_gate_animate(gate, objects, drop, drop);
    EXPECT_FLOAT_EQ(gate.pieces[0].raised, 1) << "the drop tick itself moves nothing";
    float previous = 1, previous_step = 0;
    int ticks = 0;
    for (int32_t clock = drop + 1; gate.pieces[0].raised > 0; ++clock) {
        start_gate_animate(gate, objects, clock, drop);
        float step = previous - gate.pieces[0].raised;
        EXPECT_GT(step, 0);
        if (gate.pieces[0].raised > 0) {
            EXPECT_GE(step, previous_step - 1e-6f) << "speeds up as it falls";
        }
        previous_step = step;
        previous = gate.pieces[0].raised;
        ASSERT_LT(++ticks, 200);
    }
    // From standing up to flat in about a quarter of a second: speed rises 1/4 per tick per tick.
    EXPECT_GE(ticks, 30);
    EXPECT_LE(ticks, 33);
    EXPECT_EQ(gate.pieces[0].raised, 0);
    EXPECT_NEAR(height_at(3.15), 0, 1e-6) << "flat";
}

TEST_F(GateFixture, ARiderLeaningOnAPieceHoldsIt) {
    const int32_t drop = 100;
    start_gate_raise(gate, objects, terrain, 0, drop);
    for (int32_t clock = drop + 1; clock <= drop + 10; ++clock)
        start_gate_animate(gate, objects, clock, drop);
    float raised = gate.pieces[0].raised;
    ASSERT_LT(raised, 1);
    ASSERT_GT(raised, 0);
    objects.statues[0].touch_tick = drop + 11;
    start_gate_animate(gate, objects, drop + 11, drop);
    EXPECT_EQ(gate.pieces[0].raised, raised);
    EXPECT_EQ(gate.pieces[0].fall_speed, 0);
    // Let go: it starts falling again from rest.
    start_gate_animate(gate, objects, drop + 12, drop);
    EXPECT_NEAR(gate.pieces[0].fall_speed, 0.25, 1e-6);
    EXPECT_LT(gate.pieces[0].raised, raised);
}

TEST_F(GateFixture, LeftAloneTenSecondsAfterTheDrop) {
    const int32_t drop = 1000;
    start_gate_raise(gate, objects, terrain, 0, drop);
    gate.pieces[0].raised = 0.7f;
    start_gate_animate(gate, objects, drop + 1281, drop);
    EXPECT_FLOAT_EQ(gate.pieces[0].raised, 0.7f);
    start_gate_animate(gate, objects, drop + 1280, drop);
    EXPECT_LT(gate.pieces[0].raised, 0.7f);
}

TEST_F(GateFixture, ATimeTrialFindsTheGateDown) {
    // The clock starts 300 s in, long after a drop 13 to 15 s after the set-up.
    start_gate_raise(gate, objects, terrain, 38400, 1800);
    EXPECT_EQ(gate.pieces[0].raised, 0);
    EXPECT_NEAR(height_at(3.15), 0, 1e-6);
}

} // namespace
