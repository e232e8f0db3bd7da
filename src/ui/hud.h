#pragma once
// The head-up display, drawn over the scene:
// - the riding HUD for the viewed rider (tachometer and gear, pitboard, lapping warning, the name of
//   a replayed rider, lean indicator, track map, the race intro and the suspension graph);
// - the race-information overlay in every view (results table, frame rate, race time, ping, render
//   statistics, "Dabbing!" and the message lines);
// - the broadcast ticker and lap flag of a fixed track camera;
// - the "Paused" banner.
// Everything is drawn with an identity model view at depth -1, so (-X, -Y) is the bottom-left and
// (X, Y) the top-right corner of the view; X and Y are the view's half-extents at unit depth.
#include <cstdint>

constexpr int k_graph_samples = 1024;

enum GraphRing {
    GraphForkPosition,
    GraphForkSpeed,
    GraphForkBlend,
    GraphShockPosition,
    GraphShockSpeed,
    GraphShockBlend,
    GraphRingCount
};

enum RenderCount {
    CountGround,
    CountModel,
    CountBillboards,
    CountDecals,
    CountTextures,
    CountShaders,
    RenderCountCount
};

struct HudState {
    bool suspension_graph = false; // "togglegraph"
    bool render_stats = false;     // "renderstats"
    int render_max[RenderCountCount] = {};
    float graph[GraphRingCount][k_graph_samples] = {};
    int graph_write = k_graph_samples;            // k_graph_samples: nothing sampled yet
    unsigned tach = 0, shifter = 0, pitboard = 0; // the HUD's pictures, loaded on first use
    bool pictures_tried = false;
};

extern HudState g_hud;

// Back to the start state (graph empty, statistics off, pictures forgotten).
void hud_reset();

// What the game hands the HUD for one frame.
struct HudFrame {
    double half_width = 1, half_height = 0.75; // X and Y
    double global_clock = 0;
    bool lean_indicator = true;
    double map_scale = 1;
    bool draw_fps = false, draw_time = false, draw_ping = false;
    bool dabbing = false; // sticky sit/dab is on and engaged
    // The longest and shortest frame advance since the last overlay; the overlay resets them.
    double* longest_advance = nullptr;
    double* shortest_advance = nullptr;
    // Online: the ping of the player's server slot and the estimated server clock (ticks).
    bool connected = false;
    int ping_ticks = 0;
    double server_clock = 0;
    // What the last frame drew (ground, model polygons, billboards, decals, texture and shader
    // changes), for the render statistics.
    int render_counts[RenderCountCount] = {};
};

// Draws the riding HUD of a slot (RiderView and OrbitView). With no rider in the slot only the map
// and the intro are drawn.
void hud_draw_riding(const HudFrame& frame, int slot);
// Draws the race-information overlay (every view).
void hud_draw_overlay(const HudFrame& frame, int slot);
// Draws the broadcast ticker and the lap flag (TrackCameraView with a fixed track camera).
void hud_draw_broadcast(const HudFrame& frame);
// Draws the name of a replayed rider near the bottom (TrackCameraView following it).
void hud_draw_replayed_name(const HudFrame& frame, int slot);
// "Paused", centred one line below the middle.
void hud_draw_paused(const HudFrame& frame);

// The HUD's model view: identity, then moved to depth -1 (shapes and text are drawn at depth 0 in
// it).
void hud_identity();

// Stores the viewed rider's suspension into the graph (every world tick while the graph is on).
void hud_sample_graph(int slot);
