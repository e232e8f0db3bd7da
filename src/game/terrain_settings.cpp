/*
 * Maps the render-texture setting to a ground-texture method, and copies the ground-texture size,
 * skip, mipmap, detail and vertex-array choices from the settings, the render parameters and the
 * launch options into g_terrain_render_options.
 */
#include "game/terrain_settings.h"

#include "game/command_line.h"
#include "game/config.h"
#include "game/settings.h"
#include "render/terrain_renderer.h"

int terrain_method_wanted() {
    // Software gives software, both copy entries give copy, and any other value gives framebuffer.
    switch (g_settings.render_texture) {
    case RenderSoftware:
        return GroundSoftware;
    case RenderHardwareCopy:
    case RenderShadersCopy:
        return GroundCopy;
    default:
        return GroundFramebuffer;
    }
}

void terrain_settings_apply() {
    TerrainRenderOptions& o = g_terrain_render_options;
    o.ground.size = g_render_params.ground_texture_size;
    o.ground.levels_dropped = g_launch.ground_texture_skip;
    o.ground.mipmaps = g_settings.ground_mipmaps == ChoiceYes;
    o.lod_threshold = g_launch.ground_detail_scale;
    o.vertex_arrays = !g_launch.no_vertex_arrays;
}
