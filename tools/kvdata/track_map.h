#pragma once
// The overhead map the HUD shows: the whole terrain square, x to the right and z downwards (north
// up), with the track ribbon over the grass around the course on a transparent background, the
// start gate and the finish line marked.
#include "course.h"
#include "output.h"
#include "track_timing.h"

// PNG bytes (RGBA) of `size` pixels square for a terrain `extent` feet across.
Bytes track_map(const Course& course, const TimingLayout& timing, double extent, int size);
