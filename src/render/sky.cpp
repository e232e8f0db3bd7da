#include "render/sky.h"

#include <GL/gl.h>

#include <cmath>

const SkyFace k_sky_faces[SkySides] = {
    {{{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}}, // north
    {{{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}}},     // east
    {{{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}}},     // south
    {{{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}}, // west
    {{{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}}},     // up
};

double sky_half_side(double near_plane, double far_plane) {
    // A corner at distance s sqrt(3): keep it just inside the far plane.
    double fit = far_plane * 0.9999 / std::sqrt(3.0);
    double s = fit < k_sky_half_side ? fit : k_sky_half_side;
    // Never so close that the near plane cuts the faces. (The lighting keeps the far plane at least
    // 1 ft beyond a near plane of at most 0.875 ft, so both always hold.)
    double least = near_plane * 1.01;
    return s > least ? s : least;
}

int sky_draw(const TrackLighting& lighting, double near_plane, double far_plane) {
    const double s = sky_half_side(near_plane, far_plane);
    const float lo = k_sky_texture_inset, hi = 1 - k_sky_texture_inset;
    const float coords[4][2] = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    // Seen from inside, every face winds counter-clockwise; culling is left out all the same so that
    // a face is never lost to a mirrored view.
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    int drawn = 0;
    for (int f = 0; f < SkySides; ++f) {
        int texture = lighting.sky[f].texture;
        if (texture <= 0) continue;
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glBegin(GL_QUADS);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2f(coords[c][0], coords[c][1]);
            const float* p = k_sky_faces[f].corners[c];
            glVertex3d(p[0] * s, p[1] * s, p[2] * s);
        }
        glEnd();
        ++drawn;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    if (culling) glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    return drawn;
}
