#pragma once
// A track is a folder of data files. load_track turns the folder into the loaded track (terrain,
// objects, lighting, cameras) in a fixed order with its progress texts and computes the track's
// fingerprint; unload_track releases it again.
#include <cstdint>
#include <string>

struct TrackState {
    std::string name;      // the loaded track's folder name ("tracks/tarnwick"); empty when none
    std::string longname;  // its long name from the start-up list, else the folder name
    uint8_t hash[20] = {}; // SHA-1 over the files that define the track's shape
    bool loaded = false;
    bool reload_requested = false; // reload on the next race set-up even when nothing changed
};

extern TrackState g_track;

struct TrackLoadOptions {
    const char* longname = nullptr; // from the list of tracks; null: the folder name
    int terrain_method = 3;         // wanted ground method: 1 software, 2 copy, 3 framebuffer
    bool shader_ground = false;     // ground lit by shader programs when the track has dynamic lighting
};

// Loads the track in folder `name` ("tracks/x", opened as "@tracks/x"). Everything is built into
// fresh records and only swapped in, after releasing the track loaded before, once the load has
// succeeded: a load that fails part-way leaves nothing of itself behind and the loaded state as it
// was. Returns 1 on success, 0 on failure (a required file missing or unreadable, with its message).
int load_track(const char* name, const TrackLoadOptions& options);
// Releases everything load_track created; logs "Deallocating track" first and "Finished deallocating
// track" last.
void unload_track();

// Whether the race set-up must (re)load: no track loaded, another track wanted (exact comparison),
// an online race on a terrain modified since loading, or a reload requested.
bool track_needs_reload(const char* loaded, const char* wanted, bool online, int terrain_modified,
                        bool reload_requested);
// The fingerprint as 40 hexadecimal digits.
void track_hash_hex(char out[41]);
// Forgets the loaded track's state, releasing it (tests).
void track_state_reset();
