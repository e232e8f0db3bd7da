#pragma once
// Playing a demo back: its header names the track, the race and the riders; its states are read a
// little ahead of the race clock into the rings of the slots its riders were given, and the world
// tick shows those riders from their rings. Playback can move back and forward in the file.
#include <cstdint>

#include "demo/demo_file.h"

// Which demo to open: the one the player picked (a data name, "@demos/x.kvdemo"), else in a time trial
// the track's fastest lap, else the default recording.
struct DemoOpenRequest {
    const char* picked = nullptr;
    bool time_trial = false;
    const char* track = nullptr; // the loaded track folder (time trial)
    // In a time trial the fastest lap plays as a ghost: its first chunk sets a time offset so that its
    // lap starts at the current tick, instead of moving the clock to the chunk's tick.
    bool ghost = false;
    // Whether a track folder named by the demo is installed (null: any safe name is taken).
    bool (*track_installed)(const char* folder) = nullptr;
};

// Opens the demo and reads its header (a demo already playing is closed first). A demo that cannot be
// opened or read, or that names a track that is not installed or lies outside the data, is refused
// with a message; false then.
bool demo_open_playback(const DemoOpenRequest& request);
// The header of the demo playing, or null.
const DemoHeader* demo_playback_header();
bool demo_playing();
int demo_playback_version();
// The slot the rider with this ordinal rides in (-1: none; its states are ignored).
void demo_playback_assign(int ordinal, int slot);
int demo_playback_slot(int ordinal);
// Reads states into the rings until they reach 64 ticks past `clock` (versions 4 and 5: 8 ticks).
// The first chunk fixes the time base: `clock` moves to its tick, or for a ghost the offset is set.
// Damage (a length past the limit or the end, a cut record) ends the data at the last whole record
// with a message; the riders then fade out.
void demo_read_ahead(int32_t& clock);
// Moves the reading position so that the next read supplies the states around tick `target`: in
// version 6 back through the chunk chain to the first chunk at or before target - 64 (or the first
// chunk); in versions 4 and 5 straight to the tick's records. False when the file cannot seek.
bool demo_playback_seek(int32_t target);
// Whether the data ended (end of file or damage).
bool demo_playback_ended();
void demo_playback_close();

// The demo picked to play next ("" or null: none picked; the default applies).
void demo_playback_pick(const char* name);
const char* demo_playback_picked();

void demo_playback_state_reset();
