/*
 * Turns timed rides of track sections into racing lines and keeps score of them. For human riders,
 * lines_learn_tick samples position, speed and lean four times a second into one of two buffers
 * chosen by section parity; when an in-order, unflagged mark closes a section, the sample of the
 * section before it goes to learn_human, which stores it in an empty or evicted slot unless it is
 * faulted, a duplicate or too slow. For robots the same mark instead credits the line they rode
 * with its times if they stayed on their path, or charges it a fault. Each change to a line sets
 * store.learned.
 */
#include "robots/line_learning.h"

#include <algorithm>
#include <cmath>

#include "base/debug.h"
#include "base/tick.h"
#include "platform/log.h"
#include "robots/autopilot.h"
#include "robots/line_store.h"
#include "robots/lines_file.h"
#include "robots/robot_rider.h"
#include "sim/rider.h"
#include "track/lap_marks.h"
#include "track/timing_gates.h"

namespace {

constexpr int32_t k_sample_every = 32; // ticks: four samples a second
// Two rides count as the same line when every point lies within 1/16 ft (the square root of 1/256)
// and 1/16 in speed of its partner.
constexpr double k_duplicate_distance2 = 1.0 / 256;
constexpr double k_duplicate_speed = 1.0 / 16;

// Mark -1 maps to tick 0, so the first section's times run from the race clock's start; -1 means
// the mark's tick is not recorded.
int32_t mark_tick(const RiderTiming& t, int mark) {
    if (mark < 0) return 0; // before the first mark: the race clock's start
    if (mark >= t.mark_count || !t.mark_ticks) return -1;
    return t.mark_ticks[mark];
}

// Serial 0 means no line ridden, and a slot whose points were cleared never matches even if its
// serial remains.
RacingLine* line_by_serial(LineStore& store, int section, int32_t serial) {
    if (serial == 0) return nullptr;
    RacingLine* lines = section_lines(store, section);
    for (int i = 0; lines && i < k_lines_per_section; ++i)
        if (lines[i].serial == serial && !lines[i].points.empty()) return &lines[i];
    return nullptr;
}

// ridden_lines holds serials for four sections by section & 3, so section 5 uses slot 1.
void charge_fault(LineStore& store, RobotRider& robot, int section) {
    if (section < 0) return;
    if (RacingLine* l = line_by_serial(store, section, robot.ridden_lines[section & 3])) {
        ++l->faults;
        store.learned = true;
    }
}

void forget_ridden(RobotRider& robot) {
    for (int32_t& s : robot.ridden_lines)
        s = 0;
}

bool duplicate(const RacingLine& line, const std::vector<LinePoint>& samples) {
    if (line.points.size() != samples.size()) return false;
    for (size_t i = 0; i < samples.size(); ++i) {
        const LinePoint& a = line.points[i];
        const LinePoint& b = samples[i];
        double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        if (dx * dx + dy * dy + dz * dz > k_duplicate_distance2) return false;
        if (std::fabs(a.speed - b.speed) > k_duplicate_speed) return false;
    }
    return true;
}

// A human's ride of the section before the one just completed becomes a line when it may.
void learn_human(LineStore& store, RobotRider& robot, int k, int32_t t1, int32_t t2) {
    // The buffer of parity k-1 holds the ride of the section that the mark at k closed.
    std::vector<LinePoint>& candidate = robot.samples[(k - 1) & 1];
    int section = k - 1;
    if (candidate.empty() || (robot.sample_faults & (1 << ((k - 1) & 1)))) {
        if (g_debug_level >= 1) log_printf("auto pilot: %d canceled\n", section);
        return;
    }
    RacingLine* lines = section_lines(store, section);
    for (int i = 0; i < k_lines_per_section; ++i)
        if (duplicate(lines[i], candidate)) {
            if (g_debug_level >= 1) log_printf("auto pilot: %d rejected (duplicate)\n", section);
            return;
        }
    int slot = -1;
    for (int i = 0; i < k_lines_per_section && slot < 0; ++i)
        if (lines[i].points.empty()) slot = i;
    // With no empty slot, line_victim picks the slot to overwrite; a negative answer drops the
    // ride.
    if (slot < 0) slot = line_victim(store, section);
    if (slot < 0) return;
    int32_t score = line_score(store, section, slot);
    // The ride is kept only when the slot's score is at least 5/4 of t2: with t2 = 400 ticks the
    // score must reach 500. The 64-bit math keeps t2 * 5 from overflowing.
    if (int64_t(score) < int64_t(t2) * 5 / 4) {
        if (g_debug_level >= 1) log_printf("auto pilot: %d rejected (too slow)\n", section);
        return;
    }
    RacingLine& l = lines[slot];
    if (g_debug_level >= 1)
        log_printf("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n",
                   section, l.time1 * k_tick_length, l.time2 * k_tick_length, l.tested, l.faults,
                   l.tested ? l.total_time1 / l.tested * k_tick_length : 0.0,
                   l.tested ? l.total_time2 / l.tested * k_tick_length : 0.0, t1 * k_tick_length,
                   t2 * k_tick_length);
    line_clear(l);
    l.points.assign(candidate.begin(), candidate.end());
    l.time1 = t1;
    l.time2 = t2;
    // A fresh serial stops robots that rode the evicted line from crediting or faulting this new
    // one.
    l.serial = ++store.serial_counter;
    store.learned = true;
}

// Distance from p to the straight line through a and b (to a when they coincide).
double distance_to_line(const LinePoint& a, const LinePoint& b, const double p[3]) {
    double ab[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    double ap[3] = {p[0] - a.x, p[1] - a.y, p[2] - a.z};
    double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // t is not clamped, so a point beyond a or b is measured to the line's extension.
    double t = len2 > 1e-12 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2 : 0;
    double d[3] = {ap[0] - ab[0] * t, ap[1] - ab[1] * t, ap[2] - ab[2] * t};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void learn_robot(LineStore& store, Rider& rider, RobotRider& robot, int k, int32_t t1, int32_t t2,
                 bool ticks_known) {
    dBodyID frame = rider.bodies[BodyFrame];
    const dReal* at = dBodyGetPosition(frame);
    const dReal* R = dBodyGetRotation(frame);
    // forward is the negated third column of the body's rotation matrix.
    double position[3] = {at[0], at[1], at[2]}, forward[3] = {-R[2], -R[6], -R[10]};
    bool on_line = false;
    if (!robot.path.empty()) {
        int n = int(robot.path.size());
        int i = int(path_position(robot, position, forward));
        // A and B are the path points just behind and at the bike's path index, clamped to the
        // path.
        const LinePoint& A = robot.path[size_t(std::clamp(i - 1, 0, n - 1))];
        const LinePoint& B = robot.path[size_t(std::clamp(i, 0, n - 1))];
        // The bike counts as on its line within 4 ft of AB while 15/16 of its speed exceeds
        // neither recorded speed; fabs undoes the sign that marks airborne points.
        double v = rider_speed(rider) * 0.9375;
        on_line =
            distance_to_line(A, B, position) <= 4 && (v <= std::fabs(A.speed) || v <= std::fabs(B.speed));
    }
    if (on_line) {
        if (!ticks_known) return;
        if (RacingLine* l = line_by_serial(store, k - 1, robot.ridden_lines[(k - 1) & 3])) {
            ++l->tested;
            l->best_time1 = std::min(l->best_time1, t1);
            l->best_time2 = std::min(l->best_time2, t2);
            // Totals saturate at INT32_MAX instead of wrapping.
            l->total_time1 = int32_t(std::min<int64_t>(int64_t(l->total_time1) + t1, INT32_MAX));
            l->total_time2 = int32_t(std::min<int64_t>(int64_t(l->total_time2) + t2, INT32_MAX));
            store.learned = true;
        }
    } else {
        // Leaving the path faults the line ridden in section k and forgets all ridden serials, so
        // nothing is credited until new lines are picked.
        charge_fault(store, robot, k);
        forget_ridden(robot);
    }
}

// A finished robot rolls to a stop along the rest of its path.
void slow_after_finish(Rider& rider, RobotRider& robot) {
    // The flag is set before the empty-path return, so this runs once per finish.
    robot.finish_slowed = true;
    int n = int(robot.path.size());
    if (n == 0) return;
    dBodyID frame = rider.bodies[BodyFrame];
    const dReal* at = dBodyGetPosition(frame);
    const dReal* R = dBodyGetRotation(frame);
    double position[3] = {at[0], at[1], at[2]}, forward[3] = {-R[2], -R[6], -R[10]};
    int i = std::clamp(int(path_position(robot, position, forward)), 0, n - 1);
    // Speeds taper from full at the bike to 0.25 + 0.75/(n-i) at the end: with n = 10 and i = 6,
    // point 9 keeps 0.4375 of its speed.
    for (int j = i; j < n; ++j)
        robot.path[size_t(j)].speed *= float(0.25 + 0.75 * double(n - j) / double(n - i));
}

} // namespace

void lines_learn_tick(Rider& rider, const TimingGates& gates, int mark, int marks_before) {
    LineStore& store = g_line_store;
    RobotRider& robot = robot_of(rider);
    const RiderTiming& timing = rider.timing;
    bool is_robot = robot.personality != 0;

    // lap_fault 1 is a fresh fault; moving it to 2 charges it only once.
    if (rider.lap_fault == 1) {
        rider.lap_fault = 2;
        if (is_robot && store.sections > 0) {
            int k = section_of(gates, timing.marks_passed);
            charge_fault(store, robot, k);
            int32_t last = mark_tick(timing, timing.marks_passed - 1);
            // A fault within a second of passing a mark also blames the line of the section just
            // left.
            if (timing.marks_passed > 0 && last >= 0 && (g_world.clock - last) * k_tick_length < 1)
                charge_fault(store, robot, section_of(gates, timing.marks_passed - 1));
            forget_ridden(robot);
        }
    }

    if (mark >= 0) {
        int k = section_of(gates, mark);
        // A lap fault still pending at a mark spoils the sample buffer of that section's parity.
        if (rider.lap_fault != 0) robot.sample_faults |= 1 << (k & 1);
        rider.lap_fault = 0;
        // Passing a mark out of order discards a human's samples; robots keep theirs.
        bool expected = marks_before == mark;
        if (!expected && !is_robot) {
            robot.samples[0].clear();
            robot.samples[1].clear();
            robot.sample_faults = 0;
        }
        if (expected && !lap_mark_flagged(gates, mark) && k >= 1 && store.sections > 0) {
            // m1 and m0 are the two unflagged marks before this one, so t1 spans the section
            // before and t2 both sections.
            int m1 = mark - 1;
            while (m1 >= 0 && lap_mark_flagged(gates, m1))
                --m1;
            int m0 = m1 - 1;
            while (m0 >= 0 && lap_mark_flagged(gates, m0))
                --m0;
            bool known = true;
            for (int m = std::max(m0, 0); m <= mark; ++m)
                if (mark_tick(timing, m) < 0) known = false;
            int32_t T0 = mark_tick(timing, m0), T1 = mark_tick(timing, m1), T2 = mark_tick(timing, mark);
            // With T0 = 100, T1 = 350 and T2 = 600 ticks, t1 = 250 and t2 = 500.
            int32_t t1 = T1 - T0, t2 = T2 - T0;
            if (!is_robot) {
                if (known) learn_human(store, robot, k, t1, t2);
                // Clearing parity (k+1) & 1, which equals (k-1) & 1, empties the buffer just
                // offered; the other buffer is left alone.
                robot.samples[(k + 1) & 1].clear();
                robot.sample_faults &= ~(1 << ((k + 1) & 1));
            } else {
                learn_robot(store, rider, robot, k, t1, t2, known);
                robot.samples[0].clear();
                robot.samples[1].clear();
            }
        }
    }
    if (is_robot && timing.finished && !robot.finish_slowed) slow_after_finish(rider, robot);

    // Samples are taken only from humans while timing gates are enabled, on every 32nd tick of the
    // world clock.
    if (!is_robot && !timing.finished && gates.enabled && (g_world.clock % k_sample_every) == 0) {
        dBodyID frame = rider.bodies[BodyFrame];
        const dReal* at = dBodyGetPosition(frame);
        LinePoint p;
        p.x = float(at[0]);
        p.y = float(at[1]);
        p.z = float(at[2]);
        float v = float(rider_speed(rider));
        // A negative speed marks a point where neither wheel touches the ground.
        p.speed = rider.front_wheel.depth <= 0 && rider.rear_wheel.depth <= 0 ? -v : v;
        p.roll = float(rider_lean_angle(rider));
        int buffer = section_of(gates, timing.marks_passed) & 1;
        if (robot.samples[buffer].size() < size_t(k_max_line_points))
            robot.samples[buffer].push_back(p);
        else
            robot.sample_faults |= 1 << buffer; // a section ridden this slowly makes no line
    }
}
