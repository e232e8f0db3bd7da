#pragma once
// A robot's choice of the next racing line and its splicing onto the robot's path.
#include "robots/robot_rider.h"

struct Rider;

// Picks a line of the section `robot.plan_section` (wrapped) by cost, the planned route, how well
// it continues the path and how recently it was picked, and splices it on. True when a line was
// spliced (then plan_section has advanced); false when the best choice was an empty slot.
bool pick_line(Rider& rider, RobotRider& robot, const double position[3], const double forward[3], int mode);
// Appends the line's points to the path (dropping all but 30 points behind the target first) and
// blends the join from the path into the line with a cubic.
void splice_line(RobotRider& robot, const RacingLine& line, const double position[3],
                 const double forward[3]);
// How well a line continues a path: near 10 for a line starting by the bike when the path is short,
// up to 1 for one starting on the curve the path ends on at a speed it can take.
double line_match(const std::vector<LinePoint>& path, const RacingLine& line, const double position[3]);
// The line with points and the least time1 of a section (the first on equal times); null when none.
const RacingLine* best_line(const LineStore& store, int section);
