/*
 * Follows one rider across world ticks in a single file-level record: the landing tick and crash
 * counter last seen, and the frame's downward speed at the end of the previous tick. rumble_watch
 * compares the rider with that record to spot a new crash or a hard landing, refreshes the record,
 * then shakes the pads. rumble_pads shakes each distinct rumble-capable pad bound to a riding
 * control once.
 */
#include "ui/rumble.h"

#include "platform/input.h"
#include "sim/rider.h"
#include "ui/controls.h"

#include <ode/ode.h>

namespace {

struct RumbleState {
    const Rider* rider = nullptr;
    int32_t landing_tick = 0;
    int crash_counter = 0;
    double fall_speed = 0; // the frame's downward speed at the end of the previous tick
};
RumbleState g_rumble;

// The devices a record reads (at most one).
int record_device(const ControlRecord& r) {
    // An axis binding takes precedence over a key binding.
    if (r.axis_handle >= 0) return input_axis_device(r.axis_handle);
    if (r.key_code >= 0) return input_code_device(r.key_code);
    return -1;
}

} // namespace

int rumble_pads(double low, double high, int milliseconds) {
    // At most two records per riding control; a small table keeps this allocation-free.
    int shaken[2 * k_riding_controls];
    int count = 0;
    for (int i = 0; i < k_riding_controls; ++i) {
        // Each riding control is checked through both its ordinary record and its pad record.
        for (const ControlRecord* r : {&control_record(ControlId(i)), &control_pad_record(ControlId(i))}) {
            int device = record_device(*r);
            const InputDevice* d = input_device(device);
            if (!d || !d->pad || !d->attached || !d->can_rumble) continue;
            bool done = false;
            // A device already shaken is skipped, so a pad bound to several controls shakes once.
            // A pad whose rumble call fails is not recorded, so a later record may try it again.
            for (int k = 0; k < count; ++k)
                done = done || shaken[k] == device;
            if (done) continue;
            if (input_device_rumble(device, low, high, milliseconds)) shaken[count++] = device;
        }
    }
    return count;
}

RumbleKind rumble_watch(const Rider* rider, bool enabled) {
    // A new or absent rider only resets and seeds the record from the rider's current values. Its
    // earlier landings and crashes are therefore not felt, and this tick reports None.
    if (!rider || rider != g_rumble.rider) {
        g_rumble = RumbleState{};
        g_rumble.rider = rider;
        if (rider) {
            g_rumble.landing_tick = rider->landing_tick;
            g_rumble.crash_counter = rider->crash_counter;
        }
        return RumbleKind::None;
    }
    RumbleKind felt = RumbleKind::None;
    const double fall = g_rumble.fall_speed;
    // A crash wins over a landing. It is felt only on the tick the counter rises above zero from
    // zero or below.
    if (rider->crash_counter > 0 && g_rumble.crash_counter <= 0) {
        felt = RumbleKind::Crash;
    } else if (rider->landing_tick != g_rumble.landing_tick && rider->crash_counter <= 0 &&
               fall >= k_hard_landing_speed) {
        felt = RumbleKind::Landing;
    }
    g_rumble.landing_tick = rider->landing_tick;
    g_rumble.crash_counter = rider->crash_counter;
    const dReal* velocity = rider->bodies[BodyFrame] ? dBodyGetLinearVel(rider->bodies[BodyFrame]) : nullptr;
    // The y velocity is negated, so falling gives a positive speed.
    g_rumble.fall_speed = velocity ? -velocity[1] : 0;
    if (enabled && felt == RumbleKind::Crash) rumble_pads(1.0, 1.0, k_crash_rumble_ms);
    if (enabled && felt == RumbleKind::Landing) {
        // Harder landings shake harder: full strength from a drop of about ten feet.
        double strength = 0.4 + 0.6 * (fall - k_hard_landing_speed) / 9;
        strength = strength > 1 ? 1 : strength;
        rumble_pads(strength, strength * 0.5, k_landing_rumble_ms);
    }
    return felt;
}

void rumble_reset() {
    g_rumble = RumbleState{};
}
