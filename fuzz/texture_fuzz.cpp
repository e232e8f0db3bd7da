// Texture files as the texture manager reads them, without the upload: pictures of every format,
// "ANIM1" animations (their frames inline or named PNG files) and "LINK" files, whose names must stay
// inside the data. A few small PNG frames lie in the scratch data folder for animations to name.
#include "fuzz_support.h"

#include "data/image.h"
#include "render/texture_file.h"

void fuzz_setup() {
    // Frames an animation may name: "@frames/a.png" RGB, "@frames/b.png" of another size.
    const uint8_t rgb[4 * 4 * 3] = {10, 20, 30, 40, 50, 60};
    write_png_rgb((fuzz_data_folder() + "frames/a.png").c_str(), rgb, 4, 4);
    write_png_rgb((fuzz_data_folder() + "frames/b.png").c_str(), rgb, 2, 4);
    fuzz_write("frames/x.ppm", "P6 1 1 255\n" + std::string(3, '\x7f'));
}

void fuzz_seeds(FuzzSeeds& seeds) {
    FuzzPicture p = fuzz_picture("@tracks/testbed/grass.png", 4);
    if (p.channels) {
        std::string frame = fuzz_compact(p, true);
        seeds.add("inline.seq", "ANIM1 4 2 10 1\n0 1 1 0\n" + frame + frame);
        seeds.add("named.seq", "ANIM1 3 2 5 0\n1 0 1\nPNG @frames/a.png\n" + frame);
        seeds.add("mismatch.seq", "ANIM1 2 2 5 0\n0 1\nPNG @frames/a.png\nPNG @frames/b.png\n");
        seeds.add("grass.j7", frame);
        seeds.add("grass.j6", fuzz_compact(p, false));
    }
    seeds.add("link", "LINK @frames/a.png\n");
    seeds.add("link-out", "LINK @../outside.png\n");
    seeds.add("ppm", fuzz_data_file("@tracks/testbed/shadingx2.ppm").substr(0, 64));
    std::string small_png = fuzz_data_file("@colors/white.png");
    if (!small_png.empty()) seeds.add("white.png", small_png);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("t.tex", data, size);
    TextureFile file;
    texture_file_read("@t.tex", file);
    TextureFile picture;
    texture_file_read("@t.tex", picture, true);
    return 0;
}
