/*
 * Draws the head-up display over the scene with fixed-function OpenGL. Each public entry point
 * starts with begin_2d and ends with hud_identity. Each piece places its own origin at a corner of
 * the view and scales from the HudFrame's half-extents. Shared state lives in g_hud: three lazily
 * loaded pictures, six suspension rings that hud_sample_graph fills and draw_graph_box reads, and
 * the render-statistic maxima. The race order is copied into a static scratch OrderView, and all
 * formatting and timing arithmetic is handed to the hud_text functions.
 */
#include "ui/hud.h"

#include "base/floor_mod.h"
#include "base/messages.h"
#include "base/tick.h"
#include "race/identity.h"
#include "race/race.h"
#include "race/results.h"
#include "race/results_table.h"
#include "race/timing.h"
#include "render/shaders.h"
#include "render/text.h"
#include "render/texture_manager.h"
#include "sim/rider.h"
#include "sim/suspension.h"
#include "sim/world.h"
#include "track/lap_marks.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_objects.h"
#include "ui/hud_text.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>

HudState g_hud;

void hud_reset() {
    // Restoring the defaults sets graph_write to k_graph_samples, which means no samples yet, and
    // clears pictures_tried so the pictures are loaded again.
    g_hud = HudState{};
}

namespace {

constexpr double k_pi = 3.14159265358979323846;
// The tachometer and the graphs: a box of this many view half-heights.
constexpr double k_gauge_scale = 0.23340251273656992;
// Multiplies the view half-height to give the pitboard's unit square, anchored at the bottom-left
// corner.
constexpr double k_pitboard_scale = 0.6227179039811686;
// Radius of the lean arc in view half-heights.
constexpr double k_lean_scale = 0.9336100509462797;
// The map's size in view half-heights at map_scale 1.
constexpr double k_map_scale = 0.46680502547313985;

// The HUD's pictures, shared by name with the start-up's loading; looked up again after a purge.
unsigned picture(unsigned& held, const char* name) {
    // A held name is reused only while texture_name_of still knows it; otherwise the picture is
    // loaded again and whatever load_texture returns, zero included, is stored back.
    if (held && texture_name_of(held)) return held;
    held = load_texture(name);
    return held;
}

void pictures() {
    // Returns once tried unless the tachometer loaded and has since been purged, so a tachometer
    // that failed to load is not retried every frame.
    if (g_hud.pictures_tried && (!g_hud.tach || texture_name_of(g_hud.tach))) return;
    g_hud.pictures_tried = true;
    picture(g_hud.tach, "!@tach.png");
    picture(g_hud.shifter, "!@shifter.png");
    picture(g_hud.pitboard, "!@pitboard.png");
}

} // namespace

void hud_identity() {
    glLoadIdentity();
    glTranslated(0, 0, -1);
}

namespace {

// The drawing state every HUD piece starts from: no program, no depth, blending, identity view.
void begin_2d() {
    use_program(0);
    glMatrixMode(GL_MODELVIEW);
    hud_identity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    // Standard alpha blending lets the translucent boxes and the fading lean arc mix with the
    // scene.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void box(double x0, double y0, double x1, double y1, float r, float g, float b, float a) {
    // Texturing is turned off so the quad takes the flat colour alone.
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3d(x0, y0, 0);
    glVertex3d(x1, y0, 0);
    glVertex3d(x1, y1, 0);
    glVertex3d(x0, y1, 0);
    glEnd();
}

// A textured quad; (s0, t_top) at the top-left corner, (s1, t_bottom) at the bottom-right.
void picture_quad(unsigned texture, double x0, double y0, double x1, double y1, double s0, double t_top,
                  double s1, double t_bottom) {
    // A zero texture draws nothing, so a picture that failed to load simply vanishes.
    if (!texture) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // MODULATE with a white colour shows the texels, alpha included, unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    // The bottom edge (y0) gets t_bottom and the top edge (y1) gets t_top.
    glTexCoord2d(s0, t_bottom);
    glVertex3d(x0, y0, 0);
    glTexCoord2d(s1, t_bottom);
    glVertex3d(x1, y0, 0);
    glTexCoord2d(s1, t_top);
    glVertex3d(x1, y1, 0);
    glTexCoord2d(s0, t_top);
    glVertex3d(x0, y1, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

// A text grid of `rows` rows: the origin at the top-left corner, one unit 2Y / rows, the pen on the
// first baseline one unit below the top.
void text_grid(const HudFrame& f, double rows) {
    // Example: with Y = 0.75 and 30 rows, unit is 0.05 and the origin moves to (-X, 0.7).
    double unit = 2 * f.half_height / rows;
    hud_identity();
    glTranslated(-f.half_width, f.half_height - unit, 0);
    glScaled(unit, unit, 1);
}
double grid_width(const HudFrame& f, double rows) {
    // Example: X = 1, Y = 0.75 and 30 rows give a grid 40 units wide.
    return rows * f.half_width / f.half_height;
}

const Rider* slot_rider(int slot) {
    // Gives null for a slot outside the table; otherwise gives the slot's rider pointer, which may
    // itself be null.
    if (slot < 0 || slot >= k_max_riders) return nullptr;
    return g_slots[size_t(slot)].rider;
}

void body_position(const Rider& rider, double out[3]) {
    const dReal* p = dBodyGetPosition(rider_frame(rider));
    for (int i = 0; i < 3; ++i)
        out[i] = p[i];
}

LapLayout layout() {
    return lap_layout(g_track_objects.gates);
}

MarkView mark_view(int slot) {
    // Without a rider the default MarkView is returned. last_tick is the tick of the latest mark
    // passed (index marks - 1), and it falls back to 0 when that mark has no recorded tick.
    MarkView v;
    const Rider* rider = slot_rider(slot);
    if (!rider) return v;
    v.marks = rider->timing.marks_passed;
    v.ticks = rider->timing.mark_ticks;
    v.tick_count = rider->timing.mark_count;
    v.last_tick = mark_view_tick(v, v.marks - 1);
    if (v.last_tick < 0) v.last_tick = 0;
    return v;
}

// The race order as the HUD's arithmetic reads it (one entry per place), with the names.
struct OrderView {
    MarkView marks[k_max_riders];
    const char* names[k_max_riders];
    int slots[k_max_riders];
    int count = 0;
};
// Each call to order_view overwrites this, so a returned reference is good only until the next
// call.
OrderView g_order_scratch; // rebuilt per use; kept out of the stack

const OrderView& order_view() {
    OrderView& o = g_order_scratch;
    o.count = 0;
    // Out-of-range slots are skipped, so places stay packed. marks and last_tick come from the
    // race order, while the tick array comes from the rider's own timing.
    for (int i = 0; i < g_race.order_count && i < k_max_riders; ++i) {
        int slot = g_race.order[i].slot;
        if (slot < 0 || slot >= k_max_riders) continue;
        o.marks[o.count] = mark_view(slot);
        o.marks[o.count].marks = g_race.order[i].marks;
        o.marks[o.count].last_tick = g_race.order[i].last_tick;
        o.names[o.count] = g_identities[slot].name;
        o.slots[o.count] = slot;
        ++o.count;
    }
    return o;
}

// --- riding HUD pieces ---

void draw_graph_box(double cx, double cy, int position_ring, int speed_ring, int blend_ring,
                    double speed_scale, const char* const labels[3]) {
    glColor4f(1, 1, 1, 1);
    // The box spans two units around (cx, cy), with a centre line at zero travel.
    glBegin(GL_LINE_LOOP);
    glVertex3d(cx - 1, cy - 1, 0);
    glVertex3d(cx + 1, cy - 1, 0);
    glVertex3d(cx + 1, cy + 1, 0);
    glVertex3d(cx - 1, cy + 1, 0);
    glEnd();
    glBegin(GL_LINES);
    glVertex3d(cx - 1, cy, 0);
    glVertex3d(cx + 1, cy, 0);
    glEnd();
    auto clamp1 = [](double v) { return v < -1 ? -1.0 : v > 1 ? 1.0 : v; };
    // While graph_write still says nothing has been sampled, the strip starts at 0; otherwise
    // graph_write holds the oldest sample, so samples run oldest to newest from left to right.
    int start = g_hud.graph_write >= k_graph_samples ? 0 : g_hud.graph_write;
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < k_graph_samples; ++i) {
        int at = (start + i) % k_graph_samples;
        // Samples are spread evenly from cx - 1 to cx + 1, and values are clamped to the box
        // height.
        glVertex3d(cx - 1 + 2.0 * i / (k_graph_samples - 1), cy + clamp1(g_hud.graph[position_ring][at]), 0);
    }
    glEnd();
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < k_graph_samples; ++i) {
        int at = (start + i) % k_graph_samples;
        float blend = g_hud.graph[blend_ring][at];
        // The blend ring colours the speed line from green at 0 to red at 1.
        blend = blend < 0 ? 0 : blend > 1 ? 1 : blend;
        glColor4f(blend, 1 - blend, 0, 1);
        glVertex3d(cx - 1 + 2.0 * i / (k_graph_samples - 1),
                   cy + clamp1(speed_scale * g_hud.graph[speed_ring][at]), 0);
    }
    glEnd();
    // The label colours match the position line (white) and the two ends of the speed line's
    // colour range.
    const float colours[3][3] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        glPushMatrix();
        // Labels sit to the right of the box, each 1/12 of the box's side tall, stepping down from
        // its top edge.
        glTranslated(cx + 1, cy + 1 - 2.0 * (i + 1) / 12, 0);
        glScaled(1.0 / 12, 1.0 / 12, 1);
        draw_text_colour(colours[i][0], colours[i][1], colours[i][2], 1, labels[i]);
        glPopMatrix();
        glDisable(GL_TEXTURE_2D);
    }
}

void draw_suspension_graph(const HudFrame& f) {
    hud_identity();
    glTranslated(f.half_width, -f.half_height, 0);
    // The origin is the bottom-right corner, and one unit is k_gauge_scale view half-heights.
    glScaled(k_gauge_scale * f.half_height, k_gauge_scale * f.half_height, 1);
    const char* fork[3] = {" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"};
    const char* shock[3] = {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"};
    // The speed scale is negative, so it flips the sign as well as shrinking the value before the
    // clamp to ±1.
    draw_graph_box(-7, 1, GraphForkPosition, GraphForkSpeed, GraphForkBlend, -0.25, fork);
    // The boxes centred at x = -7 and x = -4 sit in the bottom row, left of the tachometer at x =
    // -1.
    draw_graph_box(-4, 1, GraphShockPosition, GraphShockSpeed, GraphShockBlend, -1, shock);
}

void draw_tachometer(const HudFrame& f, const Rider& rider) {
    hud_identity();
    glTranslated(f.half_width, -f.half_height, 0);
    glScaled(k_gauge_scale * f.half_height, k_gauge_scale * f.half_height, 1);
    // The dial's centre is one unit in from both edges, so its two-unit picture touches the bottom
    // and right edges.
    glTranslated(-1, 1, 0);
    picture_quad(g_hud.tach, -1, -1, 1, 1, 0, 0, 1, 1);
    glPushMatrix();
    // Example: at 8000 rpm the needle angle is 0 and the needle points straight up; at 0 rpm the
    // angle is -135° and the needle is turned 135° anticlockwise.
    glRotated(-hud_needle_degrees(rider_engine_rpm(rider)), 0, 0, 1);
    glColor4f(0.75f, 0, 0, 1);
    glBegin(GL_TRIANGLES);
    glVertex3d(0, 0.75, 0);
    glVertex3d(-0.1, 0.25, 0);
    glVertex3d(0.1, 0.25, 0);
    glEnd();
    glPopMatrix();
    GearCell cell = hud_gear_cell(rider.gear);
    // The shifter picture is a 3×3 grid of cells. Example: gear 4 gives column 1, row 1, so s runs
    // from 1/3 to 2/3, drawn a third of the dial's size.
    picture_quad(g_hud.shifter, -1.0 / 3, -1.0 / 3, 1.0 / 3, 1.0 / 3, cell.column / 3.0, cell.row / 3.0,
                 (cell.column + 1) / 3.0, (cell.row + 1) / 3.0);
}

void draw_pitboard(const HudFrame& f, int slot) {
    const OrderView& order = order_view();
    // p is the viewed slot's place in the packed order, or -1 if it is absent; the text calls
    // below treat -1 as place 0.
    int p = -1;
    for (int i = 0; i < order.count; ++i)
        if (order.slots[i] == slot) p = i;
    const Rider* rider = slot_rider(slot);
    LapLayout lay = layout();
    int laps = rider ? timing_laps(rider->timing, lay) : 0;

    hud_identity();
    glTranslated(-f.half_width, -f.half_height, 0);
    glScaled(k_pitboard_scale * f.half_height, k_pitboard_scale * f.half_height, 1);
    // Only a sub-rectangle of the pitboard picture is drawn, over y 0.125 to 0.8125 of the unit
    // square.
    picture_quad(g_hud.pitboard, 0, 0.125, 1, 0.8125, 0, 0.1875, 1, 0.875);
    glTranslated(0.37109375, 0.6796875, 0);
    // Text units inside the board are 0.0703125 board units.
    glScaled(0.0703125, 0.0703125, 1);
    draw_text_colour(0, 0, 0, 1, g_identities[slot].name);
    char text[64];
    glTranslated(0, -2, 0);
    // Moves two lines down and draws the lines below the name 1.25 times larger.
    glScaled(1.25, 1.25, 1);
    hud_position_text(g_race.time_trial, laps, p < 0 ? 0 : p, text, sizeof text);
    draw_text_colour(0, 0, 0, 1, text);
    glTranslated(0, -1, 0);
    hud_gap_text(p < 0 ? 0 : hud_gap_seconds(order.marks, order.count, p), text, sizeof text);
    draw_text_colour(0, 0, 0, 1, text);
    double last = 0, best = 0;
    if (g_race.time_trial) {
        // Seam: the time trial's last and best lap times come from the time trial.
    } else if (rider) {
        // The last lap time is asked for only from lap 2 on, and the best only when
        // timing_best_lap returns a lap above 0; otherwise 0 makes the text empty.
        if (laps >= 2) last = timing_lap_time(rider->timing, lay, g_world.gate_drop_tick, laps);
        int best_lap = timing_best_lap(rider->timing, lay, g_world.gate_drop_tick);
        if (best_lap > 0) best = timing_lap_time(rider->timing, lay, g_world.gate_drop_tick, best_lap);
    }
    // Steps two units left and one line down for the last and best lines.
    glTranslated(-2, -1, 0);
    hud_last_text(last, text, sizeof text);
    draw_text_colour(0, 0, 0, 1, text);
    glTranslated(0, -1, 0);
    hud_best_text(best, text, sizeof text);
    draw_text_colour(0, 0, 0, 1, text);
    glDisable(GL_TEXTURE_2D);

    // The lapping warning: riders about to lap this one, on a blue band at the bottom.
    static char warning[1024];
    // An empty string means nobody is about to lap this rider, and the band is skipped.
    hud_lapping_text(order.marks, order.names, order.count, p, lay.first, lay.per_lap, warning,
                     sizeof warning);
    if (warning[0]) {
        hud_identity();
        glTranslated(-f.half_width, -f.half_height, 0);
        // The band is one unit of a 30-row grid high and spans the whole view, in half-transparent
        // blue.
        glScaled(f.half_height / 15, f.half_height / 15, 1);
        double width = grid_width(f, 30);
        box(0, 0, width, 1, 0, 0.5f, 1, 0.5f);
        draw_text_centred(1, 1, 1, 1, 0, float(width), warning);
        glDisable(GL_TEXTURE_2D);
    }
}

void draw_name_low(const HudFrame& f, int slot) {
    // Only Replayed slots whose name is not empty get the name.
    if (slot < 0 || slot >= k_max_riders || g_slots[size_t(slot)].kind != Replayed) return;
    const char* name = g_identities[slot].name;
    if (!name[0]) return;
    text_grid(f, 30);
    // The pen starts one unit below the top; 28 more units down puts the baseline one unit above
    // the bottom edge.
    glTranslated(0, -28, 0);
    draw_text_centred_shadowed(1, 1, 1, 1, 0, float(grid_width(f, 30)), name);
    glDisable(GL_TEXTURE_2D);
}

void draw_lean_indicator(const HudFrame& f, const Rider& rider) {
    // A tiles_per_side of zero means there is no terrain to lean against.
    if (!g_terrain.tiles_per_side) return;
    double p[3];
    body_position(rider, p);
    // The normal of the terrain triangle under the rider's x and z.
    TerrainVec n = terrain_triangle_normal(g_terrain, float(p[0]), float(p[2]));
    const dReal* r = dBodyGetRotation(rider_frame(rider)); // row-major 3x4
    // Into the body's frame: the transpose of its rotation.
    double bx = r[0] * n.x + r[4] * n.y + r[8] * n.z;
    double by = r[1] * n.x + r[5] * n.y + r[9] * n.z;
    // phi is the ground normal's angle from the body's up axis towards its right axis, so 0 when
    // the bike stands square to the ground.
    double phi = std::atan2(bx, by);
    double t0, t1;
    // The arc runs between the horizontal on one side (±π/2) and the ground's tilt, on the side
    // the bike leans to.
    if (phi >= 0) {
        t0 = phi - k_pi / 2;
        t1 = -k_pi / 2;
    } else {
        t0 = k_pi / 2;
        t1 = phi + k_pi / 2;
    }
    // About 31 strip pairs per π of arc, and at least two. Example: phi = 0.3 spans 0.3 radians,
    // giving trunc(2.96) + 2 = 4 pairs.
    int pairs = int(std::trunc(std::fabs(t1 - t0) * 31 / k_pi)) + 2;
    // A lean beyond π/5 (36°) turns the arc red; otherwise it is black.
    bool steep = std::fabs(phi) > k_pi / 5;
    hud_identity();
    glScaled(k_lean_scale * f.half_height, k_lean_scale * f.half_height, 1);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < pairs; ++i) {
        double t = t0 + (t1 - t0) * i / (pairs - 1);
        // The inner edge, at half radius, is fully transparent and the outer edge is alpha 0.25,
        // so the arc fades inwards.
        glColor4f(steep ? 1.0f : 0.0f, 0, 0, 0);
        glVertex3d(0.5 * std::sin(t), 0.5 * std::cos(t), 0);
        glColor4f(steep ? 1.0f : 0.0f, 0, 0, 0.25f);
        glVertex3d(std::sin(t), std::cos(t), 0);
    }
    glEnd();
}

void map_square(double x, double z, double extent, double half, float r, float g, float b) {
    // The map picture spans x from -1 to 0 and y from -1 to 0, with world z running downwards.
    // Example: x = z = extent / 2 lands at (-0.5, -0.5), the map's centre.
    double cx = -1 + x / extent, cy = -z / extent;
    box(cx - half, cy - half, cx + half, cy + half, r, g, b, 1);
}

void draw_map(const HudFrame& f, int viewed) {
    unsigned texture = unsigned(g_track_objects.map.texture);
    double extent = g_terrain.extent;
    // Nothing is drawn without a map picture or with an extent that is not positive; NaN fails
    // too.
    if (!texture || !(extent > 0)) return;
    // map_scale is clamped to 0.125..8. Marker sizes divide by it, so markers keep their screen
    // size as the map grows.
    double scale = f.map_scale < 0.125 ? 0.125 : f.map_scale > 8 ? 8 : f.map_scale;
    hud_identity();
    // The origin is the top-right corner, so the map fills the square left of and below it.
    glTranslated(f.half_width, f.half_height, 0);
    double m = scale * f.half_height * k_map_scale;
    glScaled(m, m, 1);
    picture_quad(texture, -1, -1, 0, 0, 0, 0, 1, 1);
    double p[3];
    // The first pass draws a black 1/64 outline square for every present rider.
    for (int slot = 0; slot < k_max_riders; ++slot)
        if (const Rider* rider = slot_rider(slot)) {
            body_position(*rider, p);
            map_square(p[0], p[2], extent, (1.0 / 64) / scale, 0, 0, 0);
        }
    // Going backwards through the race order draws the leader last, on top. Finished riders are
    // grey, the leader green and the rest white, each at half the outline's size.
    for (int i = g_race.order_count - 1; i >= 0; --i) {
        const Rider* rider = slot_rider(g_race.order[i].slot);
        if (!rider) continue;
        body_position(*rider, p);
        double half = (1.0 / 128) / scale;
        if (rider->timing.finished)
            map_square(p[0], p[2], extent, half, 0.25f, 0.25f, 0.25f);
        else if (i == 0)
            map_square(p[0], p[2], extent, half, 0, 1, 0);
        else
            map_square(p[0], p[2], extent, half, 1, 1, 1);
    }
    const Rider* rider = slot_rider(viewed);
    if (!rider) return;
    body_position(*rider, p);
    const dReal* r = dBodyGetRotation(rider_frame(*rider));
    // The heading is minus the body's z axis (third rotation column) flattened onto the ground. A
    // near-vertical axis falls back to -z.
    double fx = -r[2], fz = -r[10];
    double length = std::hypot(fx, fz);
    if (length > 1e-9) {
        fx /= length;
        fz /= length;
    } else {
        fx = 0;
        fz = -1;
    }
    double cx = -1 + p[0] / extent, cy = -p[2] / extent;
    // The arrow's own frame has its tip towards -z: local (u, w) is u along the bike's right and -w
    // along its heading; on the map, world z runs downwards.
    auto vertex = [&](double u, double w) {
        double ox = u * -fz + w * -fx;
        double oz = u * fx + w * -fz;
        glVertex3d(cx + ox, cy - oz, 0);
    };
    // The black arrow is larger by b on every side and is drawn first, so the red arrow on top
    // shows a black outline. Each arrow is a head triangle plus a longer, narrower triangle
    // sharing its tip.
    double a = 0.0234375 / scale, b = 0.01171875 / scale;
    glColor4f(0, 0, 0, 1);
    glBegin(GL_TRIANGLES);
    vertex(0, -(a + b));
    vertex(-(a + b), a + b);
    vertex(a + b, a + b);
    vertex(0, -(a + b));
    vertex(-(a / 2 + b), 2 * a + b);
    vertex(a / 2 + b, 2 * a + b);
    glEnd();
    glColor4f(1, 0, 0, 1);
    glBegin(GL_TRIANGLES);
    vertex(0, -a);
    vertex(-a, a);
    vertex(a, a);
    vertex(0, -a);
    vertex(-a / 2, 2 * a);
    vertex(a / 2, 2 * a);
    glEnd();
}

void draw_intro(const HudFrame&) {
    // Race seconds since the world clock began; the intro shows only for the first 3.
    double t = g_world.clock * k_tick_length;
    if (!(t < 3)) return;
    // Opaque until 2 s, then fading to nothing at 3 s.
    double alpha = hud_intro_alpha(t);
    hud_identity();
    // Text units of 0.1, so centring between -10 and 10 spans the view from -1 to 1.
    glScaled(0.1, 0.1, 1);
    // Seam: a race that is the current series event shows the event's name alone.
    const char* name = g_track.longname.empty() ? g_track.name.c_str() : g_track.longname.c_str();
    draw_text_centred_shadowed(1, 1, 1, float(alpha), -10, 10, name);
    char length[64];
    hud_race_length_text(g_race.minutes, g_race.laps, length, sizeof length);
    glTranslated(0, -1, 0);
    // The race length goes one line below the track name.
    draw_text_centred_shadowed(1, 1, 1, float(alpha), -10, 10, length);
    glDisable(GL_TEXTURE_2D);
}

} // namespace

void hud_draw_riding(const HudFrame& f, int slot) {
    begin_2d();
    pictures();
    const Rider* rider = slot_rider(slot);
    // Pieces that need a rider are skipped for an empty slot; the map and the intro are still
    // drawn.
    if (rider) {
        if (g_hud.suspension_graph) draw_suspension_graph(f);
        draw_tachometer(f, *rider);
        draw_pitboard(f, slot);
        draw_name_low(f, slot);
        if (f.lean_indicator) draw_lean_indicator(f, *rider);
    }
    draw_map(f, slot);
    draw_intro(f);
    hud_identity();
}

void hud_draw_replayed_name(const HudFrame& f, int slot) {
    begin_2d();
    draw_name_low(f, slot);
    hud_identity();
}

void hud_draw_overlay(const HudFrame& f, int slot) {
    begin_2d();
    text_grid(f, 50);
    double x = 0;
    // When results_table_draw returns a positive value, the overlay lines start 19.5 grid units to
    // the right.
    if (results_table_draw(slot) > 0) x = 19.5;
    // The grid is set up again so the lines start from its origin, whatever the table left in the
    // model view.
    text_grid(f, 50);
    glTranslated(x, 0, 0);
    char text[160];
    auto line = [&](const char* s) {
        draw_text_grey_shadowed(s);
        glTranslated(0, -1, 0);
    };
    if (f.draw_fps) {
        // The longest frame gives the lowest rate. Example: 0.02 s shows "FPS - 50".
        hud_fps_text(f.longest_advance ? *f.longest_advance : 0, text, sizeof text);
        line(text);
    }
    // Reset after reading, so the next frames start a fresh maximum and minimum.
    if (f.longest_advance) *f.longest_advance = 0;
    if (f.shortest_advance) *f.shortest_advance = 1;
    if (f.draw_time) {
        hud_clock_text(g_world.clock, g_world.gate_drop_tick, text, sizeof text);
        line(text);
    }
    if (f.draw_ping && f.connected && g_race.local_server_slot < k_max_riders) {
        // Ticks become milliseconds; the offset is the estimated server clock minus the local
        // clock.
        snprintf(text, sizeof text, "Ping - %dms (%dms offset)",
                 int(std::trunc(f.ping_ticks * k_tick_length * 1000)),
                 int(std::trunc((f.server_clock - g_world.clock) * k_tick_length * 1000)));
        line(text);
    }
    if (g_hud.render_stats) {
        static const char* const labels[RenderCountCount] = {
            "Ground polygons", "Model polygons", "Billboards", "Decals", "Texture Changes", "Shader Changes"};
        for (int i = 0; i < RenderCountCount; ++i) {
            // Each counter keeps its running maximum in g_hud until hud_reset.
            if (f.render_counts[i] > g_hud.render_max[i]) g_hud.render_max[i] = f.render_counts[i];
            snprintf(text, sizeof text, "%s - %d max=%d", labels[i], f.render_counts[i], g_hud.render_max[i]);
            line(text);
        }
    }
    if (f.dabbing) line("Dabbing!");
    // Draws oldest to newest: i = shown is the oldest line kept and i = 1 the latest.
    int shown = g_messages.shown < k_message_ring_size ? g_messages.shown : k_message_ring_size;
    for (int i = shown; i >= 1; --i)
        line(g_messages.lines[hud_message_entry(g_messages.write_pos, i, k_message_ring_size)]);
    glDisable(GL_TEXTURE_2D);
    hud_identity();
}

void hud_draw_broadcast(const HudFrame& f) {
    begin_2d();
    // The final order once the results are final, else the race order.
    int listed[k_max_riders];
    int n = 0;
    // During an online warm-up with no server start assignment, local slots are left out of the
    // ticker.
    bool warm_up = g_race.online && g_race.server_start_assignment == k_no_server_slot;
    bool final = g_race.results_final;
    int entries = final ? g_results.count : g_race.order_count;
    for (int i = 0; i < entries; ++i) {
        int slot = final ? g_results.order[i].entry.slot : g_race.order[i].slot;
        if (slot < 0 || slot >= k_max_riders) continue;
        if (warm_up && g_slots[size_t(slot)].kind == Local) continue;
        listed[n++] = slot;
    }
    double width = grid_width(f, 40);
    TickerStart start = hud_ticker_start(f.global_clock, n);
    text_grid(f, 40);
    // start.x is at most 0, so the first cell slides in from the left as the clock runs.
    glTranslated(start.x, -0.25, 0);
    double x = start.x;
    int index = start.index;
    MarkView first = n > 0 ? mark_view(listed[0]) : MarkView{};
    char text[64];
    while (x < width) {
        // After the last rider one blank black cell is drawn and the list starts over.
        if (index >= n) {
            box(0, -1, k_ticker_cell_width, 2, 0, 0, 0, 1);
            index = 0;
        } else {
            int slot = listed[index];
            box(0, -1, k_ticker_cell_width, 2, 0, 0, 0, 1);
            // Each cell has the place in 3 units, then a 3-unit plate box, then a 15-unit name box
            // starting 6.5 units in.
            snprintf(text, sizeof text, "%d", index + 1);
            draw_text_centred(1, 1, 1, 1, 0, 3, text);
            glTranslated(3, 0, 0);
            box(0, 0, 3, 1, 1, 1, 1, 1);
            snprintf(text, sizeof text, "%3s", g_identities[slot].plate);
            draw_text_centred(0, 0, 0, 1, 0, 3, text);
            glTranslated(3.5, 0, 0);
            box(0, 0, 15, 1, 1, 1, 1, 1);
            if (g_identities[slot].name[0]) draw_text_colour(0, 0, 0, 1, g_identities[slot].name);
            // Non-leaders get their interval to the leader, in white, one line below the name.
            if (index > 0 && g_race.order_count >= 2) {
                hud_interval_text(first, mark_view(slot), text, sizeof text);
                glTranslated(0, -1, 0);
                draw_text_colour(1, 1, 1, 1, text);
                glTranslated(0, 1, 0);
            }
            // Back to the cell's left edge before moving one cell width on.
            glTranslated(-6.5, 0, 0);
            ++index;
        }
        glDisable(GL_TEXTURE_2D);
        glTranslated(k_ticker_cell_width, 0, 0);
        x += k_ticker_cell_width;
    }
    // The lap flag of the leader.
    LapLayout lay = layout();
    // The flag follows the first listed rider's marks from its own timing.
    int e = n > 0 ? hud_completed_laps(first.marks, lay.first, lay.per_lap) : 0;
    LapFlagState flag = hud_lap_flag(e, g_race.lap_target);
    text_grid(f, 40);
    // The flag is 5 units wide at the top-right, 1.25 units below the top edge.
    glTranslated(width - 5, -1.25, 0);
    if (flag.flag == FlagGreen)
        box(0, 0, 5, 1, 0, 1, 0, 1);
    else {
        box(0, 0, 5, 1, 1, 1, 1, 1);
        if (flag.flag == FlagChequered) {
            // Four black squares in alternating halves make the chequer.
            box(0, 0.5, 1.25, 1, 0, 0, 0, 1);
            box(1.25, 0, 2.5, 0.5, 0, 0, 0, 1);
            box(2.5, 0.5, 3.75, 1, 0, 0, 0, 1);
            box(3.75, 0, 5, 0.5, 0, 0, 0, 1);
        }
    }
    if (flag.show_lap) {
        snprintf(text, sizeof text, "Lap %d", flag.lap);
        draw_text_centred(0, 0, 0, 1, 0, 5, text);
    }
    glDisable(GL_TEXTURE_2D);
    hud_identity();
}

void hud_draw_paused(const HudFrame& f) {
    begin_2d();
    // One unit of a 30-row grid; the text is centred on x = 0, one unit below the middle.
    double unit = 2 * f.half_height / 30;
    hud_identity();
    glTranslated(0, -unit, 0);
    glScaled(unit, unit, 1);
    draw_text_centred_shadowed(1, 1, 1, 1, 0, 0, "Paused");
    glDisable(GL_TEXTURE_2D);
    hud_identity();
}

void hud_sample_graph(int slot) {
    // Runs only while graph_write still says nothing has been sampled, because the write index
    // wraps modulo k_graph_samples below. The speed and blend rings are zeroed and writing starts
    // at 0.
    if (g_hud.graph_write >= k_graph_samples) {
        for (int ring : {GraphForkSpeed, GraphForkBlend, GraphShockSpeed, GraphShockBlend})
            for (float& v : g_hud.graph[ring])
                v = 0;
        g_hud.graph_write = 0;
    }
    const Rider* rider = slot_rider(slot);
    // With no rider nothing is stored and the write index stays where it is.
    if (!rider) return;
    SuspensionSample fork = suspension_sample_front(*rider);
    SuspensionSample shock = suspension_sample_rear(*rider);
    int at = g_hud.graph_write;
    g_hud.graph[GraphForkPosition][at] = float(fork.travel);
    g_hud.graph[GraphForkSpeed][at] = float(fork.speed);
    g_hud.graph[GraphForkBlend][at] = float(fork.low_speed_share);
    g_hud.graph[GraphShockPosition][at] = float(shock.travel);
    g_hud.graph[GraphShockSpeed][at] = float(shock.speed);
    g_hud.graph[GraphShockBlend][at] = float(shock.low_speed_share);
    // After the wrap, graph_write points at the oldest sample, which draw_graph_box reads first.
    g_hud.graph_write = (at + 1) % k_graph_samples;
}
