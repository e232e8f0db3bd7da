#pragma once
// The player's bike setup as the menus show it, and the one table of its knobs.
//
// Every knob of the bike setup is one row of k_setup_knobs: its file key, its menu label, its
// range and menu step (a number) or its options (a choice), the value a new player has, and the
// member of SetupMenu that holds it. The settings registry, the setup files, the game's copy of the
// settings for the simulation and the harness's --setup option all work from this table.
#include <span>

// The knob values in the menus' own units (degrees, mph, clicks 0..100); choices as option indices
// (0 "No", 1 "Yes"; the brakes 0 "Normal", 1 "Antilock"; stop_wheelies 0 "No", 1 "Yes",
// 2 "Front Only"). A default-constructed record holds every knob's default from the table.
struct SetupMenu {
    double stability;
    double leveling, roll_damping, roll_limit_angle, roll_limit_factor;
    double steering_damping, steering_strength, max_steering_force, direct_steering;
    double slow_damping_speed, slow_damping_factor;
    double land_damping_falloff, land_damping_factor;
    double full_lock_speed, restricted_lock_speed, restricted_lock;
    int arcade, front_brake, rear_brake, stop_wheelies;
    int auto_shift, auto_dab, auto_align, sticky_dab, reverse_steering, lean_indicator;
    double auto_clutch_rpms, brake_torque, rear_brake_torque, max_dab_speed;
    double front_sprocket_adjustment, rear_sprocket_adjustment;
    double fork_compression_adjustment, fork_slow_compression_adjustment;
    double fork_rebound_adjustment, fork_slow_rebound_adjustment;
    double fork_spring_rate_adjustment, fork_preload_adjustment, fork_oil_level_adjustment;
    double shock_compression_adjustment, shock_slow_compression_adjustment;
    double shock_rebound_adjustment, shock_slow_rebound_adjustment;
    double shock_spring_rate_adjustment, shock_preload_adjustment;
    double rider_yspring, rider_ydamping, rider_zspring, rider_zdamping;
    double rider_mass_distribution;

    SetupMenu();
};

// One knob: a number (number set, choice null) or a choice (choice set, number null).
struct SetupKnob {
    const char* key;
    const char* label;
    double minimum, maximum, step; // numbers: the range values are clamped to, the menus' step
    double default_value;          // numbers: the value; choices: the option index
    double SetupMenu::*number;
    int SetupMenu::*choice;
    std::span<const char* const> options; // choices
    // apply_setup copies it into the rider. The others are the game's: Stability (a level that sets
    // other knobs), the two control options the local rider's input step is handed, and the HUD's
    // lean indicator.
    bool to_rider;
};

// The knobs in the order the setup files list them.
std::span<const SetupKnob> setup_knobs();
// The knob with this file key; null when there is none.
const SetupKnob* setup_knob_find(const char* key);
