#pragma once
// The player's controls as the game keeps them: the bindings of the settings handed to the controls
// layer at start-up and taken back whenever one changes, and the main loop's function keys read
// from them.

// Binds every control from the settings (the configuration, or each control's default key) and
// sets the main loop's function keys.
void player_controls_bind();
// A binding changed (a capture ended): the settings take the new form and the function keys follow.
void player_controls_changed();
// Copies the bindings back into the settings, so the configuration writes what is in use.
void player_controls_store();
// After each world tick: the pads' rumble for the player's rider and, with --super-debug, a line
// about that rider once a second of race time (the global clock, the race clock, position, heading,
// speed and gear) for tests and tuning.
void player_controls_after_tick();
