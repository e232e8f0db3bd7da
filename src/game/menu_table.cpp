/*
 * Builds every menu page from the registered settings, the track, demo and series lists and the
 * control records, and holds the actions, change hooks and side texts those widgets call.
 * menus_build resets the menus, copies the names into this file's string vectors (which choice
 * widgets and page lists keep pointers to), seeds the stability value and then runs each build
 * step in turn. Setting widgets take the setting's own value, index and text pointers, so edits
 * land in the setting and the hooks then pass the change on to the viewed local rider. The
 * multiplayer and series-event pages rebuild their tails on open or pick, first cutting back to
 * their fixed leading items.
 */
#include "game/menu_table.h"

#include "base/messages.h"
#include "game/command_line.h"
#include "game/content.h"
#include "game/demo_control.h"
#include "game/main_loop.h"
#include "game/menu_actions.h"
#include "game/race_start.h"
#include "game/settings.h"
#include "game/setups.h"
#include "game/startup.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/series.h"
#include "render/gl_caps.h"
#include "sim/bike_info.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "track/terrain.h"
#include "ui/capture.h"
#include "ui/controls.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Lists the pages show that are not settings' own option lists.
std::vector<std::string> g_track_names;
// Pages keep pointers to these vectors, so they must outlive the pages and are only refilled in
// menus_build, before the pages are rebuilt.
std::vector<std::string> g_demo_names;
std::vector<std::string> g_series_names;
// One entry per recent-server row; a row widget's arg indexes this vector, and multiplayer_open
// rebuilds it each time.
std::vector<std::string> g_server_rows;
// Index of the series whose event page is shown; -1 until one is picked, and series_event does
// nothing then.
int g_series_chosen = -1;
// The stability value last seen, so stability_apply runs only when the whole-number part changes.
double g_stability_before = 0;

// Null unless the viewed slot is in range and its kind is Local; the setup hooks then change only
// the settings and touch no rider.
Rider* viewed_local_rider() {
    if (g_viewed_slot < 0 || g_viewed_slot >= k_max_riders) return nullptr;
    const RiderSlot& slot = g_slots[static_cast<size_t>(g_viewed_slot)];
    return slot.kind == Local ? slot.rider : nullptr;
}

// Buttons that lead to a page pass its number as target; buttons that only act pass -1 with an
// action.
Widget button(const char* label, int target = -1, WidgetAction action = nullptr) {
    Widget w;
    w.kind = WidgetButton;
    w.label = label;
    w.target = target;
    w.action = action;
    return w;
}

Widget line(const std::string& text) {
    Widget w;
    w.kind = WidgetLine;
    w.label = text;
    return w;
}

// A widget bound to the registered setting with this menu label.
Widget setting_widget(const char* label, WidgetHook changed = nullptr) {
    // A label with no registered setting is logged and becomes an inert line. The widget still
    // keeps its place on the page, so later item indexes do not move.
    Widget w;
    w.label = label;
    Setting* s = setting_find_label(label);
    if (!s) {
        log_printf("Menu item '%s' has no setting\n", label);
        w.kind = WidgetLine;
        return w;
    }
    // Choice, number and text widgets share the setting's storage, so a menu edit is the setting's
    // new value without any copying back.
    switch (s->kind) {
    case SettingKind::Choice:
        w.kind = WidgetChoice;
        w.index = s->choice;
        w.options = &s->options;
        break;
    case SettingKind::Number:
        w.kind = WidgetNumber;
        w.value = s->number;
        w.step = s->step;
        w.minimum = s->minimum;
        w.maximum = s->maximum;
        break;
    case SettingKind::Text:
        w.kind = WidgetText;
        w.text = s->text;
        w.max_length = s->max_length;
        // The text cursor starts after the last character.
        w.cursor = static_cast<int>(s->text->size());
        break;
    default:
        w.kind = WidgetLine;
        break;
    }
    w.changed = changed;
    return w;
}

// Items are appended in call order, so a widget's index on its page is the order of the add calls;
// server_row_pick depends on this.
void add(int menu, const Widget& w) {
    menu_page(menu).items.push_back(w);
}

// --- actions ---

void start_new_race(MenuContext& context, Widget&) {
    menu_start_new_race(context);
}

void start_time_trial(MenuContext& context, Widget&) {
    menu_start_time_trial(context);
}

// An out-of-range choice is ignored. Example: folder "tracks/hill" stores "hill"; a folder with no
// slash is stored whole.
void track_changed(Widget&) {
    if (g_track_menu_choice < 0 || g_track_menu_choice >= static_cast<int>(g_tracks.size())) return;
    // The configuration keeps the folder's last part, as --track names it.
    const std::string& folder = g_tracks[static_cast<size_t>(g_track_menu_choice)].folder;
    size_t slash = folder.rfind('/');
    g_settings.track = slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// The whole bike setup onto the viewed local rider (refused while the bike moves).
void setup_number_changed(Widget&) {
    // g_setup_menu is refreshed from the settings even with no local rider viewed, so it always
    // matches the menu.
    setup_menu_from_settings(g_setup_menu);
    if (Rider* rider = viewed_local_rider())
        apply_setup(*rider, g_setup_menu, SetupApplyContext{g_loop.server_in_use, clock_seconds()});
}

void stability_changed(Widget& w) {
    // Example: 2.3 to 2.7 keeps the floor at 2 and skips stability_apply; 2.7 to 3.1 crosses to 3
    // and applies. The whole setup is then applied either way.
    if (std::floor(*w.value) != std::floor(g_stability_before)) stability_apply(*w.value);
    g_stability_before = *w.value;
    setup_number_changed(w);
}

// The flags take effect on the viewed local rider at once, moving or not.
void setup_flag_changed(Widget&) {
    // Unlike the number hooks, this path sets each flag on its own. Arcade physics stays off
    // whenever a server is in use, whatever the menu shows.
    setup_menu_from_settings(g_setup_menu);
    Rider* rider = viewed_local_rider();
    if (!rider) return;
    const SetupMenu& m = g_setup_menu;
    setup_set_arcade(*rider, m.arcade == 1 && !g_loop.server_in_use);
    setup_set_flag(*rider, FrontAntilock, m.front_brake == 1);
    setup_set_flag(*rider, RearAntilock, m.rear_brake == 1);
    // Stop Wheelies choice 1 is both wheels, 2 the front only, and any other value off.
    setup_set_stop_wheelies(*rider, m.stop_wheelies == 1   ? StopWheeliesBoth
                                    : m.stop_wheelies == 2 ? StopWheeliesFrontOnly
                                                           : StopWheeliesOff);
    setup_set_flag(*rider, AutoShift, m.auto_shift == 1);
    setup_set_flag(*rider, DabWhenStopped, m.auto_dab == 1);
    setup_set_flag(*rider, RealignAfterFall, m.auto_align == 1);
}

// A new bike: its own list of bike graphics, the first chosen. The next race set-up builds the rider
// anew from the changed setup.
void bike_changed(Widget&) {
    // Only the settings change here; the rider on the track keeps its bike until the next race
    // set-up.
    setup_bike_chosen();
}

// w.arg picks the unit conversion (1 to 7, set from the suspension knob table); any other arg
// shows nothing. A widget with no value converts 0.
std::string converted(const Widget& w) {
    const BikeInfo& info = bike_info_find(settings_bike_name().c_str());
    char text[64] = "";
    double v = w.value ? *w.value : 0;
    switch (w.arg) {
    case 1:
        return bike_display_fork_spring(info, v, text, sizeof text);
    case 2:
        return bike_display_shock_spring(info, v, text, sizeof text);
    case 3:
        return bike_display_fork_preload(info, v, text, sizeof text);
    case 4:
        return bike_display_fork_oil_level(info, v, text, sizeof text);
    case 5:
        return bike_display_shock_preload(info, v, text, sizeof text);
    case 6:
        return bike_display_front_sprocket(info, v, text, sizeof text);
    case 7:
        return bike_display_rear_sprocket(info, v, text, sizeof text);
    default:
        return "";
    }
}

// w.arg is the preset index set in build_graphics, 0 up to GraphicsPresetCount - 1.
void preset(MenuContext&, Widget& w) {
    graphics_preset_apply(static_cast<GraphicsPreset>(w.arg));
}

// Does nothing without a window or with a mode index outside g_video_modes. The "Windowed" entry
// takes the configured xres and yres with flag 0; every other mode uses its own size with flag
// 512.
void switch_video_mode(MenuContext&, Widget&) {
    if (!g_window) return;
    int mode = g_settings.video_mode;
    if (mode < 0 || mode >= static_cast<int>(g_video_modes.size())) return;
    const VideoMode& m = g_video_modes[static_cast<size_t>(mode)];
    if (m.name == "Windowed")
        window_set_mode(g_window, g_settings.xres, g_settings.yres, 0);
    else
        window_set_mode(g_window, m.width, m.height, 512);
}

// Shader programs need both vertex and fragment shaders and at least two texture units.
bool shaders_available() {
    return g_gl_caps.has_vertex_shader && g_gl_caps.has_fragment_shader && g_gl_caps.texture_units >= 2;
}

std::string shaders_aside(const Widget&) {
    return shaders_available() ? "Available" : "Not Available";
}

// The ground method chosen: software always works; the others draw into textures by the card and
// the shader methods also need shader programs.
std::string terrain_method_aside(const Widget&) {
    // Relies on the order of the method enum. Software is always available; a method below
    // RenderShadersCopy needs framebuffer objects only; RenderShadersCopy and any method above it
    // also need shaders_available().
    int method = g_settings.render_texture;
    bool ok = method == RenderSoftware ||
              (g_gl_caps.has_framebuffer_object && (method < RenderShadersCopy || shaders_available()));
    return ok ? "Available" : "Not Available";
}

// The capture flag is true only when capture is running on this very record, so only the row being
// captured shows its capture state.
std::string control_shown(const Widget& w) {
    const ControlRecord& r = control_record(static_cast<ControlId>(w.arg));
    return control_binding_text(r, capture_active() && capture_record() == &r);
}

// Capture is timed by the menu context's clock.
void control_capture(MenuContext& context, Widget& w) {
    capture_start(control_record(static_cast<ControlId>(w.arg)), context.clock);
}

void multiplayer_connect(MenuContext&, Widget&) {
    // The name goes into the server history before the message, so the next multiplayer_open lists
    // it as a recent row.
    server_history_push(g_settings.server_name);
    // Seam: the network client connects to g_settings.server_name here.
    add_messagef("Multiplayer is not available in this version");
}

void multiplayer_restart(MenuContext&, Widget&) {
    // Seam: the network client asks the server for a restart here.
}

// items[3] is the Server text field, the fourth item added in build_multiplayer; its cursor moves
// to the end of the picked name. Reordering that page's first four items breaks this.
void server_row_pick(MenuContext&, Widget& w) {
    if (w.arg < 0 || w.arg >= static_cast<int>(g_server_rows.size())) return;
    g_settings.server_name = g_server_rows[static_cast<size_t>(w.arg)];
    Widget& field = menu_page(MenuMultiplayer).items[3];
    field.cursor = static_cast<int>(g_settings.server_name.size());
}

// Cutting back to the four fixed items (Back, Connect, Request Restart, Server) stops rows from
// piling up on each reopen. Empty history names are skipped, and the heading appears only if at
// least one row follows.
void multiplayer_open() {
    MenuPage& page = menu_page(MenuMultiplayer);
    page.items.resize(4);
    g_server_rows.clear();
    for (const std::string& name : g_settings.server_history)
        if (!name.empty()) g_server_rows.push_back(name);
    if (!g_server_rows.empty()) page.items.push_back(line("Recent servers:"));
    for (size_t i = 0; i < g_server_rows.size(); ++i) {
        Widget row;
        row.kind = WidgetRow;
        row.label = g_server_rows[i];
        row.arg = static_cast<int>(i);
        row.action = server_row_pick;
        page.items.push_back(row);
    }
    page.items.push_back(line("Slot  Ping  No.  Bike  Name"));
    // Seam: the network client's player list fills the rows below the columns while connected.
}

// The menu closes before playback starts; a failed start is only logged.
void demo_pick(MenuContext& context, int index) {
    if (index < 0 || index >= static_cast<int>(g_demos.size())) return;
    menu_switch(context, -1);
    if (!playback_start(g_demos[static_cast<size_t>(index)].path.c_str(), g_settings.playback_mode))
        log_printf("Playback: the demo's track could not be loaded\n");
}

constexpr int k_series_buttons = 4; // Back, Enter, Practice, Reset Points; the standings follow

// The standings under the series page's buttons: the heading, the columns and one line per rider.
void series_page_fill(int index) {
    // Cuts the page back to its buttons so each refill replaces the standings. An invalid index
    // leaves only the buttons.
    MenuPage& page = menu_page(MenuSeriesEvent);
    if (page.items.size() > k_series_buttons) page.items.resize(k_series_buttons);
    if (index < 0 || index >= static_cast<int>(g_series.size())) return;
    SeriesStandings standings;
    series_standings(g_series[static_cast<size_t>(index)], g_settings.number.c_str(), standings);
    page.items.push_back(line(standings.heading));
    std::string columns = "No.   Total";
    for (const SeriesRound& round : standings.rounds)
        columns += std::string("  ") + round.label;
    page.items.push_back(line(columns));
    // "%-5s %5d" gives 11 characters, matching "No.   Total"; example: number "12", total 45 gives
    // "12" and seven spaces then "45".
    for (const SeriesStandingsRow& row : standings.rows) {
        char text[64];
        snprintf(text, sizeof text, "%-5s %5d", row.number, static_cast<int>(row.total));
        std::string shown = text;
        for (const std::string& cell : row.cells)
            shown += "  " + cell;
        page.items.push_back(line(shown));
    }
}

// The title is set and the standings filled before the switch, so the page opens complete.
void series_pick(MenuContext& context, int index) {
    if (index < 0 || index >= static_cast<int>(g_series_names.size())) return;
    g_series_chosen = index;
    menu_page(MenuSeriesEvent).title = g_series_names[static_cast<size_t>(index)];
    series_page_fill(index);
    menu_switch(context, MenuSeriesEvent);
}

// Stored in the event buttons' arg; series_event compares w.arg against these values.
enum SeriesButton { SeriesEnter, SeriesPractice, SeriesResetPoints };

// Reset Points refills the standings and stays on the page. Practice is allowed while an event of
// this series is running, but Enter is not. The second argument is true only for Enter.
void series_event(MenuContext& context, Widget& w) {
    if (g_series_chosen < 0) return;
    if (w.arg == SeriesResetPoints) {
        series_reset_points(g_series_chosen);
        series_page_fill(g_series_chosen);
        return;
    }
    // An event of this series already being raced is not entered again.
    if (w.arg == SeriesEnter && g_series_current.series == g_series_chosen) return;
    menu_switch(context, -1);
    if (!game_start_series_event(g_series_chosen, w.arg == SeriesEnter))
        log_printf("Series: no event to start, or its track could not be loaded\n");
}

// Alpha is clamped to 0..1 from 10 - clock. Example: clock 9 or earlier gives 1, clock 9.5 gives
// 0.5, and clock 10 on gives 0, so the notice fades out within the tenth second.
std::vector<MenuNote> main_notes(double clock) {
    float a = static_cast<float>(std::fmin(1.0, std::fmax(0.0, 10 - clock)));
    MenuNote first{"Although this software depicts real objects and places, it is not"};
    MenuNote second{"endorsed by or affiliated with any of the subjects depicted."};
    first.a = second.a = a;
    return {first, second};
}

// Built on each call, so the preset line follows the current settings.
std::vector<MenuNote> graphics_notes(double) {
    return {MenuNote{graphics_current_settings_text()},
            MenuNote{"Some settings will not take effect until next restart"},
            MenuNote{"Driver info: " + g_gl_caps.gl_vendor},
            MenuNote{g_gl_caps.gl_renderer + " " + g_gl_caps.gl_version}};
}

// The warning appears only in editor mode with the terrain_modified flag under mask 4 set.
std::vector<MenuNote> exit_notes(double clock) {
    std::vector<MenuNote> notes = {MenuNote{"Korvane"},
                                   MenuNote{"Press any key to exit or ESC to keep playing"}};
    if (g_launch.editor && (g_terrain.terrain_modified & 4)) {
        MenuNote warning{"Track has been modified since last save!  Think about it!!!", 1, 0, 0, 1};
        // Blinks with a period of 0.5 s, showing only in the later half. Example: clock 1.3 gives
        // 2.6, fraction 0.6, shown; clock 1.1 gives fraction 0.2, hidden.
        double fraction = 2 * clock - std::floor(2 * clock);
        if (!(fraction > 0.5)) warning.a = 0;
        notes.push_back(warning);
    }
    return notes;
}

// The buttons appear in this order; each one opens the page named by its target.
void build_main() {
    MenuPage& p = menu_page(MenuMain);
    p.notes = main_notes;
    add(MenuMain, button("New Race", MenuNewRace));
    add(MenuMain, button("Playback Race", MenuPlayback));
    add(MenuMain, button("Points Series", MenuSeries));
    add(MenuMain, button("Time Trial", MenuTimeTrial));
    add(MenuMain, button("Multiplayer", MenuMultiplayer));
    add(MenuMain, button("Bike Setup", MenuBikeSetup));
    add(MenuMain, button("Graphics/Sound Setup", MenuGraphics));
    add(MenuMain, button("Customize Controls", MenuControls));
    add(MenuMain, button("Quit", MenuExit));
}

// New Race and Time Trial both build this widget on the same index, so a track chosen on one page
// shows on the other.
Widget track_choice() {
    Widget w;
    w.kind = WidgetChoice;
    w.label = "Track";
    w.index = &g_track_menu_choice;
    w.options = &g_track_names;
    w.chooser = true;
    w.chooser_title = "Choose Track";
    w.changed = track_changed;
    return w;
}

// Start carries the start mark; the gate widgets are labelled "Gate 1" to "Gate k_gate_choices"
// and must match the registered setting labels.
void build_new_race() {
    MenuPage& p = menu_page(MenuNewRace);
    p.title = "New Race";
    p.units = 40;
    add(MenuNewRace, button("Back to Main Menu", MenuMain));
    Widget start = button("Start", -1, start_new_race);
    start.start = true;
    add(MenuNewRace, start);
    add(MenuNewRace, track_choice());
    for (const char* label : {"Record Demo", "Robot Skill", "Minutes", "Laps"})
        add(MenuNewRace, setting_widget(label));
    for (int i = 0; i < k_gate_choices; ++i) {
        char label[16];
        snprintf(label, sizeof label, "Gate %d", i + 1);
        add(MenuNewRace, setting_widget(label));
    }
}

// list.first is the item index where the name rows begin: after Back and Playback Mode on the
// playback page, and after Back on the series page. menu_list_fill then appends the names.
void build_lists() {
    MenuPage& playback = menu_page(MenuPlayback);
    playback.title = "Playback Race";
    playback.units = 36;
    playback.items.push_back(button("Back to Main Menu", MenuMain));
    playback.items.push_back(setting_widget("Playback Mode"));
    playback.list.first = 2;
    playback.list.names = &g_demo_names;
    playback.list.pick = demo_pick;
    menu_list_fill(playback);

    MenuPage& series = menu_page(MenuSeries);
    series.title = "Points Series";
    series.units = 36;
    series.items.push_back(button("Back to Main Menu", MenuMain));
    series.list.first = 1;
    series.list.names = &g_series_names;
    series.list.pick = series_pick;
    menu_list_fill(series);

    // Only the four buttons are added here; series_page_fill appends the standings after them when
    // a series is picked.
    MenuPage& event = menu_page(MenuSeriesEvent);
    add(MenuSeriesEvent, button("Back to Points Series List", MenuSeries));
    Widget enter = button("Enter Next Event", -1, series_event);
    enter.arg = SeriesEnter;
    add(MenuSeriesEvent, enter);
    Widget practice = button("Practice Next Event", -1, series_event);
    practice.arg = SeriesPractice;
    add(MenuSeriesEvent, practice);
    Widget reset = button("Reset Points", -1, series_event);
    reset.arg = SeriesResetPoints;
    add(MenuSeriesEvent, reset);
    (void)event;
}

void build_time_trial() {
    MenuPage& p = menu_page(MenuTimeTrial);
    p.title = "Time Trial";
    add(MenuTimeTrial, button("Back to Main Menu", MenuMain));
    Widget start = button("Start", -1, start_time_trial);
    start.start = true;
    add(MenuTimeTrial, start);
    add(MenuTimeTrial, track_choice());
    add(MenuTimeTrial, setting_widget("Ghost Fade Distance"));
    add(MenuTimeTrial, setting_widget("Backing Up Aborts Attempt"));
}

void build_bike_setup() {
    MenuPage& p = menu_page(MenuBikeSetup);
    p.title = "Bike Setup";
    p.units = 36;
    add(MenuBikeSetup, button("Back to Main Menu", MenuMain));
    add(MenuBikeSetup, button("Suspension and Gearing", MenuSuspension));
    add(MenuBikeSetup, button("Advanced Stability Setup", MenuStability));
    // Changing the bike runs bike_changed, which picks that bike's first graphics.
    Widget bike = setting_widget("Bike", bike_changed);
    bike.chooser = true;
    bike.chooser_title = "Choose Bike";
    add(MenuBikeSetup, bike);
    add(MenuBikeSetup, setting_widget("Name"));
    add(MenuBikeSetup, setting_widget("Number"));
    const char* textures[][2] = {{"Riding Gear", "Choose Riding Gear"},
                                 {"Helmet", "Choose Helmet"},
                                 {"Bike Graphics", "Choose Bike Graphics"},
                                 {"Wheel Graphics", "Choose Wheel Graphics"}};
    for (auto& t : textures) {
        Widget w = setting_widget(t[0]);
        w.chooser = true;
        w.chooser_title = t[1];
        add(MenuBikeSetup, w);
    }
    // Stability gets its own hook, which calls stability_apply before the usual setup path.
    add(MenuBikeSetup, setting_widget("Stability", stability_changed));
    for (const char* label :
         {"Auto Clutch RPMs", "Braking Torque (Front)", "Braking Torque (Rear)", "Max Dab Speed (MPH)"})
        add(MenuBikeSetup, setting_widget(label, setup_number_changed));
    for (const char* label : {"Arcade Physics", "Front Brake", "Rear Brake", "Stop Wheelies",
                              "Automatic Shifting", "Dab When Stopped"})
        add(MenuBikeSetup, setting_widget(label, setup_flag_changed));
    add(MenuBikeSetup, setting_widget("Sticky Sit/Dab"));
    add(MenuBikeSetup, setting_widget("Realign After Fall", setup_flag_changed));
    add(MenuBikeSetup, setting_widget("Reversed Steering"));
    add(MenuBikeSetup, setting_widget("Lean Indicator"));

    MenuPage& s = menu_page(MenuSuspension);
    s.title = "Suspension and Gearing";
    s.units = 36;
    add(MenuSuspension, button("Back to Bike Setup Menu", MenuBikeSetup));
    // converted selects the unit case in converted(); 0 leaves the knob without a side text.
    struct Knob {
        const char* label;
        int converted;
    };
    const Knob knobs[] = {{"Fork High Speed Compression Damping", 0},
                          {"Fork Low Speed Compression Damping", 0},
                          {"Fork High Speed Rebound Damping", 0},
                          {"Fork Low Speed Rebound Damping", 0},
                          {"Fork Spring Rate", 1},
                          {"Fork Preload", 3},
                          {"Fork Oil Level", 4},
                          {"Shock High Speed Compression Damping", 0},
                          {"Shock Low Speed Compression Damping", 0},
                          {"Shock High Speed Rebound Damping", 0},
                          {"Shock Low Speed Rebound Damping", 0},
                          {"Shock Spring Rate", 2},
                          {"Shock Preload", 5},
                          {"Countershaft Sprocket", 6},
                          {"Rear Sprocket", 7},
                          {"Rider Vertical Spring", 0},
                          {"Rider Vertical Damping", 0},
                          {"Rider Forward Spring", 0},
                          {"Rider Forward Damping", 0},
                          {"Rider Mass Distribution", 0}};
    for (const Knob& k : knobs) {
        Widget w = setting_widget(k.label, setup_number_changed);
        if (k.converted) {
            w.arg = k.converted;
            w.aside = converted;
        }
        add(MenuSuspension, w);
    }

    MenuPage& a = menu_page(MenuStability);
    a.title = "Advanced Stability Setup";
    add(MenuStability, button("Back to Bike Setup Menu", MenuBikeSetup));
    for (const char* label :
         {"Leveling", "Roll Damping", "Roll Limit Angle", "Roll Limit Factor", "Steering Damping",
          "Steering Strength", "Max Steering Force", "Direct Steering", "Slow Damping Speed",
          "Slow Damping Factor", "Landing Damping Falloff", "Landing Damping Factor", "Full Lock Speed",
          "Restricted Lock Speed", "Restricted Lock Angle"})
        add(MenuStability, setting_widget(label, setup_number_changed));
}

void build_controls() {
    MenuPage& p = menu_page(MenuControls);
    p.title = "Customize Controls";
    p.units = 36;
    add(MenuControls, button("Back to Main Menu", MenuMain));
    // The same arg (the control id) serves both the capture action and the shown binding text.
    for (int id = 0; id < ControlIdCount; ++id) {
        Widget w = button(control_record(static_cast<ControlId>(id)).label, -1, control_capture);
        w.arg = id;
        w.shown = control_shown;
        add(MenuControls, w);
    }
}

void build_graphics() {
    MenuPage& g = menu_page(MenuGraphics);
    g.title = "Graphics/Sound Setup";
    g.units = 36;
    g.notes = graphics_notes;
    add(MenuGraphics, button("Back to Main Menu", MenuMain));
    add(MenuGraphics, button("Advanced Graphics Setup", MenuAdvancedGraphics));
    const char* presets[] = {"Use Compatibility Settings", "Use High FPS Settings", "Use Normal Settings",
                             "Use High Detail Settings"};
    // presets holds the label for each preset index; the button's arg is that index.
    for (int i = 0; i < GraphicsPresetCount; ++i) {
        Widget w = button(presets[i], -1, preset);
        w.arg = i;
        add(MenuGraphics, w);
    }
    add(MenuGraphics, setting_widget("Video Mode"));
    add(MenuGraphics, button("Switch To Selected Mode Now", -1, switch_video_mode));
    for (const char* label :
         {"Hide 1st Person Rider", "Rigid 3rd person camera", "Field Of View", "1st Person Height",
          "1st Person Angle", "3rd Person Height", "3rd Person Distance", "Volume", "Competitor Volume"})
        add(MenuGraphics, setting_widget(label));

    MenuPage& a = menu_page(MenuAdvancedGraphics);
    a.title = "Advanced Graphics Setup";
    add(MenuAdvancedGraphics, button("Back to Graphics/Sound Menu", MenuGraphics));
    for (const char* label : {"Ground Geometric Detail", "Ground Texture Levels", "Ground Texture Resolution",
                              "Enable Ground Mipmaps", "Compress Textures", "Terrain Rendering Method",
                              "Use Shader Programs", "Model Geometric Detail", "Model Texture Detail",
                              "Roost Density", "Enable Lens Flares", "Enable Reflections"}) {
        Widget w = setting_widget(label);
        // Only these two rows get an availability side text; every other row is a plain setting
        // widget.
        if (strcmp(label, "Terrain Rendering Method") == 0) w.aside = terrain_method_aside;
        if (strcmp(label, "Use Shader Programs") == 0) w.aside = shaders_aside;
        add(MenuAdvancedGraphics, w);
    }
}

void build_multiplayer() {
    MenuPage& p = menu_page(MenuMultiplayer);
    p.title = "Multiplayer";
    // on_open rebuilds the rows on each open; calling it once here fills the page before its first
    // opening.
    p.on_open = multiplayer_open;
    add(MenuMultiplayer, button("Back to Main Menu", MenuMain));
    add(MenuMultiplayer, button("Connect", -1, multiplayer_connect));
    add(MenuMultiplayer, button("Request Restart", -1, multiplayer_restart));
    add(MenuMultiplayer, setting_widget("Server"));
    multiplayer_open();
}

void build_chat_and_exit() {
    // The chat line (ui/chat.h) owns menu 16: the main loop hands it the page's keys and drawing, so
    // the page stays empty here.
    menu_page(MenuChat).backdrop = false;

    // The exit page has no items, only its notes.
    MenuPage& exit = menu_page(MenuExit);
    exit.notes = exit_notes;
}

} // namespace

// A negative current preset means the settings match no preset.
std::string graphics_current_settings_text() {
    int current = graphics_preset_current();
    return std::string("Current Settings: ") + (current < 0 ? "Custom" : k_graphics_preset_names[current]);
}

// Built from g_loop's menu fields and its global clock, the clock the menu notes and control
// capture use.
MenuContext loop_menu_context() {
    return MenuContext{g_loop.current_menu, g_loop.selected_item, g_loop.menu_changed, g_loop.quit,
                       g_loop.global_clock};
}

// The name vectors are filled before the pages are built because choice widgets and lists point at
// them. g_stability_before is seeded from the saved setting, so the first stability edit is
// compared against it.
void menus_build() {
    menus_reset();
    g_track_names.clear();
    for (const TrackEntry& t : g_tracks)
        g_track_names.push_back(t.name);
    g_demo_names.clear();
    for (const DemoEntry& d : g_demos)
        g_demo_names.push_back(d.name);
    g_series_names.clear();
    for (const Series& series : g_series)
        g_series_names.push_back(series.name);
    g_stability_before = g_settings.stability;
    build_main();
    build_new_race();
    build_lists();
    build_time_trial();
    build_bike_setup();
    build_controls();
    build_graphics();
    build_multiplayer();
    build_chat_and_exit();
}
