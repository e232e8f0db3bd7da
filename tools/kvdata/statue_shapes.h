#pragma once
// Collision shapes of the stock trackside statues, in the same sphere form as the bike's shapes
// (shapes.h). Each is in the statue's own frame: origin on the ground at the statue's placement
// point, y up, x along the statue's length (the direction its angle turns towards), z across.
//
//   haybale.shp     a straw bale 3.2 ft long, 1.5 ft deep, 1.25 ft high, soft and grippy
//   tuffblock.shp   a plastic track-edge block 4 ft long, 1.4 ft deep, 1.4 ft high
//   bannerframe.shp two poles 12 ft apart (x = ±6) that carry a banner between them, up to head
//                   height
//   startgate.shp   one lane's gate plate, 3.3 ft wide (x = ±1.65) and 6.7 ft long (z = ±3.35),
//                   hinged across its middle on the ground at the origin and lying flat in its
//                   own (dropped) pose; raising the gate turns it 3π/16 about x, so one half
//                   stands up in front of the waiting bike and the other sinks into the ground
//   startgate_post.shp the 2.3 ft post that stands between two gate pieces on the hinge line
#include "shapes.h"

#include <vector>

std::vector<StockShape> shapes_statues();
