#pragma once
// The player's controls. Twelve riding controls feed the nine rider inputs every tick; eight more
// are the main loop's function keys. Each has a binding: a key (or a joystick button), or a joystick
// axis calibrated by the raw values that read as 0 and as 1. A riding control also has a pad
// binding that works beside the first: a game pad that is plugged in gets the standard pad layout
// there (throttle and brakes on the triggers, steering and lean on the left stick, shifting on the
// shoulder buttons) unless the player has chosen something else for it.
//
// The records, in the order the controls menu shows them and the configuration stores them:
// riding controls first, then the function keys.
#include <cstdint>
#include <string>

#include "sim/world.h"

enum ControlId {
    CtlThrottle,
    CtlFrontBrake,
    CtlRearBrake,
    CtlLeft,
    CtlRight,
    CtlClutch,
    CtlUpshift,
    CtlDownshift,
    CtlDab,
    CtlBackUp,
    CtlLeanForward,
    CtlLeanBackward,
    CtlPause,
    CtlStep,
    CtlRewind,
    CtlSkip,
    CtlPrevBike,
    CtlNextBike,
    CtlChat,
    CtlScreenshot,
    ControlIdCount
};
constexpr int k_riding_controls = CtlLeanBackward + 1;

// The saved form of a binding: a key name, or an axis name with its calibration. Neither name set
// means unbound.
struct BindingText {
    std::string key_name;
    std::string axis_name;
    float axis_min = 0;
    float axis_max = 1;
};

// One binding as it is used: the saved names resolved into a key code or an open axis.
struct ControlRecord {
    const char* label = "";
    const char* default_key = ""; // "" for pad records
    std::string key_name;         // empty when bound to no key
    int key_code = -1;            // -1 when no key (or the named button's joystick is missing)
    std::string axis_name;        // empty when bound to no axis
    int axis_handle = -1;         // -1 when no axis is open (or the joystick is missing)
    float axis_min = 0, axis_max = 1;
    float value = 0;           // the current value, 0..1
    bool pad_default = false;  // taken from a plugged-in pad's standard layout, not chosen by the player
    int row[4] = {0, 0, 0, 0}; // where the menu last drew the row (x, y, width, height), for the pointer
};

// Where a riding control goes: the rider input and the sign it adds with.
struct RidingControl {
    ControlInput input;
    float scale;
};
RidingControl riding_control(ControlId id);

// The records. Pad records exist for the riding controls only.
ControlRecord& control_record(ControlId id);
ControlRecord& control_pad_record(ControlId id);

// Binds a record from its saved form: a key name is looked up as a code, an axis name opened. A
// name whose joystick is not plugged in is kept and looked up again when joysticks come and go.
void control_bind(ControlRecord& record, const BindingText& saved);
// The saved form of a record (unbound for a pad record that only holds the pad's standard layout,
// so the layout follows whichever pad is plugged in next time).
BindingText control_saved(const ControlRecord& record);
// Every record unbound, every value 0, labels and default keys set (start-up and tests).
void controls_reset();

// A key or button event: every record bound to the code takes 1 when pressed, 0 when released.
void controls_key_event(int code, bool pressed);
// Reads every riding control bound to an axis and adds each riding control's value, with its sign,
// to its input (the larger of a control's two records).
void controls_sample(float inputs[ControlCount]);
// Every current value back to 0 (a key held through a load must not stay pressed).
void controls_clear_values();
// The key code of a control's first binding, -1 when it has none (the main loop's function keys).
int controls_key_code(ControlId id);
// Looks up names again when joysticks were plugged in or pulled out since the last look, and gives
// the first plugged-in pad's standard layout to the pad records that have no binding of the
// player's. Cheap when nothing changed; the key events and the sampling call it themselves.
void controls_refresh_devices();

// An axis value as a control reads it: clamp((raw / 32768 - minimum) / (maximum - minimum), 0, 1).
// An axis whose two calibration values are equal (only an edited file can make one) reads 0.
float control_axis_value(int raw, float minimum, float maximum);

// The text the controls menu shows for a binding: "<<PRESS A KEY>>" while it is being captured, the
// key name, the axis name with "(Negative)" when the axis was calibrated by moving it down (its
// maximum below its minimum) and "(Positive)" otherwise, or "None".
std::string control_binding_text(const ControlRecord& record, bool capturing);

// For a pad button, the key the menus know it as: A is "enter", the d-pad the arrow keys, Start the
// Esc character, and B the Esc character while a menu is open. Any other code is returned as it is.
int controls_menu_code(int code, bool menu_open);
