/*
 * Loads the folder "@name" into a local Terrain and TrackObjects, fingerprinting the files it
 * reads with SHA-1. The result is swapped into the globals only once every step has run. Only a
 * terrain failure aborts the load, and it leaves any loaded track in place. unload_track releases
 * the editor state and the globals, and track_needs_reload decides when load_track must run again.
 */
#include "track/track_load.h"

#include "base/debug.h"
#include "base/messages.h"
#include "data/sha1.h"
#include "data/stream.h"
#include "platform/log.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_names.h"
#include "track/track_objects.h"

#include <cstring>

TrackState g_track;

namespace {

// Feeds a file's bytes to the fingerprint in blocks of 1024; a missing file adds nothing.
void hash_file(Sha1& sha, const std::string& path) {
    DataStream* s = stream_open(path.c_str(), "rb");
    if (!s) return;
    uint8_t block[1024];
    // Reading stops when stream_read returns 0; each block read is fed to the fingerprint in file
    // order.
    for (size_t n; (n = stream_read(s, block, sizeof block)) > 0;)
        sha1_feed(sha, block, n);
    stream_close(s);
}

void log_texture_memory(const char* after) {
    if (g_debug_level < 1) return;
    // Without the hook the log reports 0 bytes.
    int64_t used = g_track_hooks.texture_memory_used ? g_track_hooks.texture_memory_used() : 0;
    log_printf("%lu bytes texture memory used after %s\n", static_cast<unsigned long>(used), after);
}

void apply_fog(const TrackLighting& lighting) {
    if (g_track_hooks.apply_fog) g_track_hooks.apply_fog(lighting.fog_colour, lighting.fog_density);
}

} // namespace

int load_track(const char* name, const TrackLoadOptions& options) {
    // A null or empty name fails before any state is touched.
    if (!name || !*name) return 0;
    std::string folder = std::string("@") + name;
    std::string longname = options.longname && *options.longname ? options.longname : name;
    Sha1 sha;
    sha1_begin(sha);
    // The new track is built beside the loaded one and swapped in only when complete.
    Terrain terrain;
    TrackObjects objects;
    track_objects_init(objects);
    // Resetting the counter makes the logged figures cover this track's textures alone.
    if (g_track_hooks.texture_memory_reset) g_track_hooks.texture_memory_reset();

    show_progress_and_log("Scanning");
    // The fingerprint covers these five files, then timing_gates, statues and each statue shape,
    // in that order; changing the order changes the hash.
    for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"}) {
        hash_file(sha, folder + "/" + file);
        show_progress_with_spinner("Scanning");
    }
    show_progress_done("Scanning");
    if (g_debug_level >= 1) log_printf("Loading '%s'\n", folder.c_str());

    read_lighting((folder + "/lighting").c_str(), objects.lighting);
    // Shader ground needs both the option and lighting whose dynamic_lighting is above 0.
    bool shaders = options.shader_ground && objects.lighting.dynamic_lighting > 0;
    if (!load_terrain(terrain, folder.c_str(), options.terrain_method, shaders)) {
        track_objects_free(objects);
        // A track that is already loaded keeps its names, since the globals were never touched.
        if (!g_track.loaded) {
            g_track.name.clear();
            g_track.longname.clear();
        }
        return 0;
    }
    log_texture_memory("hf creation");
    if (g_track_hooks.terrain_lighting) {
        const TrackLighting& l = objects.lighting;
        g_track_hooks.terrain_lighting(terrain, l.sun_vector, l.sun_color, l.ambient);
    }

    hash_file(sha, folder + "/timing_gates");
    // Read after the terrain is built, since each gate slot adds its piece as a statue on it.
    read_timing_gates((folder + "/timing_gates").c_str(), objects, terrain);

    // Blank sprites: the roost particles take their billboards from this pool.
    for (int i = 0; i < k_sprite_pool_size; ++i)
        objects.sprite_pool[i] = add_billboard(objects, terrain, 0, 0, 0, 1, 1, nullptr, nullptr);
    objects.sprite_pool_count = k_sprite_pool_size;
    for (int i = 0; i < k_sprite_pool_size; ++i) {
        Billboard& b = objects.billboards[objects.sprite_pool[i]];
        b.y = 0; // at the origin itself, not on the ground there
    }

    show_progress_and_log("Loading flaggers");
    read_flaggers((folder + "/flaggers").c_str(), objects, terrain);
    show_progress_done("Loading flaggers");
    log_texture_memory("flagger creation");

    // Billboards and statues from here on come from the files; the sprite pool, flaggers and gate
    // pieces come before these marks.
    objects.file_billboards_from = objects.billboards.count;
    objects.file_statues_from = objects.statues.count;
    read_billboards((folder + "/billboards").c_str(), objects, terrain);
    log_texture_memory("billboard creation");

    hash_file(sha, folder + "/statues");
    read_statues((folder + "/statues").c_str(), objects, terrain);

    show_progress_and_log("Loading map");
    log_texture_memory("statue creation");
    std::string map = folder + "/map.png";
    if (track_name_check(map.c_str(), "the track folder") == TrackName::Ok)
        track_texture_set(objects.map, map.c_str());
    show_progress_done("Loading map");

    // Built once every statue, file or gate piece, has been added.
    statue_bins_build(objects, terrain);

    // Shapes are hashed only after the statues file has named them.
    for (const StatueShape& shape : objects.shapes)
        hash_file(sha, shape.name);
    uint8_t digest[20];
    sha1_end(sha, digest);

    // Read after the digest is taken, so cameras do not affect the fingerprint.
    read_cameras((folder + "/cameras").c_str(), objects, terrain);

    // Complete: the old track goes, the new one takes its place.
    if (g_track.loaded) unload_track();
    g_terrain = std::move(terrain);
    // The objects are copied by value, then the local is emptied, so only the globals refer to the
    // arrays.
    g_track_objects = objects;
    objects = track_objects_empty();
    apply_fog(g_track_objects.lighting);
    if (g_track_hooks.editor_take_terrain) g_track_hooks.editor_take_terrain(g_terrain);
    g_track.name = name;
    g_track.longname = longname;
    memcpy(g_track.hash, digest, sizeof digest);
    g_track.loaded = true;
    g_track.reload_requested = false;
    return 1;
}

void unload_track() {
    log_printf("Deallocating track\n");
    if (g_track_hooks.editor_release) g_track_hooks.editor_release();
    track_objects_free(g_track_objects);
    free_terrain(g_terrain);
    apply_fog(g_track_objects.lighting);
    g_track.loaded = false;
    g_track.name.clear();
    g_track.longname.clear();
    log_printf("Finished deallocating track\n");
}

// A null `wanted` compares as the empty name, which never equals a non-empty loaded name, so it
// always asks for a reload.
bool track_needs_reload(const char* loaded, const char* wanted, bool online, int terrain_modified,
                        bool reload_requested) {
    if (!loaded || !*loaded) return true;
    if (strcmp(loaded, wanted ? wanted : "") != 0) return true;
    if (online && terrain_modified) return true;
    return reload_requested;
}

// 40 hex digits plus the terminator.
void track_hash_hex(char out[41]) {
    sha1_hex(g_track.hash, out);
}

// Unlike unload_track, this calls neither the editor release nor the fog hook, and it also clears
// the hash and reload flag.
void track_state_reset() {
    track_objects_free(g_track_objects);
    free_terrain(g_terrain);
    g_track = TrackState{};
}
