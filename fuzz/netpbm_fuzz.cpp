// PPM ("P6", "P3") and PGM ("P5", "P2") images: shading and shadow images of tracks, PPM textures.
#include "fuzz_support.h"

#include "data/image.h"
#include "data/stream.h"

#include <cstring>

namespace {

std::string netpbm(const FuzzPicture& p, const char* magic) {
    bool grey = magic[1] == '5' || magic[1] == '2';
    bool plain = magic[1] == '3' || magic[1] == '2';
    std::string out = std::string(magic) + "\n# made from the data set\n" + std::to_string(p.width) + " " +
                      std::to_string(p.height) + "\n255\n";
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
        for (int c = 0; c < (grey ? 1 : 3); ++c) {
            int v = p.pixels[i * p.channels + (c < p.channels ? c : 0)];
            if (plain)
                out += std::to_string(v) + (c == 2 || grey ? "\n" : " ");
            else
                out.push_back(static_cast<char>(v));
        }
    }
    return out;
}

} // namespace

void fuzz_seeds(FuzzSeeds& seeds) {
    FuzzPicture shading = fuzz_picture("@tracks/testbed/shadingx2.ppm", 9);
    FuzzPicture shadows = fuzz_picture("@tracks/testbed/shadows.pgm", 9);
    if (shading.channels) {
        seeds.add("shading.ppm", netpbm(shading, "P6"));
        seeds.add("shading-plain.ppm", netpbm(shading, "P3"));
    }
    if (shadows.channels) {
        seeds.add("shadows.pgm", netpbm(shadows, "P5"));
        seeds.add("shadows-plain.pgm", netpbm(shadows, "P2"));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("n.pnm", data, size);
    // As a texture would be read (PPM with a mip chain, PGM), and as the track loader reads shading
    // (PPM without a chain).
    Image image;
    read_image_file("@n.pnm", image);
    DataStream* s = stream_open("@n.pnm", "rb");
    if (!s) return 0;
    char magic[16];
    if (read_image_magic(s, magic) && (!strcmp(magic, "P6") || !strcmp(magic, "P3")))
        read_ppm(s, magic, image, false);
    stream_close(s);
    s = stream_open("@n.pnm", "rb");
    read_pgm(s, image);
    stream_close(s);
    return 0;
}
