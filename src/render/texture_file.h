#pragma once
// Texture files read into memory, without OpenGL. The first word of a file chooses what it holds: a
// picture ("J7", "J6", "P6"/"P3", anything else is tried as PNG), an animation ("ANIM1": frame count,
// image count, frame period in ticks, loop flag, the frame table, then the images, each "J7" and its
// data or "PNG" and a file name on the same line) or a link ("LINK" and the name of another texture).
// The texture manager uploads and shares what is read here.
//
// Texture files come with tracks and models from other players, so what a file may cost is bounded
// before it is paid for: names a file gives are confined to the data (data/data_name.h), and an
// animation's frame table, image count, source frame size and kept memory have the bounds below.
#include "data/image.h"

#include <cstdint>
#include <string>
#include <vector>

// Texels an animation frame may keep (its larger levels are dropped).
constexpr int64_t k_animation_texel_limit = 65536;
// Frame-table entries of one animation: an entry per frame number, 4 bytes each.
constexpr int k_animation_max_frames = 65536;
// Images of one animation.
constexpr int k_animation_max_images = 1024;
// The largest source image of an animation frame. Frames are shown at most 256 x 256 (the texel
// limit), so a larger source only costs memory while it is reduced.
constexpr int64_t k_animation_frame_max_pixels = int64_t(2048) * 2048;
// Memory the kept images of one animation may take together. Checked once the first image has been
// reduced (every image has its size), before the others are read.
constexpr int64_t k_animation_memory_max = int64_t(32) << 20;

enum class TextureFileKind { Picture, Animation, Link };

struct TextureFile {
    TextureFileKind kind = TextureFileKind::Picture;
    // Picture: as read, level 0 and its chain, with the description.
    Image image;
    bool png = false; // read as PNG: "Compress Textures" set to "Always" applies to PNGs only
    // Link: the texture it names (a data-relative name, possibly behind a '!').
    std::string link_target;
    // Animation: images at power-of-two sides and at most k_animation_texel_limit texels, and the
    // image shown for each frame number.
    int frame_count = 0, image_count = 0;
    int period = 1; // ticks per frame, above 0
    bool loop = false;
    std::vector<int> frames; // each below image_count
    std::vector<Image> images;
};

enum class TextureFileResult {
    Read,    // out holds the file's content
    Missing, // the name does not open
    Bad,     // the file is unusable; the reason was shown or logged
};

// Reads a texture file by name. With pictures_only (in-memory images), animation and link files are
// refused. Faults are reported as message lines (animations, links) or log lines (pictures).
TextureFileResult texture_file_read(const std::string& name, TextureFile& out, bool pictures_only = false);
