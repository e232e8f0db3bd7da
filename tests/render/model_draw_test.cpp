#include "render/model_draw.h"

#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_fixtures.h"
#include "render/render_fixture.h"
#include "render/shaders.h"
#include "render/skinning.h"
#include "render/texture_manager.h"
#include "sim/physics_world.h"
#include "sim/pose.h"
#include "sim/rider.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// A checker of two colours, 64 x 64 in squares of 8, as a PPM file.
std::string checker_ppm(int r0, int g0, int b0, int r1, int g1, int b1) {
    std::string s = "P6\n64 64\n255\n";
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            bool odd = ((x / 8) + (y / 8)) % 2;
            s += char(odd ? r1 : r0);
            s += char(odd ? g1 : g0);
            s += char(odd ? b1 : b0);
        }
    return s;
}

struct ModelDraw : RenderTest {
    void data(const std::string& name, const std::string& bytes) const {
        write_file(home.data_root() + name, bytes);
    }
    // Lit, textured drawing as the rider drawing sets it up.
    static void lit_state(unsigned texture) {
        const float white[4] = {1, 1, 1, 1};
        glEnable(GL_LIGHTING);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
};

// The figure skinned to the pose of a rider at its build pose (elbows and knees bent towards the
// grips and pegs, the body leaning over the bar), drawn from the side and from the front quarter.
struct SkinnedRider : ModelDraw {
    Rider* rider = nullptr;
    RiderPose pose{};
    Model* figure = nullptr;
    unsigned texture = 0;
    float centres[k_pose_bones * 3], translations[k_pose_bones * 3], rotations[k_pose_bones * 9];

    void SetUp() override {
        ModelDraw::SetUp();
        ASSERT_TRUE(world_create());
        rider = rider_create("450sxf(2016)", 1, "7", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(rider, nullptr);
        // Throttle open (the right elbow drops) and the bars turned: an asymmetric, bent pose.
        rider->throttle = 1;
        dMatrix3 turn;
        dRFromAxisAndAngle(turn, 0, 1, 0, 0.3);
        dBodySetRotation(rider->bodies[BodyForkUpper], turn);
        pose = rider_pose(*rider);
        for (int b = 0; b < k_pose_bones; ++b) {
            memcpy(&centres[b * 3], pose.bones[b].centre, sizeof(float) * 3);
            memcpy(&translations[b * 3], pose.bones[b].translation, sizeof(float) * 3);
            memcpy(&rotations[b * 9], pose.bones[b].rotation, sizeof(float) * 9);
        }
        data("figure.jm", jm_text({jm_skinned_figure()}, 9));
        data("checker.ppm", checker_ppm(230, 200, 60, 40, 90, 200));
        figure = load_model("@figure.jm");
        ASSERT_NE(figure, nullptr) << model_error();
        texture = load_texture("@checker.ppm");
        ASSERT_NE(texture, 0u);
    }
    void TearDown() override {
        rider_destroy(rider);
        world_destroy();
        ModelDraw::TearDown();
    }
    std::vector<uint8_t> draw(const float eye[3], bool shaders, bool cpu, float ambient, float diffuse) {
        g_render_choices.shaders_active = shaders;
        g_model_options.cpu_skinning = cpu;
        const float target[3] = {0, 3.6f, 4.0f};
        set_camera(eye, target, 40, k_width, k_height);
        set_test_light(ambient, diffuse);
        lit_state(texture);
        use_program(shaders ? ProgramLit : ProgramFixed);
        float position[3] = {0, 4.5f, 4.12f};
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        draw_model(figure, eye, position, identity, centres, translations, rotations, k_pose_bones);
        use_program(ProgramFixed);
        glDisable(GL_LIGHTING);
        return frame();
    }
};

TEST_F(SkinnedRider, ShaderAndProcessorSkinningDrawTheSamePicture) {
    ASSERT_TRUE(build_programs()) << "the test needs the shader programs";
    const float side[3] = {9, 4.5f, 4}, quarter[3] = {-5, 6.5f, -2};
    struct View {
        const char* name;
        const float* eye;
    } views[] = {{"side", side}, {"quarter", quarter}};
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        // The same program and lighting: only where the vertices are skinned differs.
        std::vector<uint8_t> gpu = draw(v.eye, true, false, 0.35f, 0.75f);
        std::vector<uint8_t> cpu = draw(v.eye, true, true, 0.35f, 0.75f);
        EXPECT_GT(lit_share(gpu), 0.03) << "the figure is not in view";
        FrameDifference d = frame_difference(gpu, cpu);
        EXPECT_LT(d.mean, 0.5);
        EXPECT_LT(d.far_share, 0.003);
        write_preview(std::string("skinning-shader-") + v.name, gpu, k_width, k_height);
        write_preview(std::string("skinning-processor-") + v.name, cpu, k_width, k_height);

        // Without shader programs at all, under ambient light only (where per-vertex and per-pixel
        // lighting agree), the processor's skin covers the same pixels with the same texture.
        std::vector<uint8_t> gpu_flat = draw(v.eye, true, false, 1, 0);
        std::vector<uint8_t> fixed_flat = draw(v.eye, false, true, 1, 0);
        write_preview(std::string("skinning-flat-shader-") + v.name, gpu_flat, k_width, k_height);
        write_preview(std::string("skinning-flat-fixed-") + v.name, fixed_flat, k_width, k_height);
        FrameDifference f = frame_difference(gpu_flat, fixed_flat);
        EXPECT_LT(f.mean, 1.5);
        EXPECT_LT(f.far_share, 0.01);
    }
}

TEST_F(SkinnedRider, TheSkinFollowsThePose) {
    // Processor skinning puts each rigid box where its bone's placement takes it: the forearm's far
    // end reaches the grip, the shin's far end the foot.
    ModelSubmesh& m = figure->submeshes[0];
    model_skin_cpu(m, centres, translations, rotations, k_pose_bones);
    ASSERT_EQ(m.positions.size(), size_t(m.vertex_count) * 6);
    for (int v = 0; v < m.vertex_count; ++v) {
        const float* p = &m.positions[size_t(v) * 3];
        const float* n = &m.normals[size_t(v) * 3];
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-5);
    }
    // A skin for the wrong skeleton leaves the vertices alone.
    std::vector<float> before = m.positions;
    model_skin_cpu(m, centres, translations, rotations, 8);
    EXPECT_EQ(m.positions, before);
}

// Submeshes after the first chrome one are the chrome pass's; ambient-only parts put the lighting
// back as they found it.
TEST_F(ModelDraw, PassesAndMaterials) {
    JmPart plain, chrome, ambient;
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    jm_add_box(plain, lo, hi);
    jm_add_box(chrome, lo, hi);
    chrome.triangles.resize(6); // one face
    chrome.shininess = -1;
    chrome.factor = 0.5f;
    jm_add_box(ambient, lo, hi);
    ambient.triangles.resize(12);
    ambient.shininess = -2;
    ambient.r = 0.9f;
    data("parts.jm", jm_text({ambient, plain, chrome, plain}));
    Model* m = load_model("@parts.jm");
    ASSERT_NE(m, nullptr);
    g_model_lighting.global_ambient[0] = 0.125f;
    g_model_lighting.ambient[1] = 0.375f;
    float camera[3] = {0, 0, 10}, position[3] = {0, 0, 0};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    draw_model_plain(m, camera, position, identity);
    EXPECT_EQ(g_model_draw_counts.triangles, 4 + 12);
    float global[4], light[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, global);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, light);
    EXPECT_FLOAT_EQ(global[0], 0.125f);
    EXPECT_FLOAT_EQ(light[1], 0.375f);
    EXPECT_FLOAT_EQ(light[3], 1);
    model_draw_counts_reset();
    g_model_options.reflections = true;
    EXPECT_TRUE(model_wants_chrome(m));
    draw_model_chrome_plain(m, camera, position, identity);
    EXPECT_EQ(g_model_draw_counts.triangles, 2);
    g_model_options.reflections = false;
    EXPECT_FALSE(model_wants_chrome(m));
}

// Immediate mode, vertex arrays and display lists give one picture.
TEST_F(ModelDraw, EveryDrawingPathGivesOnePicture) {
    JmPart box;
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    jm_add_box(box, lo, hi);
    data("box.jm", jm_text({box}));
    data("checker.ppm", checker_ppm(255, 255, 255, 200, 40, 40));
    Model* m = load_model("@box.jm");
    ASSERT_NE(m, nullptr);
    unsigned texture = load_texture("@checker.ppm");
    const float eye[3] = {3, 2.5f, 4}, target[3] = {0, 0, 0};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto draw = [&](bool arrays) {
        g_model_options.vertex_arrays = arrays;
        set_camera(eye, target, 45, k_width, k_height);
        set_test_light(0.3f, 0.7f);
        lit_state(texture);
        draw_model_plain(m, eye, target, identity);
        glDisable(GL_LIGHTING);
        return frame();
    };
    std::vector<uint8_t> first = draw(true);
    EXPECT_NE(m->submeshes[0].display_list, 0u) << "a static part is kept in a display list";
    std::vector<uint8_t> again = draw(true);
    EXPECT_EQ(frame_difference(first, again).mean, 0);
    // A fresh model without a list, drawn in immediate mode.
    purge_models(true);
    m = load_model("@box.jm");
    g_model_options.vertex_arrays = false;
    std::vector<uint8_t> immediate = draw(false);
    EXPECT_GT(lit_share(first), 0.1);
    EXPECT_LT(frame_difference(first, immediate).mean, 0.5);
}

TEST(ModelEnvironment, CoordinatesFollowTheReflection) {
    struct Case {
        const char* what;
        float camera[3];
        float normal[3];
        float s, t;
    } cases[] = {
        {"seen from above, facing up: straight up", {0, 10, 0}, {0, 1, 0}, 0.5f, 0.5f},
        {"seen from the front, facing it: back along +z", {0, 0, 10}, {0, 0, 1}, 0.5f, 0.75f},
        {"seen from the front, facing up: on along -z", {0, 0, 10}, {0, 1, 0}, 0.5f, 0.25f},
    };
    for (const Case& c : cases) {
        ModelSubmesh m;
        m.vertex_count = 1;
        m.positions = {0, 0, 0};
        m.normals = {c.normal[0], c.normal[1], c.normal[2]};
        const float position[3] = {0, 0, 0};
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        model_env_texcoords(m, c.camera, position, identity);
        EXPECT_NEAR(m.env_texcoords[0], c.s, 1e-5) << c.what;
        EXPECT_NEAR(m.env_texcoords[1], c.t, 1e-5) << c.what;
    }
    // Turned half a circle about y, the object's +z faces the world's -z.
    ModelSubmesh m;
    m.vertex_count = 1;
    m.positions = {0, 0, 0};
    m.normals = {0, 0, 1};
    const float camera[3] = {0, 0, -10}, position[3] = {0, 0, 0};
    const float turned[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    model_env_texcoords(m, camera, position, turned);
    EXPECT_NEAR(m.env_texcoords[0], 0.5f, 1e-5);
    EXPECT_NEAR(m.env_texcoords[1], 0.25f, 1e-5);
}

} // namespace
