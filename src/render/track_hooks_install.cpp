/*
 * Fills the track's hooks table with renderer functions: texture and image loading, companion
 * maps, animation control, models, terrain building, lighting and edits, ground decals, fog and
 * the texture memory counter. Track code reaches rendering only through these pointers, and only
 * once render_install_track_hooks has run.
 */
#include "render/track_hooks_install.h"

#include "render/ground_decals.h"
#include "render/model.h"
#include "render/terrain_renderer.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "track/track_hooks.h"

#include <GL/gl.h>

namespace {

// The track reads and zeroes the renderer's texture memory counter through these two hooks.
int64_t texture_memory_used() {
    return g_texture_memory;
}

void texture_memory_reset() {
    g_texture_memory = 0;
}

void apply_fog(const float colour[3], float density) {
    // The scene turns fog on for each frame when the density is above 0; this sets what it draws.
    const GLfloat c[4] = {colour[0], colour[1], colour[2], 1.0f};
    // With GL_EXP the fog factor is exp(-density × distance), so a density of 0 shows no fog.
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, density);
    glFogfv(GL_FOG_COLOR, c);
}

} // namespace

void render_install_track_hooks() {
    g_track_hooks.load_texture = load_texture;
    g_track_hooks.load_image = load_image;
    g_track_hooks.find_companion_textures = find_companion_textures;
    g_track_hooks.texture_memory_used = texture_memory_used;
    g_track_hooks.texture_memory_reset = texture_memory_reset;
    g_track_hooks.restart_animation = restart_animation;
    g_track_hooks.pause_animation = pause_animation;
    g_track_hooks.apply_fog = apply_fog;
    g_track_hooks.load_model = load_model;
    g_track_hooks.terrain_build = terrain_renderer_build;
    g_track_hooks.terrain_free = terrain_renderer_free;
    g_track_hooks.terrain_lighting = terrain_set_lighting;
    g_track_hooks.terrain_region_changed = terrain_region_changed;
    g_track_hooks.terrain_heights_changed = terrain_heights_changed;
    g_track_hooks.decal_insert = ground_decal_insert;
}
