/*
 * Turns a timed text script into input. input_script_parse splits the text into lines, parse_line
 * turns each line into one or two ScriptLine records, and the whole list is stable-sorted by time
 * into g_script. Each input_script_pump reads the clock for the game time and its matching wall
 * time. It then hands every due line, in order, to apply, which pushes key and character events
 * into the input queue or plugs in, moves and pulls out virtual joysticks. g_script is the one
 * shared state: the sorted lines, the next undelivered index, the clock and the names of the
 * devices the script plugged in. Nothing is delivered until input_script_set_clock gives a clock.
 */
#include "platform/input_script.h"

#include "platform/input.h"
#include "platform/log.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

struct ScriptState {
    std::vector<ScriptLine> lines;
    // Index of the first line not yet delivered; lines before it are done and never replay.
    size_t next = 0;
    // Null until input_script_set_clock gives a clock, and input_script_pump does nothing while it
    // is null.
    void (*clock)(double&, double&) = nullptr;
    // Filled only by successful plug lines, a repeated name pointing at the newest device; entries
    // stay after an unplug until input_script_reset.
    std::map<std::string, int> plugged; // the script's device names and their device indices
};
ScriptState g_script;

// The longest time a line may give: about eleven days, far beyond any run, and small enough that
// adding the tap time stays exact.
constexpr long long k_max_ms = 1000000000;

// The detail, when given, is quoted and cut to 200 characters, so one huge word cannot flood the
// log.
void report(int line, const char* what, const std::string& detail) {
    log_printf("Input script line %d: %s%s%.200s%s\n", line, what, detail.empty() ? "" : " '", detail.c_str(),
               detail.empty() ? "" : "'");
}

// Blanks and tabs go from both ends, but carriage returns and line feeds only from the end.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// Splits off the first blank-separated word of `rest`.
std::string take_word(std::string& rest) {
    rest = trim(rest);
    size_t end = rest.find_first_of(" \t");
    std::string word = rest.substr(0, end);
    // When no blank follows, the whole rest is the word and rest becomes empty.
    rest = end == std::string::npos ? std::string() : trim(rest.substr(end));
    return word;
}

// Only plain decimal digits pass, so signs, blanks and empty words fail; the 12-digit cap keeps
// strtoll far from overflow before the range check.
bool read_int(const std::string& word, long long lo, long long hi, long long& out) {
    if (word.empty()) return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    if (word.size() > 12) return false;
    long long v = std::strtoll(word.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

bool read_number(const std::string& word, double& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    // The whole word must be consumed, so "0.5x" fails, and infinities and NaN are refused.
    if (*end != 0 || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Parses one line (without its line break). False with a reason when it is bad; `skip` for blank
// lines and comments.
bool parse_line(const std::string& raw, int number, std::vector<ScriptLine>& out, const char*& why,
                std::string& detail) {
    std::string rest = trim(raw);
    // Blank lines and lines whose first non-blank character is # add nothing and still count as
    // good.
    if (rest.empty() || rest[0] == '#') return true;
    long long ms = 0;
    std::string time_word = take_word(rest);
    if (!read_int(time_word, 0, k_max_ms, ms)) {
        why = "bad time (whole milliseconds from 0 to 1000000000)";
        detail = time_word;
        return false;
    }
    ScriptLine line;
    // Milliseconds become seconds of the game clock: 1500 gives 1.5.
    line.time = static_cast<double>(ms) * 0.001;
    line.line = number;
    std::string verb = take_word(rest);
    if (verb == "down" || verb == "up" || verb == "tap") {
        if (rest.empty()) {
            why = "no key name";
            return false;
        }
        // The key name is the whole rest of the line, so names with blanks such as "Right Ctrl"
        // work.
        line.name = rest;
        line.action = verb == "up" ? ScriptAction::Up : ScriptAction::Down;
        out.push_back(line);
        // A tap is a Down at the line's time plus an Up k_input_script_tap_ms later. "1000 tap x"
        // gives a press at 1.0 s and a release at 1.05 s, both with the same line number.
        if (verb == "tap") {
            line.action = ScriptAction::Up;
            line.time = static_cast<double>(ms + k_input_script_tap_ms) * 0.001;
            out.push_back(line);
        }
        return true;
    }
    if (verb == "text") {
        // The characters are everything after one blank following the word.
        size_t at = raw.find("text");
        // Works on the untrimmed line so the text keeps its inner blanks; the first "text" found
        // is the verb, since the time word before it holds only digits.
        std::string text = at == std::string::npos ? std::string() : raw.substr(at + 4);
        // Only one separating blank is dropped and only line-end characters are cut, so any
        // further blanks stay part of the typed text.
        if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.erase(0, 1);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        if (text.empty()) {
            why = "no text";
            return false;
        }
        line.action = ScriptAction::Text;
        line.name = text;
        out.push_back(line);
        return true;
    }
    if (verb == "axis") {
        line.action = ScriptAction::Axis;
        line.name = take_word(rest);
        std::string axis_word = take_word(rest);
        std::string value_word = take_word(rest);
        long long axis = 0;
        // Any word left after the value also makes the line bad.
        if (line.name.empty() || !read_int(axis_word, 0, k_input_max_axes - 1, axis) ||
            !read_number(value_word, line.value) || !rest.empty()) {
            why = "expected: axis <device> <axis 0..99> <value>";
            return false;
        }
        // Checked after parsing so the offending word can be quoted in the report.
        if (line.value < -1 || line.value > 1) {
            why = "axis value outside -1..1";
            detail = value_word;
            return false;
        }
        line.axis = static_cast<int>(axis);
        out.push_back(line);
        return true;
    }
    if (verb == "plug") {
        line.name = take_word(rest);
        std::string first = take_word(rest);
        // The pad form needs exactly the word pad after the name; anything else is read as counts,
        // where "pad" fails as a number.
        if (!line.name.empty() && first == "pad" && rest.empty()) {
            line.action = ScriptAction::PlugPad;
            out.push_back(line);
            return true;
        }
        std::string second = take_word(rest);
        long long axes = 0, buttons = 0;
        if (line.name.empty() || !read_int(first, 0, k_input_max_axes, axes) ||
            !read_int(second, 0, k_input_max_buttons, buttons) || !rest.empty() || axes + buttons == 0) {
            why = "expected: plug <device> pad, or plug <device> <axes 0..100> <buttons 0..500>";
            return false;
        }
        line.action = ScriptAction::PlugJoystick;
        line.axis = static_cast<int>(axes);
        line.buttons = static_cast<int>(buttons);
        out.push_back(line);
        return true;
    }
    if (verb == "unplug") {
        line.name = take_word(rest);
        if (line.name.empty() || !rest.empty()) {
            why = "expected: unplug <device>";
            return false;
        }
        line.action = ScriptAction::Unplug;
        out.push_back(line);
        return true;
    }
    why = "unknown action";
    detail = verb;
    return false;
}

// The character a key types without shift on a US layout, or -1.
int key_character(int code) {
    // The switch covers the keys whose characters are control codes or space. Any other key types
    // a character only when its fixed name is one printable character, which is lower-cased, so
    // the key named "X" types x.
    switch (code - k_input_key_base) {
    case 15:
        return k_input_char_tab;
    case 28:
    case 284:
        return k_input_char_enter;
    case 1:
        return k_input_char_esc;
    case 14:
        return k_input_char_backspace;
    case 57:
        return ' ';
    default:
        break;
    }
    for (const KeyName& k : input_fixed_key_names()) {
        if (k_input_key_base + k.scan != code) continue;
        if (k.name[0] && !k.name[1] && std::isgraph(static_cast<unsigned char>(k.name[0])))
            return std::tolower(static_cast<unsigned char>(k.name[0]));
    }
    return -1;
}

// The device a line names: one the script plugged in, else any device of that name.
int script_device(const std::string& name) {
    // Devices the script plugged in win over system devices of the same name; otherwise the first
    // device with that exact name is taken.
    auto found = g_script.plugged.find(name);
    if (found != g_script.plugged.end()) return found->second;
    for (int i = 0; i < input_device_count(); ++i)
        if (input_device(i)->name == name) return i;
    return -1;
}

void push_text(const std::string& text, double stamp) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    // Decodes the text as UTF-8 up to its first zero byte.
    while (*p) {
        unsigned code = *p++;
        // The lead byte tells how many continuation bytes follow. Its payload bits are kept and
        // each following continuation byte adds six bits: é as C3 A9 gives 0x03, then (0x03 << 6)
        // | 0x29 = 0xE9 = 233.
        int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        if (code >= 0x80 && code < 0xC0) continue; // a stray continuation byte
        code &= extra == 3 ? 0x07u : extra == 2 ? 0x0Fu : extra == 1 ? 0x1Fu : 0xFFu;
        // Decoding stops early at a byte that is not a continuation, and that byte is then read as
        // the next lead.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p)
            code = (code << 6) | (*p & 0x3F);
        // Only code points below 256 become character events; the rest are dropped.
        if (code < 256) input_push_event(InputEvent{static_cast<int>(code), true, stamp});
    }
}

void apply(const ScriptLine& line, double stamp) {
    switch (line.action) {
    case ScriptAction::Down:
    case ScriptAction::Up: {
        bool pressed = line.action == ScriptAction::Down;
        int code = -1;
        // Unknown names are reported when the line's time comes, not while parsing.
        if (!input_name_code(line.name.c_str(), code)) {
            report(line.line, "no key or button named", line.name);
            return;
        }
        // Codes that belong to a joystick go to that device, as a button index relative to its id.
        int device = input_code_device(code);
        if (device >= 0) {
            // A joystick's button: through the device, as the system's button events go.
            input_device_button(device, code - input_device(device)->id, pressed, stamp);
            return;
        }
        input_push_event(InputEvent{code, pressed, stamp});
        // Only a press sends a character, right after its key event; a release sends none.
        int character = pressed ? key_character(code) : -1;
        if (character >= 0) input_push_event(InputEvent{character, true, stamp});
        return;
    }
    case ScriptAction::Text:
        push_text(line.name, stamp);
        return;
    case ScriptAction::Axis: {
        int device = script_device(line.name);
        // Only virtual devices can be moved, so naming a real joystick is reported.
        if (device < 0 || !input_device(device)->is_virtual) {
            report(line.line, "no joystick plugged in by the script named", line.name);
            return;
        }
        if (!input_set_virtual_axis(device, line.axis, line.value))
            report(line.line, "the joystick has no such axis (or is pulled out)", line.name);
        return;
    }
    case ScriptAction::PlugPad:
    case ScriptAction::PlugJoystick: {
        int device = input_attach_virtual(line.name.c_str(), line.action == ScriptAction::PlugPad, line.axis,
                                          line.buttons);
        if (device < 0) {
            report(line.line, "could not plug in", line.name);
            return;
        }
        // A repeated plug of the same name points the name at the newest device.
        g_script.plugged[line.name] = device;
        return;
    }
    case ScriptAction::Unplug: {
        int device = script_device(line.name);
        if (device < 0 || !input_detach_virtual(device, stamp))
            report(line.line, "nothing to pull out named", line.name);
        return;
    }
    }
}

} // namespace

int input_script_parse(const char* text, size_t size, std::vector<ScriptLine>& out) {
    // out is cleared first, so null text gives an empty result and no bad lines.
    out.clear();
    int bad = 0;
    if (!text) return 0;
    if (size > k_input_script_max_bytes) {
        log_printf("Input script: only the first %zu bytes are read\n", k_input_script_max_bytes);
        size = k_input_script_max_bytes;
    }
    size_t at = 0;
    int number = 0;
    while (at < size) {
        // Every line counts toward the number, blank and bad ones too, so reports match the file's
        // line numbers.
        ++number;
        const char* start = text + at;
        const void* found = memchr(start, '\n', size - at);
        size_t length = found ? static_cast<size_t>(static_cast<const char*>(found) - start) : size - at;
        // Steps past the line break; the last line may end without one.
        at += length + (found ? 1 : 0);
        // A long line is skipped whole and none of its text is parsed.
        if (length > k_input_script_max_line) {
            report(number, "line too long", "");
            ++bad;
            continue;
        }
        std::string raw(start, length);
        // A zero byte would cut the line short wherever its text is read up to the terminator, as
        // push_text does, so such lines are refused.
        if (raw.find('\0') != std::string::npos) {
            report(number, "line holds a zero byte", "");
            ++bad;
            continue;
        }
        const char* why = nullptr;
        std::string detail;
        if (!parse_line(raw, number, out, why, detail)) {
            report(number, why, detail);
            ++bad;
        }
    }
    // stable_sort keeps lines of equal time in file order, so a down and an up at the same
    // millisecond play in the order written.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptLine& a, const ScriptLine& b) { return a.time < b.time; });
    return bad;
}

void input_script_load_text(const std::string& text) {
    // Resetting first drops the old lines, the delivery index and the plugged names; the clock
    // stays as it was.
    input_script_reset();
    // The bad-line count is dropped here; each bad line is already in the log.
    input_script_parse(text.data(), text.size(), g_script.lines);
}

void input_script_load_from_environment() {
    const char* path = getenv("KV_INPUT_SCRIPT");
    // An unset or empty variable leaves the current script alone.
    if (!path || !*path) return;
    FILE* file = fopen(path, "rb");
    if (!file) {
        log_printf("Can't read input script '%.900s'\n", path);
        return;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    // Reading stops once more than the byte limit is held; input_script_parse cuts off the excess.
    while (text.size() <= k_input_script_max_bytes && (got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    fclose(file);
    input_script_load_text(text);
    // The count is of parsed events, so a tap counts twice.
    log_printf("Input script '%.900s': %zu events\n", path, g_script.lines.size());
}

void input_script_set_clock(void (*clock)(double&, double&)) {
    g_script.clock = clock;
}

void input_script_pump() {
    if (!g_script.clock || g_script.next >= g_script.lines.size()) return;
    double now = 0, wall = 0;
    // The clock is read once per pump, so every line delivered in this call shares one pair of
    // readings.
    g_script.clock(now, wall);
    // Due lines go out in time order. With now 2.0 and wall 105.0, a line at 1.95 is stamped
    // 104.95.
    while (g_script.next < g_script.lines.size() && g_script.lines[g_script.next].time <= now) {
        // next advances before apply, so a line is delivered once even when apply reports a
        // failure.
        const ScriptLine& line = g_script.lines[g_script.next++];
        // The wall time at which the game's clock read the line's time, so the event lands in the
        // tick that line's time belongs to.
        apply(line, wall - (now - line.time));
    }
}

int input_script_pending() {
    // Zero once the script has played out, or when none was loaded.
    return static_cast<int>(g_script.lines.size() - g_script.next);
}

void input_script_reset() {
    g_script.lines.clear();
    g_script.next = 0;
    // The clock is kept, so a later load plays against the same clock.
    g_script.plugged.clear();
}
