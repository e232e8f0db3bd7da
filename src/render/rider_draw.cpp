/*
 * Keeps one visual record per rider slot and draws a rider from it. The record holds the part
 * models, the texture groups and a painted number texture. rider_visual_create loads the parts and
 * paints the plate. rider_draw_visual gathers the parts in a fixed order, placed by the rider's
 * ODE bodies, and draws them in a lit pass and then an additive chrome pass with the environment
 * map. Before drawing, the rider body may be leaned back from the handlebar; its stored state is
 * saved first and copied back at the end, so the simulation sees no change.
 */
#include "render/rider_draw.h"

#include "base/messages.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/number_plate.h"
#include "render/shaders.h"
#include "render/texture_manager.h"
#include "sim/pose.h"
#include "sim/rider.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by slot. An entry whose in_use is false counts as having no record.
std::array<RiderVisual, k_max_riders> g_visuals;

// The chest of the rider body and the bar of the fork upper closer than this lean the drawn rider
// back, so that it does not sink into the handlebar on a compressed fork.
constexpr double k_lean_back_reach = 1.25;
// At full weight, this much of the body's z axis is added to its y axis before renormalising. The
// weight is min(1, reach - d): at d = 0.75 it is 0.5, so y gains 0.1875 z.
constexpr double k_lean_back_tilt = 0.375;

// A null or empty name gives null without a warning. A failed load warns and also returns null, so
// that part is skipped when drawing.
Model* load_part(const char* name) {
    if (!name || !name[0]) return nullptr;
    Model* model = load_model(name);
    if (!model) add_messagef("Warning: Can't load %.900s", name);
    return model;
}

// Companion maps are looked for only when shaders are active and the colour texture loaded;
// otherwise they stay 0.
RiderTextures load_textures(const char* name, const Model* model) {
    RiderTextures t;
    if (!name || !name[0]) return t;
    t.colour = load_texture(name);
    if (g_render_choices.shaders_active && t.colour)
        find_companion_textures(name, model ? model_name(model) : "", t.normal_map, t.specular_map);
    return t;
}

const char* or_default(const char* chosen, const char* fallback) {
    return chosen && chosen[0] ? chosen : fallback;
}

// A body's placement: the OpenGL matrix, its rotation (9 floats, column by column) and position.
struct Placement {
    float matrix[16];
    float rotation[9];
    float position[3];
};

// ODE keeps the rotation as a row-major 3x4 matrix (row stride 4). This transposes it into
// column-major order for both the OpenGL matrix and the 9-float rotation, with the translation in
// elements 12 to 14.
Placement placement_of(dBodyID body) {
    Placement p{};
    const dReal* r = dBodyGetRotation(body);
    const dReal* x = dBodyGetPosition(body);
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) {
            p.matrix[c * 4 + row] = float(r[row * 4 + c]);
            p.rotation[c * 3 + row] = float(r[row * 4 + c]);
        }
    for (int k = 0; k < 3; ++k) {
        p.position[k] = float(x[k]);
        p.matrix[12 + k] = float(x[k]);
    }
    p.matrix[15] = 1;
    return p;
}

// Builds the same placement from a rotation that is already column by column, as used for the head
// pose.
Placement placement_of(const float position[3], const float rotation[9]) {
    Placement p{};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            p.matrix[c * 4 + row] = p.rotation[c * 3 + row] = rotation[c * 3 + row];
    for (int k = 0; k < 3; ++k)
        p.matrix[12 + k] = p.position[k] = position[k];
    p.matrix[15] = 1;
    return p;
}

// The pose bones as the separate arrays the skinned draw takes.
struct Bones {
    float centres[k_pose_bones * 3];
    float translations[k_pose_bones * 3];
    float rotations[k_pose_bones * 9];
};

// Bone i goes to offset 3i in the centre and translation arrays and to offset 9i in the rotation
// array.
Bones bones_of(const RiderPose& pose) {
    Bones b{};
    for (int i = 0; i < k_pose_bones; ++i) {
        memcpy(&b.centres[i * 3], pose.bones[i].centre, sizeof(float) * 3);
        memcpy(&b.translations[i * 3], pose.bones[i].translation, sizeof(float) * 3);
        memcpy(&b.rotations[i * 9], pose.bones[i].rotation, sizeof(float) * 9);
    }
    return b;
}

// One part to draw: its model, where it goes, its textures.
struct Part {
    const Model* model = nullptr;
    Placement place{};
    bool skinned = false; // drawn in world coordinates with the pose bones
    const RiderTextures* textures = nullptr;
};

// Does nothing without the multitexture entry point, which leaves unit 0 active.
void active_texture(int unit) {
    if (g_gl.ActiveTextureARB) g_gl.ActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

// Units above 0 are ignored without multitexturing. Unit 0 is made active again afterwards, so
// later binds and draws go to it.
void bind_unit(int unit, unsigned texture) {
    if (unit > 0 && !g_gl.ActiveTextureARB) return;
    active_texture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    active_texture(0);
}

// Binds a texture group for the lit pass and selects its program.
void bind_lit_group(const RiderTextures& t) {
    bind_unit(0, t.colour);
    if (!g_render_choices.shaders_active) {
        use_program(ProgramFixed);
        return;
    }
    bind_unit(1, t.normal_map);
    bind_unit(2, t.specular_map);
    // Both maps select normal and specular lighting, a normal map alone selects the normal-map
    // program, and anything else, including a specular map alone, selects ProgramLit.
    if (t.normal_map && t.specular_map)
        use_program(ProgramNormSpecLit);
    else if (t.normal_map)
        use_program(ProgramNormLit);
    else
        use_program(ProgramLit);
}

// A rigid part multiplies its placement onto the modelview and passes no bones. A skinned part is
// already in world coordinates, so it gets no matrix, an identity rotation and every pose bone.
void draw_part(const Part& part, const Bones& bones, const float camera[3], bool chrome) {
    if (!part.model) return;
    glPushMatrix();
    if (!part.skinned) glMultMatrixf(part.place.matrix);
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float* rotation = part.skinned ? identity : part.place.rotation;
    int count = part.skinned ? k_pose_bones : 0;
    if (chrome)
        draw_model_chrome(part.model, camera, part.place.position, rotation, bones.centres,
                          bones.translations, bones.rotations, count);
    else
        draw_model(part.model, camera, part.place.position, rotation, bones.centres, bones.translations,
                   bones.rotations, count);
    glPopMatrix();
}

// Leans the rider body back while its chest is near the bar; returns whether it changed the body
// (the caller puts the saved pose back).
bool lean_back(const Rider& rider) {
    // Measures the world distance between the chest point on the rider body and the bar point on
    // the fork upper. The lean is a rotation toward the body's z axis, weighted by how far inside
    // k_lean_back_reach that distance falls.
    dBodyID body = rider.bodies[BodyRider];
    dBodyID fork = rider.bodies[BodyForkUpper];
    // The chest and bar points are taken at x = 0, so only their y and z are used. The hip point
    // uses all three components.
    const float* chest = rider.bike.rider_points[1];
    const float* bar = rider.bike.rider_points[5];
    const float* hip = rider.bike.rider_points[3];
    dVector3 c, b, h;
    dBodyGetRelPointPos(body, 0, chest[1], chest[2], c);
    dBodyGetRelPointPos(fork, 0, bar[1], bar[2], b);
    double d = std::sqrt((c[0] - b[0]) * (c[0] - b[0]) + (c[1] - b[1]) * (c[1] - b[1]) +
                         (c[2] - b[2]) * (c[2] - b[2]));
    // A NaN distance fails this test as well, and then no lean is made.
    if (!(d <= k_lean_back_reach)) return false;
    // At d = 1.0 the weight is 0.25. At any d of 0.25 or less it is capped at 1.
    double w = std::min(1.0, k_lean_back_reach - d);
    dBodyGetRelPointPos(body, hip[0], hip[1], hip[2], h);
    const dReal* r = dBodyGetRotation(body);
    // These are the columns of ODE's row-major rotation: the body's x, y and z axes in world
    // space.
    double x[3] = {r[0], r[4], r[8]}, y[3] = {r[1], r[5], r[9]}, z[3] = {r[2], r[6], r[10]};
    double y1[3];
    for (int k = 0; k < 3; ++k)
        y1[k] = y[k] + k_lean_back_tilt * w * z[k];
    double length = std::sqrt(y1[0] * y1[0] + y1[1] * y1[1] + y1[2] * y1[2]);
    if (!(length > 0)) return false;
    for (double& v : y1)
        v /= length;
    // x is kept unchanged; z1 = x × y1 and y2 = z1 × x rebuild a right-handed orthonormal frame
    // around it.
    double z1[3] = {x[1] * y1[2] - x[2] * y1[1], x[2] * y1[0] - x[0] * y1[2], x[0] * y1[1] - x[1] * y1[0]};
    double y2[3] = {z1[1] * x[2] - z1[2] * x[1], z1[2] * x[0] - z1[0] * x[2], z1[0] * x[1] - z1[1] * x[0]};
    // Written back in ODE's row-major 3x4 layout with the axes as columns; the fourth element of
    // each row is 0.
    dMatrix3 leaned = {x[0], y2[0], z1[0], 0, x[1], y2[1], z1[1], 0, x[2], y2[2], z1[2], 0};
    dBodySetRotation(body, leaned);
    // The hip stays where it was.
    dVector3 moved;
    dBodyGetRelPointPos(body, hip[0], hip[1], hip[2], moved);
    const dReal* p = dBodyGetPosition(body);
    // Shifts the body by the hip's old world position minus its new one, so the rotation pivots
    // about the hip.
    dBodySetPosition(body, p[0] + h[0] - moved[0], p[1] + h[1] - moved[1], p[2] + h[2] - moved[2]);
    return true;
}

// A body's position, rotation and quaternion exactly as stored. Setting a pose through ODE
// recomputes the rotation from a renormalised quaternion, which can move the last bits; copying the
// stored values back leaves the simulation's state as it was, bit for bit.
struct SavedBody {
    dReal position[4];
    dReal rotation[12];
    dReal quaternion[4];
};

// Copies the 4 position reals, the 12 reals of the 3x4 rotation and the 4 quaternion reals.
SavedBody save_body(dBodyID body) {
    SavedBody s;
    memcpy(s.position, dBodyGetPosition(body), sizeof s.position);
    memcpy(s.rotation, dBodyGetRotation(body), sizeof s.rotation);
    memcpy(s.quaternion, dBodyGetQuaternion(body), sizeof s.quaternion);
    return s;
}

void restore_body(dBodyID body, const SavedBody& s) {
    // The getters return the body's own storage (the rider body has no collision geometry that
    // would need telling).
    dBodySetPosition(body, s.position[0], s.position[1], s.position[2]);
    // The setter runs first. Then the exact saved arrays overwrite the body's storage, so the
    // rotation and quaternion are restored by copy and never recomputed.
    memcpy(const_cast<dReal*>(dBodyGetPosition(body)), s.position, sizeof s.position);
    memcpy(const_cast<dReal*>(dBodyGetRotation(body)), s.rotation, sizeof s.rotation);
    memcpy(const_cast<dReal*>(dBodyGetQuaternion(body)), s.quaternion, sizeof s.quaternion);
}

} // namespace

// The defaults are written first, so a missing tag or a failed parse keeps them. Each tag is read
// from its first occurrence and independently of the other. Components are clamped to 0 to 1, and
// a non-finite one becomes 0. For example, "[numberforeground:1,0.5,0" gives 255, 127, 0.
void rider_plate_colours(const char* description, uint8_t foreground[3], uint8_t background[3]) {
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    memcpy(background, white, 3);
    memcpy(foreground, black, 3);
    if (!description) return;
    auto read = [&](const char* tag, uint8_t out[3]) {
        const char* at = strstr(description, tag);
        float c[3];
        if (!at || sscanf(at + strlen(tag), "%f,%f,%f", &c[0], &c[1], &c[2]) != 3) return;
        for (int k = 0; k < 3; ++k) {
            float v = std::isfinite(c[k]) ? std::clamp(c[k], 0.0f, 1.0f) : 0.0f;
            out[k] = uint8_t(v * 255);
        }
    };
    read("[numberbackground:", background);
    read("[numberforeground:", foreground);
}

bool rider_visual_create(int slot, const Rider& rider, const char* body_texture, const char* head_texture,
                         const char* bike_texture, const char* wheel_texture) {
    if (slot < 0 || slot >= k_max_riders) return false;
    // Freeing first deletes the number texture of any record being replaced.
    rider_visual_free(slot);
    RiderVisual& v = g_visuals[size_t(slot)];
    const BikeInfo& bike = rider.bike;
    v.frame = load_part(bike.frame_model);
    v.fork_upper = load_part(bike.fork_upper_model);
    v.fork_lower = load_part(bike.fork_lower_model);
    v.swingarm = load_part(bike.swingarm_model);
    v.front_wheel = load_part(bike.front_wheel_model);
    v.rear_wheel = load_part(bike.rear_wheel_model);
    v.body = load_part(bike.body_model);
    // The first-person body is optional: a bike without one shows its ordinary body.
    v.body_first_person = bike.body_model_first_person && bike.body_model_first_person[0]
                              ? load_model(bike.body_model_first_person)
                              : nullptr;
    v.head = load_part(bike.head_model);
    v.side_plates = load_part(bike.side_plates_model);
    v.front_plate = load_part(bike.front_plate_model);
    v.rider_plate = load_part(bike.rider_plate_model);
    const char* bike_name = or_default(bike_texture, bike.bike_texture);
    // Each texture group is looked up with the model of its part, which is used to find the
    // companion maps.
    v.bike = load_textures(bike_name, v.frame);
    v.wheel = load_textures(or_default(wheel_texture, bike.wheel_texture), v.front_wheel);
    v.body_texture = load_textures(or_default(body_texture, bike.body_texture), v.body);
    v.head_texture = load_textures(or_default(head_texture, bike.head_texture), v.head);
    // The plate colours come from the description of the bike's colour texture. Without that
    // texture, the defaults of black on white apply.
    rider_plate_colours(v.bike.colour ? texture_description_of(v.bike.colour) : nullptr, v.number_foreground,
                        v.number_background);
    v.number_texture = make_number_texture(rider.number_text, k_number_plate_size, k_number_plate_size,
                                           v.number_foreground, v.number_background);
    v.in_use = true;
    return true;
}

void rider_visual_free(int slot) {
    if (slot < 0 || slot >= k_max_riders) return;
    RiderVisual& v = g_visuals[size_t(slot)];
    if (v.number_texture) glDeleteTextures(1, &v.number_texture);
    // Only the number texture is deleted here. Resetting the record also clears in_use, so
    // rider_visual returns null for the slot.
    v = RiderVisual{};
}

void rider_visuals_free_all() {
    for (int i = 0; i < k_max_riders; ++i)
        rider_visual_free(i);
}

const RiderVisual* rider_visual(int slot) {
    if (slot < 0 || slot >= k_max_riders || !g_visuals[size_t(slot)].in_use) return nullptr;
    return &g_visuals[size_t(slot)];
}

void rider_draw(int slot, const Rider& rider, RiderViewMode view, const float camera[3],
                unsigned environment_texture, float alpha) {
    if (const RiderVisual* v = rider_visual(slot))
        rider_draw_visual(*v, rider, view, camera, environment_texture, alpha);
}

void rider_draw_visual(const RiderVisual& v, const Rider& rider, RiderViewMode view, const float camera[3],
                       unsigned environment_texture, float alpha) {
    // A rider missing any body is not drawn at all, and nothing is saved or leaned.
    for (dBodyID body : rider.bodies)
        if (!body) return;
    // The drawing may lean the rider body; its exact pose is put back afterwards.
    dBodyID rider_body = rider.bodies[BodyRider];
    // Saved before lean_back, which may rotate and move the body.
    SavedBody saved = save_body(rider_body);
    bool leaned = lean_back(rider);

    const bool outside = view == RiderViewOutside;
    // When the rider is seen from its own eyes and has not crashed, the swingarm and rear wheel
    // are left out.
    const bool own_riding = !outside && rider.crash_counter == 0;
    Bones bones = bones_of(rider_pose(rider));
    HeadPose head = head_pose(rider);
    Placement frame = placement_of(rider.bodies[BodyFrame]);
    Placement fork_upper = placement_of(rider.bodies[BodyForkUpper]);
    Placement body_place = placement_of(rider_body);

    // The parts in drawing order; parts hidden in this view are left empty.
    Part parts[11];
    int n = 0;
    auto add = [&](const Model* model, const Placement& place, const RiderTextures* textures, bool pose) {
        Part& p = parts[n++];
        p.model = model;
        p.place = place;
        p.textures = textures;
        // A part is skinned only when the pose is asked for and the model has bones. A body model
        // without bones is drawn rigidly at the rider body's placement.
        p.skinned = pose && model && model->bone_count > 0;
    };
    // All plates share this one group: the number texture as colour and no companion maps.
    const RiderTextures plate_textures{v.number_texture, 0, 0};
    add(v.frame, frame, &v.bike, false);
    add(v.fork_upper, fork_upper, &v.bike, false);
    add(v.fork_lower, placement_of(rider.bodies[BodyForkLower]), &v.bike, false);
    add(own_riding ? nullptr : v.swingarm, placement_of(rider.bodies[BodySwingarm]), &v.bike, false);
    add(v.front_wheel, placement_of(rider.bodies[BodyFrontWheel]), &v.wheel, false);
    add(own_riding ? nullptr : v.rear_wheel, placement_of(rider.bodies[BodyRearWheel]), &v.wheel, false);
    // Hidden shows no body. First-person shows the first-person body when the bike has one. Every
    // other case, including first-person without one, shows the ordinary body.
    const Model* body = view == RiderViewHidden                               ? nullptr
                        : view == RiderViewFirstPerson && v.body_first_person ? v.body_first_person
                                                                              : v.body;
    add(body, body_place, &v.body_texture, true);
    add(outside ? v.head : nullptr, placement_of(head.position, head.rotation), &v.head_texture, false);
    // The front plate moves with the fork upper and the side plates with the frame. The rider
    // plate is skinned with the rider body.
    add(v.front_plate, fork_upper, &plate_textures, false);
    add(v.side_plates, frame, &plate_textures, false);
    add(outside ? v.rider_plate : nullptr, body_place, &plate_textures, true);

    // Lit pass.
    const float white[4] = {1, 1, 1, alpha};
    // A white material carrying alpha, with the texture modulating it, lets alpha scale every
    // part's opacity.
    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, alpha);
    // Groups are compared by pointer, so consecutive parts that share v.bike or the plate group
    // bind only once.
    const RiderTextures* bound = nullptr;
    for (int i = 0; i < n; ++i) {
        const Part& p = parts[i];
        if (!p.model) continue;
        if (p.textures != bound) {
            bind_lit_group(*p.textures);
            bound = p.textures;
        }
        draw_part(p, bones, camera, false);
    }

    // Chrome pass: the environment map added over the chrome submeshes. A faded rider has none: added
    // light would show through it undimmed.
    if (environment_texture && alpha >= 1) {
        glDisable(GL_LIGHTING);
        // The environment map is added on top of the lit pass.
        glBlendFunc(GL_ONE, GL_ONE);
        // The specular unit is cleared, and the environment map takes unit 0. With shaders, unit 1
        // is rebound to each group's normal map below.
        bind_unit(2, 0);
        bind_unit(0, environment_texture);
        bound = nullptr;
        for (int i = 0; i < n; ++i) {
            const Part& p = parts[i];
            if (!model_wants_chrome(p.model)) continue;
            if (p.textures != bound) {
                bound = p.textures;
                if (g_render_choices.shaders_active) {
                    bind_unit(1, p.textures->normal_map);
                    use_program(p.textures->normal_map ? ProgramNormEnv : ProgramEnv);
                }
            }
            draw_part(p, bones, camera, true);
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    // Resets the program, all three texture units and lighting, so later drawing starts from
    // fixed-function with no textures bound.
    use_program(ProgramFixed);
    bind_unit(2, 0);
    bind_unit(1, 0);
    bind_unit(0, 0);
    glDisable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
    // The material was given the rider's alpha; a faded draw puts it back to opaque for later lit
    // drawing.
    if (alpha < 1) {
        const float opaque[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, opaque);
    }
    // Only a leaned body needs restoring; otherwise it was never written.
    if (leaned) restore_body(rider_body, saved);
}

void rider_visuals_reset() {
    // Makes no OpenGL calls, so the number textures are dropped without being deleted.
    for (RiderVisual& v : g_visuals)
        v = RiderVisual{};
}
