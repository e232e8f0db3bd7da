/*
 * Defines the shared debug level; it stays 0 until start-up sets it from the command line.
 */
#include "base/debug.h"

int g_debug_level = 0;
