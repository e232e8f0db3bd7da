/*
 * Moves the player's bindings between the settings and the controls layer in both directions,
 * converting each Binding to a BindingText field by field and back. player_controls_bind hands
 * every control's binding, and each riding control's pad binding, to the controls layer, then
 * refreshes the devices and copies the bound key codes into the main loop's function keys.
 * player_controls_changed stores the bindings back into the settings and re-reads those keys.
 * player_controls_after_tick finds the viewed local rider, drives the rumble for it, and logs its
 * timing marks and periodic state depending on the debug level.
 */
#include "game/player_controls.h"

#include "base/debug.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "platform/log.h"
#include "sim/rider.h"
#include "ui/controls.h"
#include "ui/rumble.h"

#include <cmath>

// The settings store the bindings in the controls' own order.
static_assert(static_cast<int>(BindingCount) == static_cast<int>(ControlIdCount));
// Spot checks that these named entries share one index in both enums, since the loops below index
// the settings arrays directly with ControlId(i).
static_assert(static_cast<int>(BindScreenshot) == static_cast<int>(CtlScreenshot));
static_assert(static_cast<int>(BindLeanBackward) == static_cast<int>(CtlLeanBackward));
static_assert(static_cast<int>(BindPause) == static_cast<int>(CtlPause));
// Pad bindings exist only for control ids 0 to k_riding_controls - 1, so both arrays must have
// that many entries.
static_assert(k_pad_binding_count == k_riding_controls);

namespace {

BindingText text_of(const Binding& b) {
    BindingText t;
    t.key_name = b.key_name;
    t.axis_name = b.axis_name;
    t.axis_min = b.axis_min;
    t.axis_max = b.axis_max;
    return t;
}

Binding binding_of(const BindingText& t) {
    Binding b;
    b.key_name = t.key_name;
    b.axis_name = t.axis_name;
    b.axis_min = t.axis_min;
    b.axis_max = t.axis_max;
    return b;
}

void update_function_keys() {
    // Entry k fills function_keys[k], so this order fixes which loop slot means which key; each
    // slot holds the key code bound at call time, so any rebind needs this rerun.
    const ControlId keys[FunctionKeyCount] = {CtlPause,    CtlStep,     CtlRewind, CtlSkip,
                                              CtlPrevBike, CtlNextBike, CtlChat,   CtlScreenshot};
    for (int k = 0; k < FunctionKeyCount; ++k)
        g_loop.function_keys[k] = controls_key_code(keys[k]);
}

} // namespace

void player_controls_bind() {
    for (int i = 0; i < ControlIdCount; ++i)
        control_bind(control_record(ControlId(i)), text_of(g_settings.bindings[static_cast<size_t>(i)]));
    for (int i = 0; i < k_riding_controls; ++i)
        control_bind(control_pad_record(ControlId(i)),
                     text_of(g_settings.pad_bindings[static_cast<size_t>(i)]));
    // The function keys are read only after every control is bound; reading them earlier would
    // leave the loop with the previous key codes.
    controls_refresh_devices();
    update_function_keys();
}

void player_controls_store() {
    for (int i = 0; i < ControlIdCount; ++i)
        g_settings.bindings[static_cast<size_t>(i)] = binding_of(control_saved(control_record(ControlId(i))));
    for (int i = 0; i < k_riding_controls; ++i)
        g_settings.pad_bindings[static_cast<size_t>(i)] =
            binding_of(control_saved(control_pad_record(ControlId(i))));
}

void player_controls_changed() {
    player_controls_store();
    update_function_keys();
}

void player_controls_after_tick() {
    Rider* rider = nullptr;
    // Only a valid viewed slot holding a Local rider counts; otherwise rider stays null and the
    // rumble watch gets null.
    if (g_viewed_slot >= 0 && g_viewed_slot < k_max_riders) {
        const RiderSlot& slot = g_slots[static_cast<size_t>(g_viewed_slot)];
        if (slot.kind == Local) rider = slot.rider;
    }
    rumble_watch(rider, g_settings.rumble == ChoiceYes);
    // Each timing mark the player's rider passes, with the gate's drop for comparison (debug level 1).
    static const Rider* marked_rider = nullptr;
    static int marks_seen = 0;
    if (rider != marked_rider) {
        marked_rider = rider;
        marks_seen = rider ? rider->timing.marks_passed : 0;
    }
    if (rider && rider->timing.marks_passed != marks_seen) {
        marks_seen = rider->timing.marks_passed;
        if (g_debug_level >= 1)
            log_printf("Player rider: marks passed %d at tick %d (gate drop at tick %d)\n", marks_seen,
                       static_cast<int>(g_world.clock), static_cast<int>(g_world.gate_drop_tick));
    }
    // The state line appears only on every 128th tick of the world clock, and only at debug level
    // 2 or above.
    if (!rider || g_debug_level < 2 || g_world.clock % 128 != 0) return;
    const dReal* p = dBodyGetPosition(rider->bodies[BodyFrame]);
    dVector3 forward;
    dBodyVectorToWorld(rider->bodies[BodyFrame], 0, 0, -1, forward);
    // Heading 0 along -z, positive turned left (towards -x).
    double heading = std::atan2(-forward[0], -forward[2]);
    // The stored gear is zero-based, so it is printed plus one.
    log_printf(
        "Player rider: time %.3f tick %d position (%.2f, %.2f, %.2f) heading %.3f speed %.2f gear %d rpm %.0f\n",
        g_loop.global_clock, static_cast<int>(g_world.clock), p[0], p[1], p[2], heading, rider_speed(*rider),
        rider->gear + 1, rider_engine_rpm(*rider));
}
