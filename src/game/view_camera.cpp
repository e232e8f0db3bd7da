/*
 * Builds each frame's camera for the current view mode, then hands it to the scene drawer. The
 * camera comes from the viewed rider's physics bodies, the orbit settings, a console keyframe
 * camera, or the track's cameras. Track cameras are copied into steerable AngleCamera values and
 * rebuilt only when the track load count or the camera count changes. The television choice
 * remembers the slot and mark it last acted on, so it switches only on a new mark;
 * track_cameras_sync and view_camera_reset clear that memory.
 */
#include "game/view_camera.h"

#include "game/command_line.h"
#include "game/settings.h"
#include "race/race_replay.h"
#include "race/race_reset.h"
#include "race/timing.h"
#include "render/camera.h"
#include "render/scene.h"
#include "sim/rider.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_objects.h"
#include "ui/console.h"

#include <cstdio>
#include <vector>

namespace {

// The steerable copies of the loaded track's cameras, and the track they were made for.
std::vector<AngleCamera> g_track_angle_cameras;
int g_cameras_track_loads = -1;
// -1 never equals a count, which is at least 0, so the first sync always rebuilds.
int g_cameras_count = -1;

// The last mark the television choice acted on, per viewed rider.
int g_tv_slot = -1;
int g_tv_marks = -1;

// Null for an out-of-range slot, an empty slot, or a rider with any missing body, so callers can
// read every body without checks.
Rider* slot_rider(int slot) {
    if (slot < 0 || slot >= k_max_riders) return nullptr;
    Rider* r = g_slots[size_t(slot)].rider;
    if (!r) return nullptr;
    for (dBodyID body : r->bodies)
        if (!body) return nullptr;
    return r;
}

void body_rotation_rows(dBodyID body, double out[9]) {
    // Copies the 3 x 3 part row by row, skipping each row's fourth entry.
    const dReal* r = dBodyGetRotation(body); // 3 rows of 4
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            out[row * 3 + c] = double(r[row * 4 + c]);
}

} // namespace

void rider_eyes_camera(const Rider& rider, double eye_height, double tilt_degrees, FrameCamera& camera) {
    dBodyID body = rider.bodies[BodyRider];
    const dReal* p = dBodyGetPosition(body);
    const double position[3] = {double(p[0]), double(p[1]), double(p[2])};
    double rotation[9];
    body_rotation_rows(body, rotation);
    rider_camera_pose(position, rotation, eye_height, tilt_degrees, camera.position, camera.rotation);
}

void orbit_view_camera(const Rider& rider, const OrbitViewSettings& s, FrameCamera& camera) {
    dBodyID frame = rider.bodies[BodyFrame];
    dVector3 target;
    // Turns the look-at point from frame body coordinates into world coordinates.
    dBodyGetRelPointPos(frame, s.centre[0], s.centre[1], s.centre[2], target);
    double rotation[9];
    body_rotation_rows(frame, rotation);
    const dReal* v = dBodyGetLinearVel(frame);
    OrbitCameraInput in;
    for (int k = 0; k < 3; ++k) {
        in.target[k] = double(target[k]);
        // Forward is the negated third column of the rotation, the body's -z axis.
        in.body_forward[k] = -rotation[k * 3 + 2];
        in.velocity[k] = double(v[k]);
    }
    in.chase = s.chase;
    in.rigid = s.rigid;
    in.distance = s.distance;
    in.height = s.height;
    in.orbit_yaw = s.orbit_yaw;
    orbit_camera_position(in, &g_terrain, camera.position);
    camera_rotation_looking_at(camera.position, in.target, camera.rotation);
}

void rider_frame_motion(const Rider& rider, double position[3], double velocity[3]) {
    const dReal* p = dBodyGetPosition(rider.bodies[BodyFrame]);
    const dReal* v = dBodyGetLinearVel(rider.bodies[BodyFrame]);
    for (int k = 0; k < 3; ++k) {
        position[k] = double(p[k]);
        velocity[k] = double(v[k]);
    }
}

void track_cameras_sync() {
    const TrackArray<TrackCamera>& list = g_track_objects.cameras;
    // A negative count is treated as 0.
    int count = list.count > 0 ? list.count : 0;
    // Unchanged track loads and camera count keep the copies, along with any steering done on
    // them.
    if (g_cameras_track_loads == g_race_setup.track_loads && g_cameras_count == count) return;
    g_cameras_track_loads = g_race_setup.track_loads;
    g_cameras_count = count;
    g_track_angle_cameras.assign(size_t(count), AngleCamera{});
    for (int i = 0; i < count; ++i) {
        AngleCamera& c = g_track_angle_cameras[size_t(i)];
        c.position[0] = list[i].x;
        c.position[1] = list[i].y;
        c.position[2] = list[i].z;
        c.fov = list[i].fov;
        c.auto_fov_size = list[i].auto_fov_size;
    }
    g_loop.track_camera_count = count;
    // The selection is clamped: camera 4 on a new track with 3 cameras becomes 2, and with none it
    // becomes -1, the free camera.
    if (g_loop.track_camera >= count) g_loop.track_camera = count - 1;
    // Forgets the last mark acted on, so the next follow call picks again.
    g_tv_slot = -1;
    g_tv_marks = -1;
}

AngleCamera& track_camera_in_use() {
    int i = g_loop.track_camera;
    if (i >= 0 && i < int(g_track_angle_cameras.size())) return g_track_angle_cameras[size_t(i)];
    // Any index outside the copies, including -1, gives the free camera.
    return g_loop.free_camera;
}

int track_camera_for_rider(const Rider& rider) {
    int passed = rider.timing.marks_passed;
    if (passed <= 0) return -1;
    // The latest mark is index passed - 1, so with 3 marks passed, mark 2's checkpoint is used.
    int checkpoint = lap_mark_checkpoint(g_track_objects.gates, passed - 1);
    if (checkpoint < 0 || checkpoint >= k_max_checkpoints) return -1;
    int camera = g_track_objects.camera_for_checkpoint[checkpoint];
    return camera >= 0 && camera < int(g_track_angle_cameras.size()) ? camera : -1;
}

void track_camera_follow_checkpoints() {
    if (g_loop.track_camera < 0) return; // the free camera stays where the player flies it
    const Rider* rider = slot_rider(g_viewed_slot);
    if (!rider) return;
    // Only a new mark switches: a camera picked by hand keeps the picture until the rider reaches the
    // next checkpoint.
    int passed = rider->timing.marks_passed;
    // The same slot at the same mark count returns, which keeps a camera picked by hand.
    if (g_tv_slot == g_viewed_slot && g_tv_marks == passed) return;
    g_tv_slot = g_viewed_slot;
    g_tv_marks = passed;
    int camera = track_camera_for_rider(*rider);
    // switched is raised only when the camera really changes.
    if (camera >= 0 && camera != g_loop.track_camera) {
        g_loop.track_camera = camera;
        g_loop.track_camera_switched = true;
    }
}

bool frame_camera(FrameCamera& camera) {
    // Starts from the defaults, so fields a view does not set stay at their defaults.
    camera = FrameCamera{};
    camera.fov = g_settings.fov;
    const Rider* viewed = slot_rider(g_viewed_slot);
    switch (g_loop.view) {
    case RiderView: {
        if (!viewed) return false;
        rider_eyes_camera(*viewed, g_settings.first_person_height, g_settings.first_person_angle, camera);
        camera.own_slot = g_viewed_slot;
        camera.followed = g_viewed_slot;
        if (g_launch.print_orientation) {
            double rotation[9];
            body_rotation_rows(viewed->bodies[BodyRider], rotation);
            // Prints the tick time, the eye position, and the first and third columns of the rider
            // body's rotation.
            std::printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n",
                        g_world.clock * k_tick_length, camera.position[0], camera.position[1],
                        camera.position[2], rotation[0], rotation[3], rotation[6], rotation[2], rotation[5],
                        rotation[8]);
        }
        return true;
    }
    case OrbitView: {
        if (!viewed) return false;
        OrbitViewSettings s;
        // Only a Local slot gets the chase camera with the third-person distance and height; other
        // riders use the loop's orbit distance, height and yaw.
        s.chase = g_slots[size_t(g_viewed_slot)].kind == Local;
        s.rigid = g_settings.rigid_camera == ChoiceYes;
        s.distance = s.chase ? g_settings.third_person_distance : g_loop.orbit_distance;
        s.height = s.chase ? g_settings.third_person_height : g_loop.orbit_height;
        s.orbit_yaw = g_loop.orbit_yaw;
        for (int k = 0; k < 3; ++k)
            s.centre[k] = g_launch.chase_center[k];
        orbit_view_camera(*viewed, s, camera);
        camera.followed = g_viewed_slot;
        return true;
    }
    case TrackCameraView: {
        // The keyframe camera takes precedence while it is on and has keyframes.
        CameraPose pose;
        if (console_keyframe_camera(g_world.clock, pose)) {
            for (int k = 0; k < 3; ++k)
                camera.position[k] = pose.position[k];
            for (int k = 0; k < 9; ++k)
                camera.rotation[k] = pose.rotation[k];
            camera.fov = pose.fov;
            camera.followed = viewed ? g_viewed_slot : -1;
            return true;
        }
        track_cameras_sync();
        const AngleCamera& c = track_camera_in_use();
        for (int k = 0; k < 3; ++k)
            camera.position[k] = c.position[k];
        camera_rotation_from_angles(c.yaw, c.pitch, camera.rotation);
        // A track camera field of view of 0 or less falls back to the setting.
        camera.fov = c.fov > 0 ? c.fov : g_settings.fov;
        camera.followed = viewed ? g_viewed_slot : -1;
        return true;
    }
    case EditorView:
    case NoTrackView:
        break;
    }
    // The editor and no-track views have no scene camera.
    return false;
}

bool draw_view(int width, int height) {
    FrameCamera camera;
    // Without a camera, the scene options are left as they were and nothing is drawn.
    if (!frame_camera(camera)) return false;
    SceneOptions& o = g_scene_options;
    o.width = width;
    o.height = height;
    o.fov = camera.fov;
    o.flat_shading = g_launch.flat_shading;
    o.hide_rider = g_settings.hide_rider == ChoiceYes;
    o.model_detail = g_settings.model_detail;
    o.billboard_lookahead = g_settings.billboard_optimize_lookahead;
    o.lens_flares = g_settings.lens_flare == ChoiceYes;
    o.ghost_fade_distance = g_settings.ghost_fade_distance;
    // A function pointer, handed over as the scene's rider-hiding test.
    o.rider_hidden = rider_hidden;
    o.online = g_loop.online;
    draw_scene(camera.position, camera.rotation, camera.own_slot, camera.followed);
    return true;
}

void view_camera_reset() {
    // Clears the copies and every remembered value, so the next sync rebuilds and the next follow
    // picks afresh.
    g_track_angle_cameras.clear();
    g_cameras_track_loads = -1;
    g_cameras_count = -1;
    g_tv_slot = -1;
    g_tv_marks = -1;
}
