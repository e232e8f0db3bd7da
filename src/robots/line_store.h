#pragma once
// The racing-line store of the loaded track: for every timing section, 45 slots of short recorded
// paths (one section long each) with the statistics of how robots have ridden them, the serial
// counter, the planned route of each cost mode and the skill level whose lines file filled it.
//
// Sections come from the lap lists: section k is the stretch that ends at the k-th unflagged entry
// of the gate sequence (the first-lap entries once, then the normal-lap entries lap after lap);
// flagged entries (k_lap_marker and above) end no section. A section number at or past the first
// lap's count wraps round the lap sections.
#include <cstdint>
#include <string>
#include <vector>

struct TimingGates;

constexpr int k_lines_per_section = 45;
constexpr int32_t k_line_no_time = 1000000;
constexpr int32_t k_no_chain = 100000000;
constexpr int32_t k_picked_never = -1000000;
constexpr int k_cost_modes = 4; // 0..2 planned, 3 exploring
constexpr int k_planned_modes = 3;
constexpr int k_chain_depth = 8; // sections a line choice looks ahead

// One sample of a ride: the frame's position, its speed (negated while both tyres were off the
// ground) and its lean.
struct LinePoint {
    float x = 0, y = 0, z = 0;
    float speed = 0;
    float roll = 0;
};

struct RacingLine {
    std::vector<LinePoint> points; // empty: an empty slot
    int32_t time1 = k_line_no_time;
    int32_t time2 = k_line_no_time;
    int32_t tested = 0;
    int32_t best_time1 = k_line_no_time;
    int32_t best_time2 = k_line_no_time;
    int32_t total_time1 = 0;
    int32_t total_time2 = 0;
    int32_t faults = 0;
    int32_t picked_tick = k_picked_never;
    int32_t serial = 0;
};

struct LineStore {
    int sections = 0;              // S = first + lap; 0: no store (no accepted timing)
    int first_sections = 0;        // F_u: unflagged entries of the first-lap list
    int lap_sections = 0;          // P_u: unflagged entries of the normal-lap list
    std::vector<RacingLine> lines; // sections x 45
    int32_t serial_counter = 0;
    std::vector<int32_t> routes[k_planned_modes]; // serial of the planned line per section, 0 none
    int skill = -1;                               // skill level the store belongs to (-1 none)
    bool learned = false;   // lines or statistics changed since the store was read or written
    bool from_file = false; // the skill's file was read
    std::string track;      // folder of the track the store belongs to
};

extern LineStore g_line_store;

// Makes the store for a track's gates: S sections of empty slots (no store when the timing is not
// accepted). The serial counter starts at 0 and the skill is none.
void line_store_create(LineStore& store, const TimingGates& gates);
// Every slot emptied (the section layout, serial counter and skill stay).
void line_store_clear(LineStore& store);
// No sections at all.
void line_store_reset(LineStore& store);
// Every slot's last-picked tick back to "never".
void line_store_forget_picks(LineStore& store);

// Section of `passed` marks passed, counting up through the laps; wrapped into the store's range.
int section_of(const TimingGates& gates, int passed);
int section_wrap(const LineStore& store, int section);
// The 45 slots of a (wrapped) section.
RacingLine* section_lines(LineStore& store, int section);
const RacingLine* section_lines(const LineStore& store, int section);
// Non-empty slots of a section.
int section_line_count(const LineStore& store, int section);
// Empties one slot.
void line_clear(RacingLine& line);

// Cost of riding a line in a cost mode, in ticks (modes 0..3; see line_store.cpp).
int32_t line_cost(const RacingLine& line, int mode);
// Score of a slot for replacement (higher goes first); an empty slot scores 1250000.
int32_t line_score(const LineStore& store, int section, int slot);
// Slot to give up for a new line in a full section: the highest score among the slots not
// protected (good lines, faults < tested, are protected while fewer than 23 are good). -1 when no
// slot with points is left to give.
int line_victim(const LineStore& store, int section);

// Centre of the horizontal circle through three points (y from the first); for points in a line, a
// point 10^6 times the first step turned a quarter beyond the first step's midpoint.
LinePoint turn_circle_centre(const LinePoint& a, const LinePoint& b, const LinePoint& c);
// Whether line `to` can follow line `from` (next section): it starts on the curve `from` ends on,
// not much faster than `from` ends.
bool lines_connect(const RacingLine& from, const RacingLine& to);

// Least chain costs from each line of section s0 to each line of section s0 + depth: the summed
// costs of connected lines, one per section s0 .. s0 + depth - 1 (k_no_chain where no chain exists).
// The back-pointers give, per step t (1..depth) and pair (a, j), the line of section s0 + t - 1 that
// led to j. The result lives until the next call.
struct ChainCosts {
    int32_t cost[k_lines_per_section][k_lines_per_section];
    int depth;
};
const ChainCosts& chain_costs(const LineStore& store, int s0, int depth, int mode);
// The line of section s0 + t - 1 on the best chain from a into j (t from 1 to depth).
int chain_back(const ChainCosts& chain, int step, int a, int j);

// Thins over-full sections (44 or more lines): the line crossing the most others goes first, then the
// replacement victim, one line at a time until fewer than 44 are left.
void lines_prune(LineStore& store);
// The planned route of each mode 0..2: the cheapest closed chain round the lap, then the cheapest
// first lap into it. A section gets the serial of its line on the route when that line has been
// tested more than 4 times, else 0.
void plan_routes(LineStore& store);
