#pragma once
// Independent readers for the object files of the built track folders, and tarnwick's centre line
// from its course; the tests check the files against the formats with these rather than with the
// game's own readers.
#include <string>
#include <vector>

// Splits text into words at blanks, with '[' and ']' words of their own.
std::vector<std::string> words_of(const std::string& text);
// Lines of a text without their line ends, empty lines kept.
std::vector<std::string> lines_of(const std::string& text);
// A number word ("%f" syntax, the whole word); false when it is not one.
bool number_of(const std::string& word, double& value);
bool integer_of(const std::string& word, long& value);

struct GateSlotRecord {
    double x, y, z, angle;
    std::vector<std::string> names; // 0 or 3 model, texture and shape names
};
struct CheckpointRecord {
    double width, x, y, z, dx, dy, dz;
};
struct TimingRecords {
    std::vector<GateSlotRecord> slots;
    std::vector<CheckpointRecord> checkpoints;
    std::vector<long> first_lap, normal_lap;
};
// Reads "timing_gates" line by line; the error names the first line that does not follow the
// layout.
bool timing_read(const std::string& text, TimingRecords& timing, std::string& error);

// Tarnwick's centre line: points every 10 ft round the lap, from the course the data builder shapes
// the track from.
struct CentrePoint {
    double s, x, z, dx, dz, half_width, feature;
};
struct CentreLine {
    std::vector<CentrePoint> points;
    double length = 0, gate_s = 0;
    CentrePoint at(double s) const; // interpolated, s wrapped into the lap
    // Distance along the lap and sideways offset (positive to the rider's right) of the nearest
    // point of the line to (x, z).
    void project(double x, double z, double& s, double& lateral) const;
};
CentreLine tarnwick_centre_line();
