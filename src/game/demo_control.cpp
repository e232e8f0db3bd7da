/*
 * Starts demo playback from the menus and the command line. playback_start picks the demo and
 * resets the race around it, and playback_key seeks within it. startup_open_demo opens a demo only
 * long enough to read its track.
 */
#include "game/demo_control.h"

#include <cstring>

#include "base/messages.h"
#include "base/tick.h"
#include "demo/demo_file.h"
#include "demo/demo_playback.h"
#include "game/command_line.h"
#include "game/content.h"
#include "game/main_loop.h"
#include "game/race_start.h"
#include "game/settings.h"
#include "race/race_replay.h"

namespace {

constexpr int32_t k_playback_laps = 10;

} // namespace

bool game_track_installed(const char* folder) {
    if (!folder) return false;
    for (const TrackEntry& t : g_tracks)
        if (t.folder == folder) return true;
    return false;
}

int playback_start(const char* name, int mode) {
    std::string path = std::string("@") + (name ? name : "");
    // In PlaybackOnly the lineup stays value-initialised and recording stays off.
    Lineup lineup{};
    bool record = false;
    if (mode == RaceAgainst) {
        lineup.codes[0] = LineupPlayer;
        record = g_settings.record == ChoiceYes;
        // Playing the default demo name turns recording off, since that is the same file a
        // recording would write.
        if (record && path == k_demo_default_name) {
            add_message("Can't record and play from same file - recording disabled");
            record = false;
        }
    }
    // Seam: when connected to a server the disconnect packet is sent here ("Disconnecting\n"), the
    // socket closed and the connection state reset.
    demo_playback_pick(path.c_str());
    return game_reset_race(&lineup, true, record, 0, k_playback_laps, g_settings.skill);
}

void playback_key(int seconds) {
    playback_seek(seconds, world_tick, g_launch.accurate_skip);
}

bool startup_open_demo(const std::string& file, std::string& track) {
    demo_playback_pick(file.c_str());
    DemoOpenRequest request;
    request.picked = file.c_str();
    request.track_installed = game_track_installed;
    if (!demo_open_playback(request)) {
        // Clearing the pick on failure leaves no demo chosen. On success the pick stays and only
        // the opened playback is closed, after the track is copied from its header.
        demo_playback_pick(nullptr);
        return false;
    }
    track = demo_playback_header()->track;
    demo_playback_close();
    return true;
}
