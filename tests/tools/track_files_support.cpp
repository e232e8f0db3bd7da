/*
 * Splits text into words, lines and numbers, reads the timing_gates layout into TimingRecords, and
 * samples tarnwick's course into a CentreLine. timing_read walks the lines once, through four
 * sections in a fixed order: startinggate:, checkpoints:, firstlap: and normallap:. It uses triple
 * and int_list for each record, and keeps the current line index n so that fail can quote the line
 * that broke the layout. CentreLine::at interpolates between the sampled points and wraps past the
 * last one; project finds the nearest point on the closed polyline through the same samples.
 */
#include "tools/track_files_support.h"

#include "kvdata/course.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

// Any blank ends the current word. Brackets end it too and become one-character words, so "[1 2
// 3]" gives the five words "[", "1", "2", "3", "]" that triple expects. Runs of blanks give no
// empty words, and empty text gives an empty list.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            flush();
        } else if (c == '[' || c == ']') {
            flush();
            words.push_back(std::string(1, c));
        } else {
            word += c;
        }
    }
    flush();
    return words;
}

// getline drops the '\n', and a '\r' before it is trimmed, so CRLF text gives the same lines. A
// final newline adds no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// strtod must consume the whole word, so "1.5x" stops at 'x' and fails. isfinite rejects the
// infinities and NaN that strtod accepts. value may be overwritten even when false is returned.
bool number_of(const std::string& word, double& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = strtod(word.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

// The same whole-word rule in base 10, so "0x10" stops at 'x' and fails.
bool integer_of(const std::string& word, long& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = strtol(word.c_str(), &end, 10);
    return end && *end == '\0';
}

namespace {

// Reads "[ a b c ]" at words[i], advancing i.
bool triple(const std::vector<std::string>& w, size_t& i, double v[3]) {
    // Needs five words from i: "[", three numbers, "]". For example, i = 0 over "[ 1 2 3 ]" leaves
    // i = 5. On failure i is unchanged, though v may be partly written.
    if (i + 5 > w.size() || w[i] != "[" || w[i + 4] != "]") return false;
    for (int k = 0; k < 3; ++k)
        if (!number_of(w[i + 1 + size_t(k)], v[k])) return false;
    i += 5;
    return true;
}

// An empty line succeeds and adds nothing. On failure the values already pushed stay in out.
bool int_list(const std::string& line, std::vector<long>& out) {
    for (const std::string& w : words_of(line)) {
        long v = 0;
        if (!integer_of(w, v)) return false;
        out.push_back(v);
    }
    return true;
}

} // namespace

// The layout is strict: the first line is "startinggate:", slot lines run up to "checkpoints:",
// checkpoint lines run up to "firstlap:", and then come exactly one list line each for firstlap:
// and normallap:. Records appended before a failure stay in timing.
bool timing_read(const std::string& text, TimingRecords& timing, std::string& error) {
    std::vector<std::string> lines = lines_of(text);
    size_t n = 0;
    auto fail = [&](const std::string& why) {
        // Reported lines count from 1. When n has run past the end, the message carries no line.
        error = why + (n < lines.size() ? " at line " + std::to_string(n + 1) + ": '" + lines[n] + "'" : "");
        return false;
    };
    if (lines.empty() || lines[0] != "startinggate:") return fail("no startinggate: line");
    // A slot is "[ x y z ] angle" followed by zero or three names. For example, "[ 0 0 5 ] 1.57"
    // gives a slot with no names.
    for (n = 1; n < lines.size() && lines[n] != "checkpoints:"; ++n) {
        std::vector<std::string> w = words_of(lines[n]);
        size_t i = 0;
        double p[3], angle = 0;
        if (!triple(w, i, p) || i >= w.size() || !number_of(w[i], angle)) return fail("bad gate slot");
        ++i;
        GateSlotRecord slot{p[0], p[1], p[2], angle, {}};
        for (; i < w.size(); ++i)
            slot.names.push_back(w[i]);
        if (slot.names.size() != 0 && slot.names.size() != 3) return fail("gate slot names");
        timing.slots.push_back(slot);
    }
    if (n == lines.size()) return fail("no checkpoints: line");
    for (++n; n < lines.size() && lines[n] != "firstlap:"; ++n) {
        std::vector<std::string> w = words_of(lines[n]);
        // i starts at 1 because w[0] is the width, which comes before the position and direction
        // triples.
        size_t i = 1;
        double width = 0, p[3], d[3];
        if (w.empty() || !number_of(w[0], width) || !triple(w, i, p) || !triple(w, i, d) || i != w.size())
            return fail("bad checkpoint");
        timing.checkpoints.push_back(CheckpointRecord{width, p[0], p[1], p[2], d[0], d[1], d[2]});
    }
    // Requiring n + 3 < size means at least four lines remain from n: firstlap:, its list,
    // normallap: and its list.
    if (n + 3 >= lines.size() || lines[n] != "firstlap:") return fail("no firstlap: section");
    if (!int_list(lines[n + 1], timing.first_lap)) return fail("bad first-lap list");
    n += 2;
    if (n + 1 >= lines.size() || lines[n] != "normallap:") return fail("no normallap: section");
    if (!int_list(lines[n + 1], timing.normal_lap)) return fail("bad normal-lap list");
    n += 2;
    // Anything after the normal-lap list fails, even an empty line.
    if (n != lines.size()) return fail("text after the lap lists");
    return true;
}

// Samples are taken at s = 0, 10, 20, … below the course length. at() and project close the gap
// from the last sample back to s = 0.
CentreLine tarnwick_centre_line() {
    Course course = course_tarnwick();
    CentreLine line;
    line.length = course.length;
    line.gate_s = course.gate_s;
    for (double s = 0; s < course.length; s += 10) {
        CoursePoint p = course_at(course, s);
        line.points.push_back(
            CentrePoint{s, p.x, p.z, p.dx, p.dz, p.half_width, course_feature_height(course, s)});
    }
    return line;
}

CentrePoint CentreLine::at(double s) const {
    // fmod followed by adding length maps any s into [0, length). For example, with length 1000, s
    // = -30 gives 970.
    s = std::fmod(s, length);
    if (s < 0) s += length;
    size_t i = 0;
    while (i + 1 < points.size() && points[i + 1].s <= s)
        ++i;
    const CentrePoint& a = points[i];
    // Past the last point, the segment runs to points[0] and its span ends at length. For example,
    // with length 995, the last point at 990 and s = 992, span is 5 and t is 0.4.
    const CentrePoint& b = i + 1 < points.size() ? points[i + 1] : points[0];
    double span = (i + 1 < points.size() ? b.s : length) - a.s;
    double t = span > 0 ? (s - a.s) / span : 0;
    CentrePoint p = a;
    p.s = s;
    p.x = a.x + (b.x - a.x) * t;
    p.z = a.z + (b.z - a.z) * t;
    double dx = a.dx + (b.dx - a.dx) * t, dz = a.dz + (b.dz - a.dz) * t, len = std::hypot(dx, dz);
    p.dx = dx / len;
    p.dz = dz / len;
    p.half_width = a.half_width + (b.half_width - a.half_width) * t;
    p.feature = a.feature + (b.feature - a.feature) * t;
    return p;
}

// Every segment is tested, including the closing one from the last point to the first. s and
// lateral are written only when a segment beats best.
void CentreLine::project(double x, double z, double& s, double& lateral) const {
    double best = 1e300;
    for (size_t i = 0; i < points.size(); ++i) {
        const CentrePoint& a = points[i];
        const CentrePoint& b = points[(i + 1) % points.size()];
        double ex = b.x - a.x, ez = b.z - a.z, len2 = ex * ex + ez * ez;
        double u = len2 > 0 ? ((x - a.x) * ex + (z - a.z) * ez) / len2 : 0;
        u = u < 0 ? 0 : u > 1 ? 1 : u;
        double qx = a.x + ex * u, qz = a.z + ez * u;
        double d2 = (x - qx) * (x - qx) + (z - qz) * (z - qz);
        if (d2 < best) {
            best = d2;
            double span = (i + 1 < points.size() ? b.s : length) - a.s;
            s = a.s + span * u;
            // The sign of this cross product picks lateral's sign, while its size comes from the
            // true distance sqrt(d2).
            double side = (x - qx) * -ez + (z - qz) * ex; // positive to the right
            lateral = side < 0 ? -std::sqrt(d2) : std::sqrt(d2);
        }
    }
}
