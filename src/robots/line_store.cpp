/*
 * Stores the racing lines of every track section, k_lines_per_section slots each, and works out
 * costs over them. Sections come from the unflagged entries of the first lap and of the normal
 * lap, and later laps wrap onto the normal-lap sections. chain_costs links lines whose ends
 * connect, meaning the next line starts on the turn circle the previous one ends on and at a speed
 * it can take. It then finds the cheapest chains section by section in shared tables. plan_routes
 * walks those tables back into a best closed lap and a first lap that joins it, and lines_prune
 * thins crowded sections by crossings and score.
 */
#include "robots/line_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/debug.h"
#include "base/tick.h"
#include "platform/log.h"
#include "track/timing_gates.h"

LineStore g_line_store;

namespace {

constexpr int k_prune_limit = 44; // a section holding this many lines is thinned
// line_victim spares lines with fewer faults than tests while a section holds fewer than this many
// of them.
constexpr int k_good_protected = 23;
constexpr int32_t k_fault_penalty = 640; // 5 s in ticks

// Counts the entries among the first `count` (capped at the list's size) that are below
// k_lap_marker; each such entry counts as one section.
int unflagged(const LapList& list, int count) {
    int n = 0;
    for (int i = 0; i < count && i < list.count; ++i)
        if (list.entries[i] < k_lap_marker) ++n;
    return n;
}

double horizontal_distance(const LinePoint& a, const LinePoint& b) {
    return std::hypot(double(a.x) - b.x, double(a.z) - b.z);
}

// What the connection test needs of a line's end, worked out once per chain.
struct LineEnd {
    bool usable_from = false; // 3 points or more
    bool usable_to = false;   // 2 points or more
    // Centre and radius of the circle through the last three points in x-z, set only when
    // usable_from.
    LinePoint centre;
    double radius = 0;
    float end_speed = 0, start_speed = 0;
};

LineEnd line_end(const RacingLine& line) {
    LineEnd e;
    size_t n = line.points.size();
    e.usable_from = n >= 3;
    e.usable_to = n >= 2;
    if (e.usable_from) {
        const LinePoint* p = line.points.data();
        e.centre = turn_circle_centre(p[n - 3], p[n - 2], p[n - 1]);
        e.radius = horizontal_distance(e.centre, p[n - 1]);
        e.end_speed = std::fabs(p[n - 1].speed);
    }
    if (e.usable_to) e.start_speed = std::fabs(line.points[0].speed);
    return e;
}

// A from-radius of 20, for example, accepts a start 17.5 to 22.5 from the centre. The second point
// must stay within 2 of that distance, so the new line runs along the circle, and the new line may
// start at most 15 slower than the old one ends.
bool ends_connect(const LineEnd& from, const LineEnd& to, const RacingLine& to_line) {
    if (!from.usable_from || !to.usable_to) return false;
    if (from.end_speed > to.start_speed + 15) return false;
    double d0 = horizontal_distance(from.centre, to_line.points[0]);
    double d1 = horizontal_distance(from.centre, to_line.points[1]);
    if (d0 < std::max(from.radius - 2.5, 0.0) || d0 > from.radius + 2.5) return false;
    return std::fabs(d1 - d0) <= 2;
}

// Chain tables: costs of the current step and back-pointers of every step (bytes), as large as the
// longest chain a track can ask for (a lap of every lap entry).
ChainCosts g_chain;
// Indexed by step 1 to depth; each byte is the slot in the previous section through which the best
// chain to [a][j] came.
uint8_t g_chain_back[k_max_lap_entries + 1][k_lines_per_section][k_lines_per_section];

bool cross2(double ax, double az, double bx, double bz, double cx, double cz) {
    // Sign of the x-z cross product of b - a and c - a; collinear points count with the positive
    // side.
    return (bx - ax) * (cz - az) - (bz - az) * (cx - ax) >= 0;
}

bool segments_cross(const LinePoint& a, const LinePoint& b, const LinePoint& c, const LinePoint& d) {
    bool c_side = cross2(a.x, a.z, b.x, b.z, c.x, c.z), d_side = cross2(a.x, a.z, b.x, b.z, d.x, d.z);
    bool a_side = cross2(c.x, c.z, d.x, d.z, a.x, a.z), b_side = cross2(c.x, c.z, d.x, d.z, b.x, b.z);
    // The segments cross when each one's ends lie on opposite sides of the other's line.
    return c_side != d_side && a_side != b_side;
}

bool polylines_cross(const RacingLine& p, const RacingLine& q) {
    // Every segment pair is tested, so the work grows with the product of the two point counts.
    for (size_t i = 1; i < p.points.size(); ++i)
        for (size_t j = 1; j < q.points.size(); ++j)
            if (segments_cross(p.points[i - 1], p.points[i], q.points[j - 1], q.points[j])) return true;
    return false;
}

// Whether `later` is the worse line of two with equal crossing counts: the slower one goes, so a
// section keeps its fastest lines.
bool worse_line(const RacingLine& later, const RacingLine& earlier) {
    // Both tested: the higher mean time2 is worse; only one tested: the untested one is worse;
    // neither tested: the higher time2 is worse.
    if (later.tested > 0 && earlier.tested > 0)
        return later.total_time2 / later.tested > earlier.total_time2 / earlier.tested;
    if (later.tested > 0 || earlier.tested > 0) return later.tested == 0;
    return later.time2 > earlier.time2;
}

} // namespace

void line_clear(RacingLine& line) {
    std::vector<LinePoint> keep;
    keep.swap(line.points);
    keep.clear();
    line = RacingLine{};
    line.points.swap(keep); // the slot keeps its memory for the next line
}

void line_store_create(LineStore& store, const TimingGates& gates) {
    // With no gates, or a lap without sections, sections stays 0 and section_lines returns null
    // for every section.
    line_store_reset(store);
    if (!gates.enabled) return;
    store.first_sections = unflagged(gates.first_lap, gates.first_lap.count);
    store.lap_sections = unflagged(gates.normal_lap, gates.normal_lap.count);
    if (store.first_sections < 1 || store.lap_sections < 1) {
        store.first_sections = store.lap_sections = 0;
        return;
    }
    store.sections = store.first_sections + store.lap_sections;
    // The slots of section s lie together, starting at s * k_lines_per_section.
    store.lines.assign(size_t(store.sections) * k_lines_per_section, RacingLine{});
    for (auto& route : store.routes)
        route.assign(size_t(store.sections), 0);
}

void line_store_clear(LineStore& store) {
    // Unlike line_clear, each line is replaced whole; the section counts and route sizes stay.
    for (RacingLine& line : store.lines)
        line = RacingLine{};
    for (auto& route : store.routes)
        std::fill(route.begin(), route.end(), 0);
    store.learned = false;
}

void line_store_reset(LineStore& store) {
    store = LineStore{};
}

void line_store_forget_picks(LineStore& store) {
    for (RacingLine& line : store.lines)
        line.picked_tick = k_picked_never;
}

int section_of(const TimingGates& gates, int passed) {
    // Turns a count of marks passed into an unwrapped section number. E.g. with 3 unflagged
    // first-lap entries and a 4-entry lap with 3 unflagged, passed = 10 gives 3 + 1 * 3 plus the
    // unflagged among the lap's first 3 entries.
    if (passed <= 0) return 0;
    const LapList& first = gates.first_lap;
    const LapList& lap = gates.normal_lap;
    if (passed <= first.count || lap.count <= 0) return unflagged(first, passed);
    int beyond = passed - first.count;
    return unflagged(first, first.count) + (beyond / lap.count) * unflagged(lap, lap.count) +
           unflagged(lap, beyond % lap.count);
}

int section_wrap(const LineStore& store, int section) {
    // E.g. with F = 3 and P = 4, section 9 maps to 3 + 6 % 4 = 5, while sections 0 to 2 map to
    // themselves.
    if (section < 0) return 0;
    if (section < store.first_sections || store.lap_sections <= 0) return section;
    return store.first_sections + (section - store.first_sections) % store.lap_sections;
}

RacingLine* section_lines(LineStore& store, int section) {
    if (store.sections <= 0) return nullptr;
    return &store.lines[size_t(section_wrap(store, section)) * k_lines_per_section];
}

const RacingLine* section_lines(const LineStore& store, int section) {
    if (store.sections <= 0) return nullptr;
    return &store.lines[size_t(section_wrap(store, section)) * k_lines_per_section];
}

int section_line_count(const LineStore& store, int section) {
    const RacingLine* lines = section_lines(store, section);
    int n = 0;
    for (int i = 0; lines && i < k_lines_per_section; ++i)
        if (!lines[i].points.empty()) ++n;
    return n;
}

int32_t line_cost(const RacingLine& line, int mode) {
    // Lower is better. Modes 0 to 2 give ticks: the fault share times 640 plus the mean time1.
    // E.g. 8 tests, 2 faults and a total_time1 of 8000 give 128 + 1000 = 1128 in mode 0, and 512 +
    // 1000 = 1512 in mode 2, where the share 0.2 is multiplied by 4.
    double t = line.tested, f = line.faults;
    switch (mode) {
    case 0:
    case 1:
    case 2: {
        // Modes 0 and 1 need more than 4 tests before a line has a cost, while mode 2 needs only
        // one.
        if (mode < 2 ? line.tested <= 4 : line.tested <= 0) return k_line_no_time;
        double share = f / (t + f);
        if (mode == 1) share *= 1.1428572;
        if (mode == 2) share *= 4;
        return int32_t(k_fault_penalty * std::clamp(share, 0.0, 1.0) + double(line.total_time1) / t);
    }
    default: {
        // Other modes grow with the bit length of tested + 4 * faults: 3 tests and 1 fault give 7,
        // which is 3 bits, so 7000. A line with no tries costs 0. A line with 6 or more tries
        // whose faults exceed four times its tests costs 100000.
        if (line.tested + line.faults < 6 || line.faults <= 4 * line.tested) {
            uint32_t tries = uint32_t(line.tested) + 4 * uint32_t(line.faults);
            int bits = 0;
            while (tries) {
                ++bits;
                tries >>= 1;
            }
            return 1000 * (bits > 0 ? bits + 4 : 0);
        }
        return 100000;
    }
    }
}

// Higher is worse, since line_victim removes the highest. An untested line is judged on its single
// time2 plus a quarter, plus 640 if it faulted. A tested line gets its fault share of 640 plus its
// mean time2.
int32_t line_score(const LineStore& store, int section, int slot) {
    const RacingLine* lines = section_lines(store, section);
    const RacingLine& l = lines[slot];
    int32_t score;
    if (l.tested < 1) {
        score = int32_t(int64_t(l.time2) * 5 / 4);
        if (l.faults >= 1) score += k_fault_penalty;
    } else {
        score =
            int32_t(int64_t(l.faults) * k_fault_penalty / (l.tested + l.faults) + l.total_time2 / l.tested);
    }
    if (l.points.empty()) return score;
    const LinePoint& first = l.points[0];
    // A start within 2 units of another line's start keeps the full score. A start no other line
    // shares gets 3/4 of it, e.g. 1200 becomes 900, so that line is less likely to be removed.
    for (int i = 0; i < k_lines_per_section; ++i) {
        if (i == slot || lines[i].points.empty()) continue;
        const LinePoint& o = lines[i].points[0];
        double dx = double(o.x) - first.x, dy = double(o.y) - first.y, dz = double(o.z) - first.z;
        if (dx * dx + dy * dy + dz * dz < 4) return score;
    }
    return int32_t(int64_t(score) * 3 / 4); // a start nobody else has is worth keeping
}

int line_victim(const LineStore& store, int section) {
    const RacingLine* lines = section_lines(store, section);
    if (!lines) return -1;
    // A good line has fewer faults than tests; while fewer than 23 exist, good lines are never
    // chosen.
    int good = 0;
    for (int i = 0; i < k_lines_per_section; ++i)
        if (!lines[i].points.empty() && lines[i].faults < lines[i].tested) ++good;
    bool protect = good < k_good_protected;
    int victim = -1;
    int32_t best = 0;
    for (int i = 0; i < k_lines_per_section; ++i) {
        const RacingLine& l = lines[i];
        if (l.points.empty()) continue;
        if (protect && l.faults < l.tested) continue;
        int32_t score = line_score(store, section, i);
        // The first candidate is taken whatever its score, and later ones must score strictly
        // higher, so ties go to the lowest slot. The result is -1 when every slot is empty or
        // protected.
        if (victim < 0 || score > best) {
            victim = i;
            best = score;
        }
    }
    return victim;
}

// A coordinate as a float, kept within the float range (a centre of points in a line lies far out).
static float far_float(double v) {
    return float(std::clamp(v, -1e30, 1e30));
}

LinePoint turn_circle_centre(const LinePoint& a, const LinePoint& b, const LinePoint& c) {
    double abx = double(b.x) - a.x, abz = double(b.z) - a.z;
    double bcx = double(c.x) - b.x, bcz = double(c.z) - b.z;
    double m1x = (double(a.x) + b.x) / 2, m1z = (double(a.z) + b.z) / 2;
    double m2x = (double(b.x) + c.x) / 2, m2z = (double(b.z) + c.z) / 2;
    double det = abx * bcz - abz * bcx;
    LinePoint o;
    o.y = a.y;
    // For nearly collinear points the centre is put 1e6 lengths of the first segment out along its
    // perpendicular, so a straight end gets a huge radius and connects like a very wide turn.
    if (std::fabs(det) <= 1e-6) {
        o.x = far_float(m1x - abz * 1e6);
        o.z = far_float(m1z + abx * 1e6);
        return o;
    }
    // Otherwise the centre is where the perpendicular bisectors of ab and bc meet, solved by
    // Cramer's rule.
    double r1 = m1x * abx + m1z * abz, r2 = m2x * bcx + m2z * bcz;
    o.x = far_float((r1 * bcz - abz * r2) / det);
    o.z = far_float((abx * r2 - r1 * bcx) / det);
    return o;
}

bool lines_connect(const RacingLine& from, const RacingLine& to) {
    return ends_connect(line_end(from), line_end(to), to);
}

const ChainCosts& chain_costs(const LineStore& store, int s0, int depth, int mode) {
    ChainCosts& c = g_chain;
    // The result is the shared g_chain and the back-pointers live in g_chain_back, so a caller
    // must finish reading one result before asking for another.
    depth = std::clamp(depth, 1, k_max_lap_entries);
    c.depth = depth;
    for (auto& row : c.cost)
        for (int32_t& v : row)
            v = k_no_chain;
    if (store.sections <= 0) return c;

    static LineEnd ends[2][k_lines_per_section];
    static int32_t costs[k_lines_per_section];
    static int32_t next_cost[k_lines_per_section][k_lines_per_section];
    const RacingLine* from = section_lines(store, s0);
    for (int i = 0; i < k_lines_per_section; ++i)
        ends[0][i] = line_end(from[i]);
    // After step t, cost[a][j] is the least summed line_cost of a chain that starts on line a of
    // section s0, rides one connecting line per section up to s0 + t - 1, and enters line j of
    // section s0 + t; j's own cost is not yet counted.
    for (int t = 1; t <= depth; ++t) {
        const RacingLine* prev = section_lines(store, s0 + t - 1);
        const RacingLine* next = section_lines(store, s0 + t);
        // The two rows of ends take turns, so each section's ends are worked out once.
        LineEnd* prev_end = ends[(t - 1) & 1];
        LineEnd* next_end = ends[t & 1];
        for (int i = 0; i < k_lines_per_section; ++i) {
            next_end[i] = line_end(next[i]);
            costs[i] = prev[i].points.empty() ? k_no_chain : line_cost(prev[i], mode);
        }
        bool link[k_lines_per_section][k_lines_per_section];
        for (int i = 0; i < k_lines_per_section; ++i)
            for (int j = 0; j < k_lines_per_section; ++j)
                link[i][j] = ends_connect(prev_end[i], next_end[j], next[j]);
        for (int a = 0; a < k_lines_per_section; ++a) {
            for (int j = 0; j < k_lines_per_section; ++j) {
                int64_t best = k_no_chain;
                int best_i = 0;
                // At the first step the chain is just line a, which must hold points and connect
                // to j.
                if (t == 1) {
                    if (link[a][j] && !from[a].points.empty()) {
                        best = costs[a];
                        best_i = a;
                    }
                } else {
                    for (int i = 0; i < k_lines_per_section; ++i) {
                        if (!link[i][j] || c.cost[a][i] >= k_no_chain) continue;
                        int64_t v = int64_t(c.cost[a][i]) + costs[i];
                        if (v < best) {
                            best = v;
                            best_i = i;
                        }
                    }
                }
                // Sums are capped at k_no_chain, so unreachable pairs stay marked as such.
                next_cost[a][j] = int32_t(std::min<int64_t>(best, k_no_chain));
                g_chain_back[t][a][j] = uint8_t(best_i);
            }
        }
        memcpy(c.cost, next_cost, sizeof c.cost);
    }
    return c;
}

int chain_back(const ChainCosts& chain, int step, int a, int j) {
    // Outside steps 1 to depth there is no back-pointer, and the start slot a comes back.
    if (step < 1 || step > chain.depth) return a;
    return g_chain_back[step][a][j];
}

void lines_prune(LineStore& store) {
    for (int s = 0; s < store.sections; ++s) {
        RacingLine* lines = section_lines(store, s);
        int count = section_line_count(store, s);
        // Each round clears the line crossing the most others, ties going to the worse one by
        // worse_line; a line crossing none is spared. If the section is still at the limit,
        // line_victim's choice goes too. Rounds stop below 44 lines or when neither finds a line.
        while (count >= k_prune_limit) {
            int worst = -1, worst_count = 0;
            for (int i = 0; i < k_lines_per_section; ++i) {
                if (lines[i].points.size() < 2) continue;
                int crossings = 0;
                for (int j = 0; j < k_lines_per_section; ++j)
                    if (j != i && lines[j].points.size() >= 2 && polylines_cross(lines[i], lines[j]))
                        ++crossings;
                if (crossings <= 0) continue;
                if (crossings > worst_count ||
                    (crossings == worst_count && worse_line(lines[i], lines[worst]))) {
                    worst = i;
                    worst_count = crossings;
                }
            }
            bool removed = false;
            if (worst >= 0) {
                line_clear(lines[worst]);
                --count;
                removed = true;
            }
            if (count >= k_prune_limit) {
                int victim = line_victim(store, s);
                if (victim >= 0) {
                    line_clear(lines[victim]);
                    --count;
                    removed = true;
                }
            }
            if (!removed) break;
        }
    }
}

void plan_routes(LineStore& store) {
    int F = store.first_sections, P = store.lap_sections;
    if (store.sections <= 0) return;
    for (int mode = 0; mode < k_planned_modes; ++mode) {
        std::vector<int32_t>& route = store.routes[mode];
        std::fill(route.begin(), route.end(), 0);
        auto serial_of = [&](int section, int slot) {
            const RacingLine& l = section_lines(store, section)[slot];
            // Only lines with more than 4 tests enter a route; any other line leaves 0.
            return l.tested > 4 && !l.points.empty() ? l.serial : 0;
        };
        // Chaining P sections from F wraps back to section F, so cost[a][a] is a whole normal lap
        // starting and ending on line a. The cheapest such lap wins, with slot 0 on ties.
        const ChainCosts& lap = chain_costs(store, F, P, mode);
        int best = 0;
        for (int a = 1; a < k_lines_per_section; ++a)
            if (lap.cost[a][a] < lap.cost[best][best]) best = a;
        int32_t lap_cost = lap.cost[best][best];
        if (lap_cost < k_no_chain) {
            int j = best;
            // The back-pointers are walked from the last step: at step t the slot found is the
            // line ridden in section F + t - 1, and it becomes j for the step before.
            for (int t = P; t >= 2; --t) {
                int i = chain_back(lap, t, best, j);
                route[size_t(section_wrap(store, F + t - 1))] = serial_of(F + t - 1, i);
                j = i;
            }
            route[size_t(F)] = serial_of(F, best);
        }
        if (g_debug_level >= 1) log_printf("Normal lap: %f\n", lap_cost * k_tick_length);
        // The first lap is chained from section 0 over F sections and must end on the lap's
        // starting line best, so the two routes join. This call overwrites lap's tables, which are
        // no longer read.
        const ChainCosts& first = chain_costs(store, 0, F, mode);
        int start = 0;
        for (int i = 1; i < k_lines_per_section; ++i)
            if (first.cost[i][best] < first.cost[start][best]) start = i;
        int32_t first_cost = first.cost[start][best];
        if (first_cost < k_no_chain) {
            int j = best;
            for (int t = F; t >= 2; --t) {
                int i = chain_back(first, t, start, j);
                route[size_t(t - 1)] = serial_of(t - 1, i);
                j = i;
            }
            route[0] = serial_of(0, start);
        }
        if (g_debug_level >= 1) log_printf("First lap: %f\n", first_cost * k_tick_length);
    }
}
