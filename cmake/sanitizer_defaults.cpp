// Sanitizer settings compiled into every program of a checked build (KV_SANITIZE), so the program,
// the tests and the fuzz targets behave the same wherever they are started. Options given in the
// environment still win.
#include <dlfcn.h>

namespace {

// The OpenGL driver is loaded and unloaded again by the window system library; once unloaded, the
// leak checker at exit can no longer say which library a block came from, and the suppressions below
// could not recognise the driver's blocks. Held open here (never unloaded), its blocks stay named.
__attribute__((constructor)) void keep_gl_driver_loaded() {
    const char* const libraries[] = {
        "libEGL_mesa.so.0",
        "libGLX_mesa.so.0",
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/dri/swrast_dri.so",
    };
    for (const char* library : libraries)
        dlopen(library, RTLD_LAZY | RTLD_NODELETE);
}

} // namespace

extern "C" {

// malloc may fail like an unchecked build's, so readers' own handling of a failed allocation is what
// runs; every report ends the process with an error.
const char* __asan_default_options() {
    return "allocator_may_return_null=1:detect_leaks=1:abort_on_error=0";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// Leaks outside the project only: the system's OpenGL driver (Mesa, with its LLVM code generator)
// keeps a few KB it never frees at exit. Nothing of the project's own may be listed here.
const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:kms_swrast_dri.so\n"
           "leak:libLLVM-\n"
           "leak:libglapi.so\n";
}
}
