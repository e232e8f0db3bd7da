/*
 * Holds a rider's adjustable setup and keeps each stored value inside its range. Scalar values go
 * through one table of float member pointers and ranges, indexed by SetupValue; flags, suspension,
 * rider springs, mass share and sprockets have setters of their own, some of which update the
 * rider's bodies at once. setup_creation_values fills a new rider through these setters.
 * apply_setup converts the menu's units (degrees, mph, clicks) and feeds each value through the
 * same setters, but only while the rider is nearly at rest.
 */
#include "sim/setup.h"

#include <algorithm>
#include <cmath>

#include "base/messages.h"
#include "sim/rider_body.h"
#include "sim/world.h"

// Built by SetupMenu's constructor, so it starts out holding every knob's default from the knob
// table.
SetupMenu g_setup_menu{};

namespace {

constexpr double k_pi = 3.14159265358979323846;
// apply_setup refuses the whole setup when rider_speed is above this.
constexpr float k_refuse_speed = 0.125f;
// A refusal prints its message only when the previous refusal came less than this many seconds
// earlier.
constexpr double k_refuse_message_window = 10; // seconds

struct ValueSlot {
    float RiderSetup::*field;
    SetupRange range;
};

// Rows are in SetupValue order, so an enum value indexes its own row; the two angle ranges are in
// radians.
constexpr ValueSlot k_values[SetupValueCount] = {
    {&RiderSetup::leveling, {0, 100}},
    {&RiderSetup::roll_damping, {0, 100}},
    {&RiderSetup::roll_limit_factor, {0, 64}},
    {&RiderSetup::roll_limit_angle, {0, static_cast<float>(k_pi)}},
    {&RiderSetup::steering_damping, {0, 100}},
    {&RiderSetup::steering_strength, {0, 100}},
    {&RiderSetup::max_steering_force, {0, 1000}},
    {&RiderSetup::direct_steering, {0, 1}},
    {&RiderSetup::slow_damping_speed, {0, 100}},
    {&RiderSetup::slow_damping_factor, {1, 10}},
    {&RiderSetup::land_damping_falloff, {0, 0.5f}},
    {&RiderSetup::land_damping_factor, {1, 3}},
    {&RiderSetup::auto_clutch_rpm, {0, 5000}},
    {&RiderSetup::front_brake_torque, {0, 500}},
    {&RiderSetup::rear_brake_torque, {0, 500}},
    {&RiderSetup::max_dab_speed, {7, 100}},
    {&RiderSetup::full_lock_speed, {1, 100}},
    {&RiderSetup::restricted_lock_speed, {1, 100}},
    {&RiderSetup::restricted_lock_angle, {0, static_cast<float>(k_pi / 4)}},
};

// A NaN from a hand-edited file lands on the low end rather than slipping through the clamp.
float clampf(float v, float lo, float hi) {
    // The negated test fails for NaN and returns lo, where v < lo would let NaN through:
    // clampf(NaN, 0, 100) gives 0, clampf(150, 0, 100) gives 100.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// Places the fraction s, clamped to 0..1, between lo and hi: s = 0.5 on 10..30 gives 20.
float within(float lo, float hi, float s) {
    return lo + clampf(s, 0, 1) * (hi - lo);
}

// Starts far enough in the past that the first refusal is always silent.
double g_last_refusal = -1e300; // wall-clock seconds of the last refused apply_setup

} // namespace

// Has no bounds check, so value must be below SetupValueCount.
SetupRange setup_value_range(SetupValue value) {
    return k_values[value].range;
}

void setup_set_value(Rider& rider, SetupValue value, float v) {
    // Out-of-range values, SetupValueCount included, change nothing; the getter reads them as 0.
    if (value < 0 || value >= SetupValueCount) return;
    const ValueSlot& slot = k_values[value];
    rider.setup.*slot.field = clampf(v, slot.range.low, slot.range.high);
}

float setup_get_value(const Rider& rider, SetupValue value) {
    if (value < 0 || value >= SetupValueCount) return 0;
    return rider.setup.*k_values[value].field;
}

void setup_set_flag(Rider& rider, SetupFlag flag, bool on) {
    // None of the SetupFlag bits touch bits 1-2, so the stop-wheelies mode survives.
    if (on)
        rider.setup.flags = static_cast<uint8_t>(rider.setup.flags | flag);
    else
        rider.setup.flags = static_cast<uint8_t>(rider.setup.flags & ~flag);
}

bool setup_flag(const Rider& rider, SetupFlag flag) {
    return (rider.setup.flags & flag) != 0;
}

void setup_set_stop_wheelies(Rider& rider, int mode) {
    // Mode 1 and any stray value become off, so the two mode bits only ever hold 0, 2 or 3.
    if (mode != StopWheeliesFrontOnly && mode != StopWheeliesBoth) mode = StopWheeliesOff;
    // Clears bits 1-2 (mask 6) and writes the mode there: front-only 2 becomes 4, both 3 becomes
    // 6.
    rider.setup.flags = static_cast<uint8_t>((rider.setup.flags & ~(3 << k_stop_wheelies_shift)) |
                                             (mode << k_stop_wheelies_shift));
}

int setup_stop_wheelies(const Rider& rider) {
    return (rider.setup.flags >> k_stop_wheelies_shift) & 3;
}

void setup_set_arcade(Rider& rider, bool on) {
    // Arcade is bit 0 of the second flag byte; the byte's other bits are kept.
    rider.setup.flags2 = static_cast<uint8_t>(on ? (rider.setup.flags2 | 1) : (rider.setup.flags2 & ~1));
}

bool setup_arcade(const Rider& rider) {
    return (rider.setup.flags2 & 1) != 0;
}

void setup_set_fork(Rider& rider, const SuspensionAdjust& a) {
    const BikeInfo& b = rider.bike;
    RiderSetup& s = rider.setup;
    // High-speed damping is the model's base times 0.25..4, low-speed damping the base times
    // -1..1, so an adjustment of 0 gives zero low-speed damping.
    s.fork_hs_compression_damping = b.fork_hs_compression * clampf(a.hs_compression, 0.25f, 4);
    s.fork_ls_compression_damping = b.fork_ls_compression * clampf(a.ls_compression, -1, 1);
    s.fork_hs_rebound_damping = b.fork_hs_rebound * clampf(a.hs_rebound, 0.25f, 4);
    s.fork_ls_rebound_damping = b.fork_ls_rebound * clampf(a.ls_rebound, -1, 1);
    s.fork_spring_rate = within(b.fork_spring_soft, b.fork_spring_stiff, a.spring);
    s.fork_preload = within(b.fork_preload_min, b.fork_preload_max, a.preload);
    s.fork_air_gap = within(b.fork_air_gap_min_oil, b.fork_air_gap_max_oil, a.air_gap);
}

void setup_set_shock(Rider& rider, const SuspensionAdjust& a) {
    const BikeInfo& b = rider.bike;
    RiderSetup& s = rider.setup;
    s.shock_hs_compression_damping = b.shock_hs_compression * clampf(a.hs_compression, 0.25f, 4);
    s.shock_ls_compression_damping = b.shock_ls_compression * clampf(a.ls_compression, -1, 1);
    s.shock_hs_rebound_damping = b.shock_hs_rebound * clampf(a.hs_rebound, 0.25f, 4);
    s.shock_ls_rebound_damping = b.shock_ls_rebound * clampf(a.ls_rebound, -1, 1);
    s.shock_spring_rate = within(b.shock_spring_soft, b.shock_spring_stiff, a.spring);
    s.shock_preload = within(b.shock_preload_min, b.shock_preload_max, a.preload);
}

void setup_set_rider_vertical(Rider& rider, float spring, float damping) {
    rider.setup.rider_vertical_spring = clampf(spring, 0, 1);
    rider.setup.rider_vertical_damping = clampf(damping, 0, 1);
}

void setup_set_rider_forward(Rider& rider, float spring, float damping) {
    rider.setup.rider_forward_spring = clampf(spring, 0, 1);
    rider.setup.rider_forward_damping = clampf(damping, 0, 1);
    // The hinge is softened right away, not only at the next rider_springs call.
    rider_body_soften_hinge(rider);
}

void setup_set_mass_share(Rider& rider, float share) {
    rider.setup.rider_mass_share = clampf(share, 0.33f, 0.5f);
    rider_body_set_masses(rider);
}

void setup_set_sprockets(Rider& rider, float front_adjust, float rear_adjust) {
    RiderSetup& s = rider.setup;
    s.front_sprocket_adjust = clampf(front_adjust, -2, 2);
    s.rear_sprocket_adjust = clampf(rear_adjust, -2, 2);
    // Floored and kept at 3 teeth or more; for a whole-tooth base, +0.5 adds nothing while -0.5
    // takes a tooth off.
    double front =
        std::max(3.0, std::floor(static_cast<double>(rider.bike.front_sprocket) + s.front_sprocket_adjust));
    double rear =
        std::max(3.0, std::floor(static_cast<double>(rider.bike.rear_sprocket) + s.rear_sprocket_adjust));
    // A 13-tooth front with +1 and a 48-tooth rear give 48 / 14, about 3.43.
    rider.sprocket_ratio = static_cast<float>(rear / front);
}

void setup_creation_values(Rider& rider) {
    // Factors 1 and 0 leave high-speed damping at the base and low-speed damping at zero; spring
    // and preload sit mid-range, the fork air gap at its minimum-oil end.
    setup_set_fork(rider, SuspensionAdjust{1, 0, 1, 0, 0.5f, 0.5f, 0});
    setup_set_shock(rider, SuspensionAdjust{1, 0, 1, 0, 0.5f, 0.5f, 0});
    setup_set_rider_vertical(rider, 0.5f, 0.5f);
    setup_set_rider_forward(rider, 0.5f, 0.5f);
    setup_set_mass_share(rider, 1.0f / 3.0f);
    setup_set_sprockets(rider, 0, 0);
    // One value per SetupValue in enum order, angles in radians; each still passes through
    // setup_set_value's clamp.
    static constexpr float values[SetupValueCount] = {
        20, 60, 10,        static_cast<float>(k_pi / 4), 45, 75, 400, 1, 0, 1, 0.25f, 2, 5000, 250, 250, 30,
        10, 50, 0.0872665f};
    for (int v = 0; v < SetupValueCount; ++v)
        setup_set_value(rider, static_cast<SetupValue>(v), values[v]);
    // Assigned whole, so any earlier bits are dropped.
    rider.setup.flags =
        CreationMark | (StopWheeliesFrontOnly << k_stop_wheelies_shift) | FrontAntilock | RealignAfterFall;
    rider.setup.flags2 = 0;
}

bool apply_setup(Rider& rider, const SetupMenu& m, const SetupApplyContext& context) {
    // A refusal leaves every setting as it was.
    if (rider_speed(rider) > k_refuse_speed) {
        double now = context.now_seconds;
        // The time is recorded on every refusal, so a run of attempts less than 10 s apart prints
        // a message each time after the first.
        if (now - g_last_refusal < k_refuse_message_window)
            add_message("Settings not applied.  Mechanic can't keep up error.");
        g_last_refusal = now;
        return false;
    }
    // The menu's values are taken as single precision first, as the rider's setup holds them.
    auto f = [](double v) { return static_cast<float>(v); };
    // Degrees to radians for the two angle knobs: 45 degrees gives about 0.785.
    const float deg = static_cast<float>(k_pi / 180);
    setup_set_value(rider, Leveling, f(m.leveling));
    setup_set_value(rider, RollDamping, f(m.roll_damping));
    setup_set_value(rider, RollLimitAngle, f(m.roll_limit_angle) * deg);
    setup_set_value(rider, RollLimitFactor, f(m.roll_limit_factor));
    setup_set_value(rider, SteeringDamping, f(m.steering_damping));
    setup_set_value(rider, SteeringStrength, f(m.steering_strength));
    setup_set_value(rider, MaxSteeringForce, f(m.max_steering_force));
    // Arcade is forced off whenever a server is in use, whatever the menu says.
    setup_set_arcade(rider, m.arcade == 1 && !context.server_in_use);
    setup_set_flag(rider, FrontAntilock, m.front_brake == 1);
    setup_set_flag(rider, RearAntilock, m.rear_brake == 1);
    // Menu index 1 "Yes" maps to both wheels, 2 "Front Only" to front only, anything else to off.
    setup_set_stop_wheelies(rider, m.stop_wheelies == 1   ? StopWheeliesBoth
                                   : m.stop_wheelies == 2 ? StopWheeliesFrontOnly
                                                          : StopWheeliesOff);
    setup_set_flag(rider, AutoShift, m.auto_shift == 1);
    setup_set_flag(rider, DabWhenStopped, m.auto_dab == 1);
    setup_set_flag(rider, RealignAfterFall, m.auto_align == 1);
    setup_set_value(rider, DirectSteering, f(m.direct_steering));
    setup_set_value(rider, SlowDampingSpeed, f(m.slow_damping_speed));
    setup_set_value(rider, SlowDampingFactor, f(m.slow_damping_factor));
    setup_set_value(rider, LandDampingFalloff, f(m.land_damping_falloff));
    setup_set_value(rider, LandDampingFactor, f(m.land_damping_factor));
    setup_set_value(rider, FullLockSpeed, f(m.full_lock_speed));
    setup_set_value(rider, RestrictedLockSpeed, f(m.restricted_lock_speed));
    setup_set_value(rider, RestrictedLockAngle, f(m.restricted_lock) * deg);
    setup_set_value(rider, AutoClutchRpm, f(m.auto_clutch_rpms));
    setup_set_value(rider, FrontBrakeTorque, f(m.brake_torque));
    setup_set_value(rider, RearBrakeTorque, f(m.rear_brake_torque));
    // mph to ft/s: the default 20 mph becomes about 29.3 ft/s, and the menu's 5 mph low end (about
    // 7.33) stays above the 7 ft/s clamp.
    setup_set_value(rider, MaxDabSpeed, f(m.max_dab_speed) * 1.466666666666666f);
    setup_set_sprockets(rider, f(m.front_sprocket_adjustment), f(m.rear_sprocket_adjustment));
    // Clicks 0, 50 and 100 give high-speed factors 0.25, 1 and 4 and low-speed factors -1, 0 and
    // 1; the other clicks become fractions 0..1.
    auto high_speed = [](float v) { return std::exp2(0.04f * v - 2); };
    auto low_speed = [](float v) { return 0.02f * v - 1; };
    setup_set_fork(
        rider, SuspensionAdjust{
                   high_speed(f(m.fork_compression_adjustment)),
                   low_speed(f(m.fork_slow_compression_adjustment)), high_speed(f(m.fork_rebound_adjustment)),
                   low_speed(f(m.fork_slow_rebound_adjustment)), 0.01f * f(m.fork_spring_rate_adjustment),
                   0.01f * f(m.fork_preload_adjustment), 0.01f * f(m.fork_oil_level_adjustment)});
    setup_set_shock(rider, SuspensionAdjust{high_speed(f(m.shock_compression_adjustment)),
                                            low_speed(f(m.shock_slow_compression_adjustment)),
                                            high_speed(f(m.shock_rebound_adjustment)),
                                            low_speed(f(m.shock_slow_rebound_adjustment)),
                                            0.01f * f(m.shock_spring_rate_adjustment),
                                            0.01f * f(m.shock_preload_adjustment), 0});
    // The forward pair softens the hinge and the mass share re-masses the bodies, both before
    // returning true.
    setup_set_rider_vertical(rider, 0.01f * f(m.rider_yspring), 0.01f * f(m.rider_ydamping));
    setup_set_rider_forward(rider, 0.01f * f(m.rider_zspring), 0.01f * f(m.rider_zdamping));
    setup_set_mass_share(rider, f(m.rider_mass_distribution));
    return true;
}

void setup_state_reset() {
    // Lets the next refusal be silent again.
    g_last_refusal = -1e300;
}
