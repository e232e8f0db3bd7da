#include "platform/joysticks.h"

#include "platform/input.h"
#include "platform/log.h"
#include "platform/options.h"

#include <SDL.h>

#include <deque>
#include <string>

namespace {

InputDevice& device_at(int index) {
    return *input_device(index);
}

// A device of this name that was pulled out and may take the returning joystick back, so that its
// id (and with it every button code) and its open axis handles stay valid. -1 when there is none.
int returning_device(const std::string& base_name, bool pad, int axes, int buttons) {
    for (int i = 0; i < input_device_count(); ++i) {
        const InputDevice& d = device_at(i);
        if (!d.attached && !d.is_cursor && d.pad == pad && d.base_name == base_name && d.axis_count == axes &&
            d.button_count == buttons)
            return i;
    }
    return -1;
}

// The system's device index of a joystick instance, -1 when it is not plugged in.
int system_index_of(int instance) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
    return -1;
}

// Opens the system's joystick at a device index, as a pad when the game-controller database knows
// it. An instance that is already open gives its device. -1 when it cannot be opened.
int open_joystick(int index) {
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    if (instance >= 0) {
        int known = input_device_for_instance(instance);
        if (known >= 0) return known;
    }
    const char* product = SDL_JoystickNameForIndex(index);
    if (!product || !*product) product = "Joystick";
    char guid[64] = {0};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    log_printf("%s (%s)\n", product, guid);
    SDL_GameController* pad = SDL_IsGameController(index) ? SDL_GameControllerOpen(index) : nullptr;
    SDL_Joystick* stick = pad ? SDL_GameControllerGetJoystick(pad) : SDL_JoystickOpen(index);
    if (!stick) {
        log_printf("Can't create \"%s\"\n", product);
        if (pad) SDL_GameControllerClose(pad);
        return -1;
    }
    int axes = 0, buttons = 0;
    const char* name = product;
    if (pad) {
        axes = PadAxisCount;
        buttons = PadButtonCount;
        if (const char* pad_name = SDL_GameControllerName(pad)) name = pad_name;
        log_printf("Game pad \"%s\" in the standard layout\n", name);
    } else {
        axes = SDL_JoystickNumAxes(stick);
        buttons = SDL_JoystickNumButtons(stick);
        if (axes <= 0 && buttons <= 0) {
            log_printf("Ignoring Dunsel device\n");
            SDL_JoystickClose(stick);
            return -1;
        }
        if (axes > k_input_max_axes) {
            log_printf("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"axis %d\"\n",
                       k_input_max_axes);
            axes = k_input_max_axes;
        }
        if (buttons > k_input_max_buttons) {
            log_printf(
                "Wow! This thing has a lot of buttons!\nThe first ignored button is called \"button %d\"\n",
                k_input_max_buttons);
            buttons = k_input_max_buttons;
        }
        axes = axes < 0 ? 0 : axes;
        buttons = buttons < 0 ? 0 : buttons;
    }
    log_printf("%d axes, %d keys\n", axes, buttons);
    std::string base = input_device_base_name(name);
    int device = returning_device(base, pad != nullptr, axes, buttons);
    if (device < 0) {
        device = input_add_device(name, axes, buttons, false);
        device_at(device).pad = pad != nullptr;
    }
    InputDevice& d = device_at(device);
    d.joystick = stick;
    d.controller = pad;
    d.instance = SDL_JoystickInstanceID(stick);
    d.attached = true;
    d.can_rumble = pad && SDL_GameControllerHasRumble(pad);
    d.buttons_down.assign(static_cast<size_t>(d.button_count), false);
    for (int a = 0; a < d.axis_count; ++a) {
        log_printf("axis %d is %s\n", a, "absolute");
        log_printf("Adding axis \"%.200s axis %d\"\n", d.name.c_str(), a);
    }
    input_axis_names_rebuild();
    input_devices_changed();
    return device;
}

void close_handles(InputDevice& d) {
    if (d.controller) {
        SDL_GameControllerClose(static_cast<SDL_GameController*>(d.controller));
    } else if (d.joystick) {
        SDL_JoystickClose(static_cast<SDL_Joystick*>(d.joystick));
    }
    d.controller = nullptr;
    d.joystick = nullptr;
}

// A joystick was pulled out: its device stays (name, id, handles) but reads nothing until it
// returns. A button held at that moment is released, so no control stays pressed.
void pull_out(int instance, double time) {
    int device = input_device_for_instance(instance);
    if (device < 0) return;
    InputDevice& d = device_at(device);
    for (int b = 0; b < d.button_count; ++b)
        if (d.buttons_down[static_cast<size_t>(b)]) input_device_button(device, b, false, time);
    close_handles(d);
    d.instance = -1;
    d.attached = false;
    log_printf("Joystick \"%s\" pulled out\n", d.name.c_str());
    input_axis_names_rebuild();
    input_devices_changed();
}

// The names given to virtual pads, for their motors' log lines; a deque keeps each one in place.
std::deque<std::string> g_virtual_names;

// The motors of a virtual pad: the request is logged, since there is nothing to shake.
int virtual_rumble(void* userdata, Uint16 low, Uint16 high) {
    if (low == 0 && high == 0) return 0;
    const std::string* name = static_cast<const std::string*>(userdata);
    log_printf("Pad \"%s\" rumbles (%.2f, %.2f)\n", name ? name->c_str() : "?", low / 65535.0,
               high / 65535.0);
    return 0;
}

} // namespace

void input_devices_open() {
    if (input_find_device("cursor") == nullptr) {
        int cursor = input_add_device("cursor", 2, 0, false);
        device_at(cursor).is_cursor = true;
        input_axis_names_rebuild(); // the pointer's axes are not joystick axes
    }
    if (!option_flag("dinput", 1)) {
        log_printf("Joysticks disabled\n");
        return;
    }
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    log_printf("Joystick roll call...\n");
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        open_joystick(i);
    log_printf("End of joystick roll call\n");
}

bool joysticks_handle_event(const SDL_Event& e, double time) {
    switch (e.type) {
    case SDL_JOYDEVICEADDED: {
        if (!option_flag("dinput", 1)) return true;
        int before = input_devices_generation();
        int device = open_joystick(e.jdevice.which);
        if (device >= 0 && input_devices_generation() != before)
            log_printf("Joystick \"%s\" plugged in\n", device_at(device).name.c_str());
        return true;
    }
    case SDL_JOYDEVICEREMOVED:
        pull_out(e.jdevice.which, time);
        return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        // A pad's buttons arrive as pad events in the standard layout instead.
        int device = input_device_for_instance(e.jbutton.which);
        if (device >= 0 && !device_at(device).pad)
            input_device_button(device, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN, time);
        return true;
    }
    case SDL_JOYAXISMOTION: {
        int device = input_device_for_instance(e.jaxis.which);
        if (device >= 0 && !device_at(device).pad)
            input_device_axis(device, e.jaxis.axis, e.jaxis.value < -32767 ? -32767 : e.jaxis.value);
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        int device = input_device_for_instance(e.cbutton.which);
        if (device >= 0 && device_at(device).pad)
            input_device_button(device, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN, time);
        return true;
    }
    case SDL_JOYHATMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
        return true;
    default:
        return false;
    }
}

void joysticks_close_all() {
    for (int i = 0; i < input_device_count(); ++i) {
        InputDevice& d = device_at(i);
        if (!d.joystick) continue;
        log_printf("Killing %s\n", d.name.c_str());
        int instance = d.instance;
        close_handles(d);
        if (d.is_virtual) {
            int index = system_index_of(instance);
            if (index >= 0) SDL_JoystickDetachVirtual(index);
        }
        d.attached = false;
        d.instance = -1;
    }
}

bool input_device_rumble(int device_index, double low, double high, int milliseconds) {
    InputDevice* d = input_device(device_index);
    if (!d || !d->attached || !d->controller || !d->can_rumble || milliseconds <= 0) return false;
    auto strength = [](double v) {
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        return static_cast<Uint16>(v * 65535 + 0.5);
    };
    return SDL_GameControllerRumble(static_cast<SDL_GameController*>(d->controller), strength(low),
                                    strength(high), static_cast<Uint32>(milliseconds)) == 0;
}

int input_attach_virtual(const char* name, bool pad, int axes, int buttons) {
    if (!name || !*name) name = "Joystick";
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
        log_printf("Can't plug in \"%s\": the joystick system is not running\n", name);
        return -1;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.name = name;
    if (pad) {
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.Rumble = virtual_rumble;
        g_virtual_names.emplace_back(name);
        desc.userdata = &g_virtual_names.back();
    } else {
        // A plain joystick stays outside the game-controller database: it is named and numbered
        // by its own axes and buttons.
        desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        desc.naxes = static_cast<Uint16>(axes < 0 ? 0 : axes > k_input_max_axes ? k_input_max_axes : axes);
        desc.nbuttons = static_cast<Uint16>(buttons < 0                     ? 0
                                            : buttons > k_input_max_buttons ? k_input_max_buttons
                                                                            : buttons);
    }
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        log_printf("Can't plug in \"%s\": %s\n", name, SDL_GetError());
        return -1;
    }
    int device = open_joystick(index);
    if (device < 0) {
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    InputDevice& d = device_at(device);
    d.is_virtual = true;
    if (pad) {
        // A virtual axis starts at the middle of its range, which a pad reads as a half-pulled
        // trigger: the triggers start released instead.
        SDL_Joystick* stick = static_cast<SDL_Joystick*>(d.joystick);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        SDL_JoystickUpdate();
    }
    log_printf("Joystick \"%s\" plugged in\n", d.name.c_str());
    return device;
}

bool input_detach_virtual(int device_index, double time) {
    InputDevice* d = input_device(device_index);
    if (!d || !d->is_virtual || !d->attached) return false;
    int index = system_index_of(d->instance);
    if (index < 0) return false;
    // The device is pulled out at once, as the system's own notice would do on the next pump; that
    // notice then finds nothing left to do.
    pull_out(d->instance, time);
    return SDL_JoystickDetachVirtual(index) == 0;
}

bool input_set_virtual_axis(int device_index, int axis, double value) {
    InputDevice* d = input_device(device_index);
    if (!d || !d->is_virtual || !d->attached || axis < 0 || axis >= d->axis_count) return false;
    if (!(value >= -1)) value = -1; // NaN too
    if (value > 1) value = 1;
    double raw = value * 32767;
    if (d->pad && (axis == PadTriggerLeft || axis == PadTriggerRight)) {
        // A trigger spans the whole raw range of the virtual axis: -32768 released, 32767 pulled.
        if (value < 0) value = 0;
        raw = value * 65535 - 32768;
    }
    if (SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(d->joystick), axis,
                                   static_cast<Sint16>(raw < 0 ? raw - 0.5 : raw + 0.5)) != 0)
        return false;
    SDL_JoystickUpdate();
    return true;
}
