/*
 * Builds the race set-up from the menu settings and launch options and starts races through
 * race_reset. race_setup_context gathers the selected track, the player's identity and two
 * callbacks into a RaceSetupContext; its strings live in function statics and g_player_texts, so
 * its pointers stay valid only until the next call. game_reset_race wraps race_reset and flags a
 * fresh track load on success. The configured race, series events, the start-up race and the warp
 * restart all go through it, with g_lineup or a series line-up.
 */
#include "game/race_start.h"

#include "base/tick.h"
#include "game/command_line.h"
#include "game/content.h"
#include "game/demo_control.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/terrain_settings.h"
#include "platform/clock.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/series.h"
#include "race/timing.h"
#include "render/texture_manager.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "track/track_objects.h"

#include <cmath>
#include <string>

Lineup g_lineup{};

namespace {

// Used with a minutes limit of 0 by the start-up race.
constexpr int32_t k_startup_laps = 1000;

// The player's identity, kept for the set-up's duration.
struct PlayerTexts {
    // Owns the strings that the context's player pointers refer to; each race_setup_context call
    // overwrites them.
    std::string bike, body, head, graphics, wheels;
} g_player_texts;

const char* variant_name(const std::vector<TextureVariant>& list, int choice) {
    // An out-of-range choice or an unnamed variant gives null, which the context passes on as no
    // choice.
    if (choice < 0 || choice >= int(list.size()) || list[size_t(choice)].name.empty()) return nullptr;
    return list[size_t(choice)].name.c_str();
}

void apply_player_setup(Rider& rider) {
    apply_setup(rider, g_setup_menu, SetupApplyContext{g_loop.server_in_use, clock_seconds()});
}

void place_free_camera(const float position[3]) {
    for (int a = 0; a < 3; ++a)
        g_loop.free_camera.position[a] = position[a];
}

} // namespace

void lineup_reset(bool demo) {
    g_lineup = Lineup{};
    if (!demo) g_lineup.codes[0] = LineupRobot;
}

void lineup_rotate(Lineup& lineup) {
    // Rotates right by one: for four slots, codes {1, 2, 3, 4} become {4, 1, 2, 3}.
    int32_t last = lineup.codes[k_max_riders - 1];
    for (int i = k_max_riders - 1; i > 0; --i)
        lineup.codes[i] = lineup.codes[i - 1];
    lineup.codes[0] = last;
}

RaceSetupContext race_setup_context() {
    RaceSetupContext c;
    // Static so that c.wanted_track still points to live text after return; cleared first so an
    // out-of-range choice yields an empty string rather than the previous track.
    static std::string wanted;
    wanted.clear();
    if (g_track_menu_choice >= 0 && g_track_menu_choice < int(g_tracks.size()))
        wanted = g_tracks[size_t(g_track_menu_choice)].folder;
    c.wanted_track = wanted.c_str();
    static std::string longname;
    longname = g_track_menu_choice >= 0 && g_track_menu_choice < int(g_tracks.size())
                   ? g_tracks[size_t(g_track_menu_choice)].name
                   : std::string();
    c.track_options.longname = longname.c_str();
    c.track_options.terrain_method = terrain_method_wanted();
    // Relies on enum order: every render_texture value at or above RenderShadersCopy asks for
    // shader ground.
    c.track_options.shader_ground = g_settings.render_texture >= RenderShadersCopy;

    g_player_texts.bike = settings_bike_name();
    const char* body = variant_name(g_texture_choices.rider_body, g_settings.rider_texture);
    const char* head = variant_name(g_texture_choices.rider_head, g_settings.head_texture);
    const char* graphics = variant_name(g_texture_choices.bike, g_settings.bike_texture);
    const char* wheels = variant_name(g_texture_choices.wheels, g_settings.wheel_texture);
    g_player_texts.body = body ? body : "";
    g_player_texts.head = head ? head : "";
    g_player_texts.graphics = graphics ? graphics : "";
    g_player_texts.wheels = wheels ? wheels : "";
    c.player.plate = g_settings.number.c_str();
    c.player.name = g_settings.name.c_str();
    c.player.bike = g_player_texts.bike.c_str();
    // A variant without a name stays null rather than pointing to an empty string.
    c.player.body = body ? g_player_texts.body.c_str() : nullptr;
    c.player.head = head ? g_player_texts.head.c_str() : nullptr;
    c.player.bike_graphics = graphics ? g_player_texts.graphics.c_str() : nullptr;
    c.player.wheels = wheels ? g_player_texts.wheels.c_str() : nullptr;

    c.practice = g_launch.practice;
    c.learn = g_launch.learn;
    // Graphics are wanted only when a window exists.
    c.graphics = g_window != nullptr;
    c.online = g_loop.online;
    c.now_seconds = clock_seconds();
    c.demo_backups = g_settings.demo_backups;
    c.track_installed = game_track_installed;
    c.apply_player_setup = apply_player_setup;
    c.place_camera = place_free_camera;
    return c;
}

int game_reset_race(const Lineup* lineup, bool playback, bool record, int32_t minutes, int32_t laps,
                    int skill) {
    RaceResetRequest request;
    request.lineup = lineup;
    request.playback = playback;
    request.record = record;
    request.minutes = minutes;
    request.laps = laps;
    request.skill = skill;
    int ok = race_reset(request, race_setup_context());
    if (ok) g_loop.track_just_loaded = true;
    return ok;
}

int game_start_configured_race() {
    // Converts the configured minutes to ticks: minutes * 60 divided by the tick length, truncated
    // by the cast.
    int32_t minutes = int32_t(g_settings.minutes * 60 / k_tick_length);
    return game_reset_race(&g_lineup, false, g_settings.record == ChoiceYes, minutes,
                           int32_t(g_settings.laps), g_settings.skill);
}

namespace {

void series_select_track(int track) {
    // A series chooses its track through the menu choice, which race_setup_context reads when the
    // race is reset.
    g_track_menu_choice = track;
}

int series_reset_race(const Lineup& lineup, int32_t minutes, int32_t laps, int skill) {
    return game_reset_race(&lineup, false, g_settings.record == ChoiceYes, minutes, laps, skill);
}

} // namespace

int game_start_series_event(int series, bool entered) {
    SeriesStartHooks hooks;
    hooks.select_track = series_select_track;
    // Seam: when connected, the network client leaves the server and resets its state here.
    hooks.reset_race = series_reset_race;
    return series_start_next_event(series, entered, hooks);
}

void startup_first_race() {
    // A demo named on the command line: its track becomes the start track and the race plays it.
    bool demo = false;
    std::string demo_track;
    // On success startup_open_demo fills demo_track with the demo's track, which then overrides
    // any start track from the command line.
    if (!g_launch.file_argument.empty() && startup_open_demo(g_launch.file_argument, demo_track)) {
        demo = true;
        g_launch.start_track = demo_track;
    }
    lineup_reset(demo);
    // With no start track and no demo, no race starts, though the line-up has already been reset.
    if (g_launch.start_track.empty()) return;
    game_reset_race(&g_lineup, demo, false, 0, k_startup_laps, g_settings.skill);
}

bool warp_restart_due() {
    const RiderTiming* leader = race_leader_timing();
    // Without a leader, or with a lap target below 1, a restart is never due.
    if (!leader || g_race.lap_target < 1) return false;
    return timing_laps(*leader, lap_layout(g_track_objects.gates)) >= g_race.lap_target;
}

void warp_restart() {
    lineup_rotate(g_lineup);
    game_start_configured_race();
}
