#pragma once
// The terrain renderer's data for one loaded terrain: the level-of-detail quadtree, the ground
// textures, the camera of the view being drawn and the debug counters. Built by track loading
// (terrain_renderer_build, reached through the track hooks), released with the terrain.
#include "render/ground_textures.h"
#include "render/terrain_lod.h"

struct Terrain;

// Units of node-value rebuild work the main loop grants the renderer each frame.
constexpr int64_t k_terrain_frame_budget = 8000;

// The configuration's part in the terrain renderer, set by start-up from the settings and the
// command line.
struct TerrainRenderOptions {
    GroundTextureOptions ground;
    float lod_threshold = 0.0025f; // 0.125 / ground geometric detail
    bool vertex_arrays = true;     // fans go out as vertex arrays, else in immediate mode
};
extern TerrainRenderOptions g_terrain_render_options;

// Counters for the debug display, per drawn view, with the largest seen: fan vertices sent ("Ground
// polygons") and textured quads composed into ground textures since the previous view ("Texture
// Changes"), and the fans and texture binds of the draw.
struct TerrainDrawStats {
    int fan_vertices = 0, quads_composed = 0, fans = 0, texture_binds = 0;
    int max_fan_vertices = 0, max_quads_composed = 0;
};

struct TerrainRenderer {
    TerrainLod lod;
    GroundTextures ground;
    // The camera of the view being drawn (set by the scene before drawing).
    double camera[3] = {0, 0, 0};
    double view[3] = {0, 0, -1}; // unit view direction
    int camera_cell_x = k_no_camera_cell, camera_cell_z = k_no_camera_cell;
    int octant = 0; // sign bits of the view direction: 1 x, 2 y, 4 z negative
    bool vertex_arrays = true;
    TerrainDrawStats stats;
};

// Builds the renderer's data for a loaded terrain (heights, shading, tile types with their textures or
// images, tile map): node values complete, ground textures created with placeholders. method is the
// one the configuration wants (1 software, 2 copy, 3 framebuffer); terrain_shaders whether the ground
// is lit by the terrain programs. Refuses (message, false) a terrain it cannot draw.
bool terrain_renderer_build(Terrain& terrain, int method, bool terrain_shaders);
// Releases the renderer's data and textures (needs the OpenGL context that made them).
void terrain_renderer_free(Terrain& terrain);
// The renderer data of a terrain, or null when none was built.
TerrainRenderer* terrain_renderer_of(const Terrain& terrain);

// The camera for the next update_ground_textures and draw_terrain: position and unit view direction.
void terrain_set_camera(Terrain& terrain, const float position[3], const float direction[3]);
// Draws the terrain for the current camera (projection, model view and lights are set by the caller).
void draw_terrain(Terrain& terrain);
// Continues the node-value rebuild with a work budget (k_lod_unlimited for all of it); returns whether
// the values are current. The unlimited form also forgets the camera, so that every ground texture is
// composed again.
bool refresh_terrain_lod(Terrain& terrain, int64_t budget);
// Height edits: the shading, normals and ground textures of a sample rectangle are out of date, and
// the node values over it.
void terrain_region_changed(Terrain& terrain, int col0, int row0, int col1, int row1);
// The heights version moved on (an edit without a rectangle rebuilds every node value).
void terrain_heights_changed(Terrain& terrain);
// The light used when shading is recomputed after edits (the track's sun and ambient light).
void terrain_set_lighting(Terrain& terrain, const float sun_vector[3], const float sun_color[3],
                          const float ambient[3]);
