// Sanitizer settings compiled into every program of a checked build (KV_SANITIZE), so the program,
// the tests and the fuzz targets behave the same wherever they are started. Options given in the
// environment still win.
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
