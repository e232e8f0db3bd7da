#pragma once
// The terrain mesh of one view: every drawn quadtree node as a triangle fan around its centre sample,
// with the ground texture laid over it. draw_terrain (terrain_renderer.h) sends the fans to OpenGL;
// terrain_walk_fans hands them to any consumer (tests check the mesh for gaps with it).
//
// A node is drawn whole when it has no active child, otherwise only over the quadrants of its
// inactive children while the active children are drawn themselves; children go farthest from the
// camera first. A fan always has the node's corners; an edge midpoint only where the neighbour across
// that edge is active (it is then split there too) or the edge is the terrain's border, so fans of
// neighbouring nodes share every vertex along their common edge.
struct Terrain;

struct TerrainFan {
    int depth = 0, a = 0, b = 0; // the node
    int level = 0;               // ground texture level: 0 ... 5 ring, 6 region
    unsigned colour = 0, normal = 0, specular = 0;
    int area_col = 0, area_row = 0, area_cells = 1; // the texture's area in samples
    int count = 0;                                  // vertices: centre, then the rim in order
    int col[10] = {}, row[10] = {};
};

using TerrainFanSink = void (*)(const TerrainFan& fan, void* user);

// Marks the active nodes for the terrain's camera and hands every fan of the view to `sink`, in
// drawing order. Nodes entirely behind the camera are skipped.
void terrain_walk_fans(Terrain& terrain, TerrainFanSink sink, void* user);
