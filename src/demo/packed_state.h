#pragma once
// The packed rider state: 39 bytes that carry one rider's pose, joint positions, gear, throttle and
// engine speed. Demo files and the network's state packets both carry it, and the state history keeps
// the last 128 of them per slot.
//
// Layout (multi-byte fields little-endian; an n-byte field holds the fraction v / (2^(8n) - 1) of its
// quantity's range):
//   0-8    frame position x, y, z, 24 bits each: x and z over 0..extent, y over min_height..+extent
//   9-16   frame orientation w, x, y, z, 16 bits each over -1..1
//   17     steering angle over -pi/4..pi/4
//   18     swingarm angle over -swingarm_travel..0
//   19     fork slider position over -fork_travel..0
//   20-25  rider body minus frame position, 16 bits each over -16..16 ft
//   26-33  rider body orientation as bytes 9-16
//   34, 35 front and rear axle angles over -pi..pi
//   36     control byte: bits 0-2 the gear (7 while crashed), bit 3 the dab pose showing, bits 4-7 the
//          throttle in fifteenths (while crashed: the crash counter's level)
//   37-38  engine speed over 0..32768 rpm
#include <cstddef>
#include <cstdint>

#include "sim/rider_history.h"

constexpr int k_packed_state_size = 39;
// The older record of the first demo files: bytes 0-19 as above, one byte placing the rider body on
// a line fixed in the frame, then bytes 34-38.
constexpr int k_packed_state_v4_size = 26;

struct PackedRiderState {
    uint8_t bytes[k_packed_state_size];
};

// What the fields are measured against: the loaded terrain and the rider's bike.
struct PackingFrame {
    double extent = 0;          // terrain side in feet
    double min_height = 0;      // lowest terrain height
    double fork_travel = 1;     // the bike's fork travel (ft)
    double swingarm_travel = 1; // the bike's swingarm travel (rad)
};

// The frame of a rider on the loaded terrain.
PackingFrame packing_frame(const Rider& rider);

// Each quantity clamped to its range and quantised down.
PackedRiderState state_pack(const RiderState& state, const PackingFrame& frame);
// The inverse mapping. A quaternion whose four fields decode to (nearly) zero length becomes the
// identity; every other one is made unit length.
RiderState state_unpack(const PackedRiderState& packed, const PackingFrame& frame);

// The control byte of a gear field (0..7), the pose bit and a throttle level (0..15).
uint8_t control_byte(int gear_field, bool pose, int level);
// The control byte for a rider: gear (clamped to 0..6), pose bit, throttle in fifteenths; while
// crashed 7 and min((counter * 15 - 15) / 127, 15) with the pose bit clear.
uint8_t control_byte_of(int gear, float pose_blend, float throttle, int crash_counter);

// Two states blended by u (0 copies `a`): positions, steering, suspension, rider offset and engine
// speed by fraction (clamped to the field's range, so u above 1 extrapolates up to the range's end);
// the quaternions along the shorter way with min(u, 1), renormalised; the wheel angles the short way
// round a turn; the control byte from `a`.
PackedRiderState state_interpolate(const PackedRiderState& a, const PackedRiderState& b, double u);

// A 26-byte record of the first demo files as a full packed state: the rider body placed on the
// bike's line at the stored fraction with the frame's orientation.
PackedRiderState state_from_v4(const uint8_t record[k_packed_state_v4_size], const PackingFrame& frame,
                               const float seat[3]);
// The rider line of those records, in frame coordinates: the seat (rider_position - frame_position)
// shifted along a unit direction back and down by low..high feet.
void v4_rider_line(const float seat[3], double point[3], double direction[3], double& low, double& high);
