#pragma once
// The lines files: one per track folder and robot skill level ("lines_novice", "lines_amateur",
// "lines_expert"), text of the section count and then, per section, its lines with their statistics
// and points. Files come from other players too, so the reader trusts nothing: a file that does not
// parse from its first byte to its last is refused whole, with a message, and leaves the store empty.
#include <string>

#include "robots/line_store.h"

struct DataStream;

constexpr int k_skill_levels = 3;
// The most points one line may hold: a section ridden at walking pace for over 17 minutes (4 samples a
// second). A count above it is refused before anything is allocated for it.
constexpr int k_max_line_points = 4096;
// The most lines a section of a file may list (45 are kept, the rest read and dropped); above it the
// count is junk.
constexpr int k_max_file_lines = 1000;

// "lines_novice", "lines_amateur" or "lines_expert" (skill clamped to 0..2).
const char* lines_file_name(int skill);
// "@" + track folder + "/" + the skill's file name.
std::string lines_path(const std::string& track_folder, int skill);

// Reads a lines file into a store whose slots are empty. True when the file was read; false (store
// left empty) when it is missing, names another section count, or is corrupt (a message says which).
// Each line read gets the next serial; its statistics are halved until they fit.
bool lines_read_stream(LineStore& store, DataStream* stream, const char* name);
bool lines_read(LineStore& store, const std::string& track_folder, int skill);
// Writes the store's non-empty slots, section by section, through a temporary file renamed over the
// old one (a failed write leaves the old file whole). True on success.
bool lines_write_file(const LineStore& store, const std::string& path);

// Brings a line's statistics back into range: halved (at most 16 times) while a total exceeds 10^8 or a
// count 65535, then capped.
void line_normalise(RacingLine& line);
