#pragma once
// Timed input for tests and previews. The environment variable KV_INPUT_SCRIPT names a text file
// whose lines are played into the program as if a person pressed keys and moved sticks:
//
//   <ms> down <key name>                   a key or button pressed ("x", "Left", "Right Ctrl",
//   <ms> up <key name>                     "Esc", "Pad button 4": the names the configuration uses)
//   <ms> tap <key name>                    pressed, and released 50 ms later
//   <ms> text <characters>                 typed characters (the rest of the line)
//   <ms> axis <device> <axis> <value>      a joystick axis moved: -1..1, a pad's triggers 0..1
//   <ms> plug <device> pad                 a game pad plugged in (standard layout, with motors)
//   <ms> plug <device> <axes> <buttons>    a plain joystick plugged in
//   <ms> unplug <device>                   pulled out again
//
// <ms> counts milliseconds of the game's own clock from the start of the main loop (the clock that
// times the ticks, so a run with --lock-fps replays the same way every time). Blank lines and lines
// starting with "#" are skipped. Key events go into the same queue as the window's, stamped with the
// wall time of the tick they belong to; a key that types a character (letters in lower case, digits,
// punctuation, space, Tab, Enter, Esc, Backspace) sends that character too, as the window does.
// The joysticks are the system's own virtual joysticks, so they are announced, named and read like
// real ones. A line that does not parse, or names a key or device that does not exist when its time
// comes, is reported in the log with its line number and skipped; nothing in a script can stop the
// program other than the keys it presses.
#include <cstddef>
#include <string>
#include <vector>

// The largest script read; a test script is a few hundred lines.
constexpr size_t k_input_script_max_bytes = 1 << 20;
// Lines longer than this are reported and skipped.
constexpr size_t k_input_script_max_line = 1023;
// A "tap" releases the key this long after pressing it.
constexpr int k_input_script_tap_ms = 50;

enum class ScriptAction { Down, Up, Text, Axis, PlugPad, PlugJoystick, Unplug };

struct ScriptLine {
    double time = 0; // seconds of the game's clock
    int line = 0;    // 1-based line number in the file
    ScriptAction action = ScriptAction::Down;
    std::string name; // key name, device name or text
    int axis = 0;     // Axis: the axis; PlugJoystick: the axis count
    int buttons = 0;  // PlugJoystick: the button count
    double value = 0; // Axis
};

// Parses a script. Bad lines are logged ("Input script line N: ...") and left out; the result is in
// time order (lines of equal time in file order). Returns the count of bad lines.
int input_script_parse(const char* text, size_t size, std::vector<ScriptLine>& out);

// Reads the script named by KV_INPUT_SCRIPT, if set. Nothing happens until a clock is given.
void input_script_load_from_environment();
// Loads a script from text (tests).
void input_script_load_text(const std::string& text);
// Gives the script its clock: the game's time in seconds and the wall time (clock_seconds) that
// time corresponds to. From then on every pump of the window's messages delivers the lines that are
// due. Null stops the script.
void input_script_set_clock(void (*clock)(double& game_time, double& wall_time));
// Delivers the lines whose time has come (called by pump_messages before the system's events).
void input_script_pump();
// Lines not yet delivered.
int input_script_pending();
// Forgets the script (tests, shutdown).
void input_script_reset();
