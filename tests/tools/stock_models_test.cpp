// Checks the stock models and their pictures in the built data set: every model follows the file
// format, every name the bike catalogue and the robot roster use is there, and the parts fit the
// simulated bike: wheels roll on the simulated tyres, grips and pegs lie where the rider holds and
// stands, the skeleton's bones carry the right parts, and the plates sit on their backgrounds.
#include "sim/bike_info.h"
#include "test_support.h"
#include "tools/model_file_check.h"
#include "tools/stock_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

const StockAssets& assets() {
    static const StockAssets a = stock_assets();
    return a;
}

JmModel model(const std::string& name) {
    JmModel m;
    std::string error;
    EXPECT_TRUE(stock_model(assets(), name, m, error)) << name << ": " << error;
    return m;
}

struct Point {
    double x, y, z;
};

// Every vertex of every submesh, optionally only those of one submesh.
std::vector<Point> vertices(const JmModel& m, int only_submesh = -1) {
    std::vector<Point> out;
    for (size_t k = 0; k < m.submeshes.size(); ++k) {
        if (only_submesh >= 0 && int(k) != only_submesh) continue;
        const JmSubmesh& s = m.submeshes[k];
        for (int v = 0; v < s.vertex_count; ++v)
            out.push_back(
                {s.positions[size_t(v) * 3], s.positions[size_t(v) * 3 + 1], s.positions[size_t(v) * 3 + 2]});
    }
    return out;
}

double distance(Point a, Point b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double nearest(const std::vector<Point>& points, Point p) {
    double best = 1e30;
    for (const Point& q : points)
        best = std::min(best, distance(p, q));
    return best;
}

// Distance straight down from `from` to the first triangle of the model (1e9 when none).
double first_hit_down(const JmModel& m, Point from) {
    double best = 1e9;
    for (const JmSubmesh& s : m.submeshes)
        for (int t = 0; t < s.triangle_count; ++t) {
            const double* v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = &s.positions[size_t(s.triangles[size_t(t) * 3 + size_t(k)]) * 3];
            // Project on the x-z plane: inside test, then the height of the plane there.
            double ax = v[0][0], az = v[0][2], bx = v[1][0], bz = v[1][2], cx = v[2][0], cz = v[2][2];
            double det = (bx - ax) * (cz - az) - (cx - ax) * (bz - az);
            if (std::fabs(det) < 1e-12) continue;
            double l1 = ((from.x - ax) * (cz - az) - (cx - ax) * (from.z - az)) / det;
            double l2 = ((bx - ax) * (from.z - az) - (from.x - ax) * (bz - az)) / det;
            if (l1 < 0 || l2 < 0 || l1 + l2 > 1) continue;
            double y = v[0][1] + l1 * (v[1][1] - v[0][1]) + l2 * (v[2][1] - v[0][1]);
            if (y <= from.y) best = std::min(best, from.y - y);
        }
    return best;
}

Point of(const float p[3]) {
    return {p[0], p[1], p[2]};
}

const char* const k_levels[] = {"", "_lod5", "_lod7"};

std::string with_level(const std::string& name, const char* level) {
    return name.substr(0, name.rfind('.')) + level + name.substr(name.rfind('.'));
}

TEST(StockModels, EveryModelFollowsTheFileFormat) {
    int checked = 0;
    for (const auto& [name, bytes] : assets().entries) {
        bool packed = name.size() > 6 && name.compare(name.size() - 6, 6, ".jm.gz") == 0;
        if (!packed && !(name.size() > 3 && name.compare(name.size() - 3, 3, ".jm") == 0)) continue;
        SCOPED_TRACE(name);
        std::string text;
        if (packed) {
            ASSERT_TRUE(gunzip(bytes, text));
        } else {
            text = bytes;
        }
        JmModel m;
        std::string error;
        ASSERT_TRUE(jm_parse(text, m, error)) << error;
        std::vector<std::string> problems;
        jm_check(m, problems);
        for (const std::string& p : problems)
            ADD_FAILURE() << p;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

// The checker itself catches the faults it is there for.
TEST(StockModels, CheckerRefusesBrokenFiles) {
    struct Case {
        const char* what;
        const char* text;
        bool parses;
        bool sound;
    };
    const Case cases[] = {
        {"good", "JM1\n1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", true,
         true},
        {"index out of range",
         "JM1\n1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 3\n", true, false},
        {"wound backwards", "JM1\n1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 2 1\n",
         true, false},
        {"weights not summing to one",
         "JM2\n2 s\n1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0 0.5 0.4\n1 0 0 0 0 1 1 0 1 0\n0 1 0 0 0 1 0 1 0 1\n0 1 "
         "2\n",
         true, false},
        {"normal too short",
         "JM1\n1 1 1 1 1 3 1\n0 0 0 0 0 0.5 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", true, false},
        {"truncated", "JM1\n1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0\n", false, false},
        {"chrome before lit",
         "JM1\n-1 0.5 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
         "1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n",
         true, false},
        {"old form", "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", true, true},
        {"unknown version", "JM3\n1 1 1 1 1 0 0\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JmModel m;
        std::string error;
        bool parsed = jm_parse(c.text, m, error);
        EXPECT_EQ(parsed, c.parses) << error;
        if (!parsed) continue;
        std::vector<std::string> problems;
        jm_check(m, problems);
        EXPECT_EQ(problems.empty(), c.sound);
    }
}

// Everything the catalogue names for drawing a bike is in the stock archive, with the normal and
// specular companions of every picture.
TEST(StockModels, CatalogueNamesAreAllThere) {
    std::set<std::string> models, pictures;
    for (int i = 0; i < k_bike_count; ++i) {
        const BikeInfo& b = bike_info_at(i);
        for (const char* name :
             {b.frame_model, b.fork_upper_model, b.fork_lower_model, b.swingarm_model, b.front_wheel_model,
              b.rear_wheel_model, b.head_model, b.body_model, b.body_model_first_person, b.side_plates_model,
              b.front_plate_model, b.rider_plate_model})
            models.insert(name);
        for (const char* name : {b.bike_texture, b.wheel_texture, b.head_texture, b.body_texture})
            pictures.insert(name);
    }
    for (const std::string& name : models) {
        JmModel m;
        std::string error;
        EXPECT_TRUE(stock_model(assets(), name, m, error)) << name << ": " << error;
    }
    for (const std::string& name : pictures) {
        RgbaImage image;
        EXPECT_TRUE(stock_picture(assets(), name, image)) << name;
        std::string stem = name.substr(0, name.rfind('.'));
        EXPECT_TRUE(stock_picture(assets(), stem + "_norm.png", image)) << name;
        EXPECT_TRUE(stock_picture(assets(), stem + "_spec.png", image)) << name;
    }
}

// The robot roster's looks: three body and three helmet variants, the alternative bike
// graphics and wheels.
TEST(StockModels, RosterLooksAreAllThere) {
    const char* const names[] = {
        "@rider_body-alt1.png", "@rider_body-alt2.png", "@rider_body-alt3.png", "@rider_head-alt1.png",
        "@rider_head-alt2.png", "@rider_head-alt3.png", "@kx125-alt1.png",      "@yz125-alt1.png",
        "@cr125-alt1.png",      "@rm125-alt1.png",      "@crf250-alt1.png",     "@crf250-alt2.png",
        "@kx250f-alt1.png",     "@kx250f-alt2.png",     "@yz250f-alt1.png",     "@yz250f-alt2.png",
        "@rmz250-alt1.png",     "@rmz250-alt2.png",     "@wheels-alt1.png",     "@wheels-alt2.png"};
    RgbaImage first_body, image;
    for (const char* name : names) {
        EXPECT_TRUE(stock_picture(assets(), name, image)) << name;
        std::string stem = std::string(name).substr(0, std::string(name).rfind('.'));
        EXPECT_TRUE(stock_picture(assets(), stem + "_norm.png", image)) << name;
        EXPECT_TRUE(stock_picture(assets(), stem + "_spec.png", image)) << name;
    }
    // The variants differ from the default look.
    RgbaImage base, alt;
    ASSERT_TRUE(stock_picture(assets(), "@rider.png", base));
    ASSERT_TRUE(stock_picture(assets(), "@rider_body-alt1.png", alt));
    EXPECT_NE(base.pixels, alt.pixels);
}

// The tyre's tread reaches exactly the simulated tyre's outer radius all round, centred on the
// axle, at every level of detail; nothing else of the wheel reaches further.
TEST(StockModels, WheelsRollOnTheSimulatedTyres) {
    const BikeInfo& bike = bike_info_at(0);
    struct Case {
        const char* model;
        double outer;
    };
    const Case cases[] = {{bike.front_wheel_model, bike.front_tyre_ring_radius + bike.front_tyre_tube_radius},
                          {bike.rear_wheel_model, bike.rear_tyre_ring_radius + bike.rear_tyre_tube_radius}};
    for (const Case& c : cases)
        for (const char* level : k_levels) {
            std::string name = with_level(c.model, level);
            SCOPED_TRACE(name);
            JmModel m = model(name);
            ASSERT_FALSE(m.submeshes.empty());
            double reach = 0;
            int sectors[12] = {};
            double lo_y = 1e9, hi_y = -1e9, lo_z = 1e9, hi_z = -1e9;
            for (const Point& p : vertices(m, 0)) {
                double r = std::hypot(p.y, p.z);
                reach = std::max(reach, r);
                lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
                lo_z = std::min(lo_z, p.z), hi_z = std::max(hi_z, p.z);
                if (r > c.outer - 0.02)
                    sectors[int((std::atan2(p.z, p.y) + M_PI) / (2 * M_PI) * 12) % 12] += 1;
            }
            EXPECT_NEAR(reach, c.outer, 0.005);
            for (int s = 0; s < 12; ++s)
                EXPECT_GT(sectors[s], 0) << "sector " << s << " does not reach the outer radius";
            EXPECT_NEAR(lo_y + hi_y, 0, 0.02) << "centred on the axle";
            EXPECT_NEAR(lo_z + hi_z, 0, 0.02) << "centred on the axle";
            for (const Point& p : vertices(m))
                ASSERT_LE(std::hypot(p.y, p.z), c.outer + 0.005);
        }
}

TEST(StockModels, LevelsOfDetailGetSimpler) {
    const BikeInfo& bike = bike_info_at(0);
    for (const char* name :
         {bike.frame_model, bike.fork_upper_model, bike.fork_lower_model, bike.swingarm_model,
          bike.front_wheel_model, bike.rear_wheel_model, bike.body_model, bike.head_model}) {
        SCOPED_TRACE(name);
        int previous = 1 << 30;
        int bones = -1;
        for (const char* level : k_levels) {
            JmModel m = model(with_level(name, level));
            int triangles = 0;
            for (const JmSubmesh& s : m.submeshes)
                triangles += s.triangle_count;
            EXPECT_LT(triangles, previous) << level;
            previous = triangles;
            if (bones >= 0) {
                EXPECT_EQ(m.bone_count, bones) << "every level has the base model's skeleton";
            }
            bones = m.bone_count;
        }
    }
}

// Each part placed at its body's build position: nothing but the tyres comes near the ground, and
// the bike stays within its collision outline's width.
TEST(StockModels, BikePartsClearTheGround) {
    const BikeInfo& b = bike_info_at(0);
    struct Part {
        const char* model;
        const float* at;
    };
    const Part parts[] = {
        {b.frame_model, b.frame_position},           {b.fork_upper_model, b.steering_head},
        {b.fork_lower_model, b.fork_lower_position}, {b.swingarm_model, b.swingarm_position},
        {b.side_plates_model, b.frame_position},     {b.front_plate_model, b.steering_head}};
    const double ground = std::max(b.front_axle[1] - b.front_tyre_ring_radius - b.front_tyre_tube_radius,
                                   b.rear_axle[1] - b.rear_tyre_ring_radius - b.rear_tyre_tube_radius);
    for (const Part& part : parts) {
        SCOPED_TRACE(part.model);
        for (const Point& p : vertices(model(part.model))) {
            EXPECT_GT(p.y + part.at[1], ground + 0.45);
            EXPECT_LT(std::fabs(p.x), 1.45);
            EXPECT_GT(p.z + part.at[2], -0.5);
            EXPECT_LT(p.z + part.at[2], 7.2);
            if (HasFailure()) return;
        }
    }
}

// The handlebar's grips lie round the grip points the rider's hands reach for, and the pegs under
// the foot points.
TEST(StockModels, GripsAndPegsAreWhereTheRiderIs) {
    const BikeInfo& b = bike_info_at(0);
    std::vector<Point> fork = vertices(model(b.fork_upper_model));
    for (int grip : {5, 6}) {
        double d = nearest(fork, of(b.rider_points[grip]));
        EXPECT_GT(d, 0.03) << "the grip point is inside the grip";
        EXPECT_LT(d, 0.08);
    }
    // Looking down on a foot point, the first thing below is the peg's top, at the foot point;
    // over the boot's sole and ankle nothing else is in the way.
    JmModel frame = model(b.frame_model);
    for (int foot : {7, 8}) {
        Point p = of(b.rider_points[foot]);
        EXPECT_NEAR(first_hit_down(frame, {p.x, p.y + 0.4, p.z}), 0.4, 0.03);
        for (double dx : {-0.12, 0.0, 0.12})
            for (double dz : {-0.3, 0.0, 0.3})
                EXPECT_GT(first_hit_down(frame, {p.x + dx, p.y + 0.4, p.z + dz}), 0.37) << dx << " " << dz;
    }
}

struct SkinnedVertex {
    Point p;
    std::vector<double> w;
};

std::vector<SkinnedVertex> skinned(const JmModel& m) {
    std::vector<SkinnedVertex> out;
    for (const JmSubmesh& s : m.submeshes)
        for (int v = 0; v < s.vertex_count; ++v) {
            SkinnedVertex sv;
            sv.p = {s.positions[size_t(v) * 3], s.positions[size_t(v) * 3 + 1],
                    s.positions[size_t(v) * 3 + 2]};
            for (int bone = 0; bone < m.bone_count; ++bone)
                sv.w.push_back(s.weights[size_t(v) * size_t(m.bone_count) + size_t(bone)]);
            out.push_back(sv);
        }
    return out;
}

// In the rest pose the bones carry the parts they move: the hands their forearms, the feet their
// shins, nothing on one side any bone of the other, and the soles rest on the foot points.
TEST(RiderModel, BonesCarryTheirParts) {
    const BikeInfo& b = bike_info_at(0);
    for (const char* name : {b.body_model, b.body_model_first_person, "@rider_lod5.jm", "@rider_lod7.jm"}) {
        SCOPED_TRACE(name);
        JmModel m = model(name);
        ASSERT_EQ(m.version, 2);
        ASSERT_EQ(m.bone_count, 9);
        double lowest[2] = {1e9, 1e9};
        int hands = 0;
        for (const SkinnedVertex& v : skinned(m)) {
            int side = v.p.x < 0 ? 0 : 1; // bones of the left side are even, of the right odd (but 8)
            if (std::fabs(v.p.x) > 0.15) {
                for (int bone = 0; bone < 8; ++bone) {
                    if (bone % 2 != side) {
                        ASSERT_EQ(v.w[size_t(bone)], 0) << "bone " << bone << " at x " << v.p.x;
                    }
                }
            }
            if (std::fabs(v.p.x) > 2.45) {
                ASSERT_EQ(v.w[size_t(side)], 1) << "hands go with the forearms";
                ++hands;
            }
            if (v.p.y < -2.7) {
                ASSERT_EQ(v.w[size_t(4 + side)], 1) << "boots go with the shins";
                if (std::fabs(std::fabs(v.p.x) - 0.269) < 0.2 && std::fabs(v.p.z - 0.01) < 0.12)
                    lowest[side] = std::min(lowest[side], v.p.y);
            }
            if (std::fabs(v.p.x) < 0.3 && v.p.y > -0.3 && v.p.y < 0.5) {
                ASSERT_EQ(v.w[8], 1) << "the torso's middle";
            }
        }
        EXPECT_GT(hands, 20);
        for (double y : lowest)
            EXPECT_NEAR(y, -3.909, 0.05) << "the soles rest on the foot points";
    }
}

// The fists close round the grip points (on the bar's axis along z), with glove on every side.
TEST(RiderModel, HandsCloseRoundTheGrips) {
    JmModel m = model(bike_info_at(0).body_model);
    for (double side : {-1.0, 1.0}) {
        Point grip{2.606 * side, 0.875, 0.01};
        const double dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const auto& d : dirs) {
            bool covered = false;
            for (const Point& p : vertices(m)) {
                Point r{p.x - grip.x, p.y - grip.y, p.z - grip.z};
                double along = r.x * d[0] + r.y * d[1] + r.z * d[2];
                double off = std::sqrt(std::max(0.0, r.x * r.x + r.y * r.y + r.z * r.z - along * along));
                if (along > 0.05 && along < 0.25 && off < 0.06) covered = true;
            }
            EXPECT_TRUE(covered) << "side " << side << " direction " << d[0] << " " << d[1] << " " << d[2];
        }
    }
}

// Number plates face out of their backgrounds, and the back number moves with the torso.
TEST(RiderModel, PlatesFaceOutwards) {
    const BikeInfo& b = bike_info_at(0);
    JmModel side = model(b.side_plates_model), front = model(b.front_plate_model),
            back = model(b.rider_plate_model);
    for (const JmSubmesh& s : side.submeshes)
        for (int v = 0; v < s.vertex_count; ++v) {
            double x = s.positions[size_t(v) * 3], nx = s.normals[size_t(v) * 3];
            EXPECT_GT(x * nx, 0.3) << "side plates face away from the bike";
        }
    for (const JmSubmesh& s : front.submeshes)
        for (int v = 0; v < s.vertex_count; ++v)
            EXPECT_LT(s.normals[size_t(v) * 3 + 2], -0.5) << "the front plate faces forwards";
    ASSERT_EQ(back.bone_count, 9);
    for (const SkinnedVertex& v : skinned(back))
        EXPECT_EQ(v.w[8], 1);
    for (const JmSubmesh& s : back.submeshes)
        for (int v = 0; v < s.vertex_count; ++v)
            EXPECT_GT(s.normals[size_t(v) * 3 + 2], 0.5) << "the back number faces backwards";
}

// The helmet sits on the neck: it covers the neck point and stays a head's size.
TEST(RiderModel, HelmetSitsOnTheNeck) {
    std::vector<Point> head = vertices(model(bike_info_at(0).head_model));
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (const Point& p : head) {
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k)
            lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
    }
    EXPECT_NEAR(hi[0], -lo[0], 0.01) << "symmetric";
    EXPECT_GT(hi[0] - lo[0], 0.75);
    EXPECT_LT(hi[0] - lo[0], 1.05);
    EXPECT_LT(lo[1], 0.02);
    EXPECT_GT(hi[1], 0.9);
    EXPECT_LT(lo[2], -0.6) << "chin bar and peak forwards (-z)";
}

// Each bike picture says its plate colours, and the plate backgrounds it paints are in the colour
// the digits' outline is drawn in.
TEST(BikePictures, PlateColoursAreTaggedAndPainted) {
    const BikeInfo& b = bike_info_at(0);
    JmModel fork = model(b.fork_upper_model), plate = model(b.front_plate_model);
    // The fork upper's texture coordinate nearest the front plate quad's centre.
    Point centre{0, 0, 0};
    std::vector<Point> quad = vertices(plate);
    for (const Point& p : quad)
        centre = {centre.x + p.x / double(quad.size()), centre.y + p.y / double(quad.size()),
                  centre.z + p.z / double(quad.size())};
    double best = 1e9, u = 0, t = 0;
    for (const JmSubmesh& s : fork.submeshes)
        for (int v = 0; v < s.vertex_count; ++v) {
            Point p{s.positions[size_t(v) * 3], s.positions[size_t(v) * 3 + 1],
                    s.positions[size_t(v) * 3 + 2]};
            if (distance(p, centre) < best) {
                best = distance(p, centre);
                u = s.texcoords[size_t(v) * 2];
                t = 1 - s.texcoords[size_t(v) * 2 + 1];
            }
        }
    ASSERT_LT(best, 0.05);
    int schemes = 0;
    for (const auto& [name, bytes] : assets().entries) {
        bool bike = name.rfind("bike_", 0) == 0 || name.find("-alt") != std::string::npos;
        if (!bike || name.find("rider_") == 0 || name.find("wheels") == 0 ||
            name.find("_norm") != std::string::npos || name.find("_spec") != std::string::npos ||
            name.size() < 4 || name.substr(name.size() - 4) != ".png")
            continue;
        SCOPED_TRACE(name);
        std::string text = png_text(bytes);
        float bg[3], fg[3];
        size_t at = text.find("[numberbackground:");
        ASSERT_NE(at, std::string::npos) << text;
        ASSERT_EQ(sscanf(text.c_str() + at, "[numberbackground:%f,%f,%f]", &bg[0], &bg[1], &bg[2]), 3);
        at = text.find("[numberforeground:");
        ASSERT_NE(at, std::string::npos) << text;
        ASSERT_EQ(sscanf(text.c_str() + at, "[numberforeground:%f,%f,%f]", &fg[0], &fg[1], &fg[2]), 3);
        double contrast = 0;
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(bg[c], 0);
            EXPECT_LE(bg[c], 1);
            contrast += std::fabs(bg[c] - fg[c]);
        }
        EXPECT_GT(contrast, 0.9) << "digits stand out from the plate";
        RgbaImage image;
        ASSERT_TRUE(png_decode(bytes, image));
        int x = std::clamp(int(u * image.width), 0, image.width - 1),
            y = std::clamp(int(t * image.height), 0, image.height - 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + size_t(c)] / 255.0,
                        bg[c], 0.03);
        ++schemes;
    }
    EXPECT_GE(schemes, 18);
}

// The trackside statues stand on the ground at their origin, with their pictures and companions;
// the start gate piece lies flat when down, across its hinge line.
TEST(StatueModels, StandOnTheGroundWithTheirPictures) {
    struct Case {
        const char* model;
        const char* picture;
        double min_width, max_width, max_height;
    };
    const Case cases[] = {{"@haybale.jm", "@haybale.png", 3.0, 3.4, 1.4},
                          {"@tuffblock.jm", "@tuffblock.png", 4.0, 4.5, 1.5},
                          {"@startgate.jm", "@startgate.ppm", 3.3, 3.6, 0.2},
                          {"@startgate_post.jm", "@startgate.ppm", 0.6, 0.8, 2.4},
                          {"@bannerframe.jm", "@bannerframe.png", 12.0, 13.1, 8.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        JmModel m = model(c.model);
        double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
        for (const Point& p : vertices(m)) {
            const double v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
        }
        EXPECT_NEAR(lo[1], 0, 0.03) << "on the ground";
        EXPECT_LE(hi[1], c.max_height);
        EXPECT_GE(hi[0] - lo[0], c.min_width);
        EXPECT_LE(hi[0] - lo[0], c.max_width);
        EXPECT_NEAR(lo[0] + hi[0], 0, 0.02) << "centred on the origin";
        EXPECT_NEAR(lo[2] + hi[2], 0, 0.02) << "centred on the origin";
        std::string bytes;
        ASSERT_TRUE(stock_file(assets(), c.picture, bytes));
        if (std::string(c.picture).find(".ppm") != std::string::npos) {
            EXPECT_EQ(bytes.rfind("P6\n", 0), 0u);
        } else {
            RgbaImage image;
            EXPECT_TRUE(png_decode(bytes, image));
        }
        std::string stem = std::string(c.picture).substr(0, std::string(c.picture).rfind('.'));
        RgbaImage companion;
        EXPECT_TRUE(stock_picture(assets(), stem + "_norm.png", companion));
        EXPECT_TRUE(stock_picture(assets(), stem + "_spec.png", companion));
    }
}

} // namespace
