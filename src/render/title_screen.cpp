#include "render/title_screen.h"

#include "base/build_id.h"
#include "base/messages.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/projection.h"
#include "render/shaders.h"
#include "render/text.h"
#include "render/texture_manager.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// Rows of the text grid the loading message is written on.
constexpr double k_title_text_rows = 25;

Window* g_painter_window = nullptr;
double g_painter_fov = 90;
void (*g_input_discarded)() = nullptr;
unsigned g_title_texture = 0;
bool g_title_tried = false;

// The title texture, loaded once; a purge of every texture (at exit) makes it load again on request.
unsigned title_texture() {
    if (g_title_texture && texture_name_of(g_title_texture)) return g_title_texture;
    if (g_title_texture) g_title_tried = false;
    g_title_texture = 0;
    if (g_title_tried) return 0;
    g_title_tried = true;
    g_title_texture = load_texture(k_title_image);
    if (!g_title_texture) add_messagef("Can't load the title image \"%s\"", k_title_image);
    return g_title_texture;
}

void quad(double x0, double y0, double x1, double y1, bool textured) {
    // Counter-clockwise as seen by the viewer; the image's first row is at the top.
    glBegin(GL_QUADS);
    if (textured) glTexCoord2f(0, 1);
    glVertex3d(x0, y0, -1);
    if (textured) glTexCoord2f(1, 1);
    glVertex3d(x1, y0, -1);
    if (textured) glTexCoord2f(1, 0);
    glVertex3d(x1, y1, -1);
    if (textured) glTexCoord2f(0, 0);
    glVertex3d(x0, y1, -1);
    glEnd();
}

void paint_loading_screen(const char* text) {
    Window* window = g_painter_window;
    if (!window) return;
    // Nothing pressed while loading may act afterwards.
    pump_messages(window);
    input_clear_events();
    if (g_input_discarded) g_input_discarded();
    int width = 0, height = 0;
    if (!window_ready(window) || !frame_begin(window, width, height)) return;
    draw_title_background(width, height, g_painter_fov, text);
    frame_end(window);
}

} // namespace

void title_view_extents(int width, int height, double fov_degrees, double& half_width, double& half_height) {
    projection_extents(width, height, fov_degrees, half_width, half_height);
}

void draw_title_background(int width, int height, double fov_degrees, const char* message) {
    if (width <= 0 || height <= 0) return;
    set_projection(width, height, fov_degrees, k_default_near_plane, k_default_far_plane);
    double w = g_projection.half_width, h = g_projection.half_height;
    glLoadIdentity();
    use_program(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, 1);
    quad(-w, -h, w, h, false);
    if (unsigned texture = title_texture()) {
        // A 2:1 image that covers the whole view, cut at the sides or at the top and bottom.
        double qw = w > 2 * h ? w : 2 * h;
        double qh = qw / 2;
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
        quad(-qw, -qh, qw, qh, true);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    // The message on a text grid of 25 rows: origin at the top-left corner, the first baseline one
    // unit below the top.
    if (message && message[0]) {
        double unit = 2 * h / k_title_text_rows;
        glPushMatrix();
        glTranslated(-w, h - unit, -1);
        glScaled(unit, unit, 1);
        draw_text_white(message);
        glPopMatrix();
    }
    // The build identification in the bottom-right corner.
    glPushMatrix();
    glTranslated(w, -h, -1);
    glScaled(h / 16, h / 16, 1);
    draw_text_right_shadowed(0.75f, 0.75f, 0.75f, 1, 0, k_build_id);
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void title_screen_on_input_discarded(void (*hook)()) {
    g_input_discarded = hook;
}

void title_screen_set_fov(double fov_degrees) {
    g_painter_fov = fov_degrees;
}

void title_screen_install(Window* window) {
    g_painter_window = window;
    set_progress_painter(window ? paint_loading_screen : nullptr);
    if (!window) {
        g_title_texture = 0;
        g_title_tried = false;
    }
}
