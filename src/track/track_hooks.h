#pragma once
// What track loading needs from the layers above it. The track folder sits below the simulation and
// the renderer, so it reaches textures, models, collision shapes, the terrain renderer and the editor
// only through this table of function pointers. The renderer fills its part
// (render_install_track_hooks), the simulation its collision shapes (sim_install_track_hooks), the
// editor its hand-over while it runs. A hook left empty means "not available here": track code keeps
// the names it read and carries on, so tests without OpenGL load whole tracks.
#include <cstdint>

struct CollisionShape;
struct Image;
struct Model;
struct Terrain;

struct TrackHooks {
    // Textures: the OpenGL texture for a name (0 when it cannot be read), the shared in-memory RGBA
    // image for the software ground method (null when it cannot be read), and the normal and specular
    // companions of a statue texture (0 each when absent or when shader programs are off).
    unsigned (*load_texture)(const char* name) = nullptr;
    const Image* (*load_image)(const char* name) = nullptr;
    void (*find_companion_textures)(const char* texture_name, const char* model_name, unsigned& normal_map,
                                    unsigned& specular_map) = nullptr;
    // The texture memory counter: what the textures loaded since the last reset use, in bytes.
    int64_t (*texture_memory_used)() = nullptr;
    void (*texture_memory_reset)() = nullptr;
    // Texture animations: the flaggers restart the animation of a board they show and pause the one
    // they stop showing. `now` is the race clock in ticks.
    void (*restart_animation)(unsigned texture, int64_t now) = nullptr;
    void (*pause_animation)(unsigned texture) = nullptr;

    // Models, shared by name for the run (never freed by the track).
    Model* (*load_model)(const char* name) = nullptr;

    // Collision shapes of statues: a statue's own copy of the shape in a data file (null when it
    // cannot be loaded), with its bounding radius; and the release of that copy.
    CollisionShape* (*load_shape)(const char* name, float& bound) = nullptr;
    void (*free_shape)(CollisionShape* shape) = nullptr;

    // The terrain renderer: builds its data for a terrain whose heights, shading, tile types and tile
    // map are loaded (normals, low-detail and level-of-detail textures, the decals' ground bins),
    // showing its own progress texts; false fails the load. The free releases it again. A track is
    // loaded into a fresh record that is moved into place once complete, so the renderer keeps its
    // state in the record and never the record's address.
    bool (*terrain_build)(Terrain& terrain, int method, bool terrain_shaders) = nullptr;
    void (*terrain_free)(Terrain& terrain) = nullptr;
    // The track's light, used when the renderer recomputes shading after height edits.
    void (*terrain_lighting)(Terrain& terrain, const float sun_vector[3], const float sun_color[3],
                             const float ambient[3]) = nullptr;
    // A decal was added to the terrain's list (index): the ground textures enter it into their bins.
    void (*decal_insert)(Terrain& terrain, int index) = nullptr;
    // Height edits: the shading, normals and ground textures of a sample rectangle (inclusive, within
    // the grid) are out of date; and the heights version has moved on (the level-of-detail values
    // are rebuilt).
    void (*terrain_region_changed)(Terrain& terrain, int col0, int row0, int col1, int row1) = nullptr;
    void (*terrain_heights_changed)(Terrain& terrain) = nullptr;

    // Fog of the loaded track: exponential, with this colour and density (0: no fog).
    void (*apply_fog)(const float colour[3], float density) = nullptr;

    // The editor, while it runs: takes the loaded terrain, and releases its state before the track
    // is unloaded.
    void (*editor_take_terrain)(Terrain& terrain) = nullptr;
    void (*editor_release)() = nullptr;
};

extern TrackHooks g_track_hooks;

// Empties the table (tests).
void track_hooks_reset();
