// Preview pictures of the stock bike and rider for people to look at (build/previews/): the bike
// with its rider in the pose the simulation gives a rider standing at its start, from the side and
// from three-quarters in front, drawn by the software renderer from the built models and pictures;
// and the trackside statues.
#include "sim/pose.h"
#include "sim/sim_fixture.h"
#include "tools/soft_render.h"
#include "tools/stock_assets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// The archive is read and unpacked on the first call only; the function-local static makes every
// later call in the test process return that same object.
const StockAssets& assets() {
    static const StockAssets a = stock_assets();
    return a;
}

// A placement: world = origin + rotation × model, the rotation given by its columns.
struct Place {
    double origin[3];
    double columns[9];
};

// ODE stores the rotation as three rows padded to four values; this reorders it into the
// column-major nine that apply uses, column col, row row coming from r[row·4 + col]. For example
// r[1] (row 0, column 1) ends up in columns[3].
Place body_place(dBodyID body) {
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body); // rows of four
    Place place{{p[0], p[1], p[2]}, {}};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            place.columns[col * 3 + row] = r[row * 4 + col];
    return place;
}

// Computes out = columns[0..2]·v[0] + columns[3..5]·v[1] + columns[6..8]·v[2]. No translation is
// added, so the same call serves normals; callers add an origin to positions themselves.
void apply(const double columns[9], const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = columns[i] * v[0] + columns[3 + i] * v[1] + columns[6 + i] * v[2];
}

// Flattens a parsed model into soft_draw's triangle list, copying one prepared vertex per index.
// When pose is given each vertex is skinned by the rider's bones and place is not used; otherwise
// it is moved rigidly by place, which must then be non-null. Vertices are transformed once per
// submesh, not once per use.
std::vector<SoftVertex> triangles_of(const JmModel& m, const Place* place, const RiderPose* pose) {
    std::vector<SoftVertex> out;
    for (const JmSubmesh& s : m.submeshes) {
        if (s.shininess == -1) continue; // the reflection pass is not previewed
        std::vector<SoftVertex> verts(size_t(s.vertex_count));
        for (int v = 0; v < s.vertex_count; ++v) {
            SoftVertex& sv = verts[size_t(v)];
            const double* p = &s.positions[size_t(v) * 3];
            const double* n = &s.normals[size_t(v) * 3];
            sv.u = s.texcoords[size_t(v) * 2];
            // SoftVertex's t counts down from the first image row, so the file's second coordinate
            // is flipped: 0.25 becomes 0.75.
            sv.t = 1 - s.texcoords[size_t(v) * 2 + 1];
            if (pose) {
                double pos[3] = {0, 0, 0}, nrm[3] = {0, 0, 0};
                // Linear blend skinning: each weighted bone rotates the vertex about its centre
                // and adds its translation, and the results are summed by weight. Weights sit
                // bone_count per vertex, so with four bones vertex 2 starts at weights[8]; bones
                // past k_pose_bones are ignored.
                for (int b = 0; b < m.bone_count && b < k_pose_bones; ++b) {
                    double w = s.weights[size_t(v) * size_t(m.bone_count) + size_t(b)];
                    if (w <= 0) continue;
                    const BonePlacement& bone = pose->bones[b];
                    double cols[9];
                    for (int k = 0; k < 9; ++k)
                        cols[k] = bone.rotation[k];
                    double rel[3] = {p[0] - bone.centre[0], p[1] - bone.centre[1], p[2] - bone.centre[2]},
                           r[3], rn[3];
                    apply(cols, rel, r);
                    apply(cols, n, rn);
                    for (int k = 0; k < 3; ++k) {
                        pos[k] += w * (r[k] + bone.translation[k]);
                        nrm[k] += w * rn[k];
                    }
                }
                memcpy(sv.position, pos, sizeof pos);
                // The blended normal is left unnormalised; soft_draw normalises after
                // interpolating.
                memcpy(sv.normal, nrm, sizeof nrm);
            } else {
                double r[3];
                apply(place->columns, p, r);
                for (int k = 0; k < 3; ++k)
                    sv.position[k] = r[k] + place->origin[k];
                apply(place->columns, n, sv.normal);
            }
        }
        // Indices are used as they are, with no range check here.
        for (int t = 0; t < s.triangle_count * 3; ++t)
            out.push_back(verts[size_t(s.triangles[size_t(t)])]);
    }
    return out;
}

// A failed load is a non-fatal expectation carrying the name and reason, and an empty model comes
// back, so that part simply draws nothing.
JmModel load(const std::string& name) {
    JmModel m;
    std::string error;
    EXPECT_TRUE(stock_model(assets(), name, m, error)) << name << ": " << error;
    return m;
}

// A missing picture yields a zero-width image, which soft_draw samples as plain white.
RgbaImage picture(const std::string& name) {
    RgbaImage image;
    EXPECT_TRUE(stock_picture(assets(), name, image)) << name;
    return image;
}

// A number-plate picture painted from the digits font the way the game paints one: transparent
// but for the digits, coloured between the plate colours by the glyphs' grey.
RgbaImage number_picture(const std::string& digits, const float fg[3], const float bg[3]) {
    // As read here, the font's top-left pixel colour marks separators: the first such pixel down
    // column 0 ends the glyph band, and each one along row 0 starts a new cell, so digit d spans
    // bounds[d] to bounds[d + 1].
    RgbaImage font = picture("@numbers.png");
    RgbaImage out;
    out.width = out.height = 128;
    out.pixels.assign(128 * 128 * 4, 0);
    // Without the font the plate stays fully transparent.
    if (font.width == 0) return out;
    auto separator = [&](int x, int y) {
        return memcmp(&font.pixels[(size_t(y) * size_t(font.width) + size_t(x)) * 4], font.pixels.data(),
                      4) == 0;
    };
    int band_end = font.height;
    for (int y = 1; y < font.height; ++y)
        if (separator(0, y)) {
            band_end = y;
            break;
        }
    std::vector<int> bounds = {0};
    for (int x = 1; x < font.width; ++x)
        if (separator(x, 0)) bounds.push_back(x);
    bounds.push_back(font.width);
    int total = 0;
    for (char c : digits)
        total += bounds[size_t(c - '0') + 1] - bounds[size_t(c - '0')];
    int x0 = 64 - total / 2, y0 = 64 - band_end / 2;
    for (char c : digits) {
        int from = bounds[size_t(c - '0')], to = bounds[size_t(c - '0') + 1];
        // Row 0 of the font is the separator row, so copying starts at row 1.
        for (int y = 1; y < band_end; ++y)
            for (int x = from; x < to; ++x) {
                int ox = x0 + x - from, oy = y0 + y;
                // The plate's outermost pixel ring always stays transparent, and glyph pixels that
                // would land outside it are dropped.
                if (ox < 1 || oy < 1 || ox > 126 || oy > 126) continue;
                const uint8_t* g = &font.pixels[(size_t(y) * size_t(font.width) + size_t(x)) * 4];
                double a = g[3] / 255.0, grey = g[0] / 255.0;
                uint8_t* o = &out.pixels[(size_t(oy) * 128 + size_t(ox)) * 4];
                for (int k = 0; k < 3; ++k)
                    o[k] = uint8_t(std::lround(255 * (bg[k] + (fg[k] - bg[k]) * grey)));
                o[3] = uint8_t(std::lround(255 * a));
            }
        x0 += to - from;
    }
    return out;
}

struct PreviewScene {
    std::vector<std::pair<std::vector<SoftVertex>, RgbaImage>> parts;
};

struct RiderPreview : SimTest {
    // Builds one picture's parts from the rider's current body placements: the six bike parts,
    // optionally the skinned rider body, the rigid head at head_pose and the rider plate, and then
    // the front and side plates. level goes in before the model file's extension ("frame.jm" with
    // "_lod5" becomes "frame_lod5.jm"); the plate models are always taken unlevelled.
    PreviewScene scene(const Rider& rider, bool with_rider, const char* level = "",
                       bool first_person = false) {
        const BikeInfo& b = rider.bike;
        RgbaImage bike = picture(b.bike_texture), wheel = picture(b.wheel_texture);
        RgbaImage body = picture(b.body_texture), head = picture(b.head_texture);
        float fg[3] = {0, 0, 0}, bg[3] = {1, 1, 1};
        std::string bytes;
        // Plate colours come from the bike texture's PNG text; when a tag is missing, that colour
        // keeps its default of black digits on white.
        if (stock_file(assets(), b.bike_texture, bytes)) {
            std::string text = png_text(bytes);
            size_t at = text.find("[numberbackground:");
            if (at != std::string::npos)
                sscanf(text.c_str() + at, "[numberbackground:%f,%f,%f]", &bg[0], &bg[1], &bg[2]);
            at = text.find("[numberforeground:");
            if (at != std::string::npos)
                sscanf(text.c_str() + at, "[numberforeground:%f,%f,%f]", &fg[0], &fg[1], &fg[2]);
        }
        RgbaImage number = number_picture("27", fg, bg);
        PreviewScene s;
        auto leveled = [&](const char* model) {
            std::string name = model;
            return name.substr(0, name.rfind('.')) + level + name.substr(name.rfind('.'));
        };
        auto add = [&](const char* model, dBodyID body_id, const RgbaImage& texture) {
            Place place = body_place(body_id);
            s.parts.push_back({triangles_of(load(leveled(model)), &place, nullptr), texture});
        };
        add(b.frame_model, rider.bodies[BodyFrame], bike);
        add(b.fork_upper_model, rider.bodies[BodyForkUpper], bike);
        add(b.fork_lower_model, rider.bodies[BodyForkLower], bike);
        add(b.swingarm_model, rider.bodies[BodySwingarm], bike);
        add(b.front_wheel_model, rider.bodies[BodyFrontWheel], wheel);
        add(b.rear_wheel_model, rider.bodies[BodyRearWheel], wheel);
        if (with_rider) {
            RiderPose pose = rider_pose(rider);
            const char* body_model = first_person ? b.body_model_first_person : b.body_model;
            s.parts.push_back({triangles_of(load(leveled(body_model)), nullptr, &pose), body});
            // The first-person scene gets only the body, without the head or the rider plate.
            if (!first_person) {
                HeadPose h = head_pose(rider);
                Place head_place{{h.position[0], h.position[1], h.position[2]}, {}};
                for (int k = 0; k < 9; ++k)
                    head_place.columns[k] = h.rotation[k];
                s.parts.push_back({triangles_of(load(leveled(b.head_model)), &head_place, nullptr), head});
                // The rider plate is skinned by the same pose as the body, so it moves with the
                // rider.
                s.parts.push_back({triangles_of(load(b.rider_plate_model), nullptr, &pose), number});
            }
        }
        // The front plate follows the upper fork and the side plates follow the frame.
        Place fork_place = body_place(rider.bodies[BodyForkUpper]),
              frame_place = body_place(rider.bodies[BodyFrame]);
        s.parts.push_back({triangles_of(load(b.front_plate_model), &fork_place, nullptr), number});
        s.parts.push_back({triangles_of(load(b.side_plates_model), &frame_place, nullptr), number});
        return s;
    }

    // Renders 640 × 480 over a sky gradient, with a ground square 300 units across at height −0.08
    // centred on (0, 3.5), then each part in order, letting the depth buffer sort overlaps; the
    // file goes under build/previews, which is created if needed.
    void render(const PreviewScene& s, const SoftCamera& camera, const std::string& file) {
        const double top[3] = {0.55, 0.7, 0.9}, bottom[3] = {0.85, 0.88, 0.92},
                     ground[3] = {0.55, 0.45, 0.33};
        SoftImage image = soft_begin(640, 480, top, bottom);
        soft_ground(image, camera, -0.08, 0, 3.5, 150, ground);
        for (const auto& [triangles, texture] : s.parts)
            soft_draw(image, camera, triangles, &texture);
        std::filesystem::create_directories(build_dir() + "/previews");
        EXPECT_TRUE(soft_write_png(image, build_dir() + "/previews/" + file));
    }
};

TEST_F(RiderPreview, BikeAndRiderFromTheSideAndFront) {
    Rider& rider = make("450sxf(2016)");
    PreviewScene with = scene(rider, true), bike_only = scene(rider, false);
    SoftCamera side{{13, 3.0, 3.5}, {0, 2.6, 3.5}, {0, 1, 0}, 34};
    SoftCamera front{{9.5, 5.4, -7.5}, {0, 2.9, 3.2}, {0, 1, 0}, 34};
    SoftCamera rear{{-8.5, 6.5, 14}, {0, 2.9, 3.5}, {0, 1, 0}, 34};
    render(with, side, "rider_bike_side.png");
    render(with, front, "rider_bike_front.png");
    render(with, rear, "rider_bike_rear.png");
    render(bike_only, side, "bike_side.png");
    render(bike_only, SoftCamera{{-9, 4.0, -3}, {0, 2.2, 3.5}, {0, 1, 0}, 34}, "bike_left_front.png");
    // From the rider's eyes (at the head point of the rider body, looking ahead and down), with the
    // first-person body.
    const dReal* at = dBodyGetPosition(rider.bodies[BodyRider]);
    // The eye sits 1.058 above and 1.193 along −z from the rider body; the target is 2.6 lower and
    // 2 further along −z, so the view tilts down by about 52° with a 90° field.
    SoftCamera eyes{{at[0], at[1] + 1.058, at[2] - 1.193},
                    {at[0], at[1] + 1.058 - 2.6, at[2] - 1.193 - 2},
                    {0, 1, 0},
                    90};
    render(scene(rider, true, "", true), eyes, "rider_first_person.png");
    // Close-ups of the front end and of the chain side.
    render(bike_only, SoftCamera{{4.5, 4.6, -2.2}, {0, 2.6, 1.6}, {0, 1, 0}, 40}, "bike_front_end.png");
    render(bike_only, SoftCamera{{-5.5, 2.6, 8.5}, {0, 1.6, 5.2}, {0, 1, 0}, 40}, "bike_chain_side.png");
    // The simpler levels, as seen close up (they are drawn from 32 and 128 ft on).
    render(scene(rider, true, "_lod5"), side, "rider_bike_side_lod5.png");
    render(scene(rider, true, "_lod7"), side, "rider_bike_side_lod7.png");
}

// The statues in a row as a track would have them: hay bales and tuff blocks along the edge, three
// start gate pieces with posts (the middle one raised), a banner frame behind.
TEST(StatuePreview, TracksideStatues) {
    // x and z place the piece on the ground, heading turns it about y in radians, and raise is in
    // steps of 3π/16 about x.
    struct Placed {
        const char* model;
        const char* picture;
        double x, z, heading, raise;
    };
    const Placed placed[] = {{"@haybale.jm", "@haybale.png", -9, 2, 0.1, 0},
                             {"@haybale.jm", "@haybale.png", -9, 5.5, -0.05, 0},
                             {"@tuffblock.jm", "@tuffblock.png", 9, 2, 0, 0},
                             {"@tuffblock.jm", "@tuffblock.png", 9, 6.5, 0.05, 0},
                             {"@startgate.jm", "@startgate.ppm", -3.5, 0, 0, 0},
                             {"@startgate.jm", "@startgate.ppm", 0, 0, 0, 1},
                             {"@startgate.jm", "@startgate.ppm", 3.5, 0, 0, 0},
                             {"@startgate_post.jm", "@startgate.ppm", -1.75, 0, 0, 0},
                             {"@startgate_post.jm", "@startgate.ppm", 1.75, 0, 0, 0},
                             {"@bannerframe.jm", "@bannerframe.png", 0, -14, 0, 0}};
    const double top[3] = {0.55, 0.7, 0.9}, bottom[3] = {0.85, 0.88, 0.92}, ground[3] = {0.55, 0.45, 0.33};
    SoftCamera camera{{4, 9, 24}, {0, 2.0, -1}, {0, 1, 0}, 46};
    SoftImage image = soft_begin(640, 480, top, bottom);
    soft_ground(image, camera, 0, 0, 0, 150, ground);
    for (const Placed& p : placed) {
        // Heading about y, then the gate's raise: its +z edge turned up by 3π/16 about x.
        double a = p.raise * 3 * M_PI / 16, h = p.heading;
        double raise[9] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
        double turn[9] = {std::cos(h), 0, -std::sin(h), 0, 1, 0, std::sin(h), 0, std::cos(h)};
        Place place{{p.x, 0, p.z}, {}};
        // Computes turn × raise in column-major form, so the raise is applied first and the
        // heading after it; raise 1 tilts the piece by 3π/16, about 33.75°.
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += turn[k * 3 + row] * raise[col * 3 + k];
                place.columns[col * 3 + row] = sum;
            }
        RgbaImage texture;
        std::string bytes;
        // Binary PPM files are read here rather than through picture: %n records the header
        // length, the one whitespace byte after the maximum value is skipped, pixels are taken as
        // 8-bit RGB and made opaque.
        if (stock_file(assets(), p.picture, bytes) && bytes.rfind("P6\n", 0) == 0) {
            int w = 0, hgt = 0, max = 0, used = 0;
            sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &hgt, &max, &used);
            texture.width = w, texture.height = hgt;
            for (int i = 0; i < w * hgt; ++i) {
                for (int k = 0; k < 3; ++k)
                    texture.pixels.push_back(uint8_t(bytes[size_t(used + 1 + i * 3 + k)]));
                texture.pixels.push_back(255);
            }
        } else {
            texture = picture(p.picture);
        }
        soft_draw(image, camera, triangles_of(load(p.model), &place, nullptr), &texture);
    }
    std::filesystem::create_directories(build_dir() + "/previews");
    EXPECT_TRUE(soft_write_png(image, build_dir() + "/previews/statues.png"));
}

} // namespace
