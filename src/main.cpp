/*
 * Installs the new handler, then runs program_main and returns its result.
 */
#include "base/alloc.h"
#include "game/startup.h"

int main(int argc, char** argv) {
    alloc_install_new_handler();
    return program_main(argc, argv);
}
