#pragma once
// Deformation of the loaded ground: the smooth circular bump the wheels' ruts are made of, and the
// bookkeeping every height change needs (the lock, the modified mark, the height range and the
// notices to the renderer). Main thread only, inside the simulation step.
struct Terrain;

// Raises (amount > 0) or lowers (amount < 0) the ground around (x, z) with a fall-off that is 1 at
// the centre and 0 at `radius`, with zero slope at both ends (2u^3 - 3u^2 + 1). Samples outside the
// grid are skipped. Every written sample marks the terrain modified and widens its height range;
// afterwards the changed rectangle's shading and ground textures and the level-of-detail values are
// refreshed. While the terrain is locked nothing is written and nothing refreshed. Returns the number
// of samples written.
int terrain_bump(Terrain& terrain, float x, float z, float radius, float amount);
// The heights have changed: raises the heights version and tells the renderer.
void terrain_changed(Terrain& terrain);
