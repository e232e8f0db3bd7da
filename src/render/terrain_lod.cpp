#include "render/terrain_lod.h"

#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Rebuild stages of one depth: the ranges to rebuild are worked out (Setup), the changed blocks of
// the distance pyramid rescanned (Blocks) and their pyramid cells combined up to whole nodes
// (Pyramid), the errors of the nodes whose samples changed measured (Errors), then the values of every
// node whose inputs changed computed (Values). A rebuild runs every depth from the finest to the
// root, since a node's value reads the values one depth finer.
enum LodStage { StageSetup = 0, StageBlocks = 1, StagePyramid = 2, StageErrors = 3, StageValues = 4 };

namespace {

// The neighbourhood rule's margin: extent * 2^-d times this is added to the root of the largest
// neighbouring finer value.
constexpr double k_neighbour_margin = 3.1622777 * 0.50048828125;
constexpr double k_half_diagonal = 0.7071067811865476;
// Blocks per side of the finest pyramid level are kept at or below this (larger terrains use larger
// blocks), which bounds the pyramids' memory.
constexpr int k_lod_blocks_per_side = 256;

// Where a node lies and how its square is split into two triangles.
struct NodeShape {
    int x0 = 0, z0 = 0, n = 0; // first corner (samples) and side (cells)
    bool even = false;         // a + b even: diagonal from (x1, z0) to (x0, z1), else (x0, z0) to (x1, z1)
};

NodeShape node_shape(int size_log2, int depth, int a, int b) {
    NodeShape s;
    s.n = 2 << (size_log2 - depth);
    s.x0 = a * s.n;
    s.z0 = b * s.n;
    s.even = ((a + b) & 1) == 0;
    return s;
}

// Corner heights (x0, z0), (x1, z0), (x0, z1), (x1, z1).
void node_corners(const Terrain& t, const NodeShape& s, float out[4]) {
    out[0] = terrain_sample(t, s.x0, s.z0);
    out[1] = terrain_sample(t, s.x0 + s.n, s.z0);
    out[2] = terrain_sample(t, s.x0, s.z0 + s.n);
    out[3] = terrain_sample(t, s.x0 + s.n, s.z0 + s.n);
}

// The node's triangles at local sample (iu, iv) (0 ... n), for corner values h. On the diagonal both
// triangles agree; the first is used.
inline double plane_at(const NodeShape& s, const double h[4], int iu, int iv) {
    double inv = 1.0 / s.n;
    if (s.even) {
        if (iu + iv <= s.n) return h[0] + (iu * (h[1] - h[0]) + iv * (h[2] - h[0])) * inv;
        return h[3] + ((s.n - iu) * (h[2] - h[3]) + (s.n - iv) * (h[1] - h[3])) * inv;
    }
    if (iu >= iv) return h[0] + (iu * (h[1] - h[0]) + iv * (h[3] - h[1])) * inv;
    return h[0] + (iv * (h[2] - h[0]) + iu * (h[3] - h[2])) * inv;
}

// Extremes of height - plane over the samples [c0, c1] x [r0, r1] (inside the node).
void plane_extremes(const Terrain& t, const NodeShape& s, const float corners[4], int c0, int c1, int r0,
                    int r1, double& lo, double& hi) {
    double h[4] = {corners[0], corners[1], corners[2], corners[3]};
    lo = 1e300;
    hi = -1e300;
    int side = t.samples_per_side;
    for (int r = r0; r <= r1; ++r) {
        const float* row = t.heights.data() + size_t(r) * size_t(side);
        for (int c = c0; c <= c1; ++c) {
            double d = double(row[c]) - plane_at(s, h, c - s.x0, r - s.z0);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    }
}

double node_error_direct(const Terrain& t, int depth, int a, int b) {
    NodeShape s = node_shape(t.size_log2, depth, a, b);
    float corners[4];
    node_corners(t, s, corners);
    double lo = 0, hi = 0;
    plane_extremes(t, s, corners, s.x0, s.x0 + s.n, s.z0, s.z0 + s.n, lo, hi);
    return std::max(hi, -lo);
}

// Range of (plane with `now` corners) - (plane with `ref` corners) over the samples
// [c0, c1] x [r0, r1] of the node. The difference is linear on each triangle, so its extremes lie on
// the rectangle's corners or where the diagonal crosses the rectangle.
void delta_range(const NodeShape& s, const float now[4], const float ref[4], int c0, int c1, int r0, int r1,
                 double& low, double& high) {
    double d[4];
    for (int k = 0; k < 4; ++k)
        d[k] = double(now[k]) - double(ref[k]);
    int u0 = c0 - s.x0, u1 = c1 - s.x0, v0 = r0 - s.z0, v1 = r1 - s.z0;
    low = 1e300;
    high = -1e300;
    auto at = [&](int u, int v) {
        double p = plane_at(s, d, u, v);
        low = std::min(low, p);
        high = std::max(high, p);
    };
    at(u0, v0);
    at(u1, v0);
    at(u0, v1);
    at(u1, v1);
    if (s.even) { // the diagonal u + v = n
        int a = std::max(u0, s.n - v1), b = std::min(u1, s.n - v0);
        if (a <= b) {
            at(a, s.n - a);
            at(b, s.n - b);
        }
    } else { // the diagonal u = v
        int a = std::max(u0, v0), b = std::min(u1, v1);
        if (a <= b) {
            at(a, a);
            at(b, b);
        }
    }
}

// Widens a bound computed from shifted bounds past the rounding of its arithmetic.
inline double widen(double v, double direction) {
    return v + direction * 1e-12 * (std::fabs(v) + 1);
}

int ceil_div(int v, int n) {
    return v >= 0 ? (v + n - 1) / n : -((-v) / n);
}
int floor_div(int v, int n) {
    return v >= 0 ? v / n : -((-v + n - 1) / n);
}

LodRect clamp_rect(LodRect r, int limit) {
    r.c0 = std::max(r.c0, 0);
    r.r0 = std::max(r.r0, 0);
    r.c1 = std::min(r.c1, limit);
    r.r1 = std::min(r.r1, limit);
    return r;
}

bool rect_empty(const LodRect& r) {
    return r.c1 < r.c0 || r.r1 < r.r0;
}

bool rects_overlap(const LodRect& a, const LodRect& b, int margin) {
    return a.c0 <= b.c1 + margin && b.c0 <= a.c1 + margin && a.r0 <= b.r1 + margin && b.r0 <= a.r1 + margin;
}

LodRect rect_union(const LodRect& a, const LodRect& b) {
    return LodRect{std::min(a.c0, b.c0), std::min(a.r0, b.r0), std::max(a.c1, b.c1), std::max(a.r1, b.r1)};
}

int64_t rect_area(const LodRect& r) {
    return rect_empty(r) ? 0 : int64_t(r.c1 - r.c0 + 1) * int64_t(r.r1 - r.r0 + 1);
}

// Merges overlapping rectangles (within `margin`) into their bounding boxes until none overlap, and
// drops empty ones. Every cell of the input stays covered.
void merge_rects(std::vector<LodRect>& rects, int margin) {
    rects.erase(std::remove_if(rects.begin(), rects.end(), rect_empty), rects.end());
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < rects.size() && !merged; ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                if (rects_overlap(rects[i], rects[j], margin)) {
                    rects[i] = rect_union(rects[i], rects[j]);
                    rects.erase(rects.begin() + long(j));
                    merged = true;
                    break;
                }
    }
}

// The nodes of a depth whose samples (corners and edges included) touch the sample rectangle.
LodRect nodes_touching(const LodRect& samples, int depth, int size_log2) {
    int n = 2 << (size_log2 - depth);
    LodRect r{ceil_div(samples.c0, n) - 1, ceil_div(samples.r0, n) - 1, floor_div(samples.c1, n),
              floor_div(samples.r1, n)};
    return clamp_rect(r, (1 << depth) - 1);
}

// The nodes of a depth whose neighbourhood rule reads one of the given depth + 1 nodes: those whose
// children or the eight nodes around the children include it.
LodRect nodes_reading(const LodRect& finer, int depth) {
    LodRect r{(finer.c0 - 1) >> 1, (finer.r0 - 1) >> 1, (finer.c1 + 1) >> 1, (finer.r1 + 1) >> 1};
    return clamp_rect(r, (1 << depth) - 1);
}

bool depth_has_pyramid(const TerrainLod& lod, int depth) {
    return (2 << (lod.size_log2 - depth)) > lod.block_cells;
}

int blocks_per_side(const TerrainLod& lod, int level) {
    return ((2 << lod.size_log2) / lod.block_cells) >> level;
}

size_t cell_index(const TerrainLod& lod, const LodPyramid& p, int level, int x, int z) {
    return p.offset[size_t(level)] + size_t(z) * size_t(blocks_per_side(lod, level)) + size_t(x);
}

// The node of a depth that holds pyramid cell (level, x, z), and the cell's samples.
NodeShape cell_node(const TerrainLod& lod, int depth, int level, int x, int z, LodRect& samples) {
    int side = lod.block_cells << level;
    samples = LodRect{x * side, z * side, (x + 1) * side, (z + 1) * side};
    int n = 2 << (lod.size_log2 - depth);
    return node_shape(lod.size_log2, depth, samples.c0 / n, samples.r0 / n);
}

bool same_corners(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Measures block (x, z) of a depth's pyramid exactly against its node's current corners.
void scan_block(TerrainLod& lod, const Terrain& t, int depth, int x, int z) {
    LodPyramid& p = lod.pyramids[size_t(depth)];
    LodRect samples;
    NodeShape s = cell_node(lod, depth, 0, x, z, samples);
    size_t i = cell_index(lod, p, 0, x, z);
    float* ref = &p.ref[i * 4];
    node_corners(t, s, ref);
    plane_extremes(t, s, ref, samples.c0, samples.c1, samples.r0, samples.r1, p.lo[i], p.hi[i]);
    p.exact[i] = 1;
}

// Bounds of a cell against corners `now`; exact when the cell holds true extremes for those corners.
void cell_bounds(const TerrainLod& lod, const LodPyramid& p, int depth, int level, int x, int z,
                 const float now[4], double& lo, double& hi, bool& exact) {
    size_t i = cell_index(lod, p, level, x, z);
    const float* ref = &p.ref[i * 4];
    if (same_corners(ref, now)) {
        lo = p.lo[i];
        hi = p.hi[i];
        exact = p.exact[i] != 0;
        return;
    }
    LodRect samples;
    NodeShape s = cell_node(lod, depth, level, x, z, samples);
    double dmin = 0, dmax = 0;
    delta_range(s, now, ref, samples.c0, samples.c1, samples.r0, samples.r1, dmin, dmax);
    lo = widen(p.lo[i] - dmax, -1);
    hi = widen(p.hi[i] - dmin, 1);
    exact = false;
}

// Combines the four cells under cell (level, x, z) into its bounds against the node's current corners.
void combine_cell(TerrainLod& lod, const Terrain& t, int depth, int level, int x, int z) {
    LodPyramid& p = lod.pyramids[size_t(depth)];
    LodRect samples;
    NodeShape s = cell_node(lod, depth, level, x, z, samples);
    size_t i = cell_index(lod, p, level, x, z);
    float* now = &p.ref[i * 4];
    node_corners(t, s, now);
    double lo = 1e300, hi = -1e300;
    bool exact = true;
    for (int k = 0; k < 4; ++k) {
        double clo = 0, chi = 0;
        bool cexact = false;
        cell_bounds(lod, p, depth, level - 1, 2 * x + (k & 1), 2 * z + (k >> 1), now, clo, chi, cexact);
        lo = std::min(lo, clo);
        hi = std::max(hi, chi);
        exact = exact && cexact;
    }
    p.lo[i] = lo;
    p.hi[i] = hi;
    p.exact[i] = exact;
}

// The exact error of node (d, a, b) from its pyramid: cells are opened largest bound first, blocks
// whose bounds are not exact for the current corners are rescanned, and the first exact cell to
// come out on top holds the answer (every other cell's bound is at most its value). `cost` grows by
// the work done.
double node_error_search(TerrainLod& lod, const Terrain& t, int depth, int a, int b, int64_t& cost) {
    LodPyramid& p = lod.pyramids[size_t(depth)];
    NodeShape s = node_shape(lod.size_log2, depth, a, b);
    float now[4];
    node_corners(t, s, now);
    std::vector<LodSearchCell>& heap = lod.search;
    heap.clear();
    auto less = [](const LodSearchCell& x, const LodSearchCell& y) { return x.bound < y.bound; };
    auto push = [&](int level, int x, int z) {
        double lo = 0, hi = 0;
        bool exact = false;
        cell_bounds(lod, p, depth, level, x, z, now, lo, hi, exact);
        // Exact cells carry level -1 - level so that the pop recognises them.
        heap.push_back(LodSearchCell{std::max(hi, -lo), exact ? -1 - level : level, x, z});
        std::push_heap(heap.begin(), heap.end(), less);
        ++cost;
    };
    push(p.levels - 1, a, b);
    for (;;) {
        std::pop_heap(heap.begin(), heap.end(), less);
        LodSearchCell c = heap.back();
        heap.pop_back();
        if (c.level < 0) return c.bound;
        if (c.level == 0) {
            scan_block(lod, t, depth, c.x, c.z);
            cost += int64_t(lod.block_cells + 1) * (lod.block_cells + 1);
            push(0, c.x, c.z);
            continue;
        }
        for (int k = 0; k < 4; ++k)
            push(c.level - 1, 2 * c.x + (k & 1), 2 * c.z + (k >> 1));
    }
}

// The value of node (d, a, b) from its error and the values of depth d + 1 in `values`. The error
// enters as the float it is kept as.
float node_value(const Terrain& t, float threshold, const float* values, int depth, int a, int b,
                 float error) {
    double half = std::ldexp(double(t.extent), -depth);
    double k = (threshold > 0 ? double(error) / threshold : 0) + half * k_half_diagonal;
    double value = k * k;
    if (depth < t.size_log2) {
        static const int around[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
        int side = 2 << depth;
        double outside = 0;
        for (const auto& o : around) {
            int ca = 2 * a + o[0], cb = 2 * b + o[1];
            if (ca < 0 || cb < 0 || ca >= side || cb >= side) continue;
            outside = std::max(outside, double(values[lod_node_index(depth + 1, ca, cb)]));
        }
        double p = std::sqrt(outside) + half * k_neighbour_margin;
        double neighbourhood = p * p;
        for (int dz = 0; dz < 2; ++dz)
            for (int dx = 0; dx < 2; ++dx)
                neighbourhood = std::max(neighbourhood,
                                         double(values[lod_node_index(depth + 1, 2 * a + dx, 2 * b + dz)]));
        value = std::max(value, neighbourhood);
    }
    return float(value);
}

// Runs `step` over the cells of `ranges` from the saved position while budget lasts; each call returns
// its cost. Returns true when every cell is done (and resets the position).
template <typename Step>
bool run_ranges(const std::vector<LodRect>& ranges, int& index, int64_t& position, int64_t& budget,
                Step step) {
    while (size_t(index) < ranges.size()) {
        const LodRect& r = ranges[size_t(index)];
        int64_t width = r.c1 - r.c0 + 1;
        int64_t count = rect_area(r);
        while (position < count) {
            if (budget <= 0) return false;
            int x = r.c0 + int(position % width), z = r.r0 + int(position / width);
            budget -= step(x, z);
            ++position;
        }
        ++index;
        position = 0;
    }
    index = 0;
    position = 0;
    return true;
}

void stage_ranges(LodJob& job, LodStage stage, const std::vector<LodRect>& ranges) {
    job.stage = stage;
    job.ranges = ranges;
    job.range_index = 0;
    job.position = 0;
}

// Works out the ranges of the job's current depth.
void setup_depth(TerrainLod& lod) {
    LodJob& job = lod.job;
    int d = job.depth, v = lod.size_log2;
    int last = (1 << d) - 1;
    std::vector<LodRect>& nodes = job.nodes[size_t(d)];
    job.error_nodes.clear();
    nodes.clear();
    if (job.whole) {
        job.error_nodes.push_back(LodRect{0, 0, last, last});
    } else {
        for (const LodRect& r : job.rects)
            job.error_nodes.push_back(nodes_touching(r, d, v));
        merge_rects(job.error_nodes, 0);
    }
    nodes = job.error_nodes;
    if (!job.whole && d < v) {
        for (const LodRect& r : job.nodes[size_t(d + 1)])
            nodes.push_back(nodes_reading(r, d));
        merge_rects(nodes, 0);
    }
    if (!depth_has_pyramid(lod, d)) {
        stage_ranges(job, StageErrors, job.error_nodes);
        return;
    }
    std::vector<LodRect> blocks;
    int b = lod.block_cells, last_block = blocks_per_side(lod, 0) - 1;
    if (job.whole) {
        blocks.push_back(LodRect{0, 0, last_block, last_block});
    } else {
        for (const LodRect& r : job.rects)
            blocks.push_back(clamp_rect(
                LodRect{ceil_div(r.c0, b) - 1, ceil_div(r.r0, b) - 1, floor_div(r.c1, b), floor_div(r.r1, b)},
                last_block));
        merge_rects(blocks, 0);
    }
    stage_ranges(job, StageBlocks, blocks);
}

void shift_ranges(std::vector<LodRect>& ranges) {
    for (LodRect& r : ranges)
        r = LodRect{r.c0 >> 1, r.r0 >> 1, r.c1 >> 1, r.r1 >> 1};
    merge_rects(ranges, 0);
}

// Continues the running job; true when it has finished every depth.
bool job_run(TerrainLod& lod, const Terrain& t, int64_t& budget) {
    LodJob& job = lod.job;
    float* build = lod.values[1 - lod.in_use].data();
    while (job.depth >= 0) {
        int d = job.depth;
        switch (job.stage) {
        case StageSetup:
            if (budget <= 0) return false;
            setup_depth(lod);
            budget -= 1;
            break;
        case StageBlocks: {
            bool done = run_ranges(job.ranges, job.range_index, job.position, budget, [&](int x, int z) {
                scan_block(lod, t, d, x, z);
                return int64_t(lod.block_cells + 1) * (lod.block_cells + 1);
            });
            if (!done) return false;
            shift_ranges(job.ranges);
            job.pyramid_level = 1;
            job.stage = StagePyramid;
            break;
        }
        case StagePyramid: {
            int level = job.pyramid_level;
            if (level >= lod.pyramids[size_t(d)].levels) {
                stage_ranges(job, StageErrors, job.error_nodes);
                break;
            }
            bool done = run_ranges(job.ranges, job.range_index, job.position, budget, [&](int x, int z) {
                combine_cell(lod, t, d, level, x, z);
                return int64_t(4);
            });
            if (!done) return false;
            ++job.pyramid_level;
            shift_ranges(job.ranges);
            break;
        }
        case StageErrors: {
            bool pyramid = depth_has_pyramid(lod, d);
            bool done = run_ranges(job.ranges, job.range_index, job.position, budget, [&](int a, int b) {
                int64_t cost = 1;
                double error;
                if (pyramid) {
                    error = node_error_search(lod, t, d, a, b, cost);
                } else {
                    error = node_error_direct(t, d, a, b);
                    int n = 2 << (lod.size_log2 - d);
                    cost += int64_t(n + 1) * (n + 1);
                }
                lod.errors[size_t(lod_node_index(d, a, b))] = float(error);
                return cost;
            });
            if (!done) return false;
            stage_ranges(job, StageValues, job.nodes[size_t(d)]);
            break;
        }
        case StageValues: {
            bool done = run_ranges(job.ranges, job.range_index, job.position, budget, [&](int a, int b) {
                size_t i = size_t(lod_node_index(d, a, b));
                build[i] = node_value(t, lod.threshold, build, d, a, b, lod.errors[i]);
                return int64_t(k_lod_node_cost);
            });
            if (!done) return false;
            --job.depth;
            job.stage = StageSetup;
            break;
        }
        }
    }
    return true;
}

// Makes the rebuilt array the one in use and copies what the job changed into the other, so that
// both agree again outside the next job's nodes.
void job_finish(TerrainLod& lod) {
    LodJob& job = lod.job;
    lod.in_use = 1 - lod.in_use;
    const std::vector<float>& from = lod.values[lod.in_use];
    std::vector<float>& to = lod.values[1 - lod.in_use];
    if (job.whole) {
        to = from;
    } else {
        for (int d = 0; d <= lod.size_log2; ++d)
            for (const LodRect& r : job.nodes[size_t(d)])
                for (int b = r.r0; b <= r.r1; ++b) {
                    size_t at = size_t(lod_node_index(d, r.c0, b));
                    std::memcpy(&to[at], &from[at], size_t(r.c1 - r.c0 + 1) * sizeof(float));
                }
    }
    job.running = false;
    job.rects.clear();
    ++lod.rebuilds_completed;
}

void job_start(TerrainLod& lod) {
    LodJob& job = lod.job;
    job.running = true;
    job.whole = lod.whole_pending;
    job.rects = lod.pending;
    lod.pending.clear();
    lod.whole_pending = false;
    job.depth = lod.size_log2;
    job.stage = StageSetup;
    job.pyramid_level = 0;
    job.ranges.clear();
    job.error_nodes.clear();
    job.range_index = 0;
    job.position = 0;
    job.nodes.assign(size_t(lod.size_log2 + 1), {});
}

void queue_whole(TerrainLod& lod) {
    lod.whole_pending = true;
    lod.pending.clear();
}

} // namespace

void terrain_lod_init(TerrainLod& lod, const Terrain& t, float threshold) {
    terrain_lod_free(lod);
    if (t.heights.empty() || t.size_log2 < 0) return;
    lod.size_log2 = t.size_log2;
    lod.threshold = threshold > 0 && std::isfinite(threshold) ? threshold : 0;
    size_t count = size_t(lod_node_count(t.size_log2));
    lod.values[0].assign(count, 0.0f);
    lod.values[1].assign(count, 0.0f);
    lod.errors.assign(count, 0.0f);
    lod.active.assign((count + 63) / 64, 0);
    int cells = 2 << t.size_log2;
    lod.block_cells = std::max(8, cells / k_lod_blocks_per_side);
    lod.pyramids.assign(size_t(t.size_log2 + 1), LodPyramid{});
    for (int d = 0; d <= t.size_log2; ++d) {
        if (!depth_has_pyramid(lod, d)) continue;
        LodPyramid& p = lod.pyramids[size_t(d)];
        size_t total = 0;
        int n = 2 << (t.size_log2 - d);
        for (int level = 0; (lod.block_cells << level) <= n; ++level) {
            p.offset.push_back(total);
            size_t side = size_t(blocks_per_side(lod, level));
            total += side * side;
            ++p.levels;
        }
        p.lo.assign(total, 0);
        p.hi.assign(total, 0);
        p.ref.assign(total * 4, 0.0f);
        p.exact.assign(total, 0);
    }
    queue_whole(lod);
}

void terrain_lod_free(TerrainLod& lod) {
    lod = TerrainLod{};
}

bool terrain_lod_current(const TerrainLod& lod) {
    return !lod.job.running && !lod.whole_pending && lod.pending.empty();
}

bool terrain_lod_refresh(TerrainLod& lod, const Terrain& t, int64_t budget) {
    if (lod.size_log2 < 0 || lod.size_log2 != t.size_log2) return true;
    for (;;) {
        if (!lod.job.running) {
            if (terrain_lod_current(lod)) return true;
            if (budget <= 0) return false;
            job_start(lod);
        }
        int64_t before = budget;
        bool done = job_run(lod, t, budget);
        lod.work_total += before - budget;
        if (!done) return false;
        job_finish(lod);
    }
}

void terrain_lod_region_changed(TerrainLod& lod, const Terrain& t, int c0, int r0, int c1, int r1) {
    if (lod.size_log2 < 0) return;
    lod.region_noticed = true;
    if (lod.whole_pending) return;
    LodRect r = clamp_rect(LodRect{std::min(c0, c1), std::min(r0, r1), std::max(c0, c1), std::max(r0, r1)},
                           t.samples_per_side - 1);
    if (rect_empty(r)) return;
    // Changes close together become one rectangle; a full list takes the new one into the rectangle it
    // grows least.
    constexpr int k_merge_margin = 8;
    lod.pending.push_back(r);
    merge_rects(lod.pending, k_merge_margin);
    if (int(lod.pending.size()) > k_lod_pending_rects) {
        LodRect add = lod.pending.back();
        lod.pending.pop_back();
        size_t best = 0;
        int64_t growth = INT64_MAX;
        for (size_t i = 0; i < lod.pending.size(); ++i) {
            int64_t g = rect_area(rect_union(lod.pending[i], add)) - rect_area(lod.pending[i]);
            if (g < growth) {
                growth = g;
                best = i;
            }
        }
        lod.pending[best] = rect_union(lod.pending[best], add);
        merge_rects(lod.pending, k_merge_margin);
    }
}

void terrain_lod_heights_changed(TerrainLod& lod, const Terrain& t) {
    (void)t;
    if (lod.size_log2 < 0) return;
    if (!lod.region_noticed) queue_whole(lod);
    lod.region_noticed = false;
}

double terrain_lod_node_error(const Terrain& t, int depth, int a, int b) {
    return node_error_direct(t, depth, a, b);
}

void terrain_lod_reference(const Terrain& t, float threshold, std::vector<float>& out) {
    out.assign(size_t(lod_node_count(t.size_log2)), 0.0f);
    float thr = threshold > 0 && std::isfinite(threshold) ? threshold : 0;
    for (int d = t.size_log2; d >= 0; --d)
        for (int b = 0; b < (1 << d); ++b)
            for (int a = 0; a < (1 << d); ++a)
                out[size_t(lod_node_index(d, a, b))] =
                    node_value(t, thr, out.data(), d, a, b, float(node_error_direct(t, d, a, b)));
}

// ---- Active nodes

void terrain_lod_windows(int v, int cx, int cz, LodWindow* windows) {
    windows[0] = LodWindow{0, 1, 0, 1};
    int prev_x0 = -1, prev_x1 = -1, prev_z0 = -1, prev_z1 = -1;
    auto axis = [](int v, int i, int cell, int prev0, int prev1, int& out0, int& out1) {
        int shift = v - i;
        int count = 1 << i;
        int t = ((cell - (1 << shift)) >> (shift + 1)) - 1;
        // Below four nodes per side the window is the whole depth.
        t = std::clamp(t, 0, std::max(0, count - 4));
        int e = std::min(t + 4, count);
        if (prev1 >= 0 && 2 * e == prev1) e = std::min(e + 1, count);
        if (prev0 >= 0 && 2 * t == prev0) t = std::max(t - 1, 0);
        out0 = t;
        out1 = e;
    };
    for (int i = v; i >= 1; --i) {
        LodWindow& w = windows[i];
        axis(v, i, cx, prev_x0, prev_x1, w.x0, w.x1);
        axis(v, i, cz, prev_z0, prev_z1, w.z0, w.z1);
        prev_x0 = w.x0;
        prev_x1 = w.x1;
        prev_z0 = w.z0;
        prev_z1 = w.z1;
    }
}

void terrain_lod_mark_active(TerrainLod& lod, const Terrain& t, double x, double z) {
    if (lod.size_log2 < 0 || lod.size_log2 != t.size_log2) return;
    int v = lod.size_log2;
    std::fill(lod.active.begin(), lod.active.end(), 0);
    auto set = [&](int64_t i) { lod.active[size_t(i >> 6)] |= uint64_t(1) << (i & 63); };
    // Every node of the coarse depths, so that no drawn node is larger than 64 cells.
    for (int d = 0; d <= v - 6; ++d)
        for (int64_t i = lod_node_index(d, 0, 0); i < lod_node_index(d + 1, 0, 0); ++i)
            set(i);
    set(0);
    // Positions far off the grid are held where the cell arithmetic stays defined; they see the same
    // windows as the nearest edge.
    auto cell_of = [&](double p) {
        double c = std::floor(p / double(t.cell_size));
        return int(std::clamp(std::isfinite(c) ? c : 0.0, -1e9, 1e9));
    };
    int cx = cell_of(x), cz = cell_of(z);
    LodWindow windows[32];
    terrain_lod_windows(v, cx, cz, windows);
    for (int i = 1; i <= v; ++i)
        for (int b = windows[i].z0; b < windows[i].z1; ++b)
            for (int a = windows[i].x0; a < windows[i].x1; ++a)
                set(lod_node_index(i, a, b));
    // The descent by value.
    const float* values = lod.values[lod.in_use].data();
    double cs = t.cell_size;
    struct Node {
        int d, a, b;
    };
    Node stack[4 * 33];
    int top = 0;
    stack[top++] = Node{0, 0, 0};
    while (top > 0) {
        Node n = stack[--top];
        double s = double(1 << (v - n.d));
        double dx = (2 * n.a + 1) * s * cs - x, dz = (2 * n.b + 1) * s * cs - z;
        if (!(double(values[lod_node_index(n.d, n.a, n.b)]) > dx * dx + dz * dz)) continue;
        set(lod_node_index(n.d, n.a, n.b));
        if (n.d == v) continue;
        for (int k = 0; k < 4; ++k)
            stack[top++] = Node{n.d + 1, 2 * n.a + (k & 1), 2 * n.b + (k >> 1)};
    }
}
