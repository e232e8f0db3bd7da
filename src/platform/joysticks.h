#pragma once
// The system's joysticks and pads behind the input devices of platform/input.h: the roll call at
// start, plugging in and pulling out while running, their button events and the pads' motors.
// Only the platform layer includes this header.
#include <string>

union SDL_Event;

// Handles a joystick or pad event of the system (plugged in, pulled out, a button). `time` is the
// event's stamp on the program's wall clock. True when the event was one of these.
bool joysticks_handle_event(const SDL_Event& event, double time);
// Closes the system's handles of every device and pulls out the program's own virtual joysticks.
void joysticks_close_all();

// The name a device gets from a product name: blanks and "." removed, at most 60 characters
// (input.cpp).
std::string input_device_base_name(const char* product);
// Counts a change of the device list (input.cpp).
void input_devices_changed();
// Rebuilds the list of axis names from the plugged-in joysticks (input.cpp).
void input_axis_names_rebuild();
