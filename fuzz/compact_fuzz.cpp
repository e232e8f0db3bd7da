// The program's own compact images "J6" (RGB) and "J7" (RGBA), read as 3 and as 4 channels.
#include "fuzz_support.h"

#include "data/image.h"
#include "data/stream.h"

#include <cstring>

// Seeds: each picture that fuzz_picture reads gives a pair, its compact form without alpha (.j6)
// and with it (.j7), numbered by pictures made so names stay distinct when one is skipped.
void fuzz_seeds(FuzzSeeds& seeds) {
    int made = 0;
    for (const char* name : {"@tach.png", "@tracks/testbed/grass.png", "@tracks/testbed/packed.png"}) {
        FuzzPicture p = fuzz_picture(name, 8);
        if (!p.channels) continue;
        seeds.add("seed" + std::to_string(made) + ".j6", fuzz_compact(p, false));
        seeds.add("seed" + std::to_string(made) + ".j7", fuzz_compact(p, true));
        ++made;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("c.j", data, size);
    for (int channels = 3; channels <= 4; ++channels) {
        // Opened afresh for each channel count, because the previous pass has already read through
        // the stream.
        DataStream* s = stream_open("@c.j", "rb");
        if (!s) return 0;
        char magic[16];
        Image image;
        if (read_image_magic(s, magic)) read_compact_image(magic, s, channels, image);
        stream_close(s);
    }
    // Then the same bytes through read_rgba_image by name.
    Image rgba;
    read_rgba_image("@c.j", rgba);
    return 0;
}
