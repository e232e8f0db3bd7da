#pragma once
// The title screen: the title image over a black view, shown while no track is loaded and as the
// loading screen behind the progress texts.

struct Window;

// The title image's name; loaded before the first track, so it is permanent.
constexpr const char* k_title_image = "!@title.png";

// Half-extents of the view at depth 1 for a window and a horizontal field of view (degrees) of a 4:3
// view: wider windows widen the view at the same height.
void title_view_extents(int width, int height, double fov_degrees, double& half_width, double& half_height);

// Draws the title background into the current frame of a width x height window: a black view, the
// title image as a 2:1 quad covering it, a non-empty message in white at the top left (25 text rows
// to the view's height) and the build identification in the bottom-right corner. Leaves depth test,
// blending and texturing off and the projection set for the view. The field of view is the
// player's, in degrees.
void draw_title_background(int width, int height, double fov_degrees, const char* message);

// Makes show_progress paint the loading screen into this window (null removes the painter). The
// painter opens a frame of its own, so progress is never shown from inside a frame.
void title_screen_install(Window* window);
// The field of view (degrees) the loading screen draws with; 90 until set.
void title_screen_set_fov(double fov_degrees);
// Called whenever the loading screen discards the pending input, so that whatever keeps key states
// (the controls) lets go of keys whose release was discarded. Null for none.
void title_screen_on_input_discarded(void (*hook)());
