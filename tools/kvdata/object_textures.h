#pragma once
// The pictures of the trackside objects: billboard sprites (trees, groups of spectators, banner
// cloth), the flag marshals, the starter and the lap-board marshal in each of their poses, and the
// ground decals of the start and finish lines. All are drawn from code: people from simple
// rounded shapes, trees from noise, lettering with the DejaVu fonts. Sprites are RGBA with the
// background fully transparent and stand on the bottom edge of their image; every size is a power
// of two.
#include "output.h"

#include <string>
#include <vector>

struct ObjectTexture {
    std::string name; // file name within the track folder
    Bytes png;
    double aspect; // width / height of the picture
    int width, height;
    std::vector<uint8_t> rgba; // the same pixels, for previews
};

enum class TreeKind { Broadleaf, Conifer };
ObjectTexture texture_tree(TreeKind kind);
// A group of about eight spectators standing shoulder to shoulder; `variant` changes who.
ObjectTexture texture_spectators(int variant);
// Banner cloth with a slogan or a pattern (no names of real makers); `variant` 0 … 4.
ObjectTexture texture_banner(int variant);
constexpr int k_banner_variants = 5;
// A flag marshal in an orange vest: standing with the flag furled, or waving the yellow flag.
ObjectTexture texture_marshal(bool waving);
// The starter's five boards, in the order they are shown: the 30-second card held up, the card
// turned sideways, the card lowered as the gate drops, walking off, standing aside.
ObjectTexture texture_starter(int board);
// The lap-board marshal: standing by, the last-lap white flag, the two-laps card, the chequered
// flag.
ObjectTexture texture_lap_board(int board);
// A painted line (white, soft edges on all four sides so it may be stretched either way) and a
// 2 × 2 chequer for the finish line.
ObjectTexture texture_line_decal();
ObjectTexture texture_chequer_decal();
