/*
 * Defines the table of bike-setup knobs and builds SetupMenu from it. Each row comes from a small
 * constexpr helper that fills either the number half or the choice half of SetupKnob, and
 * game_only marks the rows apply_setup leaves alone. A compile-time check shows every SetupMenu
 * member has exactly one row. The constructor writes each row's default through its member
 * pointer, and setup_knobs and setup_knob_find expose the rows in table order.
 */
#include "sim/setup_menu.h"

#include <cstddef>
#include <cstring>

namespace {

// A choice knob stores the index into its array, so the order of the strings fixes what each
// stored value means.
constexpr const char* k_no_yes[] = {"No", "Yes"};
constexpr const char* k_brake[] = {"Normal", "Antilock"};
// Index 1 is "Yes" and 2 "Front Only"; apply_setup maps these indices to its stop-wheelies modes.
constexpr const char* k_stop_wheelies[] = {"No", "Yes", "Front Only"};

using M = SetupMenu;

// A number row leaves choice null and options empty, and goes to the rider unless wrapped in
// game_only.
constexpr SetupKnob number(const char* key, const char* label, double minimum, double maximum, double step,
                           double default_value, double M::*member) {
    return SetupKnob{key, label, minimum, maximum, step, default_value, member, nullptr, {}, true};
}

// A choice row keeps range and step at 0 and carries its default option index as a double in
// default_value.
constexpr SetupKnob choice(const char* key, const char* label, std::span<const char* const> options,
                           int default_index, int M::*member) {
    return SetupKnob{key, label, 0, 0, 0, static_cast<double>(default_index), nullptr, member, options, true};
}

// Takes the row by value and returns the changed copy, which keeps it usable inside the constexpr
// table.
constexpr SetupKnob game_only(SetupKnob knob) {
    knob.to_rider = false;
    return knob;
}

// Suspension and rider-spring clicks: 0..100 in steps of 1, 50 in the middle.
constexpr SetupKnob click(const char* key, const char* label, double M::*member) {
    // The default 50 is the middle click, which apply_setup turns into factor 1 for high-speed
    // damping, 0 for low-speed damping and 0.5 for the fractions.
    return number(key, label, 0, 100, 1, 50, member);
}

// Constant, so records built before main (the settings' defaults) can read it.
constexpr SetupKnob k_setup_knobs[] = {
    game_only(number("stability", "Stability", 0, 100, 1, 100, &M::stability)),
    number("leveling", "Leveling", 0, 100, 1, 20, &M::leveling),
    number("roll_damping", "Roll Damping", 0, 100, 1, 60, &M::roll_damping),
    number("roll_limit_angle", "Roll Limit Angle", 0, 180, 1, 45, &M::roll_limit_angle),
    number("roll_limit_factor", "Roll Limit Factor", 0, 64, 1, 10, &M::roll_limit_factor),
    number("steering_damping", "Steering Damping", 0, 100, 1, 45, &M::steering_damping),
    number("steering_strength", "Steering Strength", 0, 100, 1, 75, &M::steering_strength),
    number("max_steering_force", "Max Steering Force", 0, 1000, 5, 400, &M::max_steering_force),
    number("direct_steering", "Direct Steering", 0, 1, 0.125, 1, &M::direct_steering),
    number("slow_damping_speed", "Slow Damping Speed", 0, 100, 1, 40, &M::slow_damping_speed),
    number("slow_damping_factor", "Slow Damping Factor", 1, 10, 0.25, 2, &M::slow_damping_factor),
    number("land_damping_falloff", "Landing Damping Falloff", 0, 0.5, 0.0625, 0.25, &M::land_damping_falloff),
    number("land_damping_factor", "Landing Damping Factor", 1, 3, 0.25, 2, &M::land_damping_factor),
    number("full_lock_speed", "Full Lock Speed", 1, 100, 1, 10, &M::full_lock_speed),
    number("restricted_lock_speed", "Restricted Lock Speed", 1, 100, 1, 50, &M::restricted_lock_speed),
    number("restricted_lock", "Restricted Lock Angle", 0, 45, 0.125, 7.5, &M::restricted_lock),
    choice("arcade", "Arcade Physics", k_no_yes, 1, &M::arcade),
    choice("front_brake", "Front Brake", k_brake, 1, &M::front_brake),
    choice("rear_brake", "Rear Brake", k_brake, 0, &M::rear_brake),
    choice("stop_wheelies", "Stop Wheelies", k_stop_wheelies, 0, &M::stop_wheelies),
    choice("auto_shift", "Automatic Shifting", k_no_yes, 1, &M::auto_shift),
    choice("auto_dab", "Dab When Stopped", k_no_yes, 1, &M::auto_dab),
    choice("auto_align", "Realign After Fall", k_no_yes, 1, &M::auto_align),
    game_only(choice("sticky_dab", "Sticky Sit/Dab", k_no_yes, 0, &M::sticky_dab)),
    game_only(choice("reverse_steering", "Reversed Steering", k_no_yes, 1, &M::reverse_steering)),
    game_only(choice("lean_indicator", "Lean Indicator", k_no_yes, 1, &M::lean_indicator)),
    number("auto_clutch_rpms", "Auto Clutch RPMs", 0, 5000, 100, 5000, &M::auto_clutch_rpms),
    number("brake_torque", "Braking Torque (Front)", 0, 500, 10, 250, &M::brake_torque),
    number("rear_brake_torque", "Braking Torque (Rear)", 0, 500, 10, 250, &M::rear_brake_torque),
    number("max_dab_speed", "Max Dab Speed (MPH)", 5, 60, 1, 20, &M::max_dab_speed),
    number("front_sprocket_adjustment", "Countershaft Sprocket", -2, 2, 1, 0, &M::front_sprocket_adjustment),
    number("rear_sprocket_adjustment", "Rear Sprocket", -2, 2, 1, 0, &M::rear_sprocket_adjustment),
    click("fork_compression_adjustment", "Fork High Speed Compression Damping",
          &M::fork_compression_adjustment),
    click("fork_slow_compression_adjustment", "Fork Low Speed Compression Damping",
          &M::fork_slow_compression_adjustment),
    click("fork_rebound_adjustment", "Fork High Speed Rebound Damping", &M::fork_rebound_adjustment),
    click("fork_slow_rebound_adjustment", "Fork Low Speed Rebound Damping", &M::fork_slow_rebound_adjustment),
    click("fork_spring_rate_adjustment", "Fork Spring Rate", &M::fork_spring_rate_adjustment),
    click("fork_preload_adjustment", "Fork Preload", &M::fork_preload_adjustment),
    click("fork_oil_level_adjustment", "Fork Oil Level", &M::fork_oil_level_adjustment),
    click("shock_compression_adjustment", "Shock High Speed Compression Damping",
          &M::shock_compression_adjustment),
    click("shock_slow_compression_adjustment", "Shock Low Speed Compression Damping",
          &M::shock_slow_compression_adjustment),
    click("shock_rebound_adjustment", "Shock High Speed Rebound Damping", &M::shock_rebound_adjustment),
    click("shock_slow_rebound_adjustment", "Shock Low Speed Rebound Damping",
          &M::shock_slow_rebound_adjustment),
    click("shock_spring_rate_adjustment", "Shock Spring Rate", &M::shock_spring_rate_adjustment),
    click("shock_preload_adjustment", "Shock Preload", &M::shock_preload_adjustment),
    click("rider_yspring", "Rider Vertical Spring", &M::rider_yspring),
    click("rider_ydamping", "Rider Vertical Damping", &M::rider_ydamping),
    click("rider_zspring", "Rider Forward Spring", &M::rider_zspring),
    click("rider_zdamping", "Rider Forward Damping", &M::rider_zdamping),
    number("rider_mass_distribution", "Rider Mass Distribution", 0.33, 0.5, 0.01, 0.33,
           &M::rider_mass_distribution),
};

// Every member of the record has its row, once: the rows' members fill the record exactly.
constexpr bool rows_fill_the_record() {
    // Sums each row's member size and checks every pair for a repeated member pointer; the
    // quadratic loop runs only at compile time.
    size_t bytes = 0;
    for (const SetupKnob& a : k_setup_knobs) {
        // A row counts as a double when number is set, otherwise as an int.
        bytes += a.number ? sizeof(double) : sizeof(int);
        for (const SetupKnob& b : k_setup_knobs)
            if (&a != &b && ((a.number && a.number == b.number) || (a.choice && a.choice == b.choice)))
                return false;
    }
    // A member without a row leaves the sum short of sizeof(SetupMenu), and so would padding
    // between members.
    return bytes == sizeof(SetupMenu);
}
// Adding a SetupMenu member without a row, or pointing two rows at one member, stops the build
// here.
static_assert(rows_fill_the_record(), "a SetupMenu member without its row in k_setup_knobs, or one with two");

} // namespace

// Each row sets just one of its two member pointers, so exactly one of these writes happens per
// row.
SetupMenu::SetupMenu() {
    for (const SetupKnob& knob : k_setup_knobs) {
        if (knob.number) this->*knob.number = knob.default_value;
        // The option index comes back from its double, so default_value 1.0 becomes option 1.
        if (knob.choice) this->*knob.choice = static_cast<int>(knob.default_value);
    }
}

// The span views the static table, so it stays valid for the whole program.
std::span<const SetupKnob> setup_knobs() {
    return k_setup_knobs;
}

const SetupKnob* setup_knob_find(const char* key) {
    // A null key finds nothing and never reaches strcmp.
    if (!key) return nullptr;
    // Linear scan with exact, case-sensitive strcmp, returning the first row whose key matches.
    for (const SetupKnob& knob : k_setup_knobs)
        if (strcmp(knob.key, key) == 0) return &knob;
    return nullptr;
}
