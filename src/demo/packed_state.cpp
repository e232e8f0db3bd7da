/*
 * Packs a rider's state into 39 bytes and back. Positions, angles and offsets become little-endian
 * fixed-point fractions of known ranges, quaternions become four 2-byte fields, and gear, pose and
 * throttle share one control byte. state_pack and state_unpack use the same offsets and ranges;
 * the position and suspension ranges come from a PackingFrame of the terrain and bike.
 * state_interpolate blends two packed states without unpacking them, and state_from_v4 widens
 * 26-byte version 4 records into this layout.
 */
#include "demo/packed_state.h"

#include <algorithm>
#include <cmath>

#include "track/terrain.h"

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr double k_steer_range = k_pi / 4;
constexpr double k_offset_range = 16; // ft either way of the frame
constexpr double k_max_rpm = 32768;
// Below this length a decoded quaternion carries no direction (all four fields at their middle): it
// becomes the identity instead of a division by nearly nothing.
constexpr double k_quat_min_length = 1e-3;

// Byte offsets in the 39-byte state. Widths follow from the gaps, e.g. three 3-byte positions and
// an 8-byte quaternion at 9.
enum Offset {
    PosX = 0,
    PosY = 3,
    PosZ = 6,
    FrameQuat = 9,
    SteerByte = 17,
    SwingarmByte = 18,
    ForkByte = 19,
    RiderOffset = 20,
    RiderQuat = 26,
    FrontAxle = 34,
    RearAxle = 35,
    ControlByte = 36,
    EngineSpeed = 37,
};

// The largest raw value of a width: 255 for one byte.
double field_max(int width) {
    return std::ldexp(1.0, 8 * width) - 1;
}

// Little-endian: the byte at offset is the lowest.
uint32_t get_raw(const uint8_t* b, int offset, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | b[offset + i];
    return v;
}

void put_raw(uint8_t* b, int offset, int width, uint32_t v) {
    for (int i = 0; i < width; ++i)
        b[offset + i] = uint8_t(v >> (8 * i));
}

double get_fraction(const uint8_t* b, int offset, int width) {
    return get_raw(b, offset, width) / field_max(width);
}

// Clamps to 0..1 and floors, so 0.5 in one byte stores 127, which decodes to 127/255, a little
// below 0.5.
void put_fraction(uint8_t* b, int offset, int width, double f) {
    if (!(f > 0)) f = 0; // NaN too
    if (f > 1) f = 1;
    put_raw(b, offset, width, uint32_t(std::floor(f * field_max(width))));
}

// value = start + f * length
void put_value(uint8_t* b, int offset, int width, double value, double start, double length) {
    // An empty or negative range stores 0.
    put_fraction(b, offset, width, length > 0 ? (value - start) / length : 0);
}

double get_value(const uint8_t* b, int offset, int width, double start, double length) {
    return start + get_fraction(b, offset, width) * length;
}

void put_quat(uint8_t* b, int offset, const double q[4]) {
    for (int i = 0; i < 4; ++i)
        put_fraction(b, offset + 2 * i, 2, (q[i] + 1) / 2);
}

// Normalizes q. A length under 1e-3, or NaN, gives the identity (1, 0, 0, 0).
void unit_or_identity(double q[4]) {
    double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(len >= k_quat_min_length)) {
        q[0] = 1;
        q[1] = q[2] = q[3] = 0;
        return;
    }
    for (int i = 0; i < 4; ++i)
        q[i] /= len;
}

// Each 2-byte field maps 0..max back to -1..1 before normalizing.
void get_quat(const uint8_t* b, int offset, double q[4]) {
    for (int i = 0; i < 4; ++i)
        q[i] = get_fraction(b, offset + 2 * i, 2) * 2 - 1;
    unit_or_identity(q);
}

// Fields blended as plain fractions of their ranges: offset and width.
constexpr int k_linear_fields[][2] = {
    {PosX, 3},
    {PosY, 3},
    {PosZ, 3},
    {SteerByte, 1},
    {SwingarmByte, 1},
    {ForkByte, 1},
    {RiderOffset, 2},
    {RiderOffset + 2, 2},
    {RiderOffset + 4, 2},
    {EngineSpeed, 2},
};

// Normalized linear blend. qa is negated when the dot product is negative, since q and -q are the
// same rotation, so the blend takes the shorter way. Here u is capped at 1, unlike the linear
// fields, which are clamped only to their ranges.
void blend_quat(const uint8_t* a, const uint8_t* b, uint8_t* out, int offset, double u) {
    double qa[4], qb[4], q[4];
    get_quat(a, offset, qa);
    get_quat(b, offset, qb);
    double dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    if (dot < 0)
        for (double& c : qa)
            c = -c;
    double t = std::min(u, 1.0);
    for (int i = 0; i < 4; ++i)
        q[i] = qa[i] + (qb[i] - qa[i]) * t;
    unit_or_identity(q);
    put_quat(out, offset, q);
}

// Wheel angles wrap, so a jump of more than an eighth turn backwards is taken as a forward
// crossing of the wrap. For example, fa 0.95 and fb 0.05 make fa -0.05, and u 0.5 then gives 0.0.
// The second branch handles the backwards crossing the same way.
void blend_wheel(const uint8_t* a, const uint8_t* b, uint8_t* out, int offset, double u) {
    double fa = get_fraction(a, offset, 1), fb = get_fraction(b, offset, 1);
    if (fb < fa - 0.125)
        fa -= 1;
    else if (fb > fa + 1 - 0.125)
        fb -= 1;
    double f = fa + (fb - fa) * u;
    if (f < 0) f += 1;
    put_fraction(out, offset, 1, f);
}

// Rotates v by q using t = 2 (q.xyz × v) and out = v + w t + q.xyz × t.
void rotate(const double q[4], const double v[3], double out[3]) {
    // out = q v q*, q = (w, x, y, z)
    double w = q[0], x = q[1], y = q[2], z = q[3];
    double tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]), tz = 2 * (x * v[1] - y * v[0]);
    out[0] = v[0] + w * tx + (y * tz - z * ty);
    out[1] = v[1] + w * ty + (z * tx - x * tz);
    out[2] = v[2] + w * tz + (x * ty - y * tx);
}

} // namespace

PackingFrame packing_frame(const Rider& rider) {
    PackingFrame f;
    f.extent = g_terrain.extent;
    f.min_height = g_terrain.min_height;
    f.fork_travel = rider.bike.fork_travel;
    f.swingarm_travel = rider.bike.swingarm_travel;
    return f;
}

// Bits 0-2 hold the gear field, bit 3 the pose and bits 4-7 the level.
uint8_t control_byte(int gear_field, bool pose, int level) {
    return uint8_t((gear_field & 7) | (pose ? 8 : 0) | ((level & 15) << 4));
}

uint8_t control_byte_of(int gear, float pose_blend, float throttle, int crash_counter) {
    // While crashing, gear field 7 marks the crash and the level carries the counter: counter 1
    // gives 0, 128 gives 15, and anything above stays 15.
    if (crash_counter > 0) return control_byte(7, false, std::min((crash_counter * 15 - 15) / 127, 15));
    int level = std::clamp(int(throttle * 15), 0, 15);
    // A throttle for which throttle * 15 >= 0 fails, NaN included, gives level 0.
    if (!(throttle * 15 >= 0)) level = 0;
    return control_byte(std::clamp(gear, 0, 6), pose_blend > 0, level);
}

PackedRiderState state_pack(const RiderState& s, const PackingFrame& f) {
    PackedRiderState p{};
    uint8_t* b = p.bytes;
    put_value(b, PosX, 3, s.frame_position[0], 0, f.extent);
    put_value(b, PosY, 3, s.frame_position[1], f.min_height, f.extent);
    put_value(b, PosZ, 3, s.frame_position[2], 0, f.extent);
    put_quat(b, FrameQuat, s.frame_rotation);
    put_value(b, SteerByte, 1, s.steering_angle, -k_steer_range, 2 * k_steer_range);
    put_value(b, SwingarmByte, 1, s.swingarm_angle, -f.swingarm_travel, f.swingarm_travel);
    put_value(b, ForkByte, 1, s.fork_position, -f.fork_travel, f.fork_travel);
    for (int i = 0; i < 3; ++i)
        put_value(b, RiderOffset + 2 * i, 2, s.rider_offset[i], -k_offset_range, 2 * k_offset_range);
    put_quat(b, RiderQuat, s.rider_rotation);
    put_value(b, FrontAxle, 1, s.front_wheel_angle, -k_pi, 2 * k_pi);
    put_value(b, RearAxle, 1, s.rear_wheel_angle, -k_pi, 2 * k_pi);
    // Gear field 7 stores no pose bit; other gear fields are clamped to 0..6.
    b[ControlByte] = s.gear_field == 7 ? control_byte(7, false, std::clamp(s.throttle_level, 0, 15))
                                       : control_byte(std::clamp(s.gear_field, 0, 6), s.pose_bit,
                                                      std::clamp(s.throttle_level, 0, 15));
    put_value(b, EngineSpeed, 2, s.rpm, 0, k_max_rpm);
    return p;
}

RiderState state_unpack(const PackedRiderState& p, const PackingFrame& f) {
    RiderState s{};
    const uint8_t* b = p.bytes;
    s.frame_position[0] = get_value(b, PosX, 3, 0, f.extent);
    s.frame_position[1] = get_value(b, PosY, 3, f.min_height, f.extent);
    s.frame_position[2] = get_value(b, PosZ, 3, 0, f.extent);
    get_quat(b, FrameQuat, s.frame_rotation);
    s.steering_angle = get_value(b, SteerByte, 1, -k_steer_range, 2 * k_steer_range);
    s.swingarm_angle = get_value(b, SwingarmByte, 1, -f.swingarm_travel, f.swingarm_travel);
    s.fork_position = get_value(b, ForkByte, 1, -f.fork_travel, f.fork_travel);
    for (int i = 0; i < 3; ++i)
        s.rider_offset[i] = get_value(b, RiderOffset + 2 * i, 2, -k_offset_range, 2 * k_offset_range);
    get_quat(b, RiderQuat, s.rider_rotation);
    s.front_wheel_angle = get_value(b, FrontAxle, 1, -k_pi, 2 * k_pi);
    s.rear_wheel_angle = get_value(b, RearAxle, 1, -k_pi, 2 * k_pi);
    uint8_t c = b[ControlByte];
    s.gear_field = c & 7;
    s.pose_bit = (c & 8) != 0;
    s.throttle_level = c >> 4;
    s.rpm = get_value(b, EngineSpeed, 2, 0, k_max_rpm);
    return s;
}

// The listed fields, quaternions and wheels cover every byte but the control byte, which is taken
// from a. A u of 0 or NaN returns a unchanged.
PackedRiderState state_interpolate(const PackedRiderState& a, const PackedRiderState& b, double u) {
    if (!(u != 0)) return a; // 0 and NaN copy the first state
    PackedRiderState out = a;
    for (const auto& field : k_linear_fields) {
        double fa = get_fraction(a.bytes, field[0], field[1]);
        double fb = get_fraction(b.bytes, field[0], field[1]);
        put_fraction(out.bytes, field[0], field[1], fa + (fb - fa) * u);
    }
    blend_quat(a.bytes, b.bytes, out.bytes, FrameQuat, u);
    blend_quat(a.bytes, b.bytes, out.bytes, RiderQuat, u);
    blend_wheel(a.bytes, b.bytes, out.bytes, FrontAxle, u);
    blend_wheel(a.bytes, b.bytes, out.bytes, RearAxle, u);
    out.bytes[ControlByte] = a.bytes[ControlByte];
    return out;
}

// Gives the line a version 4 rider moves along: from the seat, in direction (0, -0.6, 0.8),
// between -1 and 1 along it.
void v4_rider_line(const float seat[3], double point[3], double direction[3], double& low, double& high) {
    // The rider moves back and down from the seat when he sits, forward and up when he stands.
    for (int i = 0; i < 3; ++i)
        point[i] = seat[i];
    const double d[3] = {0, -0.6, 0.8};
    for (int i = 0; i < 3; ++i)
        direction[i] = d[i];
    low = -1;
    high = 1;
}

// Copies bytes 0..19 (position, frame quaternion, steer, swingarm, fork) and the last five
// (wheels, control, engine speed) to their new offsets. Byte 20 places the rider on the version 4
// line: 0 at -1, 255 at 1. That point is turned by the frame rotation into the offset, and the
// rider's rotation is set to the frame's.
PackedRiderState state_from_v4(const uint8_t record[k_packed_state_v4_size], const PackingFrame& f,
                               const float seat[3]) {
    PackedRiderState p{};
    for (int i = 0; i < 20; ++i)
        p.bytes[i] = record[i];
    for (int i = 0; i < 5; ++i)
        p.bytes[FrontAxle + i] = record[21 + i];
    double q[4];
    get_quat(p.bytes, FrameQuat, q);
    double point[3], dir[3], low, high;
    v4_rider_line(seat, point, dir, low, high);
    double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    double along = low + (high - low) * (record[20] / 255.0);
    double local[3], world[3];
    for (int i = 0; i < 3; ++i)
        local[i] = point[i] + dir[i] / len * along;
    rotate(q, local, world);
    for (int i = 0; i < 3; ++i)
        put_value(p.bytes, RiderOffset + 2 * i, 2, world[i], -k_offset_range, 2 * k_offset_range);
    put_quat(p.bytes, RiderQuat, q);
    (void)f;
    return p;
}
