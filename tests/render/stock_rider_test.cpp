// The shipped bike and rider drawn by the renderer: a reference picture guards the drawing, and
// previews from the side and from three-quarters in front are written for people to look at.
#include "render/rider_draw.h"

#include "base/messages.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/render_fixture.h"
#include "render/shaders.h"
#include "sim/physics_world.h"
#include "sim/rider.h"

#include <GL/gl.h>

namespace {

struct StockRider : RenderTest {
    Rider* rider = nullptr;

    void SetUp() override {
        RenderTest::SetUp();
        use_shipped_data();
        ASSERT_TRUE(world_create());
        rider = rider_create("450sxf(2016)", 1, "27", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(rider, nullptr);
        // Bars a little turned and the throttle open, as a rider leaving the gate.
        rider->throttle = 0.6f;
        dMatrix3 turn;
        dRFromAxisAndAngle(turn, 0, 1, 0, 0.15);
        dBodySetRotation(rider->bodies[BodyForkUpper], turn);
    }
    void TearDown() override {
        rider_destroy(rider);
        world_destroy();
        RenderTest::TearDown();
    }
    // A field and a sky around the rider, lit by a low sun.
    std::vector<uint8_t> draw(const float eye[3], const float target[3], RiderViewMode view) {
        set_camera(eye, target, 40, k_width, k_height);
        glClearColor(0.55f, 0.7f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_test_light(0.45f, 0.8f, 0.6f);
        glDisable(GL_TEXTURE_2D);
        glColor4f(0.35f, 0.42f, 0.25f, 1);
        glBegin(GL_QUADS);
        glVertex3f(-40, 0, -40);
        glVertex3f(-40, 0, 40);
        glVertex3f(40, 0, 40);
        glVertex3f(40, 0, -40);
        glEnd();
        rider_draw(0, *rider, view, eye, 0);
        return frame();
    }
};

TEST_F(StockRider, DrawsTheBikeAndRider) {
    ASSERT_TRUE(build_programs()) << "the test needs the shader programs";
    g_render_choices.shaders_active = true;
    load_fonts();
    messages_clear();
    ASSERT_TRUE(rider_visual_create(0, *rider, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(message_line(0)[0], 0) << message_line(0);
    const RiderVisual* v = rider_visual(0);
    ASSERT_NE(v, nullptr);
    for (const Model* m :
         {v->frame, v->fork_upper, v->fork_lower, v->swingarm, v->front_wheel, v->rear_wheel, v->body,
          v->body_first_person, v->head, v->side_plates, v->front_plate, v->rider_plate})
        ASSERT_NE(m, nullptr);
    EXPECT_EQ(v->body->bone_count, 9);
    EXPECT_NE(v->frame->lod_next, nullptr) << "the frame has coarser levels";
    for (const RiderTextures* t : {&v->bike, &v->wheel, &v->body_texture, &v->head_texture}) {
        EXPECT_NE(t->colour, 0u);
        EXPECT_NE(t->normal_map, 0u);
    }
    EXPECT_NE(v->number_texture, 0u);

    const float side_eye[3] = {13, 3.8f, 3.6f}, side_target[3] = {0, 3.3f, 3.6f};
    const float front_eye[3] = {-7.5f, 5.5f, -6.5f}, front_target[3] = {0, 3.1f, 3.4f};
    std::vector<uint8_t> side = draw(side_eye, side_target, RiderViewOutside);
    std::vector<uint8_t> front = draw(front_eye, front_target, RiderViewOutside);
    write_preview("bike-rider-side", side, k_width, k_height);
    write_preview("bike-rider-front", front, k_width, k_height);
    const float back_eye[3] = {5, 6.5f, 14}, back_target[3] = {0, 3.5f, 4};
    write_preview("bike-rider-back", draw(back_eye, back_target, RiderViewOutside), k_width, k_height);
    matches_reference("bike-rider-side", side, k_width, k_height, 1.5, 0.01);
    matches_reference("bike-rider-front", front, k_width, k_height, 1.5, 0.01);

    // Without shader programs the processor skins the rider into the same place.
    g_render_choices.shaders_active = false;
    std::vector<uint8_t> fixed = draw(side_eye, side_target, RiderViewOutside);
    write_preview("bike-rider-side-fixed", fixed, k_width, k_height);
    EXPECT_LT(frame_difference(side, fixed).far_share, 0.05);
}

} // namespace
