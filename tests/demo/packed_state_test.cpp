// The packed rider state: every field's range ends, clamping, the control byte, quaternions that
// decode to nothing, and blending two states.
#include "demo/packed_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double k_pi = 3.14159265358979323846;

// Packing frame for every test here: the 24-bit x and y fields spread over 2048 ft, and y counts
// up from -100 ft, so y = 1948 fills its field. The fork and swingarm travels set the ranges that
// the cases at offsets 18 and 19 read.
PackingFrame frame() {
    PackingFrame f;
    f.extent = 2048;
    f.min_height = -100;
    f.fork_travel = 1;
    f.swingarm_travel = 0.5;
    return f;
}

// Identity frame and rider quaternions (w = 1) at a position inside both ranges. Each case changes
// one field of this state, so the other bytes stay as packed here.
RiderState upright() {
    RiderState s{};
    s.frame_position[0] = 1000;
    s.frame_position[1] = 20;
    s.frame_position[2] = 500;
    s.frame_rotation[0] = 1;
    s.rider_rotation[0] = 1;
    s.rider_offset[1] = 2;
    return s;
}

// Reads a little-endian 16-bit field of the packed bytes, starting at byte `at`.
int u16(const PackedRiderState& p, int at) {
    return p.bytes[at] | p.bytes[at + 1] << 8;
}
// Reads a little-endian 24-bit field, the width the x and y positions use.
int u24(const PackedRiderState& p, int at) {
    return p.bytes[at] | p.bytes[at + 1] << 8 | p.bytes[at + 2] << 16;
}

TEST(PackedState, FieldsAtTheEndsOfTheirRangesAndBeyond) {
    struct Case {
        const char* what;
        void (*set)(RiderState&);
        int offset, width;
        int expected;
    };
    // Each case names the byte offset and width of one field and the raw value it must pack to.
    // Positions scale to the top of their field: x = 2048 is 2048/2048 of 0xffffff. y counts from
    // the lowest height, so 1948 - (-100) = 2048 also fills its field. Values past either end
    // clamp to that end rather than wrap, and a NaN x packs to 0. Quaternion components map -1..1
    // onto 0..65535.
    const Case cases[] = {
        {"x at 0", [](RiderState& s) { s.frame_position[0] = 0; }, 0, 3, 0},
        {"x at the extent", [](RiderState& s) { s.frame_position[0] = 2048; }, 0, 3, 0xffffff},
        {"x past the extent", [](RiderState& s) { s.frame_position[0] = 5000; }, 0, 3, 0xffffff},
        {"x below 0", [](RiderState& s) { s.frame_position[0] = -3; }, 0, 3, 0},
        {"x not a number", [](RiderState& s) { s.frame_position[0] = std::nan(""); }, 0, 3, 0},
        {"y at the lowest height", [](RiderState& s) { s.frame_position[1] = -100; }, 3, 3, 0},
        {"y below the lowest height", [](RiderState& s) { s.frame_position[1] = -400; }, 3, 3, 0},
        {"y at lowest + extent", [](RiderState& s) { s.frame_position[1] = 1948; }, 3, 3, 0xffffff},
        {"quaternion w of -1", [](RiderState& s) { s.frame_rotation[0] = -1; }, 9, 2, 0},
        {"quaternion w of 1", [](RiderState& s) { s.frame_rotation[0] = 1; }, 9, 2, 65535},
        {"quaternion z of 1", [](RiderState& s) { s.frame_rotation[3] = 1; }, 15, 2, 65535},
        {"rider quaternion w of -1", [](RiderState& s) { s.rider_rotation[0] = -1; }, 26, 2, 0},
        {"steering full left", [](RiderState& s) { s.steering_angle = k_pi / 4; }, 17, 1, 255},
        {"steering past full right", [](RiderState& s) { s.steering_angle = -2; }, 17, 1, 0},
        {"swingarm at rest", [](RiderState& s) { s.swingarm_angle = 0; }, 18, 1, 255},
        {"swingarm bottomed", [](RiderState& s) { s.swingarm_angle = -0.5; }, 18, 1, 0},
        {"fork bottomed", [](RiderState& s) { s.fork_position = -1; }, 19, 1, 0},
        {"rider 16 ft ahead", [](RiderState& s) { s.rider_offset[2] = 16; }, 24, 2, 65535},
        {"rider 20 ft behind", [](RiderState& s) { s.rider_offset[2] = -20; }, 24, 2, 0},
        {"front axle at pi", [](RiderState& s) { s.front_wheel_angle = k_pi; }, 34, 1, 255},
        {"rear axle at -pi", [](RiderState& s) { s.rear_wheel_angle = -k_pi; }, 35, 1, 0},
        {"engine at 32768 rpm", [](RiderState& s) { s.rpm = 32768; }, 37, 2, 65535},
        {"engine at 40000 rpm", [](RiderState& s) { s.rpm = 40000; }, 37, 2, 65535},
        {"engine running backwards", [](RiderState& s) { s.rpm = -50; }, 37, 2, 0},
    };
    // Every case starts from a fresh upright state, so only the one field it sets differs.
    for (const Case& c : cases) {
        RiderState s = upright();
        c.set(s);
        PackedRiderState p = state_pack(s, frame());
        // The width picks the reader; one-byte fields are taken as they stand.
        int got = c.width == 3 ? u24(p, c.offset) : c.width == 2 ? u16(p, c.offset) : p.bytes[c.offset];
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// Each tolerance is one quantization step of its field. For example, x steps by 2048 / 16777215,
// about 0.00012 ft, with 1% slack, and the rider offset steps by 32 / 65535 ft.
TEST(PackedState, RoundTripKeepsEveryQuantityWithinItsStep) {
    RiderState s = upright();
    s.frame_position[0] = 1234.5;
    s.frame_position[1] = 33.25;
    s.frame_position[2] = 17.75;
    // sqrt(0.5) in two components gives unit quaternions (a quarter turn), so the packed
    // components should come back as given.
    double h = std::sqrt(0.5);
    s.frame_rotation[0] = h;
    s.frame_rotation[2] = h;
    s.steering_angle = 0.3;
    s.swingarm_angle = -0.2;
    s.fork_position = -0.4;
    s.rider_offset[0] = 0.5;
    s.rider_offset[1] = 2.5;
    s.rider_offset[2] = -1.25;
    s.rider_rotation[0] = h;
    s.rider_rotation[1] = -h;
    s.front_wheel_angle = 1.0;
    s.rear_wheel_angle = -2.0;
    s.gear_field = 3;
    s.throttle_level = 9;
    s.pose_bit = true;
    s.rpm = 9000;
    // Packs and unpacks with the same frame, so positions scale back over the same ranges.
    RiderState d = state_unpack(state_pack(s, frame()), frame());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(d.frame_position[i], s.frame_position[i], 2048.0 / 16777215 * 1.01) << i;
        EXPECT_NEAR(d.rider_offset[i], s.rider_offset[i], 32.0 / 65535 * 1.01) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(d.frame_rotation[i], s.frame_rotation[i], 1e-4) << i;
        EXPECT_NEAR(d.rider_rotation[i], s.rider_rotation[i], 1e-4) << i;
    }
    // Steering, suspension and wheel angles each get one byte, so the tolerance is their range
    // over 255: pi/2 for steering and 2 pi for the wheels.
    EXPECT_NEAR(d.steering_angle, 0.3, k_pi / 2 / 255);
    EXPECT_NEAR(d.swingarm_angle, -0.2, 0.5 / 255);
    EXPECT_NEAR(d.fork_position, -0.4, 1.0 / 255);
    EXPECT_NEAR(d.front_wheel_angle, 1.0, 2 * k_pi / 255);
    EXPECT_NEAR(d.rear_wheel_angle, -2.0, 2 * k_pi / 255);
    // Gear, throttle level and pose bit pass through the control byte exactly.
    EXPECT_EQ(d.gear_field, 3);
    EXPECT_EQ(d.throttle_level, 9);
    EXPECT_TRUE(d.pose_bit);
    EXPECT_NEAR(d.rpm, 9000, 32768.0 / 65535);
}

// The expected bytes hold gear in the low three bits, clamped to 6. Bit 3 is set for pose_blend
// 0.1 but not for 0. Throttle is a level 0..15 in the high nibble. A nonzero crash counter takes
// over both: the low bits become 7, which no clamped gear reaches, and the high nibble holds a
// level that grows with the counter and stops at 15, whatever the throttle or pose.
TEST(PackedState, ControlByteCases) {
    struct Case {
        const char* what;
        int gear;
        float pose_blend, throttle;
        int crash_counter;
        int expected;
    };
    // Half throttle: 0.5 × 15 = 7.5 keeps 7, so with gear 4 the byte is 0x74. Crash counter 128
    // already gives level 15, and 500 stays there.
    const Case cases[] = {
        {"first gear, closed", 0, 0, 0, 0, 0x00},
        {"third gear, full throttle", 2, 0, 1, 0, 0xf2},
        {"half throttle: 7 fifteenths", 4, 0, 0.5f, 0, 0x74},
        {"throttle past 1 clamps", 1, 0, 3, 0, 0xf1},
        {"negative throttle clamps", 1, 0, -1, 0, 0x01},
        {"gear 9 clamps to 6", 9, 0, 0, 0, 0x06},
        {"dab pose showing", 1, 0.1f, 0, 0, 0x09},
        {"crash just begun", 3, 1, 1, 1, 0x07},
        {"crash counter 128: level 15", 3, 1, 1, 128, 0xf7},
        {"crash counter 500: level stays 15", 3, 1, 1, 500, 0xf7},
        {"crash counter 60: level 6", 0, 0, 0, 60, 0x67},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control_byte_of(c.gear, c.pose_blend, c.throttle, c.crash_counter), c.expected) << c.what;
}

// Bytes 0xff, 0x7f make each component 0x7fff, one short of the middle of 0..65535, so all four
// decode to about 0. That quaternion has no direction, and unpacking must turn it into the
// identity.
TEST(PackedState, QuaternionThatDecodesToNothingBecomesTheIdentity) {
    PackedRiderState p = state_pack(upright(), frame());
    // Every component field at its middle: decodes to about (0, 0, 0, 0).
    for (int at : {9, 26})
        for (int i = 0; i < 4; ++i) {
            // Offsets 9 and 26 begin the frame and rider quaternions, four two-byte components
            // each (frame w at 9, frame z at 15).
            p.bytes[at + 2 * i] = 0xff;
            p.bytes[at + 2 * i + 1] = 0x7f;
        }
    RiderState s = state_unpack(p, frame());
    const double identity[4] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.frame_rotation[i], identity[i]) << i;
        EXPECT_EQ(s.rider_rotation[i], identity[i]) << i;
    }
    // Blending two such states must not produce a NaN either.
    RiderState b = state_unpack(state_interpolate(p, p, 0.5), frame());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(std::isnan(b.frame_rotation[i])) << i;
}

// Two states 100 ft apart in x with different rpm and gear. b's frame quaternion is the negation
// of a's, and the wheel angles sit on either side of pi.
TEST(PackedState, BlendingTwoStates) {
    RiderState a = upright(), b = upright();
    b.frame_position[0] = 1100;
    b.rpm = 4000;
    a.rpm = 2000;
    a.gear_field = 1;
    b.gear_field = 4;
    a.front_wheel_angle = 3.0;  // just below +pi
    b.front_wheel_angle = -3.0; // just past -pi: the short way is forward through pi
    // b's frame quaternion negated: the same orientation.
    b.frame_rotation[0] = -1;
    PackedRiderState pa = state_pack(a, frame()), pb = state_pack(b, frame());

    // At u = 0.5, x is 1000 + 0.5 × 100 = 1050 and rpm is 3000. The wheel goes the short way: 3.0
    // to -3.0 is 2 pi - 6, about 0.28 forward, so halfway is about 3.14, above 3.0 in size, where
    // the long way would pass near 0.
    RiderState half = state_unpack(state_interpolate(pa, pb, 0.5), frame());
    EXPECT_NEAR(half.frame_position[0], 1050, 0.01);
    EXPECT_NEAR(half.rpm, 3000, 1);
    EXPECT_EQ(half.gear_field, 1) << "the control byte comes from the first state";
    EXPECT_NEAR(std::fabs(half.frame_rotation[0]), 1, 1e-6) << "no flip through zero";
    EXPECT_GT(std::fabs(half.front_wheel_angle), 3.0) << "the wheel turns the short way, through pi";

    // u = 1.5 runs past b: 1000 + 1.5 × 100 = 1150.
    RiderState far = state_unpack(state_interpolate(pa, pb, 1.5), frame());
    EXPECT_NEAR(far.frame_position[0], 1150, 0.01) << "positions extrapolate";
    EXPECT_NEAR(std::fabs(far.frame_rotation[0]), 1, 1e-6);

    // u = 0 returns a's bytes unchanged, control byte included.
    PackedRiderState same = state_interpolate(pa, pb, 0);
    EXPECT_EQ(memcmp(same.bytes, pa.bytes, sizeof pa.bytes), 0) << "u = 0 copies the first state";

    // Going from 1000 toward 2040 with u = 3 would reach 1000 + 3 × 1040 = 4120; the result stops
    // at the 2048 ft top of the range.
    RiderState beyond = upright();
    beyond.frame_position[0] = 2040;
    RiderState clamped = state_unpack(state_interpolate(pa, state_pack(beyond, frame()), 3), frame());
    EXPECT_NEAR(clamped.frame_position[0], 2048, 1e-3) << "extrapolation stops at the end of the range";
}

// A v4 record is built from a full packing: bytes 0..19 unchanged, byte 20 a single rider
// position, and the full packing's bytes 34..38 (wheel angles through rpm) at 21..25.
// state_from_v4 must place the rider on the line v4_rider_line gives for the seat, turned with the
// frame, and give the rider the frame's rotation.
TEST(PackedState, OldRecordPlacesTheRiderOnItsLineWithTheFrame) {
    RiderState s = upright();
    double h = std::sqrt(0.5);
    s.frame_rotation[0] = h; // a quarter turn about y
    s.frame_rotation[2] = h;
    PackedRiderState full = state_pack(s, frame());
    uint8_t record[k_packed_state_v4_size];
    memcpy(record, full.bytes, 20);
    memcpy(record + 21, full.bytes + 34, 5);
    const float seat[3] = {0, 2, 0.5f};
    double point[3], dir[3], low, high;
    // Gives a point, a direction, and the low and high distances along that direction for this
    // seat.
    v4_rider_line(seat, point, dir, low, high);
    // The expectation spreads byte 20 evenly from low to high: f = 128 lands at low + (high - low)
    // × 128 / 255, about halfway.
    for (int f : {0, 128, 255}) {
        record[20] = uint8_t(f);
        RiderState d = state_unpack(state_from_v4(record, frame(), seat), frame());
        double along = low + (high - low) * f / 255.0;
        // dir is normalised here, so `along` is measured as a distance from point.
        double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        double local[3] = {point[0] + dir[0] / len * along, point[1] + dir[1] / len * along,
                           point[2] + dir[2] / len * along};
        // A quarter turn about y takes (x, y, z) to (z, y, -x).
        EXPECT_NEAR(d.rider_offset[0], local[2], 1e-3) << f;
        EXPECT_NEAR(d.rider_offset[1], local[1], 1e-3) << f;
        EXPECT_NEAR(d.rider_offset[2], -local[0], 1e-3) << f;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(d.rider_rotation[i], d.frame_rotation[i], 1e-4) << f;
        // rpm comes through the copied bytes unchanged.
        EXPECT_EQ(d.rpm, state_unpack(full, frame()).rpm);
    }
}

} // namespace
