/*
 * Lists the stock archive's entries in a fixed order: three font sheets, the HUD and title images,
 * and a white fallback texture. Then come the shape files from shapes_stock and shapes_statues,
 * and finally the model and engine-sound entries, which are moved in. stock_shape_digest hashes
 * only the shapes_stock files, in the same order and with the same shape_text bytes that the
 * archive stores for them.
 */
#include "stock.h"

#include "data/sha1.h"
#include "engine_sounds.h"
#include "font_render.h"
#include "hud_images.h"
#include "image_writer.h"
#include "model_set.h"
#include "shapes.h"
#include "statue_shapes.h"

namespace {

// The text font: the 94 printable characters in three bands of about 56 pixels filling a
// 1024 × 256 texture.
constexpr FontSheetSpec k_text_font = {
    "DejaVuSans.ttf",
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
    48,
    40,
    1.0,
    3,
    1024,
    256,
    0};
// Number-plate digits, white with a dark outline: 64-pixel glyphs in one band.
constexpr FontSheetSpec k_numbers = {"DejaVuSans-Bold.ttf", "0123456789", 64, 64, 1.0, 0, 0, 0, 3};
// The same digits from a condensed face; its fifth field is 0.8, where the others have 1.0.
constexpr FontSheetSpec k_numbers_condensed = {
    "DejaVuSansCondensed-Bold.ttf", "0123456789", 64, 64, 0.8, 0, 0, 0, 3};

// A plain white texture: what a link file whose target cannot be loaded shows.
Bytes white_texture() {
    // An 8 × 8 RGB picture, every byte 255.
    std::vector<uint8_t> pixels(8 * 8 * 3, 255);
    return png_encode(pixels.data(), 8, 8, 3);
}

} // namespace

std::vector<ArchiveEntry> stock_entries() {
    std::vector<ArchiveEntry> entries;
    entries.push_back(ArchiveEntry{"font.png", font_sheet(k_text_font)});
    entries.push_back(ArchiveEntry{"numbers.png", font_sheet(k_numbers)});
    entries.push_back(ArchiveEntry{"numbers-condensed.png", font_sheet(k_numbers_condensed)});
    entries.push_back(ArchiveEntry{"tach.png", hud_tach()});
    entries.push_back(ArchiveEntry{"shifter.png", hud_shifter()});
    entries.push_back(ArchiveEntry{"pitboard.png", hud_pitboard()});
    entries.push_back(ArchiveEntry{"title.png", hud_title()});
    entries.push_back(ArchiveEntry{"colors/white.png", white_texture()});
    for (const StockShape& shape : shapes_stock())
        entries.push_back(ArchiveEntry{shape.file, bytes_of(shape_text(shape))});
    // Statue shapes follow the stock shapes but are left out of the digest below.
    for (const StockShape& shape : shapes_statues())
        entries.push_back(ArchiveEntry{shape.file, bytes_of(shape_text(shape))});
    for (ArchiveEntry& entry : model_entries())
        entries.push_back(std::move(entry));
    for (ArchiveEntry& entry : engine_sound_entries())
        entries.push_back(std::move(entry));
    return entries;
}

// Changing a stock shape or the order of the shapes changes the digest; text receives 40 hex
// digits from the 20-byte digest and has room for one more character.
void stock_shape_digest(char text[41]) {
    Sha1 sha;
    sha1_begin(sha);
    for (const StockShape& shape : shapes_stock()) {
        std::string bytes = shape_text(shape);
        sha1_feed(sha, bytes.data(), bytes.size());
    }
    uint8_t digest[20];
    sha1_end(sha, digest);
    sha1_hex(digest, text);
}
