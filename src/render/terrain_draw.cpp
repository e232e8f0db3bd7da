#include "render/terrain_draw.h"

#include "render/gl_caps.h"
#include "render/shaders.h"
#include "render/terrain_renderer.h"
#include "track/terrain.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <vector>

namespace {

// The eight directions around a node centre, in steps of s samples (column, row): even entries are
// edge midpoints, odd ones corners. Walking them in this order turns counter-clockwise seen from
// above, so the fans face up.
constexpr int k_around[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};
// The child (dx, dz) in the quadrant of corner direction 2q + 1.
constexpr int k_quadrant_child[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

struct Walk {
    Terrain* t = nullptr;
    TerrainRenderer* r = nullptr;
    TerrainFanSink sink = nullptr;
    void* user = nullptr;
    int v = 0;
};

bool active(const Walk& w, int d, int a, int b) {
    int side = 1 << d;
    if (a < 0 || b < 0 || a >= side || b >= side) return false;
    return terrain_lod_active(w.r->lod, d, a, b);
}

// Whether the edge midpoint of direction m (0, 2, 4, 6) of node (d, a, b) is split: the neighbour
// across the edge is active, or the edge is the terrain's border.
bool midpoint_shared(const Walk& w, int d, int a, int b, int m) {
    int na = a + k_around[m][0], nb = b + k_around[m][1];
    int side = 1 << d;
    if (na < 0 || nb < 0 || na >= side || nb >= side) return true;
    return terrain_lod_active(w.r->lod, d, na, nb);
}

// Picks the ground texture for a node: from the finest level that may show it up to level 5, the
// first whose window holds the node and whose slot is composed; else the node's region texture.
void choose_texture(const Walk& w, int d, int a, int b, TerrainFan& fan) {
    int s = 1 << (w.v - d);
    int tile_col = a * s, tile_row = b * s; // the node's first tile
    fan.level = k_region_level;
    for (int level = std::max(w.v - d, ground_first_level(*w.r)); level < k_region_level; ++level)
        if (ground_texture_for(*w.t, *w.r, tile_col, tile_row, level, fan.colour, fan.normal, fan.specular)) {
            fan.level = level;
            break;
        }
    if (fan.level == k_region_level)
        ground_texture_for(*w.t, *w.r, tile_col, tile_row, k_region_level, fan.colour, fan.normal,
                           fan.specular);
    int cells = ground_level_cells(*w.r, fan.level);
    int centre_col = (2 * a + 1) * s, centre_row = (2 * b + 1) * s;
    fan.area_cells = cells;
    fan.area_col = centre_col / cells * cells;
    fan.area_row = centre_row / cells * cells;
}

void fan_begin(const Walk& w, int d, int a, int b, TerrainFan& fan) {
    fan.depth = d;
    fan.a = a;
    fan.b = b;
    choose_texture(w, d, a, b, fan);
    int s = 1 << (w.v - d);
    fan.count = 1;
    fan.col[0] = (2 * a + 1) * s;
    fan.row[0] = (2 * b + 1) * s;
}

void fan_add(const Walk& w, TerrainFan& fan, int direction) {
    int s = 1 << (w.v - fan.depth);
    int k = direction & 7;
    fan.col[fan.count] = fan.col[0] + k_around[k][0] * s;
    fan.row[fan.count] = fan.row[0] + k_around[k][1] * s;
    ++fan.count;
}

// The whole node: corners always, midpoints where shared, closing on the first corner.
void fan_whole(const Walk& w, int d, int a, int b) {
    TerrainFan fan;
    fan_begin(w, d, a, b, fan);
    for (int k = 1; k <= 9; ++k) {
        int dir = k & 7;
        if ((dir & 1) == 0 && !midpoint_shared(w, d, a, b, dir)) continue;
        fan_add(w, fan, dir);
    }
    w.sink(fan, w.user);
}

// A run of inactive quadrants q0, q0 + 1, ... (cyclic, `length` of them): from the midpoint before the
// first corner to the midpoint after the last; those two border active children and are always there.
void fan_run(const Walk& w, int d, int a, int b, int q0, int length) {
    TerrainFan fan;
    fan_begin(w, d, a, b, fan);
    fan_add(w, fan, 2 * q0);
    for (int i = 0; i < length; ++i) {
        int corner = 2 * (q0 + i) + 1;
        fan_add(w, fan, corner);
        int mid = (corner + 1) & 7;
        if (i == length - 1 || midpoint_shared(w, d, a, b, mid)) fan_add(w, fan, mid);
    }
    w.sink(fan, w.user);
}

void walk_node(const Walk& w, int d, int a, int b) {
    const Terrain& t = *w.t;
    const TerrainRenderer& r = *w.r;
    int s = 1 << (w.v - d);
    double cs = t.cell_size;
    // Culling: the corner farthest along the view direction lies behind the camera.
    double x0 = 2.0 * a * s * cs, x1 = (2.0 * a + 2) * s * cs;
    double z0 = 2.0 * b * s * cs, z1 = (2.0 * b + 2) * s * cs;
    double fx = r.view[0] >= 0 ? x1 : x0, fz = r.view[2] >= 0 ? z1 : z0;
    double fy = r.view[1] >= 0 ? t.max_height : t.min_height;
    if ((fx - r.camera[0]) * r.view[0] + (fy - r.camera[1]) * r.view[1] + (fz - r.camera[2]) * r.view[2] < 0)
        return;
    if (d == w.v) {
        fan_whole(w, d, a, b);
        return;
    }
    bool child[4];
    int count = 0;
    for (int q = 0; q < 4; ++q) {
        child[q] = active(w, d + 1, 2 * a + k_quadrant_child[q][0], 2 * b + k_quadrant_child[q][1]);
        count += child[q];
    }
    if (count == 0) {
        fan_whole(w, d, a, b);
        return;
    }
    // Far to near: the child opposite the camera's quadrant first, the camera's own last.
    double cx = (2.0 * a + 1) * s * cs, cz = (2.0 * b + 1) * s * cs;
    int qx = r.camera[0] >= cx ? 1 : 0, qz = r.camera[2] >= cz ? 1 : 0;
    const int order[4][2] = {{1 - qx, 1 - qz}, {qx, 1 - qz}, {1 - qx, qz}, {qx, qz}};
    bool drawn[4] = {};
    for (const auto& o : order) {
        int q = 0;
        while (k_quadrant_child[q][0] != o[0] || k_quadrant_child[q][1] != o[1])
            ++q;
        if (child[q]) {
            walk_node(w, d + 1, 2 * a + o[0], 2 * b + o[1]);
            continue;
        }
        if (drawn[q]) continue;
        // The run of inactive quadrants this one belongs to.
        int first = q;
        while (!child[(first + 3) & 3])
            first = (first + 3) & 3;
        int length = 0;
        while (!child[(first + length) & 3]) {
            drawn[(first + length) & 3] = true;
            ++length;
        }
        fan_run(w, d, a, b, first, length);
    }
}

// ---- OpenGL output

struct DrawVertex {
    float u, v, x, y, z;
};

struct Batch {
    Terrain* t = nullptr;
    TerrainRenderer* r = nullptr;
    std::vector<DrawVertex> vertices; // triangles sharing one texture binding
    unsigned colour = ~0u;
    int level = -1;
    bool shaders = false;
};

void batch_flush(Batch& batch) {
    if (batch.vertices.empty()) return;
    glInterleavedArrays(GL_T2F_V3F, 0, batch.vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(batch.vertices.size()));
    batch.vertices.clear();
}

void bind_unit(int unit, unsigned texture) {
    if (g_gl.ActiveTextureARB) g_gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

DrawVertex fan_vertex(const Terrain& t, const TerrainFan& fan, int i) {
    float inv = 1.0f / float(fan.area_cells);
    return DrawVertex{float(fan.col[i] - fan.area_col) * inv, float(fan.row[i] - fan.area_row) * inv,
                      float(fan.col[i]) * t.cell_size, terrain_sample(t, fan.col[i], fan.row[i]),
                      float(fan.row[i]) * t.cell_size};
}

void draw_fan(const TerrainFan& fan, void* user) {
    Batch& batch = *static_cast<Batch*>(user);
    TerrainRenderer& r = *batch.r;
    const Terrain& t = *batch.t;
    r.stats.fan_vertices += fan.count;
    ++r.stats.fans;
    // Binds are skipped while texture and level stay the same.
    if (fan.colour != batch.colour || fan.level != batch.level) {
        batch_flush(batch);
        if (batch.shaders) {
            bind_unit(2, fan.specular);
            bind_unit(1, fan.normal);
            bind_unit(0, fan.colour);
        } else {
            glBindTexture(GL_TEXTURE_2D, fan.colour);
        }
        batch.colour = fan.colour;
        batch.level = fan.level;
        ++r.stats.texture_binds;
    }
    if (!r.vertex_arrays) {
        glBegin(GL_TRIANGLE_FAN);
        for (int i = 0; i < fan.count; ++i) {
            DrawVertex v = fan_vertex(t, fan, i);
            glTexCoord2f(v.u, v.v);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
        return;
    }
    DrawVertex centre = fan_vertex(t, fan, 0), previous = fan_vertex(t, fan, 1);
    for (int i = 2; i < fan.count; ++i) {
        DrawVertex next = fan_vertex(t, fan, i);
        batch.vertices.push_back(centre);
        batch.vertices.push_back(previous);
        batch.vertices.push_back(next);
        previous = next;
    }
}

} // namespace

void terrain_walk_fans(Terrain& t, TerrainFanSink sink, void* user) {
    TerrainRenderer* r = t.renderer;
    if (!r || t.heights.empty() || r->lod.size_log2 != t.size_log2) return;
    terrain_lod_mark_active(r->lod, t, r->camera[0], r->camera[2]);
    Walk w;
    w.t = &t;
    w.r = r;
    w.sink = sink;
    w.user = user;
    w.v = t.size_log2;
    walk_node(w, 0, 0, 0);
}

void draw_terrain(Terrain& t) {
    TerrainRenderer* r = t.renderer;
    if (!r) return;
    TerrainDrawStats& stats = r->stats;
    stats.fan_vertices = stats.fans = stats.texture_binds = 0;
    Batch batch;
    batch.t = &t;
    batch.r = r;
    batch.shaders = r->ground.shaders && program_handle(ProgramTerrain) != 0;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_FOG_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    int previous_program = current_program();
    if (batch.shaders) {
        // The terrain program fogs by the fog density whether or not fog is switched on; off means none.
        if (!glIsEnabled(GL_FOG)) glFogf(GL_FOG_DENSITY, 0);
        use_program(ProgramTerrain);
        for (int unit = 2; unit >= 0; --unit) {
            if (g_gl.ActiveTextureARB) g_gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
            glEnable(GL_TEXTURE_2D);
        }
    } else {
        use_program(ProgramFixed);
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    terrain_walk_fans(t, draw_fan, &batch);
    batch_flush(batch);
    if (batch.shaders) {
        bind_unit(2, 0);
        bind_unit(1, 0);
        bind_unit(0, 0);
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    use_program(previous_program);
    glPopClientAttrib();
    glPopAttrib();
    GroundTextures& g = r->ground;
    stats.quads_composed = g.quads_composed;
    g.quads_composed = 0;
    stats.max_fan_vertices = std::max(stats.max_fan_vertices, stats.fan_vertices);
    stats.max_quads_composed = std::max(stats.max_quads_composed, stats.quads_composed);
    // The refresh stamp of the ground textures advances once per drawn view.
    g.frame = g.frame == 0x7fffffff ? 1 : g.frame + 1;
}
