/*
 * Connects a loaded terrain to its renderer data. Building sizes the level-of-detail values and
 * completes them at once with an unlimited budget, creates the ground textures and bins the decals
 * already present. Freeing releases the textures before the object. The other functions do nothing
 * when no renderer was built, and otherwise pass the camera, edits, rebuild budgets and lighting
 * on to the quadtree and the ground textures.
 */
#include "render/terrain_renderer.h"

#include "base/messages.h"
#include "platform/log.h"
#include "render/ground_decals.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>

TerrainRenderOptions g_terrain_render_options;

TerrainRenderer* terrain_renderer_of(const Terrain& t) {
    return t.renderer;
}

bool terrain_renderer_build(Terrain& t, int method, bool terrain_shaders) {
    // Any earlier renderer is released first, so building again replaces it rather than leaking
    // it.
    terrain_renderer_free(t);
    if (t.heights.empty() || t.size_log2 < 0 || t.tile_map.empty()) {
        add_message("No terrain to draw");
        return false;
    }
    TerrainRenderer* r = new TerrainRenderer;
    // Stored on the terrain before the textures are created, so a failure below can release it
    // through terrain_renderer_free.
    t.renderer = r;
    r->vertex_arrays = g_terrain_render_options.vertex_arrays;
    terrain_lod_init(r->lod, t, g_terrain_render_options.lod_threshold);
    // The unlimited budget completes every node value before the first frame draws.
    terrain_lod_refresh(r->lod, t, k_lod_unlimited);
    if (!create_ground_textures(t, *r, method, terrain_shaders, g_terrain_render_options.ground)) {
        terrain_renderer_free(t);
        add_message("Can't create the ground textures");
        return false;
    }
    // Decals already on the terrain enter the bins now; later ones come through ground_decal_insert.
    for (int i = 0; i < int(t.decals.size()); ++i)
        ground_decal_insert(t, i);
    return true;
}

void terrain_renderer_free(Terrain& t) {
    if (!t.renderer) return;
    free_ground_textures(t.renderer->ground);
    delete t.renderer;
    t.renderer = nullptr;
}

void terrain_set_camera(Terrain& t, const float position[3], const float direction[3]) {
    TerrainRenderer* r = t.renderer;
    if (!r) return;
    double length = std::sqrt(double(direction[0]) * direction[0] + double(direction[1]) * direction[1] +
                              double(direction[2]) * direction[2]);
    for (int i = 0; i < 3; ++i) {
        r->camera[i] = position[i];
        // A zero-length direction falls back to looking along negative z.
        r->view[i] = length > 0 ? direction[i] / length : (i == 2 ? -1 : 0);
    }
    // The camera cell, held where the integer arithmetic of the windows stays defined.
    auto cell = [&](double p) {
        double c = std::floor(p / double(t.cell_size));
        // A non-finite cell becomes 0, and the clamp keeps the int conversion defined: p = 1e12
        // with cell size 1 gives 1e8.
        return int(std::clamp(std::isfinite(c) ? c : 0.0, -1e8, 1e8));
    };
    r->camera_cell_x = cell(r->camera[0]);
    r->camera_cell_z = cell(r->camera[2]);
    // Example: view (-0.6, 0, -0.8) gives octant 1 | 4 = 5.
    r->octant = (r->view[0] < 0 ? 1 : 0) | (r->view[1] < 0 ? 2 : 0) | (r->view[2] < 0 ? 4 : 0);
}

bool refresh_terrain_lod(Terrain& t, int64_t budget) {
    TerrainRenderer* r = t.renderer;
    if (!r) return true;
    bool current = terrain_lod_refresh(r->lod, t, budget);
    if (budget >= k_lod_unlimited) {
        // Everything is composed again from the next frame on.
        r->ground.camera_cell_x = r->ground.camera_cell_z = k_no_camera_cell;
    }
    return current;
}

void terrain_region_changed(Terrain& t, int col0, int row0, int col1, int row1) {
    TerrainRenderer* r = t.renderer;
    if (!r) return;
    ground_textures_region_changed(t, *r, col0, row0, col1, row1);
    terrain_lod_region_changed(r->lod, t, col0, row0, col1, row1);
}

void terrain_heights_changed(Terrain& t) {
    if (t.renderer) terrain_lod_heights_changed(t.renderer->lod, t);
}

void terrain_set_lighting(Terrain& t, const float sun_vector[3], const float sun_color[3],
                          const float ambient[3]) {
    if (!t.renderer) return;
    GroundTextures& g = t.renderer->ground;
    // The vectors are copied as given, without normalising.
    for (int i = 0; i < 3; ++i) {
        g.sun_vector[i] = sun_vector[i];
        g.sun_color[i] = sun_color[i];
        g.ambient[i] = ambient[i];
    }
}
