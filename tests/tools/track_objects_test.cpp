// Checks tarnwick's object files against their formats and against the course: lighting and sky,
// flaggers, billboards, statues and their stock shapes, television cameras, decals and the map.
#include "test_support.h"
#include "tools/data_set_support.h"
#include "tools/track_files_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace {

const std::string k_folder = "tracks/tarnwick";

std::string built(const std::string& name) {
    return read_file(build_dir() + "/" + name);
}

// map's range constructor keeps the first of equal keys, so if the archive lists a name twice, its
// first entry wins.
std::map<std::string, std::string> stock_archive() {
    std::vector<std::pair<std::string, std::string>> list;
    EXPECT_TRUE(saf_entries(built("zzzz.saf"), list));
    return std::map<std::string, std::string>(list.begin(), list.end());
}

// A texture named by an object file: shipped in the track folder and a picture.
void expect_texture(const std::string& name, RgbaImage* out = nullptr) {
    // Object files name a texture as "@" followed by a path inside the track folder. The '@' is
    // dropped to read the file from the build directory.
    ASSERT_EQ(name.rfind("@" + k_folder + "/", 0), 0u) << name;
    RgbaImage image;
    ASSERT_TRUE(png_decode(built(name.substr(1)), image)) << name;
    // x & (x - 1) is zero only for powers of two and zero. For example, 256 & 255 = 0, but 192 &
    // 191 = 128.
    EXPECT_EQ(image.width & (image.width - 1), 0) << name;
    EXPECT_EQ(image.height & (image.height - 1), 0) << name;
    if (out) *out = image;
}

CentreLine centre_line() {
    return tarnwick_centre_line();
}

// Distance from (x, z) to the nearest edge of the riding surface (negative on it).
double edge_distance(const CentreLine& centre, double x, double z) {
    // Samples the line every 1 unit. The result is negative when the point lies within half_width
    // of some sample, and it stays 1e9 when length is 0.
    double best = 1e9;
    for (double s = 0; s < centre.length; s += 1) {
        CentrePoint p = centre.at(s);
        best = std::min(best, std::hypot(p.x - x, p.z - z) - p.half_width);
    }
    return best;
}

// The flagger and camera tests use this count as the bound for checkpoint indices. A read failure
// is reported but still returns whatever was read.
size_t checkpoint_count() {
    TimingRecords t;
    std::string error;
    EXPECT_TRUE(timing_read(built(k_folder + "/timing_gates"), t, error)) << error;
    return t.checkpoints.size();
}

// Reads "[ x y z ]" at w[i].
bool triple(const std::vector<std::string>& w, size_t& i, double v[3]) {
    if (i + 5 > w.size() || w[i] != "[" || w[i + 4] != "]") return false;
    for (int k = 0; k < 3; ++k)
        if (!number_of(w[i + 1 + size_t(k)], v[k])) return false;
    i += 5;
    return true;
}

struct Face {
    const char* side;
    double corners[4][3]; // top-left, bottom-left, bottom-right, top-right as the sky box draws them
};
// The floor is left out, so directions along the lower edges reach only one face.
const Face k_faces[5] = {
    {"sky_n", {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}},
    {"sky_e", {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}}},
    {"sky_s", {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}}},
    {"sky_w", {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}},
    {"sky_u", {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}}},
};

struct Lighting {
    // Because each line of a keyword overwrites the last, a repeated keyword keeps only its final
    // arguments.
    std::map<std::string, std::vector<std::string>> keys; // the last line of each keyword
    std::vector<std::vector<std::string>> flare_elements;
    int flares = 0;
};

Lighting lighting_read() {
    Lighting l;
    const std::set<std::string> known = {"sun_vector",     "sun_color",     "ambient",
                                         "global_ambient", "sky_n",         "sky_e",
                                         "sky_s",          "sky_w",         "sky_u",
                                         "sky_env",        "flare_element", "flare_point",
                                         "flare_vector",   "fog",           "dynamic_lighting",
                                         "near_plane",     "far_plane"};
    // pending counts flare_element lines since the last flare_point or flare_vector line. Each of
    // those lines closes a flare, which must hold one to eight elements.
    int pending = 0;
    for (const std::string& line : lines_of(built(k_folder + "/lighting"))) {
        std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        EXPECT_TRUE(known.count(w[0])) << "unknown keyword: " << line;
        std::vector<std::string> args(w.begin() + 1, w.end());
        if (w[0] == "flare_element") {
            l.flare_elements.push_back(args);
            ++pending;
        } else if (w[0] == "flare_point" || w[0] == "flare_vector") {
            EXPECT_LE(pending, 8) << "a flare holds eight elements";
            EXPECT_GT(pending, 0);
            pending = 0;
            ++l.flares;
        }
        l.keys[w[0]] = args;
    }
    EXPECT_EQ(pending, 0) << "flare elements after the last flare belong to none";
    return l;
}

// Fails unless args are exactly one "[ a b c ]" group. An ASSERT here returns from this helper,
// not from the calling test.
void vector_of(const std::vector<std::string>& args, double v[3]) {
    size_t i = 0;
    ASSERT_TRUE(triple(args, i, v));
    ASSERT_EQ(i, args.size());
}

TEST(TarnwickLighting, SunFogPlanesAndFlare) {
    Lighting l = lighting_read();
    double sun[3], colour[3], ambient[3], global[3];
    vector_of(l.keys["sun_vector"], sun);
    vector_of(l.keys["sun_color"], colour);
    vector_of(l.keys["ambient"], ambient);
    vector_of(l.keys["global_ambient"], global);
    // The sun the ground was shaded with: towards (1, 1, 1), white, ambient 0.5.
    double len = std::hypot(sun[0], sun[1], sun[2]);
    ASSERT_GT(len, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sun[i] / len, 1 / std::sqrt(3.0), 1e-6);
        EXPECT_DOUBLE_EQ(colour[i], 1);
        EXPECT_DOUBLE_EQ(ambient[i], 0.5);
        EXPECT_GE(global[i], 0);
    }
    // Fog: a colour and a density; thin enough to see across the course.
    std::vector<std::string> fog = l.keys["fog"];
    // The fog's words are "[", r, g, b, "]" and the density, so the density is fog[5].
    ASSERT_EQ(fog.size(), 6u);
    double fog_colour[3], density = 0;
    size_t i = 0;
    ASSERT_TRUE(triple(fog, i, fog_colour));
    ASSERT_TRUE(number_of(fog[5], density));
    EXPECT_GT(density, 0);
    // exp(-density * 1500) is what exponential fog lets through over 1500 units. For example, a
    // density of 0.0005 gives about 0.47, which passes.
    EXPECT_LT(std::exp(-density * 1500), 1.0);
    EXPECT_GT(std::exp(-density * 1500), 0.4);
    // Clip planes inside the ranges the reader keeps, the far one beyond the sky box's corners.
    double near_plane = 0, far_plane = 0;
    ASSERT_TRUE(number_of(l.keys["near_plane"].at(0), near_plane));
    ASSERT_TRUE(number_of(l.keys["far_plane"].at(0), far_plane));
    EXPECT_GE(near_plane, 1.0 / 1024);
    EXPECT_LE(near_plane, 0.875);
    // 2886 * sqrt(3), about 4999, is the distance to a corner of a cube with half-side 2886.
    EXPECT_GE(far_plane, 2886 * std::sqrt(3.0));
    EXPECT_LE(far_plane, 1048576);
    // One flare, on the sun, with textured elements.
    EXPECT_EQ(l.flares, 1);
    double direction[3];
    vector_of(l.keys["flare_vector"], direction);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(direction[k] / std::hypot(direction[0], direction[1], direction[2]), sun[k] / len, 1e-6);
    ASSERT_FALSE(l.flare_elements.empty());
    for (const std::vector<std::string>& e : l.flare_elements) {
        // [ o1 o2 ] [ r g b ] size texture
        ASSERT_EQ(e.size(), 11u);
        double size = 0;
        EXPECT_TRUE(number_of(e[9], size));
        EXPECT_GT(size, 0);
        expect_texture(e[10]);
    }
}

// Sky faces: pictures that meet without a seam along every edge of the box, with a bright sun
// where the flare looks for it.
TEST(TarnwickLighting, SkyBoxIsSeamless) {
    Lighting l = lighting_read();
    std::vector<RgbaImage> faces(5);
    for (int f = 0; f < 5; ++f) {
        ASSERT_EQ(l.keys[k_faces[f].side].size(), 1u);
        expect_texture(l.keys[k_faces[f].side][0], &faces[size_t(f)]);
        EXPECT_EQ(faces[size_t(f)].width, faces[size_t(f)].height);
    }
    expect_texture(l.keys["sky_env"].at(0));
    // The colour seen along direction d on face f, or false when d does not pass through it.
    // Texture coordinates 1/128 … 127/128 span the face.
    auto look = [&](int f, const double d[3], double rgb[3]) {
        const Face& face = k_faces[f];
        double c[3], right[3], down[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = (face.corners[0][k] + face.corners[2][k]) / 2;
            right[k] = (face.corners[3][k] - face.corners[0][k]) / 2;
            down[k] = (face.corners[1][k] - face.corners[0][k]) / 2;
        }
        double along = d[0] * c[0] + d[1] * c[1] + d[2] * c[2];
        if (along <= 0) return false;
        double p[3] = {d[0] / along, d[1] / along, d[2] / along}; // on the face's plane
        double a = (p[0] - c[0]) * right[0] + (p[1] - c[1]) * right[1] + (p[2] - c[2]) * right[2];
        double b = (p[0] - c[0]) * down[0] + (p[1] - c[1]) * down[1] + (p[2] - c[2]) * down[2];
        // The 0.001 slack lets a direction lying exactly on an edge count for both faces that meet
        // there.
        if (std::fabs(a) > 1.001 || std::fabs(b) > 1.001) return false;
        const RgbaImage& image = faces[size_t(f)];
        // a in [-1, 1] maps to u in [1/128, 127/128], so a = 0 gives u = 0.5. The -0.5 puts pixel
        // centres on whole numbers for the bilinear weights.
        double u = 1.0 / 128 + (a + 1) / 2 * 126.0 / 128, v = 1.0 / 128 + (b + 1) / 2 * 126.0 / 128;
        double x = u * image.width - 0.5, y = v * image.height - 0.5;
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        double fx = x - x0, fy = y - y0;
        for (int k = 0; k < 3; ++k) {
            auto px = [&](int xx, int yy) {
                // Clamping keeps the x0 + 1 and y0 + 1 neighbours inside the picture at its
                // borders.
                xx = std::clamp(xx, 0, image.width - 1), yy = std::clamp(yy, 0, image.height - 1);
                return image.pixels[(size_t(yy) * size_t(image.width) + size_t(xx)) * 4 + size_t(k)] / 255.0;
            };
            rgb[k] = (px(x0, y0) * (1 - fx) + px(x0 + 1, y0) * fx) * (1 - fy) +
                     (px(x0, y0 + 1) * (1 - fx) + px(x0 + 1, y0 + 1) * fx) * fy;
        }
        return true;
    };
    // Walk every edge of the cube (not its lower ones, which no face shares) and compare the two
    // faces meeting there.
    int compared = 0;
    double worst = 0, total = 0;
    // Each of the 12 cube edges is fixed by the axis it runs along and the signs of the other two
    // coordinates. The four edges with y = -1 find only one face and are skipped. That leaves
    // eight edges at about 195 samples each, roughly 1560 comparisons.
    for (int axis = 0; axis < 3; ++axis)
        for (int sa = -1; sa <= 1; sa += 2)
            for (int sb = -1; sb <= 1; sb += 2)
                for (double t = -0.97; t <= 0.97; t += 0.01) {
                    double d[3];
                    d[axis] = t;
                    d[(axis + 1) % 3] = sa;
                    d[(axis + 2) % 3] = sb;
                    double rgb[2][3];
                    int found = 0;
                    for (int f = 0; f < 5 && found < 2; ++f)
                        if (look(f, d, rgb[found])) ++found;
                    if (found < 2) continue;
                    double diff = 0;
                    for (int k = 0; k < 3; ++k)
                        diff = std::max(diff, std::fabs(rgb[0][k] - rgb[1][k]));
                    worst = std::max(worst, diff);
                    total += diff;
                    ++compared;
                }
    EXPECT_GT(compared, 1000);
    // Checks both the mean difference and the single worst sample, so a seam that is wide but
    // faint or narrow but sharp still fails.
    EXPECT_LT(total / compared, 2.0 / 255) << "faces meet without a seam";
    EXPECT_LT(worst, 24.0 / 255);
    // The sun, towards (1, 1, 1): bright white on every face that shows it.
    const double sun[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
    for (int f = 0; f < 5; ++f) {
        double rgb[3];
        if (!look(f, sun, rgb)) continue;
        for (double v : rgb)
            EXPECT_GT(v, 223.0 / 255) << k_faces[f].side;
    }
    // Blue overhead, paler towards the horizon.
    auto mean = [](const RgbaImage& image, int row0, int row1, double rgb[3]) {
        double sum[3] = {0, 0, 0};
        for (int y = row0; y < row1; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int k = 0; k < 3; ++k)
                    sum[k] += image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + size_t(k)];
        for (int k = 0; k < 3; ++k)
            rgb[k] = sum[k] / ((row1 - row0) * image.width * 255.0);
    };
    double zenith[3], low[3];
    mean(faces[4], 0, faces[4].height, zenith);
    int n = faces[0].height;
    // For example, a height of 512 averages rows 192 to 223.
    mean(faces[0], n * 3 / 8, n * 7 / 16, low); // about 10 to 20 degrees up on the north side
    // The zenith must be bluer than it is red by 0.2, and the low sky's red plus green must exceed
    // the zenith's.
    EXPECT_GT(zenith[2], zenith[0] + 0.2);
    EXPECT_GT(low[0] + low[1], zenith[0] + zenith[1]);
}

TEST(TarnwickObjects, FlaggersWatchTheJumps) {
    size_t checkpoints = checkpoint_count();
    CentreLine centre = centre_line();
    std::vector<std::string> lines = lines_of(built(k_folder + "/flaggers"));
    ASSERT_GE(lines.size(), 3u);
    // Starter: two points, size, aspect, walk time and five boards.
    std::vector<std::string> w = words_of(lines[0]);
    size_t i = 0;
    double a[3], b[3], v = 0;
    ASSERT_TRUE(triple(w, i, a));
    ASSERT_TRUE(triple(w, i, b));
    // After two triples i is 10, so the line needs 18 words: three numbers and five boards.
    ASSERT_EQ(w.size(), i + 8);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(number_of(w[i + size_t(k)], v));
    for (size_t k = i + 3; k < w.size(); ++k)
        expect_texture(w[k]);
    EXPECT_LT(edge_distance(centre, a[0], a[2]), 0) << "the starter begins on the pad";
    EXPECT_GT(edge_distance(centre, b[0], b[2]), 2) << "and walks off it";
    // Lap board: a point, size, aspect and four boards, beside the track.
    w = words_of(lines[1]);
    i = 0;
    ASSERT_TRUE(triple(w, i, a));
    // After the point come size, aspect and four boards, so the textures start at i + 2.
    ASSERT_EQ(w.size(), i + 6);
    for (size_t k = i + 2; k < w.size(); ++k)
        expect_texture(w[k]);
    EXPECT_GT(edge_distance(centre, a[0], a[2]), 2);
    // Marshals: a point, size, aspect, four checkpoints (or -1) and two pictures.
    int marshals = 0;
    for (size_t n = 2; n < lines.size(); ++n) {
        w = words_of(lines[n]);
        i = 0;
        ASSERT_TRUE(triple(w, i, a)) << lines[n];
        ASSERT_EQ(w.size(), i + 8) << lines[n];
        int watched = 0;
        // Words i + 2 to i + 5 are checkpoint indices, where -1 means none. At least one must be
        // real and below the checkpoint count.
        for (size_t k = i + 2; k < i + 6; ++k) {
            long index = 0;
            ASSERT_TRUE(integer_of(w[k], index));
            EXPECT_GE(index, -1);
            EXPECT_LT(index, long(checkpoints));
            watched += index >= 0;
        }
        EXPECT_GT(watched, 0);
        expect_texture(w[i + 6]);
        expect_texture(w[i + 7]);
        EXPECT_GT(edge_distance(centre, a[0], a[2]), 3) << "beside the track";
        ++marshals;
    }
    EXPECT_GE(marshals, 6) << "a marshal at every jump";
}

TEST(TarnwickObjects, BillboardsAreTreesSpectatorsAndBanners) {
    CentreLine centre = centre_line();
    std::map<std::string, int> kinds;
    std::set<std::string> checked;
    for (const std::string& line : lines_of(built(k_folder + "/billboards"))) {
        std::vector<std::string> w = words_of(line);
        size_t i = 0;
        double p[3], size = 0, aspect = 0;
        ASSERT_TRUE(triple(w, i, p)) << line;
        ASSERT_EQ(w.size(), i + 3) << line;
        ASSERT_TRUE(number_of(w[i], size) && number_of(w[i + 1], aspect)) << line;
        EXPECT_GT(size, 1);
        EXPECT_GT(aspect, 0.2);
        std::string name = w[i + 2];
        // The prefix "#rrggbb#" has eight characters. find_first_not_of from index 1 must land on
        // the second '#' at 7, which holds only for six lowercase hex digits.
        if (name[0] == '#') {
            // A colour: '#', six hexadecimal digits and '#' before the texture name.
            ASSERT_GT(name.size(), 8u);
            EXPECT_EQ(name[7], '#');
            EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 1), 7u);
            name = name.substr(8);
        }
        // checked decodes each picture only once, however many billboards use it.
        if (checked.insert(name).second) expect_texture(name);
        std::string base = name.substr(name.rfind('/') + 1);
        // The kind is the file name up to its first '-' or '.', so ".../tree-3.png" counts as
        // "tree". Trees need 30 units of clearance from the edge, other kinds 4.
        ++kinds[base.substr(0, base.find_first_of("-."))];
        EXPECT_GT(edge_distance(centre, p[0], p[2]), base.rfind("tree", 0) == 0 ? 30 : 4) << line;
    }
    EXPECT_GE(kinds["tree"], 100);
    EXPECT_GE(kinds["spectators"], 20);
    EXPECT_GE(kinds["banner"], 20);
}

TEST(TarnwickObjects, StatuesUseTheStockPiecesAndStayOffTheTrack) {
    CentreLine centre = centre_line();
    std::map<std::string, std::string> archive = stock_archive();
    std::map<std::string, int> kinds;
    for (const std::string& line : lines_of(built(k_folder + "/statues"))) {
        std::vector<std::string> w = words_of(line);
        size_t i = 0;
        double p[3], angle = 0;
        ASSERT_TRUE(triple(w, i, p)) << line;
        ASSERT_EQ(w.size(), i + 4) << line;
        ASSERT_TRUE(number_of(w[i], angle));
        EXPECT_GT(angle, -3.2) << "tilted onto the ground by its own angle";
        EXPECT_LT(angle, 3.2);
        std::string model = w[i + 1], texture = w[i + 2], shape = w[i + 3];
        // The stem lies between '@' and the first '.', so "@haybale.jm" gives "haybale".
        // startgate_post alone takes its texture from startgate.ppm.
        std::string stem = model.substr(1, model.find('.') - 1);
        EXPECT_EQ(model, "@" + stem + ".jm");
        EXPECT_EQ(texture, stem == "startgate_post" ? "@startgate.ppm" : "@" + stem + ".png");
        EXPECT_EQ(shape, "@" + stem + ".shp");
        EXPECT_TRUE(archive.count(stem + ".shp")) << shape;
        ++kinds[stem];
        // Gate posts are exempt from the distance check.
        if (stem != "startgate_post") {
            EXPECT_GT(edge_distance(centre, p[0], p[2]), 0.5) << line;
        }
    }
    EXPECT_GE(kinds["startgate_post"], 41) << "between and beside the 40 gate pieces";
    EXPECT_GE(kinds["haybale"], 50);
    EXPECT_GE(kinds["tuffblock"], 50);
    EXPECT_GE(kinds["bannerframe"], 2);
}

// The statue shapes: spheres in the piece's own frame, on the ground and inside its outline.
TEST(StockShapes, StatueShapesFitTheirPieces) {
    struct Case {
        const char* file;
        double half_x, height, half_z, friction_min;
    };
    // Each sphere must fit within |x| ≤ half_x, |z| ≤ half_z and y + r ≤ height, and friction must
    // be at least friction_min.
    const Case cases[] = {{"haybale.shp", 1.6, 1.25, 0.75, 0.6},
                          {"tuffblock.shp", 2.0, 1.4, 0.7, 0.3},
                          {"bannerframe.shp", 6.25, 6.5, 0.25, 0.3},
                          {"startgate.shp", 1.65, 0.4, 3.35, 0.3},
                          {"startgate_post.shp", 0.14, 2.34, 0.14, 0.3}};
    std::map<std::string, std::string> archive = stock_archive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(archive.count(c.file));
        // A shape file holds a sphere count followed by seven numbers per sphere.
        std::istringstream in(archive[c.file]);
        int count = 0;
        ASSERT_TRUE(in >> count);
        ASSERT_GT(count, 0);
        double lowest = 1e9;
        for (int k = 0; k < count; ++k) {
            double x, y, z, r, friction, stiffness, damping;
            ASSERT_TRUE(in >> x >> y >> z >> r >> friction >> stiffness >> damping);
            EXPECT_LE(std::fabs(x) + r, c.half_x + 1e-6);
            EXPECT_LE(std::fabs(z) + r, c.half_z + 1e-6);
            EXPECT_LE(y + r, c.height + 1e-6);
            EXPECT_GE(friction, c.friction_min);
            EXPECT_GT(stiffness, 1000);
            EXPECT_GT(damping, 0);
            lowest = std::min(lowest, y - r);
        }
        // The lowest sphere bottom, y - r, must sit at 0.
        EXPECT_NEAR(lowest, 0, 1e-6) << "standing on the ground";
        std::string rest;
        EXPECT_FALSE(in >> rest) << "nothing after the spheres";
    }
}

TEST(TarnwickObjects, CamerasCoverEveryCheckpoint) {
    size_t checkpoints = checkpoint_count();
    CentreLine centre = centre_line();
    // shown_by[i] is the number of the camera that covers checkpoint i, or -1 when none does.
    std::vector<int> shown_by(checkpoints, -1);
    int cameras = 0;
    // Gate indices gather in pending until the next addcamera claims them, so gate lines come
    // before their camera.
    std::vector<long> pending;
    for (const std::string& line : lines_of(built(k_folder + "/cameras"))) {
        std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        double v = 0;
        if (w[0] == "fov" || w[0] == "autofovsize") {
            ASSERT_EQ(w.size(), 2u);
            ASSERT_TRUE(number_of(w[1], v));
            EXPECT_GT(v, 0);
        } else if (w[0] == "gate") {
            for (size_t k = 1; k < w.size(); ++k) {
                long index = 0;
                ASSERT_TRUE(integer_of(w[k], index));
                ASSERT_GE(index, 0);
                ASSERT_LT(index, long(checkpoints));
                pending.push_back(index);
            }
        } else {
            ASSERT_EQ(w[0], "addcamera");
            ASSERT_EQ(w.size(), 4u);
            double x = 0, y = 0, z = 0;
            ASSERT_TRUE(number_of(w[1], x) && number_of(w[2], y) && number_of(w[3], z));
            EXPECT_GT(y, 5) << "on a tower";
            EXPECT_GT(edge_distance(centre, x, z), 10) << "beside the track";
            for (long index : pending) {
                // An index listed by two cameras fails here, and the later camera takes it.
                EXPECT_EQ(shown_by[size_t(index)], -1) << "checkpoint " << index << " has two cameras";
                shown_by[size_t(index)] = cameras;
            }
            pending.clear();
            ++cameras;
        }
    }
    EXPECT_TRUE(pending.empty()) << "gate lines after the last camera";
    EXPECT_GE(cameras, 8);
    for (size_t i = 0; i < checkpoints; ++i)
        EXPECT_GE(shown_by[i], 0) << "checkpoint " << i << " has no camera";
}

TEST(TarnwickObjects, DecalsMarkTheStartAndFinish) {
    CentreLine centre = centre_line();
    std::set<std::string> textures;
    int near_gate = 0;
    for (const std::string& line : lines_of(built(k_folder + "/decals"))) {
        std::vector<std::string> w = words_of(line);
        // [ x z ] angle size aspect texture
        ASSERT_EQ(w.size(), 8u) << line;
        ASSERT_EQ(w[0], "[");
        ASSERT_EQ(w[3], "]");
        double x = 0, z = 0, v = 0;
        ASSERT_TRUE(number_of(w[1], x) && number_of(w[2], z));
        for (size_t k = 4; k < 7; ++k)
            ASSERT_TRUE(number_of(w[k], v)) << line;
        EXPECT_LT(edge_distance(centre, x, z), 0) << "on the track";
        CentrePoint gate = centre.at(centre.gate_s);
        // Exactly one decal may lie within 10 units of the gate point on the centre line.
        near_gate += std::hypot(gate.x - x, gate.z - z) < 10;
        if (textures.insert(w[7]).second) expect_texture(w[7]);
    }
    EXPECT_EQ(near_gate, 1) << "one start line";
    EXPECT_GE(textures.size(), 2u);
}

TEST(TarnwickObjects, MapShowsTheCourse) {
    RgbaImage map;
    expect_texture("@" + k_folder + "/map.png", &map);
    ASSERT_EQ(map.width, map.height);
    TerrainGrid grid;
    ASSERT_TRUE(terrain_grid_read(built(k_folder + "/terrain.hf"), grid));
    // For example, size_log2 9 and cell_size 4 give an extent of 4096. A 512-pixel map then puts x
    // = 1000 at column 125.
    double extent = 2 * (1 << grid.size_log2) * grid.cell_size;
    auto alpha = [&](double x, double z) {
        int px = int(x / extent * map.width), py = int(z / extent * map.height);
        // The alpha byte is index 3 of each four-byte pixel.
        return int(map.pixels[(size_t(py) * size_t(map.width) + size_t(px)) * 4 + 3]);
    };
    CentreLine centre = centre_line();
    for (double s = 0; s < centre.length; s += 50) {
        CentrePoint p = centre.at(s);
        EXPECT_GT(alpha(p.x, p.z), 200) << "the course at s = " << s;
    }
    // Two points near opposite corners of the map must be fully transparent.
    EXPECT_EQ(alpha(1, 1), 0) << "transparent away from the course";
    EXPECT_EQ(alpha(extent - 2, extent - 2), 0);
}

} // namespace
