/*
 * Deforms the height field with a smooth circular bump, then passes each height change on: it sets
 * the modified mark, widens the height range, reports the scanned sample rectangle to the region
 * hook, and calls terrain_changed to raise the version and notify the renderer.
 */
#include "track/terrain_edit.h"

#include "track/terrain.h"
#include "track/track_hooks.h"

#include <algorithm>
#include <cmath>

int terrain_bump(Terrain& t, float x, float z, float radius, float amount) {
    if (amount == 0 || !std::isfinite(amount) || t.terrain_locked || t.heights.empty()) return 0;
    double cell = t.cell_size;
    double r = double(radius) / cell;
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(x) || !std::isfinite(z)) return 0;
    double o = double(x) / cell, tz = double(z) / cell;
    int side = t.samples_per_side;
    // Positions far off the grid touch nothing; the bounds keep the integer arithmetic defined.
    if (o + r < -1 || tz + r < -1 || o - r > side + 1 || tz - r > side + 1) return 0;
    // m is the radius in whole cells, capped at the grid side, so the scan stays small; r = 2.3
    // gives m = 3 and columns w - 2 .. w + 3 around the cell holding the centre.
    int m = int(std::ceil(std::min(r, double(side))));
    int w = int(std::floor(o)), v = int(std::floor(tz));
    int c0 = std::max(w - m + 1, 0), c1 = std::min(w + m, side - 1);
    int r0 = std::max(v - m + 1, 0), r1 = std::min(v + m, side - 1);
    int written = 0;
    for (int i = r0; i <= r1; ++i)
        for (int k = c0; k <= c1; ++k) {
            double d = std::sqrt((tz - i) * (tz - i) + (o - k) * (o - k));
            if (!(d < r)) continue; // the fall-off is 0 from the rim on
            double u = d / r;
            // Smooth fall-off; u = 0.5 gives 0.25 - 0.75 + 1 = 0.5 of amount.
            double e = 2 * u * u * u - 3 * u * u + 1;
            float& h = t.heights[size_t(i) * size_t(side) + size_t(k)];
            h = float(h + amount * e);
            t.max_height = std::max(t.max_height, h);
            t.min_height = std::min(t.min_height, h);
            ++written;
        }
    // Nothing lay inside the radius, so there is no mark, no hook call and no version change.
    if (written == 0) return 0;
    t.terrain_modified = 3;
    if (g_track_hooks.terrain_region_changed) g_track_hooks.terrain_region_changed(t, c0, r0, c1, r1);
    terrain_changed(t);
    return written;
}

void terrain_changed(Terrain& t) {
    ++t.heights_version;
    if (g_track_hooks.terrain_heights_changed) g_track_hooks.terrain_heights_changed(t);
}
