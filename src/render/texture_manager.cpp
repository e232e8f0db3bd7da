/*
 * Loads textures and images by name and keeps one record per name, so repeated requests share the
 * OpenGL texture or image. load_texture strips the '!' detail marker and follows recorded links.
 * It then returns an existing record or reads the file through texture_file_read, and uploads a
 * picture, starts an animation or follows a link via load_link, which calls back into
 * load_texture. Each record carries the generation in which it was last requested; purge_textures
 * drops records of older generations and any animation whose texture has gone. update_animations
 * uploads the image each playing animation shows at a given time.
 */
#include "render/texture_manager.h"

#include "base/debug.h"
#include "base/messages.h"
#include "data/search_paths.h"
#include "data/stream.h"
#include "platform/log.h"
#include "render/gl_caps.h"
#include "render/texture.h"
#include "render/texture_file.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

// Compression policy for PNG textures, read by load_texture when a texture is first created.
TextureCompression g_texture_compression = CompressYes;
// Levels dropped for detail on requests without '!', clamped to 0-10 when used.
int g_texture_skip = 0;
TextureChoices g_texture_choices;

namespace {

// One uploaded texture; its name is the cache key.
struct TextureRecord {
    unsigned texture = 0;
    // Generation of the last request. A record made in generation 0 is never stale, so only
    // purge_textures(true) removes it.
    int generation = 0;
    int64_t bytes = 0; // texture memory counted for it
    std::string description;
    bool has_description = false;
    std::string name; // as requested, after link resolution and without '!'
};

// A decoded image for load_image, held as RGBA. Its bytes value is level 0 at four bytes per texel
// and is not added to g_texture_memory.
struct ImageRecord {
    Image image; // RGBA with mip chain
    int generation = 0;
    int64_t bytes = 0;
    std::string name;
};

// Where a link file's name leads: the resolved texture name, or the fallback texture's name while
// the target is loading or after it has failed.
struct LinkRecord {
    std::string name, target;
};

// A texture whose content update_animations replaces from the stored images as time passes.
struct Animation {
    unsigned texture = 0;
    int frame_count = 0;
    int image_count = 0;
    int shown = 0;  // image index uploaded now
    int period = 1; // ticks per frame, above 0
    bool loop = false;
    // Time the playback counts from, in the units given to update_animations; set by
    // restart_animation.
    int64_t start = 0;
    bool paused = false;
    std::vector<Image> images;
    std::vector<int> frames; // image index per frame, each below image_count
};

std::vector<TextureRecord> g_textures;
// Image records stay where they are while the table grows: callers keep pointers to the images.
std::vector<std::unique_ptr<ImageRecord>> g_images;
std::vector<LinkRecord> g_links;
std::vector<Animation> g_animations;
// Current generation, advanced by texture_generation_advance and reset to 0 by
// texture_manager_reset.
int g_generation = 0;
// Names of the link files being followed by the request in progress, outermost first.
std::vector<std::string> g_following;

// Swapping with an empty vector also releases the capacity, which clear would keep.
template <typename T> void free_table(std::vector<T>& table) {
    std::vector<T>().swap(table);
}

bool debug_on() {
    return g_debug_level >= 1;
}

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool ends_with(const std::string& text, const char* tail) {
    size_t n = strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Takes the '!' off a name; the levels to drop for it.
int detail_levels(const char*& name) {
    // A leading '!' asks for full detail; the pointer moves past it so the name is used without
    // it.
    if (name[0] == '!') {
        ++name;
        return 0;
    }
    // Other requests drop g_texture_skip levels, clamped: 12 becomes 10 and -1 becomes 0.
    return std::clamp(g_texture_skip, 0, 10);
}

// A linear scan. Links match exact names only, unlike texture and image records.
const char* link_target(const std::string& name) {
    for (const LinkRecord& link : g_links)
        if (link.name == name) return link.target.c_str();
    return nullptr;
}

// Index of the record for a name: an exact match first, else one that differs only in letter case
// (after a warning). -1 when there is none.
template <typename Name> int find_by_name(int count, const std::string& wanted, Name name_at) {
    for (int i = 0; i < count; ++i)
        if (name_at(i) == wanted) return i;
    // The case-insensitive pass runs only when no exact match exists, so "Rock.png" and "rock.png"
    // can both be recorded and stay apart.
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(name_at(i).c_str(), wanted.c_str()) == 0) {
            add_messagef("Warning: case mismatch on '%.900s'", wanted.c_str());
            return i;
        }
    }
    return -1;
}

int find_texture_record(const std::string& name) {
    return find_by_name(static_cast<int>(g_textures.size()), name,
                        [](int i) -> const std::string& { return g_textures[size_t(i)].name; });
}

int find_image_record(const std::string& name) {
    return find_by_name(static_cast<int>(g_images.size()), name,
                        [](int i) -> const std::string& { return g_images[size_t(i)]->name; });
}

// Records of an old track that are requested again join the current generation.
bool stale(int generation) {
    // Example: in generation 3, a record of generation 2 is stale, one of generation 3 is not, and
    // one of generation 0 never is.
    return generation != 0 && generation != g_generation;
}

int wrap_flags(const std::string& name) {
    int flags = 0;
    // The substrings are distinct: "-hrepeat." does not contain "-repeat.", so "wall-hrepeat.png"
    // repeats horizontally only.
    if (has(name, "-repeat.")) flags |= TextureRepeatH | TextureRepeatV;
    if (has(name, "-hrepeat.")) flags |= TextureRepeatH;
    if (has(name, "-vrepeat.")) flags |= TextureRepeatV;
    return flags;
}

unsigned record_texture(unsigned texture, const std::string& name, int64_t bytes,
                        const std::string& description, bool has_description) {
    if (g_textures.capacity() == 0) g_textures.reserve(16);
    TextureRecord record;
    record.texture = texture;
    record.generation = g_generation;
    record.bytes = bytes;
    record.description = description;
    record.has_description = has_description;
    record.name = name;
    g_textures.push_back(std::move(record));
    return texture;
}

// Follows a link. The link is recorded as leading to the white texture before its target is
// loaded, and turned to the target once that has loaded: a link whose target fails (missing,
// unreadable, a cycle, a chain too long) gives the white texture, now and on every later request. A
// chain that comes back to a link being followed is refused, as is one longer than
// k_texture_link_depth.
unsigned load_link(const std::string& name, const std::string& target) {
    // Reuses this name's link record if one exists, so a name keeps a single record.
    size_t record = 0;
    while (record < g_links.size() && g_links[record].name != name)
        ++record;
    if (record == g_links.size()) g_links.push_back(LinkRecord{name, {}});
    // Set first, so the link leads to the fallback if anything below fails or returns early.
    g_links[record].target = k_link_fallback_texture;
    unsigned texture = 0;
    // g_following holds the links already being followed. Once it has k_texture_link_depth of
    // them, the chain is refused without loading.
    if (g_following.size() >= size_t(k_texture_link_depth)) {
        add_messagef("Too many links to reach texture '%.900s'", name.c_str());
    } else {
        g_following.push_back(name);
        // The target may itself be a link, which load_texture hands to load_link while this name
        // is still on g_following.
        texture = load_texture(target.c_str());
        g_following.pop_back();
    }
    // The white texture itself may be a broken link: it then gives nothing rather than itself.
    if (!texture) return name == k_link_fallback_texture ? 0 : load_texture(k_link_fallback_texture);
    const char* resolved = texture_name_of(texture);
    // Stores the name the target finally resolved to, so later requests skip the intermediate
    // links. The raw target is kept only when the texture has no record.
    g_links[record].target = resolved ? resolved : target;
    return texture;
}

// The texture of an animation file, which keeps playing its images into it.
unsigned load_animation(TextureFile& file, int flags) {
    Animation anim;
    anim.frame_count = file.frame_count;
    anim.image_count = file.image_count;
    anim.period = file.period;
    anim.loop = file.loop;
    anim.frames = std::move(file.frames);
    anim.images = std::move(file.images);
    // The reader rejects a zero frame count and any out-of-range index, so frames[0] and the image
    // it names exist.
    anim.shown = anim.frames[0];
    // Only the wrap bits pass on, so no compression or single-level flag reaches an animation
    // texture.
    anim.texture = create_texture(anim.images[size_t(anim.shown)], flags & (TextureRepeatH | TextureRepeatV));
    // On a failed upload the images go with anim and no animation is registered.
    if (!anim.texture) return 0;
    g_animations.push_back(std::move(anim));
    return g_animations.back().texture;
}

// The texture of an image file: power-of-two sides, fewer levels for lower detail, then the upload.
unsigned make_file_texture(Image& image, const std::string& name, int flags, int detail) {
    // Checked before resizing, because afterwards both sides are powers of two. The warning is
    // given only after a successful upload.
    bool power = is_power_of_two(image.width) && is_power_of_two(image.height);
    int w = 0, h = 0;
    texture_file_size(image.width, image.height, w, h);
    image_resample(image, w, h, has(image.description, "[mip_max_alpha]"));
    // image_drop_levels_for_detail stops dropping once a side of the current level is 128 or less.
    image_drop_levels_for_detail(image, detail);
    unsigned texture = create_texture(image, flags);
    if (texture && !power) add_messagef("Warning: Non power of 2 texture '%.950s'", name.c_str());
    return texture;
}

void delete_texture(unsigned texture) {
    GLuint name = texture;
    glDeleteTextures(1, &name);
}

} // namespace

TextureCompression texture_compression_from_choice(int choice) {
    // Only the No and Always values are kept; any other choice number maps to Yes.
    return choice == CompressNo || choice == CompressAlways ? TextureCompression(choice) : CompressYes;
}

unsigned load_texture(const char* request) {
    // Null and empty names give 0, which is also what load_link(name, "") receives for an
    // unreadable link file before it falls back.
    if (!request || !request[0]) return 0;
    // The cache key is the name without '!', so whichever of "!x" or "x" loads first decides the
    // levels kept for both.
    int detail = detail_levels(request);
    std::string name = request;
    auto following = [](const std::string& wanted) {
        return std::any_of(g_following.begin(), g_following.end(),
                           [&](const std::string& f) { return strcasecmp(f.c_str(), wanted.c_str()) == 0; });
    };
    // A request that comes back to a link being followed, by its own name or by where a link
    // already leads, is a cycle.
    const char* target = link_target(name);
    // Example: following link a, whose file names b, whose file names a again. The inner request
    // for a finds a in g_following and is refused.
    if (following(name) || (target && following(target))) {
        add_messagef("Link cycle through texture '%.900s'", name.c_str());
        return 0;
    }
    // A link already followed goes straight to its recorded target without reading the link file
    // again.
    if (target) name = target;
    int found = find_texture_record(name);
    if (found >= 0) {
        TextureRecord& record = g_textures[size_t(found)];
        // Reused by a new track, so its bytes count again toward the memory that track uses.
        if (stale(record.generation)) {
            record.generation = g_generation;
            g_texture_memory += record.bytes;
        }
        return record.texture;
    }
    TextureFile file;
    TextureFileResult read = texture_file_read(name, file);
    if (read == TextureFileResult::Missing) {
        if (debug_on()) add_messagef("Can't open texture \"%.900s\"", name.c_str());
        return 0;
    }
    // An unreadable link file still records a link, to the fallback texture. Any other unusable
    // file gives 0 and records nothing, so it is read again on the next request.
    if (read == TextureFileResult::Bad) return file.kind == TextureFileKind::Link ? load_link(name, "") : 0;
    if (file.kind == TextureFileKind::Link) return load_link(name, file.link_target);
    int flags = wrap_flags(name);
    // The texture's cost is whatever create_texture adds to the counter from here on: for example,
    // 1000000 before and 1349520 after records 349520 bytes.
    int64_t memory_before = g_texture_memory;
    unsigned texture = 0;
    std::string description;
    bool has_description = false;
    if (file.kind == TextureFileKind::Animation) {
        texture = load_animation(file, flags);
    } else {
        description = file.image.description;
        has_description = !description.empty();
        // "[compress]" in a PNG's description asks for compression; the setting overrides it, and
        // "Always" compresses every PNG (never the program's own formats or PPM).
        bool marked = has(description, "[compress]");
        // Only PNGs are ever compressed: Always compresses every PNG, Yes only the marked ones,
        // and No none.
        if (file.png && (g_texture_compression == CompressAlways || (g_texture_compression == CompressYes && marked)))
            flags |= TextureCompress;
        texture = make_file_texture(file.image, name, flags, detail);
    }
    // A failed upload leaves no record.
    if (!texture) return 0;
    return record_texture(texture, name, g_texture_memory - memory_before, description, has_description);
}

// Images follow only links that load_texture has already recorded, since pictures_only makes LINK
// files fail here.
const Image* load_image(const char* request) {
    if (!request || !request[0]) return nullptr;
    int detail = detail_levels(request);
    std::string name = request;
    if (const char* target = link_target(name)) name = target;
    int found = find_image_record(name);
    if (found >= 0) {
        ImageRecord& record = *g_images[size_t(found)];
        // Unlike textures, reused images add nothing back to g_texture_memory.
        if (stale(record.generation)) record.generation = g_generation;
        return &record.image;
    }
    TextureFile file;
    TextureFileResult read = texture_file_read(name, file, true);
    if (read == TextureFileResult::Missing && debug_on())
        add_messagef("Can't open texture \"%.900s\"", name.c_str());
    if (read != TextureFileResult::Read) return nullptr;
    auto record = std::make_unique<ImageRecord>();
    Image& image = record->image;
    image = std::move(file.image);
    int w = 0, h = 0;
    texture_frame_size(image.width, image.height, w, h);
    image_resample(image, w, h, has(image.description, "[mip_max_alpha]"));
    // With INT64_MAX as the limit, only the detail levels are dropped.
    image_drop_levels_to_limit(image, detail, INT64_MAX);
    if (image.channels == 3) {
        // The chain's layout does not depend on the channel count, so the whole buffer widens at once;
        // images without alpha of their own (J6, PPM, RGB PNG) are fully opaque.
        size_t count = image.pixels.size() / 3;
        std::vector<uint8_t> rgba(count * 4);
        for (size_t i = 0; i < count; ++i) {
            memcpy(&rgba[i * 4], &image.pixels[i * 3], 3);
            rgba[i * 4 + 3] = 255;
        }
        image.pixels = std::move(rgba);
        image.channels = 4;
    }
    record->generation = g_generation;
    record->bytes = int64_t(image.width) * image.height * 4;
    record->name = name;
    g_images.push_back(std::move(record));
    // The pointer stays put as the table grows because each record is held by unique_ptr;
    // purge_textures erasing the record ends it.
    return &g_images.back()->image;
}

// Null for a texture with no record, such as one already purged.
const char* texture_name_of(unsigned texture) {
    for (const TextureRecord& record : g_textures)
        if (record.texture == texture) return record.name.c_str();
    return nullptr;
}

const char* texture_description_of(unsigned texture) {
    for (const TextureRecord& record : g_textures)
        if (record.texture == texture) return record.has_description ? record.description.c_str() : nullptr;
    return nullptr;
}

// Matched by the pixel buffer's address, as reached through the Image that load_image returned.
const char* image_name_of(const uint8_t* pixels) {
    for (const auto& record : g_images)
        if (record->image.pixels.data() == pixels) return record->name.c_str();
    return nullptr;
}

void update_animations(int64_t now) {
    for (Animation& anim : g_animations) {
        if (anim.paused) continue;
        // Example: start 100, now 350 and period 50 give frame 5. With 4 frames, looping shows
        // frame 1 and non-looping holds frame 3. A now before start counts as frame 0.
        int64_t frame = std::max<int64_t>(0, now - anim.start) / anim.period;
        frame = anim.loop ? frame % anim.frame_count : std::min<int64_t>(frame, anim.frame_count - 1);
        int image = anim.frames[size_t(frame)];
        // The upload happens only when the frame shows a different image from the one the texture
        // holds.
        if (image == anim.shown) continue;
        texture_replace_levels(anim.texture, anim.images[size_t(image)]);
        anim.shown = image;
    }
}

// Every animation on that texture starts again from its first frame at now, and resumes if it was
// paused.
void restart_animation(unsigned texture, int64_t now) {
    for (Animation& anim : g_animations) {
        if (anim.texture != texture) continue;
        anim.paused = false;
        anim.start = now;
    }
}

// A paused animation keeps its current image, because update_animations skips it.
void pause_animation(unsigned texture) {
    for (Animation& anim : g_animations)
        if (anim.texture == texture) anim.paused = true;
}

int texture_generation() {
    return g_generation;
}

void texture_generation_advance() {
    ++g_generation;
}

void purge_textures(bool all) {
    // Walks backwards so that erasing an entry leaves the indices still to visit in place.
    for (size_t i = g_textures.size(); i-- > 0;) {
        const TextureRecord& record = g_textures[i];
        if (!all && !stale(record.generation)) continue;
        if (debug_on()) add_messagef("deleting tid %d (%.900s)", int(record.texture), record.name.c_str());
        delete_texture(record.texture);
        g_textures.erase(g_textures.begin() + std::ptrdiff_t(i));
    }
    for (size_t i = g_images.size(); i-- > 0;) {
        if (!all && !stale(g_images[i]->generation)) continue;
        if (debug_on()) add_messagef("deleting image %.900s", g_images[i]->name.c_str());
        g_images.erase(g_images.begin() + std::ptrdiff_t(i));
    }
    // Runs after the texture pass: an animation goes once its texture has no record left.
    for (size_t i = g_animations.size(); i-- > 0;) {
        if (texture_name_of(g_animations[i].texture)) continue;
        if (debug_on()) add_messagef("deleting anim %d for tid %d", int(i), int(g_animations[i].texture));
        g_animations.erase(g_animations.begin() + std::ptrdiff_t(i));
    }
    // Only a full purge forgets links and releases the tables' capacity.
    if (all) {
        free_table(g_textures);
        free_table(g_images);
        free_table(g_animations);
        free_table(g_links);
    }
}

void find_companion_textures(const char* texture_name, const char* model_name, unsigned& normal_map,
                             unsigned& specular_map) {
    normal_map = specular_map = 0;
    // Companion maps are looked up only while shaders are active; otherwise both stay 0.
    if (!g_render_choices.shaders_active) return;
    static const char* const k_extensions[] = {".seq", ".png", ".ppm"};
    auto find = [&](const char* kind) -> unsigned {
        if (texture_name && texture_name[0]) {
            std::string name = texture_name;
            bool repeat = ends_with(name, "-repeat.png") || ends_with(name, "-repeat.ppm") ||
                          ends_with(name, "-repeat.seq");
            // "rock-repeat.png" with "_norm" tries "rock_norm-repeat.seq", then ".png", then
            // ".ppm". "rock.png" tries "rock_norm.seq", and so on.
            size_t cut = repeat ? name.rfind('-') : name.rfind('.');
            std::string base = name.substr(0, cut);
            for (const char* ext : k_extensions) {
                std::string candidate = base + kind + (repeat ? "-repeat" : "") + ext;
                if (unsigned t = load_texture(candidate.c_str())) return t;
            }
        }
        // The model's name is the fallback: "bike.obj" tries "bike_norm.seq", then ".png", then
        // ".ppm".
        if (model_name && model_name[0]) {
            std::string name = model_name;
            std::string base = name.substr(0, name.rfind('.'));
            for (const char* ext : k_extensions)
                if (unsigned t = load_texture((base + kind + ext).c_str())) return t;
        }
        return 0;
    };
    normal_map = find("_norm");
    specular_map = find("_spec");
}

std::vector<TextureVariant> list_texture_variants(const char* prefix) {
    std::vector<TextureVariant> list;
    // The first entry, with an empty name, stands for the default texture.
    list.push_back(TextureVariant{"", "default"});
    size_t prefix_length = strlen(prefix);
    for (const std::string& file : data_file_names()) {
        if (!ends_with(file, ".png") || ends_with(file, "_norm.png") || ends_with(file, "_spec.png"))
            continue;
        size_t slash = file.rfind('/');
        std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
        // Example: "skins/rider_body-red.png" with prefix "rider_body-" gives
        // "@skins/rider_body-red.png" and "red".
        if (base.compare(0, prefix_length, prefix) != 0 || base.size() < prefix_length + 4) continue;
        list.push_back(
            TextureVariant{"@" + file, base.substr(prefix_length, base.size() - prefix_length - 4)});
    }
    return list;
}

// Example: "@bikes/mx.png" gives "mx-".
std::string texture_variant_prefix(const char* texture) {
    std::string name = texture ? texture : "";
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + "-";
}

void collect_texture_choices(const char* bike_prefix) {
    g_texture_choices.rider_body = list_texture_variants("rider_body-");
    g_texture_choices.rider_head = list_texture_variants("rider_head-");
    g_texture_choices.bike = list_texture_variants(bike_prefix);
    g_texture_choices.wheels = list_texture_variants("wheels-");
}

int texture_record_count() {
    return static_cast<int>(g_textures.size());
}
int image_record_count() {
    return static_cast<int>(g_images.size());
}
int animation_count() {
    return static_cast<int>(g_animations.size());
}

int animation_shown_image(unsigned texture) {
    for (const Animation& anim : g_animations)
        if (anim.texture == texture) return anim.shown;
    return -1;
}

// Returns every table and setting to its starting value. No OpenGL texture is deleted here.
void texture_manager_reset() {
    free_table(g_textures);
    free_table(g_images);
    free_table(g_links);
    free_table(g_animations);
    g_following.clear();
    g_generation = 0;
    g_texture_compression = CompressYes;
    g_texture_skip = 0;
    g_texture_choices = TextureChoices{};
}
