// The stock models through the game's own reader: every model of the shipped archive loads with the
// counts its file declares and with its levels of detail; and a preview of the first-person body
// seen from the rider's eyes.
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/render_fixture.h"
#include "render/rider_draw.h"
#include "render/shaders.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "tools/stock_assets.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

struct StockModelsRead : RenderTest {
    void SetUp() override {
        RenderTest::SetUp();
        use_shipped_data();
    }
};

// The archive's models, by their names without ".gz".
std::vector<std::string> stock_model_names(const StockAssets& assets) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : assets.entries) {
        std::string plain = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0
                                ? name.substr(0, name.size() - 3)
                                : name;
        if (plain.size() > 3 && plain.compare(plain.size() - 3, 3, ".jm") == 0) names.push_back(plain);
    }
    return names;
}

TEST_F(StockModelsRead, EveryStockModelLoadsAsWritten) {
    const StockAssets assets = stock_assets();
    std::vector<std::string> names = stock_model_names(assets);
    ASSERT_GT(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        JmModel file;
        std::string error;
        ASSERT_TRUE(stock_model(assets, "@" + name, file, error)) << error;
        Model* model = load_model(("@" + name).c_str());
        ASSERT_NE(model, nullptr) << model_error();
        EXPECT_EQ(model->bone_count, file.bone_count);
        ASSERT_EQ(model->submeshes.size(), file.submeshes.size());
        for (size_t k = 0; k < file.submeshes.size(); ++k) {
            EXPECT_EQ(model->submeshes[k].vertex_count, file.submeshes[k].vertex_count);
            EXPECT_EQ(model->submeshes[k].triangle_count, file.submeshes[k].triangle_count);
            EXPECT_FLOAT_EQ(model->submeshes[k].shininess, float(file.submeshes[k].shininess));
        }
        // Its coarser levels: one per "_lodN" file, switching at 2^N feet, in ascending order.
        std::string stem = name.substr(0, name.size() - 3);
        std::vector<float> expected;
        for (const std::string& other : names)
            if (other.rfind(stem + "_lod", 0) == 0)
                expected.push_back(std::exp2(std::stof(other.substr(stem.size() + 4))));
        std::sort(expected.begin(), expected.end());
        std::vector<float> found;
        for (const Model* level = model->lod_next; level; level = level->lod_next)
            found.push_back(level->lod_switch);
        if (name.find("_lod") == std::string::npos) {
            EXPECT_EQ(found, expected);
        }
    }
}

struct StockRiderPicture : RenderTest {
    Rider* rider = nullptr;

    void SetUp() override {
        RenderTest::SetUp();
        use_shipped_data();
        load_fonts(); // the number plates are painted from the digit fonts
        ASSERT_TRUE(world_create());
        rider = rider_create("450sxf(2016)", 1, "27", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(rider, nullptr);
        ASSERT_TRUE(build_programs()) << "the pictures are drawn with the shader programs";
        g_render_choices.shaders_active = true;
        ASSERT_TRUE(rider_visual_create(0, *rider, nullptr, nullptr, nullptr, nullptr));
    }
    void TearDown() override {
        g_render_choices.shaders_active = false;
        rider_destroy(rider);
        world_destroy();
        RenderTest::TearDown();
    }
    std::vector<uint8_t> draw(const float eye[3], const float target[3], float fov, RiderViewMode view) {
        set_camera(eye, target, fov, k_width, k_height);
        glClearColor(0.55f, 0.68f, 0.86f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_test_light(0.45f, 0.75f, 0.5f);
        rider_draw(0, *rider, view, eye, 0);
        return frame();
    }
};

TEST_F(StockRiderPicture, FirstPersonBodyFromTheRidersEyes) {
    // The camera at the head point of the rider body, looking ahead and well down.
    const dReal* at = dBodyGetPosition(rider->bodies[BodyRider]);
    const float eyes[3] = {float(at[0]), float(at[1] + 1.058), float(at[2] - 1.193)};
    const float ahead[3] = {eyes[0], eyes[1] - 2.6f, eyes[2] - 2};
    std::vector<uint8_t> picture = draw(eyes, ahead, 90, RiderViewFirstPerson);
    // The bars, the hands and the front of the bike fill the lower part of the view; the camera is
    // not inside the body.
    size_t sky = 0;
    for (size_t i = 0; i + 2 < picture.size(); i += 3)
        if (picture[i] == 140 && picture[i + 1] == 173 && picture[i + 2] == 219) ++sky;
    double covered = 1 - double(sky) / double(picture.size() / 3);
    EXPECT_GT(covered, 0.1);
    EXPECT_LT(covered, 0.6);
    write_preview("stock-rider-first-person", picture, k_width, k_height);
}

} // namespace
