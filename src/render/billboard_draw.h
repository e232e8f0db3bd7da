#pragma once
// Drawing the billboards (the roost sprites, the flaggers and the track's trees, spectators and
// banners): upright quads turned to face the camera's direction, drawn farthest first so that their
// see-through edges blend over what lies behind. The depth order comes from a radix sort over
// integer keys; then billboards of one texture are pulled together where that changes nothing on
// screen, to save texture binds.
#include <cstdint>
#include <vector>

struct Billboard;

// Depth keys count 1/1024 ft steps in front of the camera. They are taken relative to the camera, so
// every position a float can hold gets a correct key; billboards farther than k_billboard_key_range
// ft (beyond any far plane) share the farthest key.
constexpr double k_billboard_key_steps = 1024;
constexpr uint32_t k_billboard_key_zero = 0x80000000u; // the key of the camera's own depth
constexpr double k_billboard_key_range = double(k_billboard_key_zero) / k_billboard_key_steps;

// The working lists of one frame's billboards, kept between frames so that drawing allocates only
// when a track has more billboards than any before.
struct BillboardOrder {
    std::vector<int> order, scratch;
    std::vector<uint32_t> keys, key_scratch;
    int count = 0; // billboards in `order`
};

// The camera's depth key side: `back` is the camera's z axis (the third column of its rotation, the
// direction behind it). Keys in the billboards' depth_key fields are stored for every drawn one.
// Returns in `order` the billboards in front of the camera with a texture and a non-zero alpha, the
// first `sprite_count` (the roost sprites) judged by their far edge (their width added), sorted by
// key ascending: farthest first. Equal keys keep their list order.
void billboards_sort(Billboard* list, int count, int sprite_count, const float back[3],
                     const double camera[3], BillboardOrder& order);

// The key of a billboard at depth `depth` along `back` for a camera at depth `camera_depth`, and
// whether it lies in front of the camera.
bool billboard_depth_key(double depth, double camera_depth, uint32_t& key);

// Pulls billboards of the same texture together (lookahead L > 1): for each position i the first
// billboard of i's texture among the next L - 1 moves up behind it, unless it overlaps, as seen from
// the camera, a billboard it would pass. `right` is the unit horizontal direction across the view;
// `camera` the camera position.
void billboards_batch(const Billboard* list, BillboardOrder& order, int lookahead, const double right[3],
                      const double camera[3]);

// Whether two billboards overlap as seen from the camera: their horizontal segments across the view
// (relative to the camera, x and z only) cross each other's rays.
bool billboards_overlap(const Billboard& a, const Billboard& b, const double right[3],
                        const double camera[3]);

// Draws the sorted billboards: blending on, depth writes and face culling off while drawing. Counts
// texture binds into `binds`; returns the number drawn. Nothing is drawn when the camera looks
// straight up or down (no horizontal direction to face). `rotation` is the camera rotation (row by
// row). The model view matrix holds the camera.
int billboards_draw(Billboard* list, int count, int sprite_count, const float rotation[9],
                    const double camera[3], int lookahead, BillboardOrder& order, int& binds);
