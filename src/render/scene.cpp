/*
 * Draws one frame of the 3-D scene in a fixed order: projection and camera, sky, fog and lights,
 * terrain, shade discs under riders, whole riders, statues, billboards, faded riders and lens
 * flares. g_scene_pass_done is called after each stage, and g_scene_stats is tallied along the
 * way. Rider visibility is worked out once per frame and shared by the shade pass and both rider
 * passes. A replayed rider that fades near the followed one is therefore blended after the
 * billboards. Statues get a lit pass and an additive chrome pass, and they turn to face a nearby
 * camera.
 */
#include "render/scene.h"

#include "render/billboard_draw.h"
#include "render/camera.h"
#include "render/gl_caps.h"
#include "render/lens_flares.h"
#include "render/model_draw.h"
#include "render/projection.h"
#include "render/rider_draw.h"
#include "render/shaders.h"
#include "render/sky.h"
#include "render/terrain_renderer.h"
#include "render/texture_manager.h"
#include "sim/rider.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <GL/gl.h>

#include <cmath>

SceneOptions g_scene_options;
SceneStats g_scene_stats;
void (*g_scene_pass_done)(ScenePass pass) = nullptr;

namespace {

// The billboard order is kept between frames so that sorting allocates only when a track has more
// billboards than any before.
BillboardOrder g_billboard_order;

// A blob of shade under each rider on the ground: this many rim points, this radius (ft) and
// darkness (alpha of black).
constexpr int k_shadow_rim = 12;
// The shade ellipse is this wide across the bike. Along the bike it reaches half the wheelbase
// plus half this.
constexpr double k_shadow_radius = 2.25;
constexpr double k_shadow_darkness = 0.35;
// The shade is drawn at the ground, pulled towards the camera in depth so that it never fights it.
constexpr float k_shadow_offset_factor = -1, k_shadow_offset_units = -4;
// A rider higher above the ground than this casts no shade (it is in the air).
constexpr double k_shadow_max_height = 12;

void pass_done(ScenePass pass) {
    if (g_scene_pass_done) g_scene_pass_done(pass);
}

void body_position(dBodyID body, double out[3]) {
    const dReal* p = dBodyGetPosition(body);
    for (int k = 0; k < 3; ++k)
        out[k] = double(p[k]);
}

// A rider is drawable only when every one of its bodies exists.
bool rider_drawable(const Rider& rider) {
    for (dBodyID body : rider.bodies)
        if (!body) return false;
    return true;
}

// Each slot's visibility this frame: 0 not drawn, below 1 faded, 1 drawn whole.
void rider_visibilities(int followed_slot, float visibility[k_max_riders]) {
    const SceneOptions& o = g_scene_options;
    const Rider* followed =
        followed_slot >= 0 && followed_slot < k_max_riders ? g_slots[size_t(followed_slot)].rider : nullptr;
    double followed_at[3] = {0, 0, 0};
    // The followed rider's position is taken from its frame body.
    if (followed && rider_drawable(*followed)) body_position(followed->bodies[BodyFrame], followed_at);
    for (int slot = 0; slot < k_max_riders; ++slot) {
        const RiderSlot& s = g_slots[size_t(slot)];
        visibility[slot] = 0;
        if (!s.rider || !rider_drawable(*s.rider)) continue;
        // The optional rider_hidden callback can remove any slot from the frame.
        if (o.rider_hidden && o.rider_hidden(slot)) continue;
        visibility[slot] = 1;
        // A replayed rider fades out as it comes close to the followed one (never the followed rider
        // itself).
        if (s.kind == Replayed && !o.online && followed && slot != followed_slot) {
            double at[3];
            body_position(s.rider->bodies[BodyFrame], at);
            double d = std::sqrt((at[0] - followed_at[0]) * (at[0] - followed_at[0]) +
                                 (at[1] - followed_at[1]) * (at[1] - followed_at[1]) +
                                 (at[2] - followed_at[2]) * (at[2] - followed_at[2]));
            // With a fade distance of 40, a rider within 20 gets 0 and is not drawn at all. At 30
            // it gets 0.5, and from 40 on it is drawn whole.
            visibility[slot] = float(ghost_opacity(d, o.ghost_fade_distance));
        }
    }
}

void draw_riders(const float visibility[k_max_riders], bool faded, int own_slot, const float camera[3],
                 unsigned environment) {
    for (int slot = 0; slot < k_max_riders; ++slot) {
        float v = visibility[slot];
        // faded selects the pass: false draws only riders at exactly 1, true only those between 0
        // and 1. Zero and NaN are never drawn.
        if (!(v > 0) || (v < 1) != faded) continue;
        RiderViewMode view = RiderViewOutside;
        // The own slot is seen from its own eyes, and every other slot from outside.
        if (slot == own_slot) view = g_scene_options.hide_rider ? RiderViewHidden : RiderViewFirstPerson;
        rider_draw(slot, *g_slots[size_t(slot)].rider, view, camera, environment, v);
        ++g_scene_stats.riders;
    }
}

// A dark disc on the ground under each drawn rider (between its wheels), fading with its height.
void draw_rider_shadows(const float visibility[k_max_riders], int own_slot) {
    // Without terrain heights there is no ground to put the shade on.
    if (g_terrain.heights.empty()) return;
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth writes are off so the discs do not hide one another or later blended drawing. The
    // polygon offset pulls them toward the camera, off the terrain.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(k_shadow_offset_factor, k_shadow_offset_units);
    for (int slot = 0; slot < k_max_riders; ++slot) {
        // The own rider casts no shade, and neither does any slot not drawn this frame. Visibility
        // above 0 also guarantees that the slot's rider exists.
        if (!(visibility[slot] > 0) || slot == own_slot) continue;
        const Rider& rider = *g_slots[size_t(slot)].rider;
        double front[3], rear[3];
        body_position(rider.bodies[BodyFrontWheel], front);
        body_position(rider.bodies[BodyRearWheel], rear);
        // The centre lies midway between the wheels in x and z; its height is taken from the
        // terrain.
        double c[3] = {(front[0] + rear[0]) / 2, 0, (front[2] + rear[2]) / 2};
        double ground = terrain_height_at(g_terrain, float(c[0]), float(c[2]));
        double above = (front[1] + rear[1]) / 2 - ground;
        // 3 ft above the ground gives 0.75, and 12 ft or more gives no shade. A centre below the
        // ground is capped at 1.
        double strength = 1 - above / k_shadow_max_height;
        if (!(strength > 0)) continue;
        if (strength > 1) strength = 1;
        // Stretched along the bike: half its wheelbase plus the radius, the radius across.
        double along[3] = {front[0] - rear[0], 0, front[2] - rear[2]};
        double len = std::sqrt(along[0] * along[0] + along[2] * along[2]);
        // Wheels at the same x and z fall back to the world x axis, which avoids dividing by zero.
        if (len < 1e-6) along[0] = 1, along[2] = 0, len = 1;
        along[0] /= len;
        along[2] /= len;
        // A wheelbase of 4.5 gives 2.25 + 1.125 = 3.375 along the bike and 2.25 across it.
        double reach = len / 2 + k_shadow_radius * 0.5;
        glBegin(GL_TRIANGLE_FAN);
        // The centre is dark and the rim has alpha 0, so the fan fades outward. Scaling by
        // visibility fades a ghost's shade along with the ghost.
        glColor4d(0, 0, 0, k_shadow_darkness * strength * visibility[slot]);
        glVertex3d(c[0], terrain_height_at(g_terrain, float(c[0]), float(c[2])), c[2]);
        glColor4d(0, 0, 0, 0);
        // The loop includes k_shadow_rim, so the last rim point repeats the first and closes the
        // fan. Each rim point sits on the terrain.
        for (int i = 0; i <= k_shadow_rim; ++i) {
            double a = 2 * 3.14159265358979323846 * i / k_shadow_rim;
            double u = std::cos(a) * reach, w = std::sin(a) * k_shadow_radius;
            // Turns the ellipse's (u, w) into world x and z: u along the bike and w along the
            // perpendicular (-along z, along x).
            double x = c[0] + along[0] * u - along[2] * w;
            double z = c[2] + along[2] * u + along[0] * w;
            glVertex3d(x, terrain_height_at(g_terrain, float(x), float(z)), z);
        }
        glEnd();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
}

// The statue's rotation as drawn: its stored orientation, turned first to face the camera when it
// turns towards the viewer and the camera is near enough.
void statue_rotation(Statue& s, const double camera[3], double distance) {
    // A statue with no positive turn distance never turns.
    if (!(s.turn_distance > 0)) return;
    // Turning overwrites the stored orientation. A statue keeps its last facing after the camera
    // leaves range, and it keeps it as well when the camera is straight above it, where no facing
    // is found.
    if (!statue_turns(distance, s.turn_distance, g_model_options.lod_scale, g_model_options.lod_bias)) return;
    const float at[3] = {s.x, s.y, s.z};
    statue_facing_rotation(at, camera, s.orientation);
}

void bind_unit(int unit, unsigned texture) {
    // Guards on the multitexture capability flag and leaves unit 0 active.
    if (unit > 0 && !g_gl_caps.has_multitexture) return;
    if (g_gl_caps.has_multitexture) g_gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (g_gl_caps.has_multitexture) g_gl.ActiveTextureARB(GL_TEXTURE0_ARB);
}

void draw_statue(const Statue& s, const float camera[3]) {
    const float position[3] = {s.x, s.y, s.z};
    // The model renderer takes rotations column by column; the statue keeps its own row by row.
    float columns[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            columns[c * 3 + r] = s.orientation[r * 3 + c];
    // A column-major OpenGL matrix: the three rotation columns followed by the statue's position.
    const float m[16] = {columns[0], columns[1], columns[2], 0, columns[3], columns[4], columns[5], 0,
                         columns[6], columns[7], columns[8], 0, s.x,        s.y,        s.z,        1};
    glPushMatrix();
    glMultMatrixf(m);
    draw_model_plain(s.model, camera, position, columns);
    glPopMatrix();
}

void draw_statue_chrome(const Statue& s, const float camera[3]) {
    const float position[3] = {s.x, s.y, s.z};
    float columns[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            columns[c * 3 + r] = s.orientation[r * 3 + c];
    const float m[16] = {columns[0], columns[1], columns[2], 0, columns[3], columns[4], columns[5], 0,
                         columns[6], columns[7], columns[8], 0, s.x,        s.y,        s.z,        1};
    glPushMatrix();
    glMultMatrixf(m);
    draw_model_chrome_plain(s.model, camera, position, columns);
    glPopMatrix();
}

void draw_statues(const double camera[3], unsigned environment) {
    TrackArray<Statue>& statues = g_track_objects.statues;
    if (statues.count <= 0) return;
    const float eye[3] = {float(camera[0]), float(camera[1]), float(camera[2])};
    const bool shaders = g_render_choices.shaders_active;
    // Which statues are drawn this frame: a model and a texture, within the detail distance.
    auto drawn = [&](Statue& s) {
        // A texture id of 0 or below means the statue has no loaded texture.
        if (!s.model || s.texture.texture <= 0) return false;
        double d = std::sqrt((s.x - camera[0]) * (s.x - camera[0]) + (s.y - camera[1]) * (s.y - camera[1]) +
                             (s.z - camera[2]) * (s.z - camera[2]));
        if (statue_beyond_detail(d, g_scene_options.model_detail)) return false;
        // The rotation is updated here, during the visibility test. The chrome pass reuses it
        // without turning again.
        statue_rotation(s, camera, d);
        return true;
    };

    // Lit pass.
    const float white[4] = {1, 1, 1, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    if (shaders) use_program(ProgramLit);
    // -1 matches no texture, which forces the first bind of each kind.
    int bound = -1, bound_normal = -1, bound_specular = -1;
    bool any_chrome = false;
    for (int i = 0; i < statues.count; ++i) {
        Statue& s = statues[i];
        if (!drawn(s)) continue;
        if (s.texture.texture != bound) {
            bound = s.texture.texture;
            glBindTexture(GL_TEXTURE_2D, GLuint(bound));
            ++g_scene_stats.texture_binds;
        }
        if (shaders) {
            if (s.normal_map != bound_normal) {
                bound_normal = s.normal_map;
                bind_unit(1, unsigned(bound_normal));
            }
            if (s.specular_map != bound_specular) {
                bound_specular = s.specular_map;
                bind_unit(2, unsigned(bound_specular));
            }
            // A specular map selects ProgramNormSpecLit whether or not there is a normal map.
            use_program(s.specular_map ? ProgramNormSpecLit : s.normal_map ? ProgramNormLit : ProgramLit);
        }
        draw_statue(s, eye);
        ++g_scene_stats.statues;
        // Only statues drawn in this pass can make the chrome pass run.
        any_chrome = any_chrome || model_wants_chrome(s.model);
    }
    if (shaders) bind_unit(2, 0);

    // Chrome pass: the environment map added over the chrome parts.
    if (any_chrome && environment && g_model_options.reflections) {
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_ONE, GL_ONE);
        // The environment map replaces the colour texture on unit 0 for the additive pass.
        glBindTexture(GL_TEXTURE_2D, environment);
        bound = -1;
        bound_normal = -1;
        for (int i = 0; i < statues.count; ++i) {
            const Statue& s = statues[i];
            // Applies the same filter as the lit pass, plus the chrome test, so only drawn statues
            // get chrome.
            if (!s.model || s.texture.texture <= 0 || !model_wants_chrome(s.model)) continue;
            double d =
                std::sqrt((s.x - camera[0]) * (s.x - camera[0]) + (s.y - camera[1]) * (s.y - camera[1]) +
                          (s.z - camera[2]) * (s.z - camera[2]));
            if (statue_beyond_detail(d, g_scene_options.model_detail)) continue;
            if (shaders) {
                if (s.normal_map != bound_normal) {
                    bound_normal = s.normal_map;
                    bind_unit(1, unsigned(bound_normal));
                }
                use_program(s.normal_map ? ProgramNormEnv : ProgramEnv);
            }
            draw_statue_chrome(s, eye);
        }
    }
    if (shaders) bind_unit(1, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    use_program(ProgramFixed);
}

void set_lights(const TrackLighting& l) {
    // w = 0 makes the sun a directional light. Its direction is transformed by the modelview
    // current at the call, which holds the camera.
    const float sun[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0};
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    const float colour[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
    const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    // Submeshes lit by ambient light alone put the track's light back after themselves.
    for (int k = 0; k < 3; ++k) {
        // Kept for the model renderer, which restores this light after submeshes lit by ambient
        // light alone.
        g_model_lighting.global_ambient[k] = l.global_ambient[k];
        g_model_lighting.ambient[k] = l.ambient[k];
    }
}

void set_fog(const TrackLighting& l) {
    // A density that is zero, negative or NaN turns fog off.
    if (!(l.fog_density > 0)) {
        glDisable(GL_FOG);
        return;
    }
    const float colour[4] = {l.fog_colour[0], l.fog_colour[1], l.fog_colour[2], 1};
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, l.fog_density);
    glFogfv(GL_FOG_COLOR, colour);
    glEnable(GL_FOG);
}

} // namespace

double ghost_opacity(double distance, double fade) {
    if (!(fade > 0)) return 1;
    // The opacity is linear from fade / 2, where it is 0, up to fade, where it is 1. A fade that
    // is not positive always gives 1.
    double v = (distance - fade / 2) / (fade - fade / 2);
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

bool statue_beyond_detail(double distance, double detail) {
    // A detail above 10 never culls. A detail of 5 culls statues beyond 500.
    return detail <= 10 && distance > 20 * detail * detail;
}

bool statue_turns(double distance, double turn_distance, double lod_scale, double lod_bias) {
    // With scale 1, bias 0 and a turn distance of 50, a statue turns once it is farther than 50.
    return distance * lod_scale > std::fabs(turn_distance - lod_bias);
}

// Builds a rotation facing the camera horizontally: z points toward the camera in the x-z plane, y
// stays up, and x = y × z. The axes are written as columns of a row-by-row matrix. Returns false,
// leaving r untouched, when the camera is straight above or below.
bool statue_facing_rotation(const float p[3], const double camera[3], float r[9]) {
    double z[3] = {camera[0] - p[0], 0, camera[2] - p[2]};
    double n = std::sqrt(z[0] * z[0] + z[2] * z[2]);
    if (!(n > 1e-9)) return false;
    z[0] /= n;
    z[2] /= n;
    const double y[3] = {0, 1, 0};
    // x = y cross z
    const double x[3] = {y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2], y[0] * z[1] - y[1] * z[0]};
    for (int row = 0; row < 3; ++row) {
        r[row * 3 + 0] = float(x[row]);
        r[row * 3 + 1] = float(y[row]);
        r[row * 3 + 2] = float(z[row]);
    }
    return true;
}

void draw_scene(const double camera[3], const float rotation[9], int own_slot, int followed_slot) {
    const SceneOptions& o = g_scene_options;
    TrackObjects& objects = g_track_objects;
    const TrackLighting& lighting = objects.lighting;
    // The stats and draw counters cover this frame only.
    g_scene_stats = SceneStats{};
    model_draw_counts_reset();
    program_switches_reset();
    // Animations are advanced to the world clock before anything is drawn.
    update_animations(g_world.clock);

    // The model renderer and the terrain renderer see the camera.
    const float eye[3] = {float(camera[0]), float(camera[1]), float(camera[2])};
    float view[3];
    camera_view_direction(rotation, view);
    if (g_terrain.renderer) {
        terrain_set_camera(g_terrain, eye, view);
        update_ground_textures(g_terrain, *g_terrain.renderer);
    }

    set_projection(o.width, o.height, o.fov, lighting.near_plane, lighting.far_plane);
    // World to camera: the transpose of the rotation (whose columns are the camera's axes).
    const float m[16] = {rotation[0], rotation[1], rotation[2], 0, rotation[3], rotation[4], rotation[5], 0,
                         rotation[6], rotation[7], rotation[8], 0, 0,           0,           0,           1};
    // The modelview holds only the rotation while the sky is drawn, so the sky stays centred on
    // the camera.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    if (g_render_choices.shaders_active) set_env_matrix(rotation);
    pass_done(PassSetUp);

    // Sky.
    glEnable(GL_DEPTH_TEST);
    // GL_ALWAYS draws the sky regardless of depth; later geometry is drawn over it.
    glDepthFunc(GL_ALWAYS);
    int sky_textures = 0;
    for (const TrackTexture& side : lighting.sky)
        sky_textures += side.texture > 0;
    if (o.flat_shading || sky_textures < SkySides) {
        // No sky (or part of one): what shows behind the world is the fog's colour when there is
        // fog, else the clear colour.
        if (!o.flat_shading && lighting.fog_density > 0)
            glClearColor(lighting.fog_colour[0], lighting.fog_colour[1], lighting.fog_colour[2], 1);
        // Flat shading, or a sky with fewer sides than SkySides, clears the colour as well. A full
        // sky covers the background, so only depth is cleared. A partial sky is still drawn over
        // the cleared colour, and the clear colour set here stays for later clears.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    if (!o.flat_shading && sky_textures > 0)
        g_scene_stats.sky_faces = sky_draw(lighting, g_projection.near_plane, g_projection.far_plane);
    pass_done(PassSky);

    set_fog(lighting);
    // The camera translation is added only after the sky, so terrain and objects are placed in the
    // world.
    glTranslated(-camera[0], -camera[1], -camera[2]);
    // The lights are set with the full camera transform current.
    set_lights(lighting);
    glDepthFunc(GL_LEQUAL);
    if (g_terrain.renderer) draw_terrain(g_terrain);
    pass_done(PassTerrain);

    float visibility[k_max_riders];
    rider_visibilities(followed_slot, visibility);
    draw_rider_shadows(visibility, own_slot);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    // Texels with alpha of 0.75 or below are discarded for the whole riders and the statues. The
    // test is turned off before the faded riders, whose lowered alpha would fail it.
    glAlphaFunc(GL_GREATER, 0.75f);
    const unsigned environment =
        unsigned(lighting.environment.texture > 0 ? lighting.environment.texture : 0);
    draw_riders(visibility, false, own_slot, eye, environment);
    pass_done(PassRiders);

    draw_statues(camera, environment);
    glDisable(GL_ALPHA_TEST);
    pass_done(PassStatues);

    int binds = 0;
    g_scene_stats.billboards =
        billboards_draw(objects.billboards.items, objects.billboards.count, objects.sprite_pool_count,
                        rotation, camera, o.billboard_lookahead, g_billboard_order, binds);
    g_scene_stats.texture_binds += binds;
    pass_done(PassBillboards);

    // Faded riders are drawn last among the world objects, so they blend over the billboards.
    draw_riders(visibility, true, own_slot, eye, environment);
    use_program(ProgramFixed);
    // Seam: at the highest debug level the robots' racing lines are drawn here as white line strips
    // (blended, fading with the square of the distance), once the robots keep lines.

    glDisable(GL_FOG);
    glMatrixMode(GL_MODELVIEW);
    // Lens flares are drawn with an identity modelview and no depth test.
    glLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    if (o.lens_flares && lighting.flares.count > 0)
        g_scene_stats.flares = lens_flares_draw(lighting, camera, rotation);
    glDepthFunc(GL_LEQUAL);
    glLoadIdentity();
    pass_done(PassFlares);

    // Totals come from counters that were reset at the start of the frame.
    g_scene_stats.model_vertices = g_model_draw_counts.vertices;
    g_scene_stats.model_triangles = g_model_draw_counts.triangles;
    g_scene_stats.program_switches = program_switches();
}

void draw_scene_looking_at(const double camera[3], const double target[3], int followed_slot) {
    float rotation[9];
    camera_rotation_looking_at(camera, target, rotation);
    // No own slot, so every rider is drawn from outside.
    draw_scene(camera, rotation, k_scene_no_slot, followed_slot);
}

void scene_reset() {
    g_scene_options = SceneOptions{};
    g_scene_stats = SceneStats{};
    g_scene_pass_done = nullptr;
    // The next sort allocates the billboard order afresh.
    g_billboard_order = BillboardOrder{};
}
