#pragma once
// korvane-sim --record-lines: makes a track's robot lines by riding it. A rider (not a robot, so the
// game's own line learning samples it) is driven round the course's centre line by the auto pilot's
// path follower at one of three paces, from several places on the start gate, lap after lap; the
// lines learned at the gates are written as the track's lines_novice, lines_amateur and lines_expert.
// Deterministic: the same build makes the same files.
#include <string>

struct SimLinesOptions {
    std::string track;  // "tarnwick"
    std::string centre; // the centre-line listing the data builder writes
    std::string out;    // folder the three files are written into
    int laps = 3;       // laps per ride
};

// Returns the exit status: 0 when all three files were written.
int sim_lines_record(const SimLinesOptions& options);
