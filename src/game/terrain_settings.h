#pragma once
// The terrain renderer's share of the settings: the ground-texture method the configuration wants and
// the options the renderer is handed at start-up.

// The terrain-texture method "Terrain Rendering Method" asks for: 1 software, 2 copy, 3 framebuffer
// (the shader entries ask for copy and framebuffer too).
int terrain_method_wanted();
// Copies the ground-texture size, the levels dropped, the mipmap choice, the geometric detail and the
// vertex-array switch from the settings and launch options into the terrain renderer's options.
void terrain_settings_apply();
