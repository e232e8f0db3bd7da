// PNG images through all three entry points: colour textures (with their text chunks and mip
// chain), the RGBA font path and 16-bit grey height maps.
#include "fuzz_support.h"

#include "data/image.h"
#include "data/stream.h"

#include <algorithm>

namespace {

// A PNG of a picture written by the program's own writers (8-bit RGB, or 16-bit grey).
std::string png_of(const FuzzPicture& p, bool grey16) {
    std::string path = fuzz_data_folder() + "seed.png";
    bool ok = false;
    if (grey16) {
        std::vector<uint16_t> samples(size_t(p.width) * p.height);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<uint16_t>(p.pixels[i * p.channels] * 257);
        DataStream* s = stream_open(path.c_str(), "wb");
        ok = s && write_png_grey16(s, samples.data(), p.width, p.height);
        if (s) stream_close(s);
    } else {
        std::vector<uint8_t> rgb(size_t(p.width) * p.height * 3);
        for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = p.pixels[i * p.channels + std::min(c, p.channels - 1)];
        ok = write_png_rgb(path.c_str(), rgb.data(), p.width, p.height);
    }
    return ok ? fuzz_data_file(path.c_str()) : std::string();
}

} // namespace

void fuzz_seeds(FuzzSeeds& seeds) {
    // Small shipped PNGs as they are, and crops of larger ones written by the program's writers.
    int whole = 0;
    for (const std::string& name : fuzz_data_names()) {
        if (whole >= 3) break;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
        std::string bytes = fuzz_data_file(("@" + name).c_str());
        if (bytes.empty() || bytes.size() > 6000) continue;
        seeds.add("shipped" + std::to_string(whole++) + ".png", bytes);
    }
    // The scratch data folder is the home folder's sibling here: writing there needs it to exist.
    int crops = 0;
    for (const char* name : {"@tach.png", "@font.png", "@tracks/testbed/grass.png"}) {
        FuzzPicture p = fuzz_picture(name, 12);
        if (!p.channels) continue;
        seeds.add("crop" + std::to_string(crops) + ".png", png_of(p, false));
        seeds.add("crop" + std::to_string(crops) + "-grey16.png", png_of(p, true));
        ++crops;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("p.png", data, size);
    Image image;
    read_png_image("@p.png", image);
    Image rgba;
    read_rgba_image("@p.png", rgba);
    std::vector<uint16_t> samples;
    int width = 0, height = 0;
    read_png_grey16("@p.png", samples, width, height);
    return 0;
}
