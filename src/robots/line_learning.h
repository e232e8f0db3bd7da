#pragma once
// Learning racing lines while riders ride: riders not driven by the auto pilot are sampled four
// times a second, and each time one completes a timing section its samples of the section before
// become a new line (unless the ride went wrong, repeats a line, or is too slow to make room). Robots
// time and fault the lines they ride instead. Runs once per tick per rider, after its timing marks.
#include <cstdint>

struct Rider;
struct TimingGates;

// One tick of a rider: lap faults, the work at a gate crossing (`mark` the mark just crossed, -1 for
// none; `marks_before` the marks passed before the crossing) and the sampling.
void lines_learn_tick(Rider& rider, const TimingGates& gates, int mark, int marks_before);
