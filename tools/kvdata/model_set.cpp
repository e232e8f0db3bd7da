/*
 * Builds the stock archive's model and texture entries. stock_models lists each model under its
 * archive name: the bike parts, rider and helmet go through add_levels for every detail level, and
 * the other models are added one or two at a time with their names written out. model_entries
 * gzips the text of each of those models, then adds each picture. Companion maps stored once are
 * given the plain "_norm.png" and "_spec.png" names of the pictures that own them, and every other
 * picture gets link files pointing there.
 */
#include "model_set.h"

#include "bike_models.h"
#include "bike_textures.h"
#include "model_writer.h"
#include "rider_models.h"
#include "rider_textures.h"
#include "statue_models.h"

namespace {

// Detail levels of the bike parts: the full model, then from 32 ft and from 128 ft.
constexpr int k_bike_lod_powers[k_bike_detail_levels] = {0, 5, 7};

// Level 0 is the base name; other levels take their power from k_bike_lod_powers, so "rider" at
// level 1 becomes "rider_lod5.jm" and at level 2 "rider_lod7.jm". The level must lie in [0,
// k_bike_detail_levels).
std::string lod_name(const std::string& stem, int level) {
    if (level == 0) return stem + ".jm";
    return stem + "_lod" + std::to_string(k_bike_lod_powers[level]) + ".jm";
}

// Calls `build` once per level, with the level index as its detail argument, and appends in level
// order, so the base model comes before its levels of detail.
void add_levels(std::vector<StockModel>& out, const std::string& stem, ModelMesh (*build)(int)) {
    for (int level = 0; level < k_bike_detail_levels; ++level)
        out.push_back(StockModel{lod_name(stem, level), build(level)});
}

// Adapts the two-argument bike_wheel_model to the one-argument builder add_levels takes; the front
// wheel passes true and the rear wheel false.
ModelMesh front_wheel(int detail) {
    return bike_wheel_model(true, detail);
}
ModelMesh rear_wheel(int detail) {
    return bike_wheel_model(false, detail);
}

// Cuts from the last dot, so "bike_red.png" gives "bike_red"; a name with no dot has rfind return
// npos and comes back whole.
std::string stem_of(const std::string& file) {
    return file.substr(0, file.rfind('.'));
}

} // namespace

// The link text is "LINK", a newline, the target and a newline; callers here prefix the target
// with "@".
Bytes link_file(const std::string& target) {
    return bytes_of("LINK\n" + target + "\n");
}

std::vector<StockModel> stock_models() {
    std::vector<StockModel> models;
    add_levels(models, "generic_frame", bike_frame_model);
    add_levels(models, "generic_fork_upper", bike_fork_upper_model);
    add_levels(models, "generic_fork_lower", bike_fork_lower_model);
    add_levels(models, "generic_swingarm", bike_swingarm_model);
    add_levels(models, "generic_front_wheel", front_wheel);
    add_levels(models, "generic_rear_wheel", rear_wheel);
    models.push_back(StockModel{"side_plates.jm", bike_side_plates_model()});
    models.push_back(StockModel{"front_plate.jm", bike_front_plate_model()});
    add_levels(models, "rider", rider_body_model);
    models.push_back(StockModel{"rider_first_person.jm", rider_first_person_model()});
    models.push_back(StockModel{"rider_plate.jm", rider_plate_model()});
    add_levels(models, "helmet", helmet_model);
    // Statue levels are named directly rather than through lod_name: builder argument 1 is stored
    // as "_lod6".
    models.push_back(StockModel{"haybale.jm", haybale_model(0)});
    models.push_back(StockModel{"haybale_lod6.jm", haybale_model(1)});
    models.push_back(StockModel{"tuffblock.jm", tuffblock_model(0)});
    models.push_back(StockModel{"tuffblock_lod6.jm", tuffblock_model(1)});
    models.push_back(StockModel{"startgate.jm", startgate_model()});
    models.push_back(StockModel{"startgate_post.jm", startgate_post_model()});
    models.push_back(StockModel{"bannerframe.jm", bannerframe_model()});
    return models;
}

std::vector<ArchiveEntry> model_entries() {
    std::vector<ArchiveEntry> entries;
    // Each model is serialised by model_text, gzipped, and stored under its name with ".gz"
    // appended.
    for (const StockModel& model : stock_models())
        entries.push_back(ArchiveEntry{model.name + ".gz", gzip_bytes(bytes_of(model_text(model.mesh)))});
    // Bike pictures share one normal map and one specular map through links.
    entries.push_back(ArchiveEntry{"bike_norm.png", bike_normal_map()});
    entries.push_back(ArchiveEntry{"bike_spec.png", bike_specular_map()});
    for (const BikeScheme& scheme : bike_schemes()) {
        entries.push_back(ArchiveEntry{scheme.file, bike_texture(scheme)});
        // The companion names follow the picture's stem, e.g. "x.png" gives "x_norm.png", which is
        // only a link to the shared map.
        entries.push_back(ArchiveEntry{stem_of(scheme.file) + "_norm.png", link_file("@bike_norm.png")});
        entries.push_back(ArchiveEntry{stem_of(scheme.file) + "_spec.png", link_file("@bike_spec.png")});
    }
    for (const WheelScheme& scheme : wheel_schemes()) {
        entries.push_back(ArchiveEntry{scheme.file, wheel_texture(scheme)});
        // Only the scheme whose file is "wheel.png" carries the real maps, and those are named
        // exactly as the other schemes' links expect.
        if (scheme.file == "wheel.png") {
            entries.push_back(ArchiveEntry{"wheel_norm.png", wheel_normal_map()});
            entries.push_back(ArchiveEntry{"wheel_spec.png", wheel_specular_map()});
        } else {
            entries.push_back(ArchiveEntry{stem_of(scheme.file) + "_norm.png", link_file("@wheel_norm.png")});
            entries.push_back(ArchiveEntry{stem_of(scheme.file) + "_spec.png", link_file("@wheel_spec.png")});
        }
    }
    // Rider gear: each variant's companions link to the default look's maps.
    struct Gear {
        const std::vector<GearScheme>& schemes;
        Bytes (*picture)(const GearScheme&);
        Bytes (*normals)();
        Bytes (*specular)();
    };
    const Gear gear[] = {{body_schemes(), body_texture, body_normal_map, body_specular_map},
                         {head_schemes(), head_texture, head_normal_map, head_specular_map}};
    for (const Gear& g : gear) {
        // The first scheme is the default look whose maps the others link to, so each scheme list
        // must be non-empty.
        const std::string base = stem_of(g.schemes[0].file);
        for (const GearScheme& scheme : g.schemes) {
            entries.push_back(ArchiveEntry{scheme.file, g.picture(scheme)});
            // Compares addresses rather than file names, so only the first element counts as the
            // default even if a later scheme repeats its file name.
            if (&scheme == &g.schemes[0]) {
                entries.push_back(ArchiveEntry{base + "_norm.png", g.normals()});
                entries.push_back(ArchiveEntry{base + "_spec.png", g.specular()});
            } else {
                entries.push_back(
                    ArchiveEntry{stem_of(scheme.file) + "_norm.png", link_file("@" + base + "_norm.png")});
                entries.push_back(
                    ArchiveEntry{stem_of(scheme.file) + "_spec.png", link_file("@" + base + "_spec.png")});
            }
        }
    }
    // Statue pictures, each with its own companions.
    struct Statue {
        const char* picture;
        StatuePictures (*make)();
    };
    // The startgate picture is a ".ppm", but its companions still get ".png" names because stem_of
    // keeps only the stem.
    const Statue statues[] = {{"haybale.png", haybale_pictures},
                              {"tuffblock.png", tuffblock_pictures},
                              {"startgate.ppm", startgate_pictures},
                              {"bannerframe.png", bannerframe_pictures}};
    for (const Statue& s : statues) {
        // Each make function runs once; its three images are moved into the entries rather than
        // copied.
        StatuePictures p = s.make();
        entries.push_back(ArchiveEntry{s.picture, std::move(p.colour)});
        entries.push_back(ArchiveEntry{stem_of(s.picture) + "_norm.png", std::move(p.normals)});
        entries.push_back(ArchiveEntry{stem_of(s.picture) + "_spec.png", std::move(p.specular)});
    }
    return entries;
}
