/*
 * Keeps the player's settings as plain fields in g_settings and builds, on first use, a registry
 * of entries that each point at one of those fields. Every public accessor calls build_registry
 * first, so lookups, reads and resets can come in any order. Each entry takes its default from the
 * same field of a default-constructed record. setting_read and setting_value_text convert between
 * stored text and a field according to the entry's kind. The stability level and the graphics
 * presets are tables whose values go through the same registry setters, so they are clamped and
 * wrapped like values read from a file.
 */
#include "game/settings.h"

#include "sim/bike_info.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Indexed by BindingId, so the order must follow the enum: BindThrottle gets "x" and
// BindScreenshot gets "s".
const char* const k_binding_default_keys[BindingCount] = {
    "x", "c", "v",     "left", "right", "z", "up", "down", "right ctrl", "b",
    "n", "m", "pause", ".",    "\\",    "/", "[",  "]",    "t",          "s",
};

std::array<Binding, BindingCount> default_bindings() {
    std::array<Binding, BindingCount> list{};
    for (int i = 0; i < BindingCount; ++i)
        list[static_cast<size_t>(i)].key_name = k_binding_default_keys[i];
    return list;
}

// Registry entries hold pointers into this object. settings_reset assigns a new record into it,
// and the addresses stay the same.
Settings g_settings{};

const char* const k_graphics_preset_names[GraphicsPresetCount] = {"Compatibility", "High FPS", "Normal",
                                                                  "High Detail"};

namespace {

// An untouched copy that default_of reads at the offset of each registered field.
const Settings k_defaults{};

// Filled once by build_registry and never grown afterwards, so references from setting_at stay
// valid.
std::vector<Setting> g_registry;

// The same field in the default-constructed record: the registry's defaults are the struct's own
// initialisers, so there is one place that states them.
template <class T> const T& default_of(const T* field) {
    // The field's byte offset within g_settings is applied to k_defaults. For &g.fov this gives
    // k_defaults.fov (110). Members inherited from SetupMenu work the same way, because both
    // objects are Settings.
    std::ptrdiff_t offset = reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(&g_settings);
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&k_defaults) + offset);
}

const std::vector<std::string> k_no_yes = {"No", "Yes"};

// The returned reference is only used before the next add, since a later emplace_back may move the
// entries.
Setting& add(SettingKind kind, const std::string& key, const char* label, bool setup) {
    g_registry.emplace_back();
    Setting& s = g_registry.back();
    s.kind = kind;
    s.key = key;
    s.label = label;
    s.setup = setup;
    return s;
}

// Integers get an empty label, so no menu widget shows them and setting_find_label cannot find
// them.
void add_integer(const char* key, int* field) {
    Setting& s = add(SettingKind::Integer, key, "", false);
    s.integer = field;
    s.default_integer = default_of(field);
}

// Returns the entry so the caller can set reject_long on it.
Setting& add_text(const std::string& key, const char* label, std::string* field, int max_length, bool setup) {
    Setting& s = add(SettingKind::Text, key, label, setup);
    s.text = field;
    s.default_text = default_of(field);
    s.max_length = max_length;
    return s;
}

Setting& add_choice(const std::string& key, const char* label, int* field, std::vector<std::string> options,
                    bool setup) {
    Setting& s = add(SettingKind::Choice, key, label, setup);
    s.choice = field;
    s.options = std::move(options);
    s.default_choice = default_of(field);
    return s;
}

void add_number(const char* key, const char* label, double* field, double step, double minimum,
                double maximum, bool setup) {
    Setting& s = add(SettingKind::Number, key, label, setup);
    s.number = field;
    s.default_number = default_of(field);
    s.step = step;
    s.minimum = minimum;
    s.maximum = maximum;
}

// The default key comes from the key table rather than from default_of, which keeps it usable as a
// text.
void add_binding(const char* key, const char* label, BindingId id) {
    Setting& s = add(SettingKind::Binding, key, label, false);
    s.binding = &g_settings.bindings[static_cast<size_t>(id)];
    s.default_key = k_binding_default_keys[id];
}

// The index is a BindingId below k_pad_binding_count. No default key is set, and pad bindings
// start empty, so a pad control is unbound until a file names one.
void add_pad_binding(const char* key, const char* label, int index) {
    Setting& s = add(SettingKind::Binding, key, label, false);
    s.binding = &g_settings.pad_bindings[static_cast<size_t>(index)];
}

// Names are in list order, so a choice index equals the index passed to bike_info_at.
std::vector<std::string> bike_names() {
    std::vector<std::string> names;
    for (int i = 0; i < k_bike_count; ++i)
        names.push_back(bike_info_at(i).name);
    return names;
}

// The bike setup block, in written order: the bike, the rider and the texture choices, then the knobs
// in the order of their table.
void add_setup_block() {
    Settings& g = g_settings;
    add_choice("bike", "Bike", &g.bike, bike_names(), true);
    add_text("name", "Name", &g.name, k_rider_name_length, true);
    add_text("number", "Number", &g.number, k_plate_number_length, true);
    // Seam: the texture manager's variant lists become these options at start-up (and the bike
    // graphics list again whenever the bike changes); until then the stored texts are held.
    add_choice("rider_texture", "Riding Gear", &g.rider_texture, {}, true);
    add_choice("head_texture", "Helmet", &g.head_texture, {}, true);
    add_choice("bike_texture", "Bike Graphics", &g.bike_texture, {}, true);
    add_choice("wheel_texture", "Wheel Graphics", &g.wheel_texture, {}, true);
    // Each knob fills either a number member pointer or a choice member pointer. g.*ptr reaches
    // the SetupMenu member inside g_settings, and the knob's options are copied into a vector.
    for (const SetupKnob& knob : setup_knobs()) {
        if (knob.number)
            add_number(knob.key, knob.label, &(g.*knob.number), knob.step, knob.minimum, knob.maximum, true);
        else
            add_choice(knob.key, knob.label, &(g.*knob.choice), {knob.options.begin(), knob.options.end()},
                       true);
    }
}

// Returns at once after the first build. The order of the add calls below is the order in which
// the configuration file is written.
void build_registry() {
    if (!g_registry.empty()) return;
    g_registry.reserve(256);
    Settings& g = g_settings;
    add_integer("xres", &g.xres);
    add_integer("yres", &g.yres);
    add_integer("draw_fps", &g.draw_fps);
    add_integer("draw_time", &g.draw_time);
    add_integer("draw_ping", &g.draw_ping);
    add_integer("spy", &g.spy);
    add_text("track", "", &g.track, k_setting_line_length, false);
    add_choice("record", "Record Demo", &g.record, k_no_yes, false);
    add_choice("skill", "Robot Skill", &g.skill, {"Novice", "Amateur", "Expert"}, false);
    add_number("minutes", "Minutes", &g.minutes, 1, 0, 60, false);
    add_number("laps", "Laps", &g.laps, 1, 0, 50, false);
    // Keys and labels are zero-based and one-based: i = 0 gives "slot00" / "Gate 1", and i = 39
    // gives "slot39" / "Gate 40".
    for (int i = 0; i < k_gate_choices; ++i) {
        char key[16], label[16];
        snprintf(key, sizeof key, "slot%02d", i);
        snprintf(label, sizeof label, "Gate %d", i + 1);
        add_choice(key, label, &g.slots[static_cast<size_t>(i)],
                   {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"}, false);
    }
    add_number("ghost_fade_distance", "Ghost Fade Distance", &g.ghost_fade_distance, 1, 0, 40, false);
    add_choice("time_trial_abort", "Backing Up Aborts Attempt", &g.time_trial_abort, k_no_yes, false);
    add_setup_block();
    // The full list is set once the display modes are known.
    add_choice("video_mode", "Video Mode", &g.video_mode, {"Default Fullscreen", "Windowed"}, false);
    add_text("server_name", "Server", &g.server_name, k_server_name_length, false);
    // Produces the keys "server_name_hist00" through "server_name_hist15". Their limit is 126
    // characters, one below server_name's 127.
    for (int i = 0; i < k_server_history; ++i) {
        char key[32];
        snprintf(key, sizeof key, "server_name_hist%02d", i);
        // A history entry too long for the field is dropped, not cut into another server's name.
        add_text(key, "", &g.server_history[static_cast<size_t>(i)], k_server_name_length - 1, false)
            .reject_long = true;
    }
    add_number("ground_detail", "Ground Geometric Detail", &g.ground_detail, 1, 0, 100, false);
    add_number("ground_texture_detail", "Ground Texture Levels", &g.ground_texture_detail, 1, 0, 10, false);
    add_choice("ground_texture_dim", "Ground Texture Resolution", &g.ground_texture_dim,
               {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"}, false);
    add_choice("ground_mipmaps", "Enable Ground Mipmaps", &g.ground_mipmaps, k_no_yes, false);
    add_choice("texture_compress", "Compress Textures", &g.texture_compress, {"No", "Yes", "Always"}, false);
    add_choice("render_texture", "Terrain Rendering Method", &g.render_texture,
               {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy", "Shaders/Direct"}, false);
    add_choice("use_shader", "Use Shader Programs", &g.use_shader, k_no_yes, false);
    add_number("roost_density", "Roost Density", &g.roost_density, 10, 0, 1000, false);
    add_choice("lens_flare", "Enable Lens Flares", &g.lens_flare, k_no_yes, false);
    add_choice("reflections", "Enable Reflections", &g.reflections, k_no_yes, false);
    add_choice("hide_rider", "Hide 1st Person Rider", &g.hide_rider, k_no_yes, false);
    add_choice("rigid_camera", "Rigid 3rd person camera", &g.rigid_camera, k_no_yes, false);
    add_number("model_detail", "Model Geometric Detail", &g.model_detail, 1, 0, 100, false);
    add_number("model_texture_detail", "Model Texture Detail", &g.model_texture_detail, 1, 0, 10, false);
    add_number("fov", "Field Of View", &g.fov, 1, 10, 170, false);
    add_number("first_person_height", "1st Person Height", &g.first_person_height, 0.03125, 0, 1, false);
    add_number("first_person_angle", "1st Person Angle", &g.first_person_angle, 1, 0, 40, false);
    add_number("third_person_height", "3rd Person Height", &g.third_person_height, 0.5, 0, 20, false);
    add_number("third_person_distance", "3rd Person Distance", &g.third_person_distance, 0.5, 5, 40, false);
    add_number("volume", "Volume", &g.volume, 1, 0, 10, false);
    add_number("comp_volume", "Competitor Volume", &g.comp_volume, 1, 0, 10, false);
    add_choice("rumble", "Pad Rumble", &g.rumble, k_no_yes, false);
    add_choice("playback_mode", "Playback Mode", &g.playback_mode, {"Playback Only", "Race Against"}, false);
    add_integer("billboard_optimize_lookahead", &g.billboard_optimize_lookahead);
    add_integer("message_lines", &g.message_lines);
    add_integer("demo_backups", &g.demo_backups);
    // The step and the minimum are both 0.125, so the menu steps from 0.125 up to 8 in eighths.
    add_number("map_scale", "", &g.map_scale, 0.125, 0.125, 8, false);
    add_binding("throttle_key", "Throttle", BindThrottle);
    add_binding("front_brake_key", "Front Brake", BindFrontBrake);
    add_binding("rear_brake_key", "Rear Brake", BindRearBrake);
    add_binding("left_key", "Left", BindLeft);
    add_binding("right_key", "Right", BindRight);
    add_binding("clutch_key", "Clutch", BindClutch);
    add_binding("upshift_key", "Upshift", BindUpshift);
    add_binding("downshift_key", "Downshift", BindDownshift);
    add_binding("dab_key", "Sit/Dab", BindDab);
    add_binding("back_up_key", "Back up", BindBackUp);
    add_binding("lean_forward_key", "Lean Forward", BindLeanForward);
    add_binding("lean_backward_key", "Lean Backward", BindLeanBackward);
    add_binding("pause_key", "Pause", BindPause);
    add_binding("step_key", "Step", BindStep);
    add_binding("rewind_key", "Rewind", BindRewind);
    add_binding("skip_key", "Skip", BindSkip);
    add_binding("prev_key", "Previous Bike", BindPrevBike);
    add_binding("next_key", "Next Bike", BindNextBike);
    add_binding("console_key", "Chat", BindConsole);
    add_binding("screenshot_key", "Screenshot", BindScreenshot);
    // Pad bindings reuse the BindingId as their index into pad_bindings. Only the twelve riding
    // controls, up to BindLeanBackward, have one.
    add_pad_binding("throttle_pad", "Throttle (Pad)", BindThrottle);
    add_pad_binding("front_brake_pad", "Front Brake (Pad)", BindFrontBrake);
    add_pad_binding("rear_brake_pad", "Rear Brake (Pad)", BindRearBrake);
    add_pad_binding("left_pad", "Left (Pad)", BindLeft);
    add_pad_binding("right_pad", "Right (Pad)", BindRight);
    add_pad_binding("clutch_pad", "Clutch (Pad)", BindClutch);
    add_pad_binding("upshift_pad", "Upshift (Pad)", BindUpshift);
    add_pad_binding("downshift_pad", "Downshift (Pad)", BindDownshift);
    add_pad_binding("dab_pad", "Sit/Dab (Pad)", BindDab);
    add_pad_binding("back_up_pad", "Back up (Pad)", BindBackUp);
    add_pad_binding("lean_forward_pad", "Lean Forward (Pad)", BindLeanForward);
    add_pad_binding("lean_backward_pad", "Lean Backward (Pad)", BindLeanBackward);
    // Read from older files, never written.
    add_choice("use_fbo", "Use Framebuffer Objects", &g.use_fbo, k_no_yes, false).written = false;
}

// Reads "%d" as a whole int: a value that does not start with a number, or does not fit, does not
// read.
bool read_int(const char* text, int& out) {
    // errno is cleared so that an ERANGE left by an earlier call is not taken for this one.
    // "12abc" reads as 12, because trailing text is ignored. "abc" fails because end == text.
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// "%f" writes six decimals, so 110 is stored as "110.000000". The 512-byte buffer holds even the
// largest double written in this form.
std::string format_double(double v) {
    char buffer[512];
    snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

} // namespace

int settings_count() {
    build_registry();
    return static_cast<int>(g_registry.size());
}

// i must lie in 0..settings_count()-1.
Setting& setting_at(int i) {
    build_registry();
    return g_registry[static_cast<size_t>(i)];
}

// A linear scan; the first entry with an equal key wins.
Setting* setting_find(const char* key) {
    build_registry();
    if (!key) return nullptr;
    for (Setting& s : g_registry)
        if (s.key == key) return &s;
    return nullptr;
}

Setting* setting_find_label(const char* label) {
    build_registry();
    // A null or empty label finds nothing, so unlabelled entries such as "track" or the integers
    // can never match.
    if (!label || !label[0]) return nullptr;
    for (Setting& s : g_registry)
        if (s.label == label) return &s;
    return nullptr;
}

void settings_reset() {
    build_registry();
    // Resets the values in place. Option lists and pointers are kept; only the held texts are
    // cleared below.
    g_settings = Settings{};
    for (Setting& s : g_registry)
        s.held.clear();
}

// Example: fov 200 becomes 170, and third_person_distance 2 becomes its minimum 5. Infinity is
// clamped the same way; NaN and non-number entries are ignored.
void setting_set_number(Setting& s, double value) {
    if (s.kind != SettingKind::Number || std::isnan(value)) return;
    *s.number = value < s.minimum ? s.minimum : value > s.maximum ? s.maximum : value;
}

// Wraps in both directions. With three options, -1 gives ((-1 % 3) + 3) % 3 = 2 and 3 gives 0. An
// empty list leaves the field unchanged.
void setting_set_choice(Setting& s, int index) {
    if (s.kind != SettingKind::Choice || s.options.empty()) return;
    int n = static_cast<int>(s.options.size());
    *s.choice = ((index % n) + n) % n;
}

std::string setting_choice_text(const Setting& s) {
    if (s.kind != SettingKind::Choice) return "";
    if (s.options.empty()) return s.held;
    int i = *s.choice;
    // An out-of-range stored index is shown as the first option, but the field itself is not
    // changed.
    if (i < 0 || i >= static_cast<int>(s.options.size())) i = 0;
    return s.options[static_cast<size_t>(i)];
}

void setting_set_options(Setting& s, const std::vector<std::string>& options) {
    if (s.kind != SettingKind::Choice) return;
    // The text is taken before the list is replaced, because afterwards the old index would name a
    // different option.
    std::string text = setting_choice_text(s);
    s.options = options;
    s.held.clear();
    *s.choice = 0;
    // When the new list is also empty, the choice is 0 and the text is parked in held again.
    if (options.empty()) {
        s.held = text;
        return;
    }
    // Example: held "blue" found at position 2 sets the choice to 2. A text that is not found
    // leaves the choice at 0.
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i] == text) {
            *s.choice = static_cast<int>(i);
            break;
        }
}

bool settings_set_options(const char* key, const std::vector<std::string>& options) {
    Setting* s = setting_find(key);
    if (!s || s->kind != SettingKind::Choice) return false;
    setting_set_options(*s, options);
    return true;
}

bool setting_read(Setting& s, const char* value) {
    if (!value) return false;
    switch (s.kind) {
    case SettingKind::Choice:
        if (s.options.empty()) {
            // Before the option list exists, any text up to k_setting_line_length characters is
            // kept and counts as read.
            s.held.assign(value, strnlen(value, k_setting_line_length));
            return true;
        }
        for (size_t i = 0; i < s.options.size(); ++i)
            if (s.options[i] == value) {
                *s.choice = static_cast<int>(i);
                return true;
            }
        return false;
    case SettingKind::Number: {
        double v = 0;
        // "%lf" also accepts "inf", which setting_set_number then clamps to the maximum.
        if (sscanf(value, "%lf", &v) != 1 || std::isnan(v)) return false;
        setting_set_number(s, v);
        return true;
    }
    case SettingKind::Text: {
        size_t limit = static_cast<size_t>(s.max_length);
        // Scanning at most limit + 1 characters is enough to tell whether the value is too long.
        // With limit 3, "1234" becomes "123", or is refused when reject_long is set.
        size_t length = strnlen(value, limit + 1);
        if (length > limit) {
            if (s.reject_long) return false;
            length = limit;
        }
        s.text->assign(value, length);
        return true;
    }
    case SettingKind::Integer:
        return read_int(value, *s.integer);
    case SettingKind::Binding:
        // Any string parses to some binding, so reading a binding never fails.
        binding_parse(*s.binding, value);
        return true;
    }
    return false;
}

std::string setting_value_text(const Setting& s) {
    switch (s.kind) {
    case SettingKind::Choice:
        return setting_choice_text(s);
    case SettingKind::Number:
        return format_double(*s.number);
    case SettingKind::Text:
        return *s.text;
    case SettingKind::Integer:
        // to_string prints an int the same way as "%d", so read_int reads it back.
        return std::to_string(*s.integer);
    case SettingKind::Binding:
        return binding_text(*s.binding);
    }
    return "";
}

bool binding_bound(const Binding& b) {
    // Either name counts as bound. binding_text gives "" for an unbound binding, which is why such
    // a binding is not written.
    return !b.key_name.empty() || !b.axis_name.empty();
}

void binding_parse(Binding& b, const char* value) {
    while (*value == ' ')
        ++value;
    // Clears the binding first, so a calibration or name from the earlier value does not survive.
    b = Binding{};
    // A leading "(" only counts as an axis when a ")" follows and two numbers read. "(k)x" fails
    // the "%f" and falls through to the key form below.
    const char* close = value[0] == '(' ? strchr(value, ')') : nullptr;
    float lo = 0, hi = 0;
    if (close && sscanf(value, "(%f,%f)", &lo, &hi) == 2) {
        // A calibration that is not a finite number (a hand-edited "nan") would turn every reading
        // of the axis into NaN; such an axis keeps the plain 0..1 range instead.
        if (std::isfinite(lo) && std::isfinite(hi)) {
            b.axis_min = lo;
            b.axis_max = hi;
        }
        // Everything after the ")" becomes the name, including spaces: "(-1.000000,1.000000)axis"
        // gives min -1, max 1 and the name "axis".
        b.axis_name = close + 1;
    } else if (strncmp(value, "(k)", 3) == 0) {
        b.key_name = value + 3;
    } else {
        b.key_name = value;
    }
}

std::string binding_text(const Binding& b) {
    // The axis form comes first, so a binding with both names set is written as an axis. Its text
    // parses back through binding_parse.
    if (!b.axis_name.empty()) {
        char range[256];
        snprintf(range, sizeof range, "(%f,%f)", static_cast<double>(b.axis_min),
                 static_cast<double>(b.axis_max));
        return range + b.axis_name;
    }
    if (!b.key_name.empty()) return "(k)" + b.key_name;
    return "";
}

namespace {

// Columns are the levels 0 to 5.
struct StabilityRow {
    // A member pointer into Settings, so it also reaches fields inherited from SetupMenu.
    double Settings::*field;
    double level[6];
};
// Fifteen rows, each with the values at levels 0 through 5.
const StabilityRow k_stability_table[] = {
    {&Settings::leveling, {20, 20, 20, 20, 20, 20}},
    {&Settings::roll_damping, {40, 50, 60, 70, 75, 80}},
    {&Settings::roll_limit_angle, {90, 45, 45, 40, 35, 35}},
    {&Settings::roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&Settings::steering_damping, {45, 45, 45, 45, 45, 45}},
    {&Settings::steering_strength, {75, 75, 75, 75, 75, 75}},
    {&Settings::direct_steering, {1, 1, 1, 1, 1, 0}},
    {&Settings::max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&Settings::slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&Settings::slow_damping_factor, {1, 1, 1.5, 2, 2, 2}},
    {&Settings::land_damping_falloff, {0, 0.125, 0.25, 0.25, 0.25, 0.25}},
    {&Settings::land_damping_factor, {1, 1.5, 2, 2, 2, 2}},
    {&Settings::full_lock_speed, {10, 10, 10, 10, 10, 10}},
    {&Settings::restricted_lock_speed, {50, 50, 50, 50, 50, 50}},
    {&Settings::restricted_lock, {45, 15, 10, 5, 5, 5}},
};

// The twelve graphics settings, with their values per preset (choices by option index).
struct PresetRow {
    const char* key;
    double value[GraphicsPresetCount];
};
// Choice rows hold option indices, for example ground_texture_dim 1 = "64x64". Number rows hold
// the values themselves.
const PresetRow k_preset_table[] = {
    {"ground_detail", {70, 50, 70, 90}},
    {"ground_texture_detail", {9, 7, 9, 10}},
    {"ground_texture_dim", {1, 1, 2, 3}},
    {"ground_mipmaps", {1, 1, 1, 1}},
    {"texture_compress", {0, 1, 1, 0}},
    {"render_texture", {RenderSoftware, RenderHardwareDirect, RenderShadersDirect, RenderShadersDirect}},
    {"use_shader", {1, 0, 1, 1}},
    {"model_detail", {50, 25, 50, 75}},
    {"model_texture_detail", {9, 7, 9, 10}},
    {"roost_density", {1000, 0, 1000, 1000}},
    {"lens_flare", {1, 0, 1, 1}},
    {"reflections", {1, 0, 1, 1}},
};

} // namespace

void stability_apply(double stability) {
    // Maps 0..100 onto 0..5. Example: stability 50 gives x = 2.5, n = 2 and f = 0.5, so
    // roll_damping = 60 + 0.5 * (70 - 60) = 65.
    double x = stability * 5 * 0.01;
    if (!(x >= 0)) x = 0; // NaN too
    if (x > 5) x = 5;
    int n = static_cast<int>(std::floor(x));
    // At x = 5, n is capped at 4 and f becomes 1, so the top level uses level[5] without reading
    // past the row.
    n = n > 4 ? 4 : n;
    double f = x - n;
    for (const StabilityRow& row : k_stability_table) {
        double v = row.level[n] + f * (row.level[n + 1] - row.level[n]);
        // Through the registry, so the value meets the same clamp as one read from a file.
        for (int i = 0; i < settings_count(); ++i) {
            Setting& s = setting_at(i);
            if (s.number == &(g_settings.*row.field)) {
                setting_set_number(s, v);
                break;
            }
        }
    }
}

void graphics_preset_apply(GraphicsPreset preset) {
    // Out-of-range presets, including GraphicsPresetCount, do nothing.
    if (preset < 0 || preset >= GraphicsPresetCount) return;
    for (const PresetRow& row : k_preset_table) {
        Setting* s = setting_find(row.key);
        if (s->kind == SettingKind::Number)
            setting_set_number(*s, row.value[preset]);
        else
            setting_set_choice(*s, static_cast<int>(row.value[preset]));
    }
}

int graphics_preset_current() {
    // Returns the first preset whose twelve values all compare exactly equal, with choice indices
    // widened to double. The record's defaults give -1: roost_density 250 matches none of 1000, 0,
    // 1000 and 1000.
    for (int p = 0; p < GraphicsPresetCount; ++p) {
        bool equal = true;
        for (const PresetRow& row : k_preset_table) {
            const Setting* s = setting_find(row.key);
            double v = s->kind == SettingKind::Number ? *s->number : *s->choice;
            if (v != row.value[p]) equal = false;
        }
        if (equal) return p;
    }
    return -1;
}

std::string settings_bike_name() {
    const Setting* s = setting_find("bike");
    std::string name = setting_choice_text(*s);
    // The name is empty only when the bike list is empty and nothing is held; the first bike's
    // name is then used.
    return name.empty() ? std::string(bike_info_at(0).name) : name;
}

void server_history_push(const std::string& name) {
    // Only the top entry is compared. Shifting down moves every entry one place and drops the last
    // one, at index 15.
    if (name.empty() || name == g_settings.server_history[0]) return;
    for (int i = k_server_history - 1; i > 0; --i)
        g_settings.server_history[i] = g_settings.server_history[i - 1];
    g_settings.server_history[0] = name;
}
