/*
 * Draws lens flares over the finished frame in two passes. The first pass finds each flare's light
 * in camera space, reads back the colour and depth pixel under it, and keeps a strength faded
 * towards the view's edges. The second pass adds each shown flare's textured quads with additive
 * blending. Depth testing stays on but always passes and writes nothing, so the glare covers the
 * scene and leaves its depth buffer as it was.
 */
#include "render/lens_flares.h"

#include "render/projection.h"
#include "track/lighting.h"

#include <GL/gl.h>

#include <cmath>

namespace {

double clamp01(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Whether the light of a flare shows at its pixel of the finished frame: bright, and nothing nearer
// than the light in front of it.
bool light_unhidden(const FlareSpot& spot, bool directional) {
    const ViewProjection& p = g_projection;
    // Maps the camera-space position (-half ... +half) to a fraction of the viewport: with
    // half_width 0.5, x = 0.25 gives 0.75, so px = floor(0.75 * width). A light on the right edge
    // gives fraction 1 and px = width, which the next check turns away.
    double fx = clamp01((spot.screen[0] + p.half_width) / (2 * p.half_width));
    double fy = clamp01((spot.screen[1] + p.half_height) / (2 * p.half_height));
    int px = int(std::floor(fx * p.width)), py = int(std::floor(fy * p.height));
    if (px < 0 || py < 0 || px >= p.width || py >= p.height) return false;
    unsigned char rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // Every channel must exceed 223, so (255, 255, 200) counts as hidden.
    for (unsigned char c : rgb)
        if (c <= k_flare_bright_channel) return false;
    float depth = 1;
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    double z = projection_linear_depth(depth, p.near_plane, p.far_plane);
    return z >= lens_flare_depth_needed(spot, directional, p.near_plane, p.far_plane);
}

} // namespace

// A directional flare's source is already a direction; a point light gives the vector from the
// camera. The loop below applies the rotation's transpose, and the view looks along -z.
FlareSpot lens_flare_spot(const LensFlare& flare, const double camera[3], const float r[9], double hw,
                          double hh) {
    FlareSpot spot;
    double v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = flare.directional ? double(flare.source[k]) : double(flare.source[k]) - camera[k];
    // Camera coordinates: the components along the camera's axes (the rotation's columns).
    double e[3];
    for (int c = 0; c < 3; ++c)
        e[c] = r[0 * 3 + c] * v[0] + r[1 * 3 + c] * v[1] + r[2 * 3 + c] * v[2];
    double ahead = -e[2];
    // The negated test also turns away NaN. With hw 0.5 and e = (0.3, 0, -2), |0.3| <= 0.5 * 2, so
    // the light is in view at screen x 0.15.
    if (!(ahead > 0) || std::fabs(e[0]) > hw * ahead || std::fabs(e[1]) > hh * ahead) return spot;
    spot.in_view = true;
    spot.screen[0] = e[0] / ahead;
    spot.screen[1] = e[1] / ahead;
    spot.depth = flare.directional ? 0 : ahead;
    return spot;
}

// For a point light with near 1 and far 101, a light 51 units ahead gives 0.5.
double lens_flare_depth_needed(const FlareSpot& spot, bool directional, double n, double f) {
    if (directional) return k_flare_sky_depth;
    // The light's own place in the depth range: whatever the buffer holds there must be at least as
    // far, or something stands in front of the light.
    return clamp01((spot.depth - n) / (f - n));
}

// The fade width m is 1/32 of the smaller half-extent; in and out are the distances from the two
// edges in units of m. With hw 0.5 and hh 0.375, m = 0.01171875, and x = 0.49 gives 0.01 / m,
// about 0.85.
double lens_flare_edge_fade(const double s[2], double hw, double hh) {
    double m = (hw < hh ? hw : hh) / 32;
    auto fade = [m](double x, double half) {
        double in = clamp01((x + half) / m);
        double out = clamp01((half - x) / m);
        return in < out ? in : out;
    };
    double fx = fade(s[0], hw), fy = fade(s[1], hh);
    return fx < fy ? fx : fy;
}

int lens_flares_draw(const TrackLighting& lighting, const double camera[3], const float rotation[9]) {
    const ViewProjection& p = g_projection;
    // With no flares the function returns before touching any state, the model view matrix
    // included.
    if (lighting.flares.count <= 0) return 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);
    // Every light is measured before any glare is drawn: the read-backs must see the scene alone.
    double strength[k_max_lens_flares] = {};
    double screen[k_max_lens_flares][2] = {};
    // The per-flare arrays hold k_max_lens_flares entries, so any further flares are ignored.
    int count = lighting.flares.count < k_max_lens_flares ? lighting.flares.count : k_max_lens_flares;
    for (int f = 0; f < count; ++f) {
        const LensFlare& flare = lighting.flares[f];
        FlareSpot spot = lens_flare_spot(flare, camera, rotation, p.half_width, p.half_height);
        // Skipped flares keep strength 0, which the drawing pass passes over.
        if (!spot.in_view || !light_unhidden(spot, flare.directional != 0)) continue;
        strength[f] = lens_flare_edge_fade(spot.screen, p.half_width, p.half_height);
        screen[f][0] = spot.screen[0];
        screen[f][1] = spot.screen[1];
    }
    int drawn = 0;
    bool state_set = false;
    for (int f = 0; f < count; ++f) {
        const double g = strength[f];
        if (!(g > 0)) continue;
        const LensFlare& flare = lighting.flares[f];
        // Blend and texture state is set at most once, and only when a flare shows; the block
        // after the loop undoes it only in that case.
        if (!state_set) {
            state_set = true;
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glEnable(GL_TEXTURE_2D);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glDisable(GL_CULL_FACE);
        }
        const double sx = screen[f][0], sy = screen[f][1];
        for (int i = 0; i < flare.element_count && i < k_flare_elements; ++i) {
            const LensFlareElement& el = flare.elements[i];
            // Each element lies on the line through the light: offset[1] scales the light's
            // position and offset[0] adds it turned a quarter turn. Offset (0, 1) centres on the
            // light, (0, -1) on its mirror image through the view's centre.
            double cx = el.offset[1] * sx + el.offset[0] * sy;
            double cy = el.offset[1] * sy - el.offset[0] * sx;
            double z = el.half_size;
            glBindTexture(GL_TEXTURE_2D, GLuint(el.texture.texture));
            glColor4d(g * el.colour[0], g * el.colour[1], g * el.colour[2], 1);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 1);
            // Under the identity model view, corners at z = -1 fall where camera x and y equal the
            // screen positions found by lens_flare_spot.
            glVertex3d(cx - z, cy + z, -1);
            glTexCoord2f(0, 0);
            glVertex3d(cx - z, cy - z, -1);
            glTexCoord2f(1, 0);
            glVertex3d(cx + z, cy - z, -1);
            glTexCoord2f(1, 1);
            glVertex3d(cx + z, cy + z, -1);
            glEnd();
        }
        ++drawn;
    }
    if (state_set) {
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glEnable(GL_CULL_FACE);
        glColor4f(1, 1, 1, 1);
    }
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    return drawn;
}
