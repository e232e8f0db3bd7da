# Checked builds, each in a build folder of its own (test.sh and scripts/fuzz.sh use build-asan/):
#   KV_SANITIZE  every target with AddressSanitizer and UndefinedBehaviorSanitizer; any report ends
#                the process with an error.
#   KV_FUZZ      also coverage instrumentation for libFuzzer and the targets in fuzz/ (clang only).
option(KV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KV_FUZZ "Build the libFuzzer targets of fuzz/ (clang; implies KV_SANITIZE)" OFF)

if(KV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KV_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(KV_SANITIZE ON)
endif()

if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(KV_SANITIZED=1)
endif()
if(KV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The sanitizers' settings and the suppressions for code outside the project, compiled into every
# program that links the library (call after kvcore exists).
function(kv_sanitizer_defaults library)
  if(KV_SANITIZE)
    target_sources(${library} INTERFACE ${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  endif()
endfunction()
