#pragma once
// Where the game starts and steers demo playback: a demo picked in the menus ("Playback Only" watches
// it, "Race Against" rides against its riders), a demo named on the command line, and the rewind and
// skip keys.
#include <string>

enum PlaybackMode { PlaybackOnly = 0, RaceAgainst = 1 };

// Plays the demo with data name `name` ("demos/x.kvdemo") in the given mode through a race set-up.
// 1 when the race was set up, 0 when it could not be (the demo's track did not load).
int playback_start(const char* name, int mode);
// The rewind (-1) and skip (+1) keys: moves playback by that many seconds when it may move.
void playback_key(int seconds);
// Start-up with a demo file on the command line: picks it and, when it opens, returns its track
// folder in `track` (the start track). False when it cannot be played; the program then starts
// without it.
bool startup_open_demo(const std::string& file, std::string& track);
// Whether a track folder is one of the tracks found at start-up.
bool game_track_installed(const char* folder);
