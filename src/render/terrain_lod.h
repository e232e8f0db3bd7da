#pragma once
// The terrain's level-of-detail quadtree: a value per node (a squared distance within which the node
// must be refined), rebuilt in the background after height edits, and the set of active nodes for a
// camera.
//
// Nodes: depth d in 0 ... V (V = size_log2) has 2^d x 2^d nodes; node (d, a, b) spans 2^(V-d) tiles,
// that is 2s cells with s = 2^(V-d) cells per half side, corners at samples (2as, 2bs) ...
// ((2a+2)s, (2b+2)s), centre at ((2a+1)s, (2b+1)s). Nodes are numbered level by level:
// (4^d - 1) / 3 + b * 2^d + a.
//
// A node's value is the larger of
//   K = (e / threshold + extent * 2^-d * sqrt(1/2))^2, e the largest vertical distance of the node's
//       samples from the two triangles spanning its corners, and
//   P = (sqrt(O) + extent * 2^-d * 1.5826...)^2 raised to its children's values, O the largest value
//       among the eight depth-(d+1) nodes that touch its children from outside.
// So a node's value is never below its children's nor, by a margin, below the finer nodes around it,
// and refining where value > squared distance never lets neighbouring drawn nodes differ by more
// than one depth. Because P reads the finer depth, values are built from the finest depth to the
// coarsest.
//
// Edits: a changed sample rectangle dirties only the nodes whose samples (corners included) it touches
// and the nodes whose neighbourhood rule reads those, depth by depth up to the root. For nodes larger
// than a block of samples, the distances from the node's triangles are kept per block as bounds in a
// pyramid whose cells remember the corner heights they were measured against: an edit rescans only
// the blocks it touches, and a node whose corners moved finds its exact error by searching the
// pyramid best first, rescanning only the blocks whose bounds could still hold the largest distance.
// Changes that arrive while a rebuild runs are queued and rebuilt after it; the values in use change
// only when a rebuild completes (double buffering), and a rebuild resumed over many budgets gives
// exactly the values of an uninterrupted one.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Terrain;

// Sample rectangle, inclusive on all sides.
struct LodRect {
    int c0 = 0, r0 = 0, c1 = -1, r1 = -1;
};

// Separate changed rectangles kept while a rebuild runs; more are merged into the nearest.
constexpr int k_lod_pending_rects = 16;
// Cost of one node's value in work units (a scanned sample costs 1).
constexpr int k_lod_node_cost = 10;
// A budget that never runs out.
constexpr int64_t k_lod_unlimited = INT64_MAX / 4;

struct LodJob {
    bool running = false;
    bool whole = false;                      // every node (the first build, or an edit without a rectangle)
    std::vector<LodRect> rects;              // changed sample rectangles
    int depth = 0;                           // being rebuilt, from size_log2 down to 0
    int stage = 0;                           // see terrain_lod.cpp
    int pyramid_level = 0;                   // within the error pyramid of `depth`
    std::vector<LodRect> ranges;             // blocks, pyramid cells or nodes of the current stage
    std::vector<LodRect> error_nodes;        // nodes of `depth` whose error is measured again
    std::vector<std::vector<LodRect>> nodes; // per depth: node values rebuilt (copied after the swap)
    int range_index = 0;
    int64_t position = 0; // within ranges[range_index], row by row
};

// Distance bounds of one depth's nodes per block of samples and over 2 x 2, 4 x 4 ... blocks up to
// whole nodes. A cell's bounds hold lo <= height - plane <= hi for every sample it covers, where the
// plane is the node's two corner triangles with the corner heights in `ref`; `exact` cells hold the
// true extremes.
struct LodPyramid {
    int levels = 0;             // level 0 blocks ... levels - 1 whole nodes
    std::vector<size_t> offset; // first cell of each level
    std::vector<double> lo, hi;
    std::vector<float> ref; // four corner heights per cell: (x0, z0), (x1, z0), (x0, z1), (x1, z1)
    std::vector<uint8_t> exact;
};

struct LodSearchCell {
    double bound;
    int level, x, z;
};

struct TerrainLod {
    int size_log2 = -1;
    float threshold = 0.0025f; // 0.125 / ground detail
    // Node values: values[in_use] is drawn, the other is being rebuilt.
    std::vector<float> values[2];
    int in_use = 0;
    // One bit per node, rebuilt for every drawn view.
    std::vector<uint64_t> active;
    // Per node: its error (largest distance of its samples from its corner triangles), kept so that a
    // node whose value changes only through its neighbours is not measured again.
    std::vector<float> errors;
    // Distance pyramids of the depths whose nodes span more than one block of block_cells cells.
    int block_cells = 8;
    std::vector<LodPyramid> pyramids;
    std::vector<LodSearchCell> search; // the best-first search's frontier (kept to avoid allocating)
    LodJob job;
    std::vector<LodRect> pending;
    bool whole_pending = false;
    bool region_noticed = false; // a changed rectangle arrived since the last heights notice
    // Statistics.
    int64_t work_total = 0; // units of work done since the terrain was loaded
    int rebuilds_completed = 0;
};

inline int64_t lod_node_index(int depth, int a, int b) {
    return ((int64_t(1) << (2 * depth)) - 1) / 3 + (int64_t(b) << depth) + a;
}
inline int64_t lod_node_count(int size_log2) {
    return ((int64_t(1) << (2 * (size_log2 + 1))) - 1) / 3;
}

// Sizes the arrays for a loaded terrain and queues a rebuild of every node. threshold is
// 0.125 / ground detail (a value not above 0 counts as the finest detail).
void terrain_lod_init(TerrainLod& lod, const Terrain& terrain, float threshold);
void terrain_lod_free(TerrainLod& lod);

// Does up to `budget` units of rebuild work (the last item may overrun it by at most one block or
// node) and swaps the arrays when a rebuild completes; starts the next queued rebuild when budget is
// left. Returns whether the values in use are current (nothing running, nothing queued).
bool terrain_lod_refresh(TerrainLod& lod, const Terrain& terrain, int64_t budget);
// Heights changed in the sample rectangle [c0, c1] x [r0, r1] (clamped to the grid).
void terrain_lod_region_changed(TerrainLod& lod, const Terrain& terrain, int c0, int r0, int c1, int r1);
// The heights version moved on. Without a changed rectangle since the last notice every node is
// queued for rebuilding.
void terrain_lod_heights_changed(TerrainLod& lod, const Terrain& terrain);
bool terrain_lod_current(const TerrainLod& lod);

// The value in use of a node.
inline float terrain_lod_value(const TerrainLod& lod, int depth, int a, int b) {
    return lod.values[lod.in_use][size_t(lod_node_index(depth, a, b))];
}
// The vertical error of a node (largest distance of its samples from its two corner triangles),
// computed directly from the heights.
double terrain_lod_node_error(const Terrain& terrain, int depth, int a, int b);
// Every node's value computed afresh from the heights, finest depth first, without budgets or
// pyramids (the reference the incremental rebuild must equal).
void terrain_lod_reference(const Terrain& terrain, float threshold, std::vector<float>& out);

// ---- Active nodes

struct LodWindow {
    int x0 = 0, x1 = 0, z0 = 0, z1 = 0; // nodes [x0, x1) x [z0, z1)
};

// The camera window of every depth 1 ... V for the camera cell (cx, cz): four nodes each way around
// the camera, limited to the grid (at depths with fewer than four nodes per side, all of them), each
// surrounding the finer one. windows[i] is depth i; windows[0] is the whole root.
void terrain_lod_windows(int size_log2, int cx, int cz, LodWindow* windows);
// Marks the active nodes for a camera at (x, z) in cell coordinates (cx, cz) = floor(x / cell_size),
// floor(z / cell_size): every node of depths 0 ... V - 6, the camera windows, and from the root down
// every node whose value exceeds its squared horizontal distance from the camera (a node that does not
// stops the descent).
void terrain_lod_mark_active(TerrainLod& lod, const Terrain& terrain, double x, double z);
inline bool terrain_lod_active(const TerrainLod& lod, int depth, int a, int b) {
    int64_t i = lod_node_index(depth, a, b);
    return (lod.active[size_t(i >> 6)] >> (i & 63)) & 1;
}
