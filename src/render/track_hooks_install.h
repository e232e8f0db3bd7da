#pragma once
// Connects track loading to the renderer: textures, images and their companions, the texture memory
// counter, texture animations, models, the terrain renderer and the fog reach the track through its
// hooks table.
void render_install_track_hooks();
