/*
 * Turns setup names into paths under "setups/", reads and writes the setup keys of the settings
 * registry, and lists the setup files on disk and in the data index. Each name passes through
 * trim_trailing_space and name_allowed before any file is touched, so reading, writing and listing
 * refuse the same names. Reading the "bike" key rebuilds the bike graphics list through
 * setup_bike_chosen. A whole file read ends by copying the settings into g_setup_menu.
 */
#include "game/setups.h"

#include "base/messages.h"
#include "data/search_paths.h"
#include "data/stream.h"
#include "game/config.h"
#include "game/settings.h"
#include "render/texture_manager.h"
#include "sim/bike_info.h"
#include "sim/setup.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Models renamed when their newer years joined the list.
constexpr const char* k_old_bike_names[][2] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

// Accepts names of 1 to k_setup_name_max (200) bytes that do not start with a dot and hold no '/',
// '\\', byte below 32 or 127. For example "race/wet" fails on '/' and ".hidden" fails on the dot.
// Bytes 128 and up pass, since c is unsigned.
bool name_allowed(const std::string& name) {
    if (name.empty() || name.size() > static_cast<size_t>(k_setup_name_max) || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 32 || c == 127) return false;
    return true;
}

std::string trim_trailing_space(const char* name) {
    // A null name is treated as empty.
    std::string s = name ? name : "";
    // Drops trailing spaces and the tab-to-carriage-return range (9..13), so "soft  \n" becomes
    // "soft".
    while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r')))
        s.pop_back();
    return s;
}

std::string strip_gz(const std::string& name) {
    // Only names longer than three bytes lose ".gz": "wet.gz" becomes "wet", while ".gz" itself
    // stays and later fails name_allowed on its leading dot.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
        return name.substr(0, name.size() - 3);
    return name;
}

} // namespace

namespace {

std::vector<std::string> labels_of(const std::vector<TextureVariant>& variants) {
    std::vector<std::string> labels;
    for (const TextureVariant& v : variants)
        labels.push_back(v.label);
    return labels;
}

} // namespace

// Each setting's options are the labels of the matching variant list, in list order.
void setup_texture_options_from_choices() {
    settings_set_options("rider_texture", labels_of(g_texture_choices.rider_body));
    settings_set_options("head_texture", labels_of(g_texture_choices.rider_head));
    settings_set_options("bike_texture", labels_of(g_texture_choices.bike));
    settings_set_options("wheel_texture", labels_of(g_texture_choices.wheels));
}

void setup_bike_chosen() {
    const BikeInfo* info = bike_info_by_name(settings_bike_name().c_str());
    // An unknown or empty bike name falls back to bike info entry 0, so the graphics list is built
    // for some bike.
    if (!info) info = &bike_info_at(0);
    g_texture_choices.bike = list_texture_variants(texture_variant_prefix(info->bike_texture).c_str());
    Setting* graphics = setting_find("bike_texture");
    // The old choice indexed the previous bike's list, so the held value is cleared and the choice
    // set back to entry 0.
    setting_set_options(*graphics, labels_of(g_texture_choices.bike));
    graphics->held.clear();
    *graphics->choice = 0;
}

bool setup_read_line(const char* key, const char* value) {
    Setting* s = setting_find(key);
    // Keys that are unknown or not flagged as setup keys return false. Every setup key returns
    // true, whether or not its value parses.
    if (!s || !s->setup) return false;
    if (strcmp(key, "bike") == 0) {
        // Old names map to their "(2008)" entries, e.g. "kx250f" is read as "kx250f(2008)".
        for (const auto& pair : k_old_bike_names)
            if (strcmp(value, pair[0]) == 0) value = pair[1];
        // Only a value that setting_read accepts rebuilds the bike graphics.
        if (setting_read(*s, value)) setup_bike_chosen();
        return true;
    }
    if (strcmp(key, "stability") == 0) {
        if (setting_read(*s, value)) stability_apply(g_settings.stability);
        return true;
    }
    setting_read(*s, value);
    return true;
}

bool setup_write(DataStream* stream) {
    bool ok = true;
    for (int i = 0; i < settings_count(); ++i) {
        const Setting& s = setting_at(i);
        // Every written setup key is tried even after a failure; because the write comes before
        // "&& ok", ok stays false once any write fails.
        if (s.setup && s.written) ok = config_write_setting(stream, s) && ok;
    }
    return ok;
}

bool setup_file_name(const char* name, std::string& relative) {
    std::string trimmed = trim_trailing_space(name);
    if (!name_allowed(trimmed)) {
        add_messagef("Bad setup name '%.60s'", trimmed.c_str());
        return false;
    }
    relative = "setups/" + trimmed;
    return true;
}

bool setup_file_read(const char* name) {
    std::string relative;
    if (!setup_file_name(name, relative)) return false;
    DataStream* stream = stream_open(("@" + relative).c_str(), "r");
    if (!stream) return false;
    config_read_stream(stream, true);
    stream_close(stream);
    // Runs only after the file opened and was read; a refused name or failed open returns before
    // g_setup_menu is touched.
    setup_menu_from_settings(g_setup_menu);
    return true;
}

bool setup_file_write(const char* name) {
    std::string relative;
    if (!setup_file_name(name, relative)) return false;
    // setup_write is handed over as the callback that fills the file.
    return home_file_write(relative.c_str(), setup_write, "setup");
}

std::vector<std::string> setup_files_list() {
    std::vector<std::string> names;
    for (int r = 0; r < search_root_count(); ++r) {
        std::string folder = path_join(search_root(r), "setups");
        DIR* dir = opendir(folder.c_str());
        // A root without a setups folder is skipped.
        if (!dir) continue;
        while (dirent* entry = readdir(dir)) {
            std::string file = entry->d_name;
            struct stat st {};
            // Entries that fail stat or are not regular files, such as "." and "..", are skipped.
            if (stat((folder + "/" + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            file = strip_gz(file);
            if (name_allowed(file)) names.push_back(file);
        }
        closedir(dir);
    }
    for (const std::string& data_name : data_file_names()) {
        // Only data index entries whose path starts with "setups/" (7 bytes) count; the prefix is
        // cut before the name check.
        if (data_name.compare(0, 7, "setups/") != 0) continue;
        std::string file = strip_gz(data_name.substr(7));
        if (name_allowed(file)) names.push_back(file);
    }
    std::sort(names.begin(), names.end());
    // Sorting first lets unique drop every repeat, so "wet" in one root and "wet.gz" in another
    // give one "wet".
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void setup_menu_from_settings(SetupMenu& menu) {
    // Plain assignment from g_settings.
    menu = g_settings;
}
