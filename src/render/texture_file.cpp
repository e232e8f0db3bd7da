#include "render/texture_file.h"

#include "base/messages.h"
#include "data/data_name.h"
#include "data/stream.h"
#include "platform/log.h"
#include "render/texture.h"

#include <cctype>
#include <cstring>

namespace {

bool is_magic(const char* magic, const char* a, const char* b = nullptr) {
    return strcmp(magic, a) == 0 || (b && strcmp(magic, b) == 0);
}

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string trimmed(const char* text) {
    std::string s = text;
    size_t a = 0, b = s.size();
    while (a < b && isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Reads J7, J6, PPM from an open stream positioned after the magic word, else the file as PNG.
// The stream is closed. On failure `reason` says why, from the first reader that tried.
bool read_picture(DataStream* s, const char* magic, const std::string& name, TextureFile& out,
                  std::string& reason) {
    bool ok = false;
    bool tried = false;
    if (is_magic(magic, "J7", "J6")) {
        tried = true;
        ok = read_compact_image(magic, s, magic[1] == '7' ? 4 : 3, out.image);
    } else if (is_magic(magic, "P6", "P3")) {
        tried = true;
        ok = read_ppm(s, magic, out.image);
    }
    stream_close(s);
    if (ok) return true;
    if (tried) reason = image_error();
    // A file that only looked like one of the formats above is given its chance as a PNG.
    if (read_png_image(name.c_str(), out.image)) {
        out.png = true;
        return true;
    }
    if (!tried) reason = image_error();
    return false;
}

// The rest of a link file (up to 1023 bytes, white space around it removed) names the target.
bool read_link(DataStream* s, const std::string& name, TextureFile& out) {
    char buffer[1024];
    size_t n = stream_read(s, buffer, sizeof buffer - 1);
    stream_close(s);
    buffer[n] = 0;
    out.link_target = trimmed(buffer);
    if (out.link_target.empty()) {
        add_messagef("Empty link file '%.900s'", name.c_str());
        return false;
    }
    const char* target = out.link_target.c_str();
    return data_name_allowed(target[0] == '!' ? target + 1 : target, name.c_str());
}

// One image of an animation, brought to power-of-two sides and the texel limit at once, so that
// only one image is ever held at the size it was stored in.
bool read_animation_image(DataStream* s, int index, const std::string& name, Image& image) {
    char word[16];
    if (!read_image_magic(s, word)) {
        add_message("EOF while reading .seq");
        return false;
    }
    if (strcmp(word, "J7") == 0) {
        if (!read_compact_image(word, s, 4, image, k_animation_frame_max_pixels)) {
            add_message("EOF while reading .seq");
            return false;
        }
    } else if (strcmp(word, "PNG") == 0) {
        char line[1024];
        if (!stream_gets(s, line, sizeof line)) {
            add_message("EOF while reading .seq");
            return false;
        }
        std::string file = trimmed(line);
        if (!data_name_allowed(file.c_str(), name.c_str())) return false;
        if (!read_png_image(file.c_str(), image, k_animation_frame_max_pixels)) {
            add_messagef("Can't read %.900s", file.c_str());
            return false;
        }
    } else {
        add_messagef("Error reading .seq frame %d", index);
        return false;
    }
    return true;
}

bool read_animation_images(DataStream* s, const std::string& name, TextureFile& anim) {
    int first_width = 0, first_height = 0, first_channels = 0;
    for (int g = 0; g < anim.image_count; ++g) {
        Image image;
        if (!read_animation_image(s, g, name, image)) return false;
        if (g == 0) {
            first_width = image.width;
            first_height = image.height;
            first_channels = image.channels;
        } else if (image.width != first_width || image.height != first_height) {
            add_message("Width/height mismatch reading .seq");
            return false;
        } else if (image.channels != first_channels) {
            add_message("Depth mismatch reading .seq");
            return false;
        }
        int w = 0, h = 0;
        texture_frame_size(image.width, image.height, w, h);
        image_resample(image, w, h, has(image.description, "[mip_max_alpha]"));
        image_drop_levels_to_limit(image, 0, k_animation_texel_limit);
        image.description.clear();
        image.description.shrink_to_fit();
        // Every image now has the first one's size: the whole animation's memory is known before
        // any more is read.
        if (g == 0 && int64_t(image.pixels.size()) * anim.image_count > k_animation_memory_max) {
            add_messagef("Animation '%.900s' is too large: %d images of %zu bytes", name.c_str(),
                         anim.image_count, image.pixels.size());
            return false;
        }
        if (g == 0) anim.images.reserve(size_t(anim.image_count));
        anim.images.push_back(std::move(image));
    }
    return true;
}

// An "ANIM1" file after its magic word. The stream is closed.
bool read_animation(DataStream* s, const std::string& name, TextureFile& anim) {
    int loop = 0;
    bool header = header_read_int(s, anim.frame_count) && header_read_int(s, anim.image_count) &&
                  header_read_int(s, anim.period) && header_read_int(s, loop);
    anim.loop = loop != 0;
    bool ok = false;
    if (!header || anim.frame_count <= 0 || anim.image_count <= 0) {
        // Refused without a message.
    } else if (anim.frame_count > k_animation_max_frames || anim.image_count > k_animation_max_images) {
        add_messagef("Animation '%.900s' has too many frames (%d) or images (%d)", name.c_str(),
                     anim.frame_count, anim.image_count);
    } else if (anim.period <= 0) {
        // A period below one tick would divide the clock by zero.
        add_messagef("Bad frame period %d in '%.900s'", anim.period, name.c_str());
    } else {
        ok = true;
        // The table grows with the entries actually read.
        for (int f = 0; ok && f < anim.frame_count; ++f) {
            int index = 0;
            if (!header_read_int(s, index)) {
                ok = false;
            } else if (index < 0 || index >= anim.image_count) {
                // A frame that names a missing image would show memory outside the animation.
                add_messagef("Frame %d of '%.900s' shows image %d of %d", f, name.c_str(), index,
                             anim.image_count);
                ok = false;
            } else {
                anim.frames.push_back(index);
            }
        }
        ok = ok && read_animation_images(s, name, anim);
    }
    stream_close(s);
    if (!ok) {
        anim.frames.clear();
        anim.images.clear();
    }
    return ok;
}

} // namespace

TextureFileResult texture_file_read(const std::string& name, TextureFile& out, bool pictures_only) {
    out = TextureFile{};
    DataStream* s = stream_open(name.c_str(), "rb");
    if (!s) return TextureFileResult::Missing;
    char magic[16];
    read_image_magic(s, magic);
    if (is_magic(magic, "LINK", "ANIM1")) {
        if (pictures_only) {
            stream_close(s);
            log_printf("Can't read image '%.900s': %s files make textures only\n", name.c_str(), magic);
            return TextureFileResult::Bad;
        }
        bool link = is_magic(magic, "LINK");
        out.kind = link ? TextureFileKind::Link : TextureFileKind::Animation;
        bool ok = link ? read_link(s, name, out) : read_animation(s, name, out);
        return ok ? TextureFileResult::Read : TextureFileResult::Bad;
    }
    std::string reason;
    if (!read_picture(s, magic, name, out, reason)) {
        // The file is there but unusable (malformed, or a size that cannot be right): a data fault
        // worth a log line whatever the debug level.
        log_printf("Can't read %s '%.900s': %s\n", pictures_only ? "image" : "texture", name.c_str(),
                   reason.c_str());
        return TextureFileResult::Bad;
    }
    return TextureFileResult::Read;
}
