/*
 * Reads the OpenGL driver's strings and limits into g_gl_caps, fetches extension entry points by
 * name into g_gl, and decides from them which shader paths g_render_choices enables.
 * read_gl_capabilities needs a current context, and decide_render_choices reads the capabilities
 * it filled. The parsing runs in gl_capabilities_from_strings and gl_has_extension on plain
 * strings, without OpenGL. The file also sets the starting GL state, clears to the title colour
 * and captures the frame as PPM. gl_caps_reset clears all three globals.
 */
#include "render/gl_caps.h"

#include "platform/log.h"
#include "platform/window.h"
#include "render/shaders.h"

#include <cstring>
#include <vector>

GlCapabilities g_gl_caps;
GlFunctions g_gl{};
RenderChoices g_render_choices;

namespace {

// Shared by the start-up clear and gl_clear_to_title_colour, so both show the same colour.
constexpr float k_title_colour[4] = {0.196078f, 0.6f, 0.8f, 0.0f};

const char* gl_string(GLenum name) {
    const GLubyte* text = glGetString(name);
    // glGetString returns null without a current context or on error; callers then get nullptr.
    return text ? reinterpret_cast<const char*>(text) : nullptr;
}

template <typename F> void fetch(F& slot, const char* name) {
    // The looked-up address is cast to the slot's own function pointer type.
    slot = reinterpret_cast<F>(gl_proc_address(name));
}

void fetch_entry_points() {
    GlFunctions& f = g_gl;
// The slot name gets a "gl" prefix: KV_FETCH(ActiveTextureARB) looks up "glActiveTextureARB".
#define KV_FETCH(n) fetch(f.n, "gl" #n)
    KV_FETCH(ActiveTextureARB);
    KV_FETCH(ClientActiveTextureARB);
    KV_FETCH(MultiTexCoord2fARB);
    KV_FETCH(MultiTexCoord2fvARB);
    KV_FETCH(MultiTexCoord3fvARB);
    KV_FETCH(MultiTexCoord4fvARB);
    KV_FETCH(MultiTexCoord4ivARB);
    KV_FETCH(IsRenderbufferEXT);
    KV_FETCH(BindRenderbufferEXT);
    KV_FETCH(DeleteRenderbuffersEXT);
    KV_FETCH(GenRenderbuffersEXT);
    KV_FETCH(RenderbufferStorageEXT);
    KV_FETCH(GetRenderbufferParameterivEXT);
    KV_FETCH(IsFramebufferEXT);
    KV_FETCH(BindFramebufferEXT);
    KV_FETCH(DeleteFramebuffersEXT);
    KV_FETCH(GenFramebuffersEXT);
    KV_FETCH(CheckFramebufferStatusEXT);
    KV_FETCH(FramebufferTexture1DEXT);
    KV_FETCH(FramebufferTexture2DEXT);
    KV_FETCH(FramebufferTexture3DEXT);
    KV_FETCH(FramebufferRenderbufferEXT);
    KV_FETCH(GetFramebufferAttachmentParameterivEXT);
    KV_FETCH(GenerateMipmapEXT);
    KV_FETCH(DeleteObjectARB);
    KV_FETCH(GetHandleARB);
    KV_FETCH(DetachObjectARB);
    KV_FETCH(CreateShaderObjectARB);
    KV_FETCH(ShaderSourceARB);
    KV_FETCH(CompileShaderARB);
    KV_FETCH(CreateProgramObjectARB);
    KV_FETCH(AttachObjectARB);
    KV_FETCH(LinkProgramARB);
    KV_FETCH(UseProgramObjectARB);
    KV_FETCH(ValidateProgramARB);
    KV_FETCH(Uniform1fARB);
    KV_FETCH(Uniform1iARB);
    KV_FETCH(Uniform3fvARB);
    KV_FETCH(Uniform4fvARB);
    KV_FETCH(UniformMatrix2fvARB);
    KV_FETCH(UniformMatrix3fvARB);
    KV_FETCH(GetObjectParameterfvARB);
    KV_FETCH(GetObjectParameterivARB);
    KV_FETCH(GetInfoLogARB);
    KV_FETCH(GetAttachedObjectsARB);
    KV_FETCH(GetUniformLocationARB);
    KV_FETCH(GetActiveUniformARB);
    KV_FETCH(GetUniformfvARB);
    KV_FETCH(GetUniformivARB);
    KV_FETCH(GetShaderSourceARB);
    KV_FETCH(VertexAttrib4fvARB);
    KV_FETCH(VertexAttribPointerARB);
    KV_FETCH(EnableVertexAttribArrayARB);
    KV_FETCH(DisableVertexAttribArrayARB);
    KV_FETCH(BindAttribLocationARB);
    KV_FETCH(GetActiveAttribARB);
    KV_FETCH(GetAttribLocationARB);
#undef KV_FETCH
}

} // namespace

bool gl_has_extension(const char* extensions, const char* name) {
    // Null strings and an empty name are never found.
    if (!extensions || !name || !*name) return false;
    size_t length = strlen(name);
    // strstr also matches inside longer names, so each hit must have a space or a string end on
    // both sides. Example: in "GL_ARB_multitexture_x GL_ARB_multitexture" the first hit fails the
    // end test, and the search resumes from p + 1 to find the second.
    for (const char* p = strstr(extensions, name); p; p = strstr(p + 1, name)) {
        bool starts = p == extensions || p[-1] == ' ';
        bool ends = p[length] == ' ' || p[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

void gl_capabilities_from_strings(GlCapabilities& caps, const char* vendor, const char* renderer,
                                  const char* version, const char* extensions, int texture_units) {
    // Reset first, so no field keeps a value from an earlier call.
    caps = GlCapabilities{};
    // Null strings are stored as the text "NULL", so these fields always hold a string.
    caps.gl_vendor = vendor ? vendor : "NULL";
    caps.gl_renderer = renderer ? renderer : "NULL";
    caps.gl_version = version ? version : "NULL";
    caps.gl_extensions = extensions ? extensions : "NULL";
    int major = 0, minor = 0;
    // Example: "2.1.2 extra text" gives major 2 and minor 1. A string sscanf cannot read as two
    // numbers leaves the reset values.
    if (version && sscanf(version, "%d.%d", &major, &minor) == 2) {
        caps.gl_major = major;
        caps.gl_minor = minor;
    }
    const char* ext = extensions ? extensions : "";
    caps.has_generate_mipmap = gl_has_extension(ext, "GL_SGIS_generate_mipmap");
    caps.has_framebuffer_object = gl_has_extension(ext, "GL_EXT_framebuffer_object");
    caps.has_multitexture = gl_has_extension(ext, "GL_ARB_multitexture");
    caps.has_fragment_shader = gl_has_extension(ext, "GL_ARB_fragment_shader");
    caps.has_vertex_shader = gl_has_extension(ext, "GL_ARB_vertex_shader");
    // Without multitexture, or with a non-positive count, one unit is assumed.
    caps.texture_units = caps.has_multitexture && texture_units > 0 ? texture_units : 1;
}

void read_gl_capabilities() {
    GLint units = 1;
    // GL_MAX_TEXTURE_UNITS_ARB belongs to the multitexture extension, so it is queried only when
    // that extension is listed; otherwise units stays 1.
    if (gl_has_extension(gl_string(GL_EXTENSIONS), "GL_ARB_multitexture"))
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    gl_capabilities_from_strings(g_gl_caps, gl_string(GL_VENDOR), gl_string(GL_RENDERER),
                                 gl_string(GL_VERSION), gl_string(GL_EXTENSIONS), units);
    // Every entry point is fetched regardless of what the extension list says.
    fetch_entry_points();
    if (g_gl_caps.has_multitexture) log_printf("%d texture units\n", g_gl_caps.texture_units);
}

bool shader_capable() {
    // Needs more than 3 texture units, that is, 4 or more.
    return g_gl_caps.has_fragment_shader && g_gl_caps.texture_units > 3;
}
bool fbo_capable() {
    return g_gl_caps.has_framebuffer_object;
}

void decide_render_choices(bool use_shader, bool shader_render_texture) {
    g_render_choices = RenderChoices{};
    // && short-circuits, so build_programs runs only when shaders are wanted and the driver
    // qualifies. Terrain shaders also need shaders to be active.
    g_render_choices.shaders_active = use_shader && shader_capable() && build_programs();
    g_render_choices.terrain_shaders = g_render_choices.shaders_active && shader_render_texture;
}

void gl_initial_state(bool flat_shading) {
    glClearColor(k_title_colour[0], k_title_colour[1], k_title_colour[2], k_title_colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Alignment 1 keeps pixel rows unpadded: a 5-pixel RGB row is 15 bytes, which alignment 4
    // would pad to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Without flat_shading the shade model is left as it is.
    if (flat_shading) glShadeModel(GL_FLAT);
}

void gl_clear_to_title_colour() {
    glClearColor(k_title_colour[0], k_title_colour[1], k_title_colour[2], k_title_colour[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void gl_read_frame_rgb(int width, int height, std::vector<unsigned char>& pixels) {
    // A non-positive size yields an empty buffer and reads nothing.
    if (width <= 0 || height <= 0) {
        pixels.clear();
        return;
    }
    pixels.resize(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
    // Set again here so the tight width × 3 row stride holds, whatever pack alignment was set in
    // between.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
}

bool gl_write_frame_ppm(FILE* out, int width, int height) {
    if (!out || width <= 0 || height <= 0) return false;
    // Static, so repeated captures of the same size reuse the buffer without reallocating.
    static std::vector<unsigned char> pixels;
    size_t row = static_cast<size_t>(width) * 3;
    gl_read_frame_rgb(width, height, pixels);
    // The binary PPM header: P6, then width and height, then a maximum sample value of 255.
    if (fprintf(out, "P6\n%d %d\n255\n", width, height) < 0) return false;
    // Rows come back bottom-up; the image is written top row first.
    for (int y = height - 1; y >= 0; --y)
        if (fwrite(pixels.data() + row * static_cast<size_t>(y), 1, row, out) != row) return false;
    // Success also requires the flush to succeed.
    return fflush(out) == 0;
}

void gl_caps_reset() {
    // Leaves no fetched entry point, capability or render choice behind.
    g_gl_caps = GlCapabilities{};
    g_gl = GlFunctions{};
    g_render_choices = RenderChoices{};
}
