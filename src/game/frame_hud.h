#pragma once
// The frame's HUD, by view mode: the riding HUD, the broadcast overlay of a track camera, the name of
// a followed replayed rider, and the race-information overlay; then, after the frame is recorded,
// the "Paused" banner; and the chat line when it is open.

// The HUD and the overlay over the scene just drawn (before the frame is recorded or photographed).
void frame_hud_draw(int width, int height);
// The "Paused" banner, unless hidden.
void frame_hud_paused(int width, int height);
// The chat view while the chat line is open.
void frame_chat_draw(int width, int height);
