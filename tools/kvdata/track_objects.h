#pragma once
// The files that furnish a track folder beyond its ground: "lighting" with the sky and the sun's
// flare, "timing_gates", "flaggers", "billboards", "statues", "cameras", "decals" and "map.png",
// with the textures they name. Tarnwick gets a full set placed along its course; the test track
// gets a small gate and a lap of four checkpoints.
#include "course.h"
#include "tracks.h"

// Adds tarnwick's object files, textures and their previews to the track build.
void track_objects_tarnwick(TrackBuild& track, const Course& course);
// Adds the test track's timing gates.
void track_objects_testbed(TrackBuild& track);
