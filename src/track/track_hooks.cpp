/*
 * Holds the one global hook table, which starts empty and is reset by value.
 */
#include "track/track_hooks.h"

TrackHooks g_track_hooks;

void track_hooks_reset() {
    g_track_hooks = TrackHooks{};
}
