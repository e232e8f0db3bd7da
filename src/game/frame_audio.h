#pragma once
// The audio part of a frame: every rider's engine voice synthesised at its volume, heard from the
// camera, then the audio output's per-frame hook.

// The base volume factor of a frame: 0 when paused or in the editor, while a menu is open 0.25
// (0 when the viewed rider is the player's own), otherwise 1.
double frame_audio_factor(bool paused, bool editor, bool menu_open, bool viewed_is_local);

// Synthesises every slot's engine voice (nothing without an audio device) and updates the output.
void frame_audio();
