#pragma once
// Screenshots: the screenshot key asks for one, and the frame drawn next (world, HUD and messages,
// before the menu) is written as an upright PNG into the home folder's "screenshots" folder, numbered
// after the largest number already there, never over an existing file.

// The folder below the home folder that receives screenshots.
constexpr const char* k_screenshot_folder = "screenshots/";

// Asks for a screenshot of the next frame.
void screenshot_request();
bool screenshot_requested();

// The number a new screenshot would take: on the first call of a run one more than the largest
// "screenshot<N>" among the data files (in the home folder itself and in its screenshots folder),
// then one more each time. Numbers whose file already exists are passed over when writing.
int screenshot_next_number();

// Reads the window's frame and writes it as "screenshots/screenshot%03d.png" in the home folder, then
// shows "Saved \"screenshot%03d.png\"". A frame that cannot be written shows why instead (and the
// number is not used up). Clears the request. Returns whether the file was written.
bool screenshot_take(int width, int height);

// Forgets the running number and the request (tests).
void screenshot_reset();
