#include "ui/controls.h"

#include "platform/input.h"

#include <cmath>
#include <cstdio>

namespace {

struct ControlInfo {
    const char* label;
    const char* pad_label;
    const char* default_key;
    RidingControl riding; // meaningful for the riding controls only
};

const ControlInfo k_controls[ControlIdCount] = {
    {"Throttle", "Throttle (Pad)", "x", {Throttle, 1}},
    {"Front Brake", "Front Brake (Pad)", "c", {FrontBrake, 1}},
    {"Rear Brake", "Rear Brake (Pad)", "v", {RearBrake, 1}},
    {"Left", "Left (Pad)", "left", {Steer, 1}},
    {"Right", "Right (Pad)", "right", {Steer, -1}},
    {"Clutch", "Clutch (Pad)", "z", {Clutch, 1}},
    {"Upshift", "Upshift (Pad)", "up", {Shift, 1}},
    {"Downshift", "Downshift (Pad)", "down", {Shift, -1}},
    {"Sit/Dab", "Sit/Dab (Pad)", "right ctrl", {SitDab, 1}},
    {"Back up", "Back up (Pad)", "b", {BackUp, 1}},
    {"Lean Forward", "Lean Forward (Pad)", "n", {Lean, -1}},
    {"Lean Backward", "Lean Backward (Pad)", "m", {Lean, 1}},
    {"Pause", "", "pause", {ControlCount, 0}},
    {"Step", "", ".", {ControlCount, 0}},
    {"Rewind", "", "\\", {ControlCount, 0}},
    {"Skip", "", "/", {ControlCount, 0}},
    {"Previous Bike", "", "[", {ControlCount, 0}},
    {"Next Bike", "", "]", {ControlCount, 0}},
    {"Chat", "", "t", {ControlCount, 0}},
    {"Screenshot", "", "s", {ControlCount, 0}},
};

// The standard pad layout of the riding controls: an axis moved from rest towards a direction, or a
// button. Calibrated as a capture of the same movement would be: the axis reads 0 within a
// sixteenth of its travel from rest and 1 within a sixteenth of its end.
struct PadDefault {
    int axis;      // PadAxis, or -1 for a button
    float towards; // the end the axis is moved to: -1 or 1
    int button;    // PadButton when axis is -1, -1 for no default
};
const PadDefault k_pad_layout[k_riding_controls] = {
    {PadTriggerRight, 1, -1},  // Throttle
    {PadTriggerLeft, 1, -1},   // Front Brake
    {PadTriggerLeft, 1, -1},   // Rear Brake: one trigger brakes both wheels
    {PadLeftX, -1, -1},        // Left
    {PadLeftX, 1, -1},         // Right
    {-1, 0, -1},               // Clutch: none
    {-1, 0, PadRightShoulder}, // Upshift
    {-1, 0, PadLeftShoulder},  // Downshift
    {-1, 0, -1},               // Sit/Dab: none
    {-1, 0, -1},               // Back up: none
    {PadLeftY, -1, -1},        // Lean Forward: the stick pushed away
    {PadLeftY, 1, -1},         // Lean Backward: the stick pulled back
};

struct ControlsState {
    ControlRecord records[ControlIdCount];
    ControlRecord pad[k_riding_controls];
    int devices_seen = -1; // the device generation the names were last looked up for
};

ControlsState initial_state() {
    ControlsState state;
    for (int i = 0; i < ControlIdCount; ++i) {
        state.records[i].label = k_controls[i].label;
        state.records[i].default_key = k_controls[i].default_key;
    }
    for (int i = 0; i < k_riding_controls; ++i)
        state.pad[i].label = k_controls[i].pad_label;
    return state;
}
ControlsState g_controls = initial_state();

bool is_riding(ControlId id) {
    return id >= 0 && id < k_riding_controls;
}

bool bound(const ControlRecord& r) {
    return !r.key_name.empty() || !r.axis_name.empty();
}

void release_axis(ControlRecord& r) {
    if (r.axis_handle >= 0) input_close_axis(r.axis_handle);
    r.axis_handle = -1;
}

// The device a record's binding reads, -1 when none is known.
int record_device(const ControlRecord& r) {
    if (r.axis_handle >= 0) return input_axis_device(r.axis_handle);
    if (r.key_code >= 0) return input_code_device(r.key_code);
    return -1;
}

void bind_pad_default(ControlRecord& r, const PadDefault& d, const InputDevice& pad) {
    BindingText saved;
    char name[160];
    if (d.axis >= 0) {
        snprintf(name, sizeof name, "%.100s axis %d", pad.name.c_str(), d.axis);
        saved.axis_name = name;
        saved.axis_min = d.towards * 0.0625f;
        saved.axis_max = d.towards * 0.9375f;
    } else {
        snprintf(name, sizeof name, "%.100s button %d", pad.name.c_str(), d.button);
        saved.key_name = name;
    }
    control_bind(r, saved);
    r.pad_default = true;
}

void fill_pad_defaults() {
    const InputDevice* pad = nullptr;
    for (int i = 0; i < input_device_count() && !pad; ++i) {
        const InputDevice* d = input_device(i);
        if (d->pad && d->attached) pad = d;
    }
    if (!pad) return;
    for (int i = 0; i < k_riding_controls; ++i) {
        const PadDefault& d = k_pad_layout[i];
        if (d.axis < 0 && d.button < 0) continue;
        ControlRecord& r = g_controls.pad[i];
        bool take = !bound(r);
        if (!take && r.pad_default) {
            // The layout of a pad that was pulled out moves to the one plugged in now.
            int device = record_device(r);
            const InputDevice* held = input_device(device);
            take = !held || !held->attached;
        }
        if (take) bind_pad_default(r, d, *pad);
    }
}

void resolve(ControlRecord& r) {
    if (!r.key_name.empty() && r.key_code < 0) r.key_code = input_code_for_name(r.key_name.c_str());
    if (!r.axis_name.empty() && r.axis_handle < 0) r.axis_handle = input_open_axis(r.axis_name.c_str());
}

void read_axis(ControlRecord& r) {
    if (r.axis_name.empty()) return;
    r.value = r.axis_handle >= 0 && input_axis_live(r.axis_handle)
                  ? control_axis_value(input_read_axis(r.axis_handle), r.axis_min, r.axis_max)
                  : 0.0f;
}

} // namespace

RidingControl riding_control(ControlId id) {
    return is_riding(id) ? k_controls[id].riding : RidingControl{ControlCount, 0};
}

ControlRecord& control_record(ControlId id) {
    return g_controls.records[id];
}

ControlRecord& control_pad_record(ControlId id) {
    return g_controls.pad[is_riding(id) ? id : 0];
}

void control_bind(ControlRecord& r, const BindingText& saved) {
    release_axis(r);
    r.key_name.clear();
    r.key_code = -1;
    r.axis_name.clear();
    r.axis_min = 0;
    r.axis_max = 1;
    r.value = 0;
    r.pad_default = false;
    g_controls.devices_seen = -1; // an empty pad record may take a pad's layout again
    if (!saved.axis_name.empty()) {
        r.axis_name = saved.axis_name;
        r.axis_min = saved.axis_min;
        r.axis_max = saved.axis_max;
    } else {
        r.key_name = saved.key_name;
    }
    resolve(r);
}

BindingText control_saved(const ControlRecord& r) {
    BindingText saved;
    if (r.pad_default) return saved;
    saved.key_name = r.key_name;
    saved.axis_name = r.axis_name;
    if (!r.axis_name.empty()) {
        saved.axis_min = r.axis_min;
        saved.axis_max = r.axis_max;
    }
    return saved;
}

void controls_reset() {
    for (ControlRecord& r : g_controls.records)
        release_axis(r);
    for (ControlRecord& r : g_controls.pad)
        release_axis(r);
    g_controls = initial_state();
}

void controls_refresh_devices() {
    int generation = input_devices_generation();
    if (generation == g_controls.devices_seen) return;
    g_controls.devices_seen = generation;
    for (ControlRecord& r : g_controls.records)
        resolve(r);
    for (ControlRecord& r : g_controls.pad)
        resolve(r);
    fill_pad_defaults();
}

void controls_key_event(int code, bool pressed) {
    controls_refresh_devices();
    float value = pressed ? 1.0f : 0.0f;
    for (ControlRecord& r : g_controls.records)
        if (r.key_code == code && r.key_code >= 0) r.value = value;
    for (ControlRecord& r : g_controls.pad)
        if (r.key_code == code && r.key_code >= 0) r.value = value;
}

void controls_sample(float inputs[ControlCount]) {
    controls_refresh_devices();
    for (int i = 0; i < k_riding_controls; ++i) {
        ControlRecord& first = g_controls.records[i];
        ControlRecord& pad = g_controls.pad[i];
        read_axis(first);
        read_axis(pad);
        float value = first.value > pad.value ? first.value : pad.value;
        const RidingControl& c = k_controls[i].riding;
        inputs[c.input] += c.scale * value;
    }
}

void controls_clear_values() {
    for (ControlRecord& r : g_controls.records)
        r.value = 0;
    for (ControlRecord& r : g_controls.pad)
        r.value = 0;
}

int controls_key_code(ControlId id) {
    if (id < 0 || id >= ControlIdCount) return -1;
    return g_controls.records[id].key_code;
}

float control_axis_value(int raw, float minimum, float maximum) {
    double range = static_cast<double>(maximum) - minimum;
    if (range == 0 || !std::isfinite(range)) return 0;
    double x = (raw * (1.0 / 32768) - minimum) / range;
    if (!(x > 0)) return 0; // NaN too
    return x < 1 ? static_cast<float>(x) : 1.0f;
}

std::string control_binding_text(const ControlRecord& r, bool capturing) {
    char text[1100];
    if (capturing) return "<<PRESS A KEY>>";
    if (!r.key_name.empty()) {
        snprintf(text, sizeof text, "%.1023s", r.key_name.c_str());
        return text;
    }
    if (!r.axis_name.empty()) {
        // The direction the axis was moved in when it was calibrated: from the value that reads 0
        // towards the one that reads 1, whatever side of zero the axis rests on.
        snprintf(text, sizeof text, "%.1000s %s", r.axis_name.c_str(),
                 r.axis_max < r.axis_min ? "(Negative)" : "(Positive)");
        return text;
    }
    return "None";
}

int controls_menu_code(int code, bool menu_open) {
    switch (input_pad_button(code)) {
    case PadA:
        return input_code_for_name("enter");
    case PadB:
        return menu_open ? k_input_char_esc : code;
    case PadStart:
        return k_input_char_esc;
    case PadDpadUp:
        return input_code_for_name("up");
    case PadDpadDown:
        return input_code_for_name("down");
    case PadDpadLeft:
        return input_code_for_name("left");
    case PadDpadRight:
        return input_code_for_name("right");
    default:
        return code;
    }
}
