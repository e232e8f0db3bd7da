/*
 * A robot chooses its next racing line here and grafts it onto the path it follows. pick_line
 * scores each line of the section it plans next from four things: its cheapest chain cost through
 * the following sections, whether it is on the planned route for the mode, how long ago it or a
 * line ending near it was picked, and line_match's fit to the path's end. The winner is marked
 * picked, recorded in ridden_lines and handed to splice_line. splice_line trims the path behind
 * the target, appends the line and smooths the join. best_line stands apart and only looks for the
 * least time1.
 */
#include "robots/line_pick.h"

#include <algorithm>
#include <cmath>

#include "base/debug.h"
#include "base/tick.h"
#include "platform/log.h"
#include "sim/rider.h"

namespace {

// splice_line keeps at most this many points before path_target, so points already passed are
// dropped as lines are appended.
constexpr int k_path_kept_behind = 30;

double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

} // namespace

const RacingLine* best_line(const LineStore& store, int section) {
    const RacingLine* lines = section_lines(store, section);
    const RacingLine* best = nullptr;
    for (int i = 0; lines && i < k_lines_per_section; ++i)
        if (!lines[i].points.empty() && (!best || lines[i].time1 < best->time1)) best = &lines[i];
    return best;
}

double line_match(const std::vector<LinePoint>& path, const RacingLine& line, const double position[3]) {
    // With too short a path to fit a curve, the match rests only on the distance from the bike to
    // the line's start: d of 4 or less gives c = 1 and 10, d = 52 gives c = 0.5 and 1.25, and d of
    // 100 or more gives 0.
    if (path.size() < 3) {
        if (line.points.empty()) return 0;
        const LinePoint& s = line.points[0];
        double d =
            std::sqrt((s.x - position[0]) * (s.x - position[0]) + (s.y - position[1]) * (s.y - position[1]) +
                      (s.z - position[2]) * (s.z - position[2]));
        double c = clamp01((100 - d) / 96);
        return 10 * c * c * c;
    }
    if (line.points.size() < 2) return 0; // a one-point line has no direction to continue along
    size_t n = path.size();
    // The path's last three points fix the circle it is turning on in x-z, and R is how far the
    // path end lies from its centre; a line that continues the turn starts about R out and keeps
    // that distance from its first point to its second.
    LinePoint o = turn_circle_centre(path[n - 3], path[n - 2], path[n - 1]);
    double R = std::hypot(double(path[n - 1].x) - o.x, double(path[n - 1].z) - o.z);
    double ve = std::fabs(path[n - 1].speed);
    double d0 = std::hypot(double(line.points[0].x) - o.x, double(line.points[0].z) - o.z);
    double d1 = std::hypot(double(line.points[1].x) - o.x, double(line.points[1].z) - o.z);
    // sv is 1 when the line starts no more than 10 below the path's end speed and 0 at 15 below; r
    // is 1 within 1.5 of R and 0 at 5 off; t is 1 when the first step changes the distance from
    // the centre by at most 1 and 0 at 3.
    double sv = clamp01((15 + std::fabs(line.points[0].speed) - ve) / 5);
    double r = clamp01((5 - std::fabs(R - d0)) / 3.5);
    double t = clamp01((3 - std::fabs(d1 - d0)) / 2);
    double rt = r * t;
    return sv * rt * rt * rt;
}

bool pick_line(Rider& rider, RobotRider& robot, const double position[3], const double forward[3], int mode) {
    (void)rider;
    LineStore& store = g_line_store;
    int s = section_wrap(store, robot.plan_section);
    RacingLine* lines = section_lines(store, s);
    if (!lines) return false;
    // chain.cost[a][j] is the cheapest chain starting on line a here and ending at line j; best_a
    // keeps each start's cheapest end and B the cheapest of all.
    const ChainCosts& chain = chain_costs(store, s, k_chain_depth, mode);
    int32_t best_a[k_lines_per_section];
    int32_t B = k_no_chain;
    for (int a = 0; a < k_lines_per_section; ++a) {
        best_a[a] = k_no_chain;
        for (int j = 0; j < k_lines_per_section; ++j)
            best_a[a] = std::min(best_a[a], chain.cost[a][j]);
        B = std::min(B, best_a[a]);
    }
    int32_t clock = g_world.clock;
    // planned ramps from 0 at 40 s of clock to 1 at 60 s.
    double planned = clamp01((clock * k_tick_length - 40) * 0.05);
    int chosen = 0;
    double best_score = 0, chosen_q = 0, chosen_c = 0;
    for (int a = 0; a < k_lines_per_section; ++a) {
        const RacingLine& l = lines[a];
        if (l.points.empty()) continue; // an empty slot has nothing to ride: it never wins a tie
        // The cheapest start gets 1 and the rest B over their cost, e.g. B = 1000 and a cost of
        // 1250 give 0.8.
        double q = best_a[a] <= 0 ? 1 : double(B) / best_a[a];
        if (mode < k_planned_modes && l.serial != 0 && l.serial == store.routes[mode][size_t(s)])
            q = q + (1 - q) * planned;
        if (s == 0) q = 0.8 + 0.2 * q;
        double c = line_match(robot.path, l, position);
        // The cost term is 0 right after a line was picked and reaches full weight 3 s later; the
        // match term c is not held back.
        double score = q * clamp01((clock - l.picked_tick) * k_tick_length / 3) + c;
        // Strictly greater, so a score of 0 never wins: when nothing scores above 0, slot 0 stays
        // chosen whether or not it holds a line.
        if (score > best_score) {
            best_score = score;
            chosen = a;
            chosen_q = q;
            chosen_c = c;
        }
    }
    const RacingLine& pick = lines[chosen];
    if (g_debug_level >= 1)
        log_printf("auto pilot: picking %d score = %f match = %f last_picked = %f\n", chosen, chosen_q,
                   chosen_c, (clock - pick.picked_tick) * k_tick_length);
    // An empty slot won (nothing scored): the choice is made again next tick.
    if (pick.points.empty()) return false;
    const LinePoint& end = pick.points.back();
    // Lines ending within 3 units of the chosen line's end count as picked too, so the recency
    // term also holds back near copies of the line just taken.
    for (int a = 0; a < k_lines_per_section; ++a) {
        RacingLine& l = lines[a];
        if (a == chosen) continue;
        if (l.points.empty()) continue;
        const LinePoint& e = l.points.back();
        double dx = e.x - end.x, dy = e.y - end.y, dz = e.z - end.z;
        if (dx * dx + dy * dy + dz * dz < 9) l.picked_tick = clock;
    }
    lines[chosen].picked_tick = clock;
    // ridden_lines holds four entries, indexed by the low two bits of the section number.
    robot.ridden_lines[robot.plan_section & 3] = pick.serial;
    ++robot.plan_section;
    splice_line(robot, pick, position, forward);
    return true;
}

void splice_line(RobotRider& robot, const RacingLine& line, const double position[3],
                 const double forward[3]) {
    if (line.points.empty()) return;
    std::vector<LinePoint>& path = robot.path;
    // Drops just enough points that 30 remain before the target, e.g. a target of 42 drops 12
    // points and leaves the target at 30.
    if (robot.path_target > k_path_kept_behind) {
        int drop = std::min(robot.path_target - k_path_kept_behind, int(path.size()));
        path.erase(path.begin(), path.begin() + drop);
        robot.path_target -= drop;
    }
    // An empty path gets five copies of the line's first point, so the blend has points to work
    // over.
    if (path.empty())
        for (int k = 0; k < 5; ++k)
            path.push_back(line.points[0]);
    int n = int(path.size());
    path.insert(path.end(), line.points.begin(), line.points.end());
    // The blend starts at most five points before the join (n, the first appended point) and never
    // before the target. It is skipped when no point lies between the two or either end has a
    // negative speed.
    int a = std::max(n - 5, robot.path_target);
    if (a >= n || path[size_t(a)].speed < 0 || path[size_t(n)].speed < 0) return;
    double span = n - a;
    double P0[3], T0[3], P1[3], T1[3] = {0, 0, 0};
    const LinePoint& pa = path[size_t(a)];
    const LinePoint& pn = path[size_t(n)];
    // At a = 0 no earlier point gives a direction, so the curve leaves from the bike's position
    // along forward, scaled by 7.5 per point of span.
    if (a == 0) {
        for (int k = 0; k < 3; ++k) {
            P0[k] = position[k];
            T0[k] = forward[k] * 7.5 * n;
        }
    } else {
        const LinePoint& pb = path[size_t(a - 1)];
        P0[0] = pa.x;
        P0[1] = pa.y;
        P0[2] = pa.z;
        T0[0] = (pa.x - pb.x) * span;
        T0[1] = (pa.y - pb.y) * span;
        T0[2] = (pa.z - pb.z) * span;
    }
    P1[0] = pn.x;
    P1[1] = pn.y;
    P1[2] = pn.z;
    if (n + 1 < int(path.size())) { // a one-point line gives no direction at its start
        const LinePoint& pm = path[size_t(n + 1)];
        T1[0] = (pm.x - pn.x) * span;
        T1[1] = (pm.y - pn.y) * span;
        T1[2] = (pm.z - pn.z) * span;
    }
    float speed_a = pa.speed, speed_n = pn.speed, roll_a = pa.roll, roll_n = pn.roll;
    // The curve is a cubic Hermite from P0, T0 at u = 0 to P1, T1 at u = 1, and it replaces only
    // the points strictly between a and n; e.g. span 5 uses u = 0.2, 0.4, 0.6, 0.8. Tangents were
    // scaled by span because u covers span points. Speed can only fall to the straight ramp
    // between the ends, while roll follows that ramp outright.
    for (int i = a + 1; i < n; ++i) {
        double u = (i - a) / span, u2 = u * u, u3 = u2 * u;
        LinePoint& q = path[size_t(i)];
        float blended[3];
        for (int k = 0; k < 3; ++k)
            blended[k] = float(P0[k] + T0[k] * u + (3 * (P1[k] - P0[k]) - 2 * T0[k] - T1[k]) * u2 +
                               (2 * (P0[k] - P1[k]) + T0[k] + T1[k]) * u3);
        q.x = blended[0];
        q.y = blended[1];
        q.z = blended[2];
        q.speed = std::min(q.speed, float(speed_a + (speed_n - speed_a) * u));
        q.roll = float(roll_a + (roll_n - roll_a) * u);
    }
}
