// The HUD over a race on the shipped tarnwick, drawn offscreen with the shipped pictures and font:
// the riding HUD with the intro, pitboard, lapping warning, map and suspension graph, then the
// broadcast ticker with its lap flag, and the chat view; each against a reference picture and
// written as a preview.
#include "base/messages.h"
#include "race/identity.h"
#include "race/race.h"
#include "race/race_order.h"
#include "race/race_reset.h"
#include "race/results.h"
#include "race/timing.h"
#include "render/font.h"
#include "render/projection.h"
#include "render/render_fixture.h"
#include "render/track_hooks_install.h"
#include "sim/object_contacts.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/shapes.h"
#include "track/lap_marks.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"
#include "ui/chat.h"
#include "ui/console.h"
#include "ui/hud.h"

#include <GL/gl.h>

#include <cmath>

namespace {

struct HudPicture : RenderTest {
    RaceSetupContext context;

    void SetUp() override {
        RenderTest::SetUp();
        use_shipped_data();
        load_fonts();
        track_state_reset();
        track_hooks_reset();
        shape_cache_reset();
        sim_install_track_hooks();
        render_install_track_hooks();
        race_state_reset();
        race_setup_state_reset();
        hud_reset();
        chat_reset();
        console_reset();
        ASSERT_TRUE(world_create());
        context.wanted_track = "tracks/tarnwick";
        context.track_options.longname = "Tarnwick";
        Lineup l{};
        for (int i = 0; i < 8; ++i)
            l.codes[i] = LineupRobot;
        RaceResetRequest request;
        request.lineup = &l;
        request.laps = 5;
        ASSERT_EQ(race_reset(request, context), 1);
        ASSERT_NE(g_track_objects.map.texture, 0);
    }
    void TearDown() override {
        race_free_riders(true);
        track_state_reset();
        world_destroy();
        track_hooks_reset();
        shape_cache_reset();
        race_state_reset();
        race_setup_state_reset();
        hud_reset();
        chat_reset();
        messages_clear();
        RenderTest::TearDown();
    }

    // Gives the riders marks as if the race had run for a while: slot 0 leads on its fourth lap,
    // slot 3 follows 1.2 s behind, slot 5 is about to be lapped by the leader 2 s behind it.
    void race_under_way() {
        LapLayout lay = lap_layout(g_track_objects.gates);
        ASSERT_TRUE(lap_layout_valid(lay));
        auto give = [&](int slot, int marks, int32_t start, int32_t step, int32_t shift) {
            RiderTiming& t = g_slots[size_t(slot)].rider->timing;
            timing_set_marks_passed(t, 0);
            for (int m = 0; m < marks; ++m)
                timing_set_mark_tick(t, m, start + step * m + shift);
            timing_set_marks_passed(t, marks);
        };
        int32_t drop = g_world.gate_drop_tick;
        int32_t step = 83 * 128 / lay.per_lap;  // an 83 s lap
        int lead = lay.first + 3 * lay.per_lap; // three laps and more done
        for (int slot = 0; slot < 8; ++slot)
            give(slot, lead - slot / 2, drop + 100, step, 40 * slot);
        give(3, lead, drop + 100, step, 154); // 1.2 s behind slot 0 at the same mark
        // Slot 5 a lap down: at the gate of the leader's latest mark 2 s before the leader.
        give(5, lead - lay.per_lap, drop + 100, step, 0);
        RiderTiming& lapped = g_slots[5].rider->timing;
        int32_t leader_last = timing_mark_tick(g_slots[0].rider->timing, lead - 1);
        timing_set_mark_tick(lapped, lead - lay.per_lap - 1, leader_last - 256);
        g_world.clock = leader_last + 300;
        race_order_rebuild();
        for (int slot = 0; slot < 8; ++slot) {
            identity_set(g_identities[slot].name, k_identity_name,
                         (const char*[]){"Tovrik", "Hannelore", "Ostrander", "Bellamy", "Quist", "Marlowe",
                                         "Ferrand", "Idris"}[slot]);
        }
    }

    HudFrame frame_record() const {
        HudFrame f;
        projection_extents(k_width, k_height, 110, f.half_width, f.half_height);
        set_projection(k_width, k_height, 110, 0.25, 5000);
        f.global_clock = 7.25;
        f.map_scale = 1;
        f.draw_fps = true;
        f.draw_time = true;
        return f;
    }

    void background() {
        glClearColor(0.35f, 0.45f, 0.55f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void check(const char* name) {
        std::vector<uint8_t> rgb = frame();
        write_preview(name, rgb, k_width, k_height);
        EXPECT_TRUE(matches_reference(name, rgb, k_width, k_height, 3.0, 0.02));
    }
};

TEST_F(HudPicture, RidingHudOverARace) {
    race_under_way();
    g_hud.suspension_graph = true;
    for (int i = 0; i < 600; ++i)
        hud_sample_graph(5);
    add_message("Keyframe added");
    add_message("fov set");
    double longest = 1.0 / 60, shortest = 1.0 / 70;
    HudFrame f = frame_record();
    f.longest_advance = &longest;
    f.shortest_advance = &shortest;
    background();
    hud_draw_riding(f, 5);
    hud_draw_overlay(f, 5);
    EXPECT_EQ(longest, 0) << "the overlay starts the next frame's extremes afresh";
    EXPECT_EQ(shortest, 1);
    check("hud-riding");
}

TEST_F(HudPicture, IntroAtTheStart) {
    g_world.clock = 64; // half a second in
    HudFrame f = frame_record();
    background();
    hud_draw_riding(f, 0);
    check("hud-intro");
}

TEST_F(HudPicture, BroadcastTickerAndLapFlag) {
    race_under_way();
    HudFrame f = frame_record();
    background();
    hud_draw_broadcast(f);
    hud_draw_paused(f);
    check("hud-broadcast");
}

TEST_F(HudPicture, ChatView) {
    for (int i = 0; i < 60; ++i)
        add_messagef("Message line %d", i);
    for (const char* c = "/fov 95"; *c; ++c)
        chat_key(*c, 0);
    HudFrame f = frame_record();
    background();
    hud_draw_overlay(f, -1);
    chat_draw(f.half_width, f.half_height);
    check("hud-chat");
}

} // namespace
