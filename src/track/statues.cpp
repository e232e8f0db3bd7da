/*
 * Builds, reads, writes and bins the track's statues. read_statues_stream turns each line into a
 * call to add_statue, which sets the statue on the terrain, gets its axes from object_orientation
 * and loads its model, texture and shape through the track hooks. Shapes are cached in
 * objects.shapes by file name through shape_entry, so statues naming the same file share one entry
 * and keep only its index. statue_bins_build indexes the statues present when it runs; statues
 * added afterwards are not in the grid until it runs again.
 */
#include "track/statues.h"

#include "base/messages.h"
#include "data/scan.h"
#include "data/stream.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_names.h"
#include "track/track_objects.h"
#include "track/track_text.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

struct Axis {
    double x, y, z;
};

Axis cross(Axis a, Axis b) {
    return Axis{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(Axis a, Axis b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// On a length of 1e-12 or less, or a non-finite one (NaN fails the first test), returns false and
// leaves a unchanged, so the caller keeps its fallback axis.
bool normalise(Axis& a) {
    double length = std::sqrt(dot(a, a));
    if (!(length > 1e-12) || !std::isfinite(length)) return false;
    a = Axis{a.x / length, a.y / length, a.z / length};
    return true;
}

void set_columns(float out[9], Axis x, Axis y, Axis z) {
    const Axis columns[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        out[0 * 3 + c] = float(columns[c].x);
        out[1 * 3 + c] = float(columns[c].y);
        out[2 * 3 + c] = float(columns[c].z);
    }
}

// The index of the track's entry for a shape file, loading it on its first use.
int shape_entry(TrackObjects& objects, const char* name) {
    // A linear search by exact name. A file that failed to load stays cached with a null shape, so
    // later statues naming it make no second load attempt.
    for (int i = 0; i < objects.shapes.count; ++i)
        if (!strcmp(objects.shapes[i].name, name)) return i;
    StatueShape& entry = track_array_push(objects.shapes);
    entry.name = track_name_copy(name);
    if (g_track_hooks.load_shape) entry.shape = g_track_hooks.load_shape(name, entry.bound);
    if (!entry.shape) entry.bound = 0;
    return objects.shapes.count - 1;
}

bool finite_all(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

void object_orientation(const Terrain& terrain, float x, float z, float angle, float out[9]) {
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // NaN and +infinity fail the comparison and -infinity is caught by isfinite; all of them, like
    // turning angles, give the identity.
    if (!(angle < k_statue_turn_angle) || !std::isfinite(angle)) {
        memcpy(out, identity, sizeof identity);
        return;
    }
    double c = std::cos(double(angle)), s = std::sin(double(angle));
    Axis up{0, 1, 0};
    // At k_statue_upright or below the ground is not sampled and up stays vertical.
    if (angle > k_statue_upright) {
        double h0 = terrain_height_at(terrain, x, z);
        double h1 = terrain_height_at(terrain, x + 1, z);
        double h2 = terrain_height_at(terrain, x, z + 1);
        // The two one-foot steps along x and z span the ground; their cross product points up.
        Axis n{-(h1 - h0), 1, -(h2 - h0)};
        if (normalise(n)) up = n;
    }
    // Angle 0 heads along +x and pi/2 along -z. Removing the component along up makes the heading
    // perpendicular to the tilted up axis; the unprojected heading is the fallback when nothing is
    // left.
    Axis ax{c, 0, -s};
    ax = Axis{ax.x - dot(ax, up) * up.x, ax.y - dot(ax, up) * up.y, ax.z - dot(ax, up) * up.z};
    if (!normalise(ax)) ax = Axis{c, 0, -s};
    // On flat ground at angle 0, (1, 0, 0) x (0, 1, 0) = (0, 0, 1), so the matrix is the identity.
    Axis az = cross(ax, up);
    normalise(az);
    set_columns(out, ax, up, az);
}

int add_statue(TrackObjects& objects, const Terrain& terrain, float x, float y_offset, float z, float angle,
               const char* model, const char* texture, const char* shape, const char* source) {
    Statue& s = track_array_push(objects.statues);
    int index = objects.statues.count - 1;
    s.x = x;
    s.z = z;
    s.y_offset = y_offset;
    s.y = terrain_height_at(terrain, x, z) + y_offset;
    s.angle = angle;
    object_orientation(terrain, x, z, angle, s.orientation);
    // Angle 4 gives 16 ft; an exp2 that overflows to infinity is capped at FLT_MAX, and a NaN
    // angle fails the comparison and gives 0.
    s.turn_distance = angle >= k_statue_turn_angle ? std::fmin(std::exp2(angle), FLT_MAX) : 0.0f;
    s.touch_tick = -1;
    s.shape_index = -1;
    if (track_name_usable(model, source)) {
        s.model_name = track_name_copy(model);
        if (g_track_hooks.load_model) s.model = g_track_hooks.load_model(s.model_name);
    }
    if (track_name_usable(texture, source)) {
        // The name is kept for the editor even when there is no model to wear it.
        s.texture.name = track_name_copy(texture);
        // The texture and its companion maps load only when the model did; otherwise only the name
        // is kept.
        if (s.model && g_track_hooks.load_texture) {
            s.texture.texture = int(g_track_hooks.load_texture(s.texture.name));
            if (g_track_hooks.find_companion_textures) {
                unsigned normal = 0, specular = 0;
                g_track_hooks.find_companion_textures(s.texture.name, s.model_name, normal, specular);
                s.normal_map = int(normal);
                s.specular_map = int(specular);
            }
        }
    }
    if (track_name_usable(shape, source)) {
        s.shape_index = shape_entry(objects, shape);
        const StatueShape& entry = objects.shapes[s.shape_index];
        s.shape = entry.shape;
        s.shape_bound = entry.bound;
        // The failed entry stays cached, so every statue naming the missing file warns again;
        // without a shape loader nothing warns.
        if (!s.shape && g_track_hooks.load_shape) add_messagef("Warning: missing shape file %.900s", shape);
    }
    return index;
}

// Only the names and the texture are released; the two pointers are just cleared.
void statue_free(Statue& s) {
    track_name_free(s.model_name);
    track_texture_free(s.texture);
    s.shape = nullptr;
    s.model = nullptr;
}

const char* statue_shape_name(const TrackObjects& objects, const Statue& s) {
    // The range check turns -1, and any index past the shapes, into null.
    return s.shape_index >= 0 && s.shape_index < objects.shapes.count ? objects.shapes[s.shape_index].name
                                                                      : nullptr;
}

void read_statues_stream(DataStream* stream, TrackObjects& objects, const Terrain& terrain) {
    // One record per line, so a record missing a name never takes the next line's words.
    char line[k_track_line_size];
    while (track_read_line(stream, line, sizeof line)) {
        if (track_text_blank(line)) continue;
        DataStream* s = track_text_stream(line);
        if (!s) return;
        float x = 0, y = 0, z = 0, angle = 0;
        char model[1024], texture[1024], shape[1024];
        int n = stream_scan(s, " [ %f %f %f ] %f %1023s %1023s %1023s", &x, &y, &z, &angle, model, texture,
                            shape);
        stream_close(s);
        // A line that does not fill all seven fields, or holds a non-finite number, ends the whole
        // read; the statues already added stay.
        if (n != 7 || !finite_all({x, y, z, angle})) return;
        add_statue(objects, terrain, x, y, z, angle, model, texture, shape, "statues");
    }
}

void read_statues(const char* path, TrackObjects& objects, const Terrain& terrain) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return;
    show_progress_and_log("Loading statues");
    read_statues_stream(s, objects, terrain);
    stream_close(s);
    show_progress_done("Loading statues");
}

int write_statues(const TrackObjects& objects, const std::string& folder) {
    TrackWriter w;
    if (!track_write_begin(w, folder, "statues")) return 0;
    // Entries before file_statues_from are skipped. The offset is written rather than the absolute
    // y, so a reread statue is set on the terrain's height again.
    for (int i = objects.file_statues_from; i < objects.statues.count; ++i) {
        const Statue& s = objects.statues[i];
        const char* shape = statue_shape_name(objects, s);
        track_write(w, "[");
        track_write_float(w, s.x);
        track_write(w, " ");
        track_write_float(w, s.y_offset);
        track_write(w, " ");
        track_write_float(w, s.z);
        track_write(w, "] ");
        track_write_float(w, s.angle);
        // A missing name is written as null so the line still scans as seven fields.
        track_write(w, " %s %s %s\n", s.model_name ? s.model_name : "null",
                    s.texture.name ? s.texture.name : "null", shape ? shape : "null");
    }
    return track_write_finish(w) ? 1 : 0;
}

int statue_bin_of(float coordinate, float extent) {
    // With extent 1024: 128 gives bin 0, 512 gives (0.5 - 0.125) * 4/3 * 8 = 4, and 896 gives 8,
    // clamped to 7.
    double cell = std::floor((double(coordinate) / double(extent) - 0.125) * 4.0 / 3.0 * 8.0);
    if (!(cell > 0)) return 0; // also for a coordinate or extent that is not a number
    return cell > k_statue_bins_side - 1 ? k_statue_bins_side - 1 : int(cell);
}

void statue_bins_build(TrackObjects& objects, const Terrain& terrain) {
    for (TrackArray<int>& bin : objects.statue_bins)
        bin.count = 0;
    float extent = terrain.extent;
    for (int i = 0; i < objects.statues.count; ++i) {
        const Statue& s = objects.statues[i];
        if (!s.shape) continue;
        float r = s.shape_bound;
        // The square around the bounding circle decides the bins, so one statue may enter several;
        // statues without a loaded shape are never entered.
        int c0 = statue_bin_of(s.x - r, extent), c1 = statue_bin_of(s.x + r, extent);
        int r0 = statue_bin_of(s.z - r, extent), r1 = statue_bin_of(s.z + r, extent);
        for (int row = r0; row <= r1; ++row)
            for (int col = c0; col <= c1; ++col)
                track_array_push(objects.statue_bins[row * k_statue_bins_side + col]) = i;
    }
}
