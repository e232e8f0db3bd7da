#pragma once
// Pad rumble: a hard landing and a crash of the player's rider give a short shake on the pads that
// the riding controls use. Watched once per world tick; nothing is allocated.
#include <cstdint>

struct Rider;

// Landing faster than this (ft/s downwards, the frame's speed the tick before touching down) is a
// hard landing: a drop of about four feet.
constexpr double k_hard_landing_speed = 16;
constexpr int k_landing_rumble_ms = 150;
constexpr int k_crash_rumble_ms = 400;

// What the watcher found in a tick (for tests and the log).
enum class RumbleKind { None, Landing, Crash };

// Looks at the player's rider after a world tick. `rider` is null when the player has none (the
// state is then forgotten, so a new rider does not rumble for the old one). With `enabled` off
// nothing shakes, but the rider is still followed. Returns what was felt this tick.
RumbleKind rumble_watch(const Rider* rider, bool enabled);
// Forgets the rider followed.
void rumble_reset();
// Shakes every plugged-in pad a riding control is bound to; the count of pads shaken.
int rumble_pads(double low, double high, int milliseconds);
