#pragma once
// The timing layout of a track: the starting gate's slots, the checkpoints a lap passes through
// and the two lap lists, as the "timing_gates" file holds them.
//
// A gate slot is where one rider lines up; its gate piece stands 3 ft ahead of it (towards the
// rider's heading, which is (-sin angle, -cos angle) in x and z). A checkpoint is a line across
// the track: the race counts a rider through it once the rider is within `width` of its centre
// point on the far side (along its direction), so `width` reaches past both edges of the track.
// The first-lap list runs from the gate to the finish line, the normal-lap list from just after
// the finish line round to it again; both end with the finish line.
#include "course.h"

#include <string>
#include <vector>

struct GateSlot {
    double x, z, angle;
};

struct Checkpoint {
    double s;            // distance along the centre line (tarnwick) or 0
    double x, z;         // centre point, on the centre line
    double dx, dz;       // unit direction of travel
    double width;        // reach either side of the centre point (and ahead of it)
    std::string section; // the course section it lies in, for people reading the layout
};

struct TimingLayout {
    std::vector<GateSlot> slots;
    std::vector<Checkpoint> checkpoints; // in course order
    std::vector<int> first_lap, normal_lap;
    int finish = -1;   // index of the finish-line checkpoint
    double gate_s = 0; // where the gate pieces stand (tarnwick)
    double gate_spacing = 0;
};

// 40 slots across the start pad behind the gate line, a checkpoint at least every 130 ft and in
// every section, the finish line on the run home after the finish tabletop.
TimingLayout timing_tarnwick(const Course& course);
// A gate of four slots and a lap of four checkpoints round the flat part of the field.
TimingLayout timing_testbed();

// The "timing_gates" file. Gate lines carry no model names, so the stock gate piece is used.
std::string timing_gates_text(const TimingLayout& layout);
