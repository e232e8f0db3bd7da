#pragma once
// Hands the console (ui/console.h) the settings and operations of the game it changes.
void console_hooks_install();
