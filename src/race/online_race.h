#pragma once
// The parts of race control that only apply online: the false start of the local rider, and which
// network riders the local rider can touch. The network client fills the race record's online fields
// (the player's server slot, the start assignment, the newest state tick of each slot); offline none
// of this runs.
#include <cstdint>

struct Rider;

// A rider held for a false start: both brakes on, clutch lever pulled, throttle shut, not backing up,
// foot down.
void race_hold_rider(Rider& rider);

// Every tick before the local rider's step, online: serves a false-start penalty, or before the drop
// keeps the rider's foot down and, when it has moved 3 ft or more from where the set-up put it,
// penalises it: held until 15 s after the drop, with the message "15 second false start penalty".
// Returns true while the rider is held.
bool race_false_start(Rider& rider);

// The network riders the local rider is tested against this tick: riders of other players (Replayed
// slots with a rider) whose state is less than a second old; once the race has run for the
// off-course bias, riders that are finished, have passed no mark or were off the course at one of
// their last marks are left out, unless the local rider is such a rider itself. None in warm-up or
// without a local rider. Writes up to 160 riders into `out`; returns the count.
int race_eligible_riders(Rider** out);
// The local player's rider online, or null.
Rider* race_local_rider();
