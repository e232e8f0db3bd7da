/*
 * Tests how a rider and its bike are drawn by writing tiny model files whose triangle counts are
 * distinct powers of two, so the triangle total of one draw tells exactly which parts were drawn.
 * The fixture creates the physics world and a rider, then writes every part and texture the bike
 * names into the data folder; each test builds the rider visual and counts triangles around a
 * single rider_draw. Other checks cover missing parts, the restored body poses and the plate
 * colours read from texture tags.
 */
#include "render/rider_draw.h"

#include "base/messages.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/model_fixtures.h"
#include "render/render_fixture.h"
#include "render/shaders.h"
#include "sim/physics_world.h"
#include "sim/rider.h"

#include <GL/gl.h>

#include <cstring>

namespace {

// Scans the ring from slot 0 and stops at the first empty line, so it only finds lines stored
// before any empty slot; a substring match anywhere in a line counts.
bool message_shown(const char* part) {
    for (int i = 0; i < k_message_ring_size; ++i) {
        const char* line = message_line(i);
        if (!line[0]) return false;
        if (strstr(line, part)) return true;
    }
    return false;
}

// A part of `count` triangles (one small triangle repeated), skinned to bone 8 of 9 when asked.
std::string part_with_triangles(int count, bool skinned) {
    JmPart p;
    JmVertex a, b, c;
    // The three corners are set apart only by these coordinates, giving one small triangle in the
    // x-y plane.
    a.p[0] = 0, b.p[0] = 0.1f, c.p[1] = 0.1f;
    for (JmVertex* v : {&a, &b, &c})
        if (skinned) v->weights = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    p.vertices = {a, b, c};
    // Every repetition reuses vertices 0, 1 and 2, so a count of 64 gives 64 triangles over the
    // same three vertices.
    for (int i = 0; i < count; ++i)
        p.triangles.insert(p.triangles.end(), {0, 1, 2});
    return jm_text({p}, skinned ? 9 : 0);
}

struct RiderParts : RenderTest {
    Rider* rider = nullptr;
    // Each part has its own power of two of triangles, so a triangle count names the parts drawn.
    struct PartFile {
        const char* (*name)(const BikeInfo&);
        int triangles;
        bool skinned;
    };
    // Because each value is a distinct power of two, every set of parts has its own sum; for
    // example 1 + 2 + 4 + 16 + 512 + 1024 = 1559 can only be the parts every view draws.
    static constexpr int k_frame = 1, k_fork_upper = 2, k_fork_lower = 4, k_swingarm = 8, k_front_wheel = 16,
                         k_rear_wheel = 32, k_body = 64, k_first_person = 128, k_head = 256,
                         k_side_plates = 512, k_front_plate = 1024, k_rider_plate = 2048;

    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(world_create());
        rider = rider_create("450sxf(2016)", 1, "42", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(rider, nullptr);
        const BikeInfo& b = rider->bike;
        const std::pair<const char*, int> parts[] = {
            {b.frame_model, k_frame},
            {b.fork_upper_model, k_fork_upper},
            {b.fork_lower_model, k_fork_lower},
            {b.swingarm_model, k_swingarm},
            {b.front_wheel_model, k_front_wheel},
            {b.rear_wheel_model, k_rear_wheel},
            {b.body_model, k_body},
            {b.body_model_first_person, k_first_person},
            {b.head_model, k_head},
            {b.side_plates_model, k_side_plates},
            {b.front_plate_model, k_front_plate},
            {b.rider_plate_model, k_rider_plate},
        };
        for (auto [name, triangles] : parts) {
            // Only these three parts are bound to bones.
            bool skinned = triangles == k_body || triangles == k_first_person || triangles == k_rider_plate;
            // Adding 1 skips the name's first character, the '@' seen in "@helmet.jm", so the path
            // is relative to the data root.
            write_file(home.data_root() + (name + 1), part_with_triangles(triangles, skinned));
        }
        for (const char* texture : {b.bike_texture, b.wheel_texture, b.body_texture, b.head_texture})
            write_file(home.data_root() + (texture + 1), "P6\n1 1\n255\n\x80\x80\x80");
    }
    void TearDown() override {
        rider_destroy(rider);
        world_destroy();
        RenderTest::TearDown();
    }
    long long triangles_drawn(RiderViewMode view) {
        // The counters are reset first, so the result covers this one draw only.
        model_draw_counts_reset();
        const float camera[3] = {10, 5, 4};
        rider_draw(0, *rider, view, camera, 0);
        return g_model_draw_counts.triangles;
    }
};

TEST_F(RiderParts, EachViewDrawsItsParts) {
    ASSERT_TRUE(rider_visual_create(0, *rider, nullptr, nullptr, nullptr, nullptr));
    const int always = k_frame + k_fork_upper + k_fork_lower + k_front_wheel + k_side_plates + k_front_plate;
    // Swingarm and rear wheel appear only from outside or while crashed.
    const int behind = k_swingarm + k_rear_wheel;
    struct Case {
        const char* what;
        RiderViewMode view;
        int crash_counter;
        long long triangles;
    } cases[] = {
        {"from outside", RiderViewOutside, 0, always + behind + k_body + k_head + k_rider_plate},
        {"own view, rider hidden", RiderViewHidden, 0, always},
        {"own view, first-person body", RiderViewFirstPerson, 0, always + k_first_person},
        {"own view while crashed", RiderViewFirstPerson, 5, always + behind + k_first_person},
        {"hidden while crashed", RiderViewHidden, 5, always + behind},
    };
    for (const Case& c : cases) {
        rider->crash_counter = c.crash_counter;
        EXPECT_EQ(triangles_drawn(c.view), c.triangles) << c.what;
    }
    rider->crash_counter = 0;
    // Two draws in a row must give the same total, so a draw leaves no state that changes the next
    // one.
    EXPECT_EQ(triangles_drawn(RiderViewOutside), triangles_drawn(RiderViewOutside))
        << "drawing changes nothing";
}

TEST_F(RiderParts, WithoutAFirstPersonBodyTheOwnViewShowsTheBody) {
    // The file is removed before the visual is created, so the visual has no first-person body;
    // the own view then draws the full body, 1559 + 64 = 1623.
    remove((home.data_root() + (rider->bike.body_model_first_person + 1)).c_str());
    ASSERT_TRUE(rider_visual_create(0, *rider, nullptr, nullptr, nullptr, nullptr));
    const int always = k_frame + k_fork_upper + k_fork_lower + k_front_wheel + k_side_plates + k_front_plate;
    EXPECT_EQ(triangles_drawn(RiderViewFirstPerson), always + k_body);
}

TEST_F(RiderParts, AMissingPartIsReportedAndLeftOut) {
    remove((home.data_root() + (rider->bike.head_model + 1)).c_str());
    ASSERT_TRUE(rider_visual_create(0, *rider, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(message_shown("Warning: Can't load @helmet.jm"));
    const int all = k_frame + k_fork_upper + k_fork_lower + k_swingarm + k_front_wheel + k_rear_wheel +
                    k_body + k_side_plates + k_front_plate + k_rider_plate;
    EXPECT_EQ(triangles_drawn(RiderViewOutside), all);
    // Only slot 0 was created, so slot 1 stays empty, and freeing slot 0 empties it too.
    EXPECT_EQ(rider_visual(1), nullptr);
    rider_visual_free(0);
    EXPECT_EQ(rider_visual(0), nullptr);
    // k_max_riders is one past the last slot, so creation is refused.
    EXPECT_FALSE(rider_visual_create(k_max_riders, *rider, nullptr, nullptr, nullptr, nullptr));
}

// The drawing leans the rider body back over the bar and puts it back exactly: the simulation
// never sees it.
TEST_F(RiderParts, DrawingLeavesTheBodiesAsTheyWere) {
    ASSERT_TRUE(rider_visual_create(0, *rider, nullptr, nullptr, nullptr, nullptr));
    // Turn and move the rider so that its rotation is no simple matrix.
    rider_rotate(*rider, 0.3, 1, 0.2, 0.7);
    rider_translate(*rider, 3.25, 0.5, -7.125);
    struct Saved {
        dReal position[4], rotation[12], quaternion[4];
    } before[k_rider_bodies], after[k_rider_bodies];
    auto save = [&](Saved* out) {
        for (int i = 0; i < k_rider_bodies; ++i) {
            memcpy(out[i].position, dBodyGetPosition(rider->bodies[i]), sizeof out[i].position);
            memcpy(out[i].rotation, dBodyGetRotation(rider->bodies[i]), sizeof out[i].rotation);
            memcpy(out[i].quaternion, dBodyGetQuaternion(rider->bodies[i]), sizeof out[i].quaternion);
        }
    };
    save(before);
    for (RiderViewMode view : {RiderViewOutside, RiderViewHidden, RiderViewFirstPerson})
        triangles_drawn(view);
    save(after);
    for (int i = 0; i < k_rider_bodies; ++i) {
        // Only x, y and z are compared, while rotation and quaternion are compared in full; memcmp
        // demands identical bits, so even a rounding change left by drawing fails.
        EXPECT_EQ(memcmp(before[i].position, after[i].position, sizeof(dReal) * 3), 0) << "body " << i;
        EXPECT_EQ(memcmp(before[i].rotation, after[i].rotation, sizeof before[i].rotation), 0)
            << "body " << i;
        EXPECT_EQ(memcmp(before[i].quaternion, after[i].quaternion, sizeof before[i].quaternion), 0)
            << "body " << i;
    }
}

TEST(RiderPlate, ColoursComeFromTheBikeTexturesTags) {
    struct Case {
        const char* description;
        uint8_t foreground[3], background[3];
    } cases[] = {
        {nullptr, {0, 0, 0}, {255, 255, 255}},
        {"", {0, 0, 0}, {255, 255, 255}},
        {"[numberbackground:0,0,0.5][numberforeground:1,1,0]", {255, 255, 0}, {0, 0, 127}},
        {"x[numberforeground:2,-1,0.5]", {255, 0, 127}, {255, 255, 255}},
        {"[numberbackground:0.5,0.5]", {0, 0, 0}, {255, 255, 255}}, // incomplete: the default stays
    };
    // Channels are scaled by 255, truncated and clamped: 0.5 gives 127, 2 gives 255 and -1 gives
    // 0. A missing or empty description, or a tag with fewer than three values, keeps the
    // black-on-white default.
    for (const Case& c : cases) {
        uint8_t fg[3], bg[3];
        rider_plate_colours(c.description, fg, bg);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(fg[k], c.foreground[k]) << (c.description ? c.description : "null");
            EXPECT_EQ(bg[k], c.background[k]) << (c.description ? c.description : "null");
        }
    }
}

} // namespace
