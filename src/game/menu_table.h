#pragma once
// The game's menus: every page filled from the settings registry and bound to the settings, with
// the actions that start races, apply presets and leave the program.
#include "ui/menus.h"

// Fills every page (after the configuration is read, the tracks found and the option lists of the
// bike graphics and video modes set). Safe to call again: the pages are rebuilt.
void menus_build();

// The menu state of the main loop as the menus see it.
MenuContext loop_menu_context();

// The text below the graphics page: "Current Settings: " and the preset the twelve graphics settings
// equal, or "Custom".
std::string graphics_current_settings_text();
