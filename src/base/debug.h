#pragma once
// How much the program logs beyond the usual: 0 normally, 1 with --debug, 2 with --super-debug.
// Start-up sets it from the command line; every folder may read it.
extern int g_debug_level;
