#pragma once
// Sound tables: engine recordings arranged by engine speed (rows) and load (columns). Each cell
// holds one recording cut into equal slices, one slice per combustion event, and optionally a list
// of the slice numbers to play in turn. Tables are loaded once per file name and kept until
// sound_tables_reset; recordings are shared between tables by file name.
//
// Table file:
//   SOUNDTABLE rows cols
//   rows engine speeds (rpm)
//   cols loads (0..1)
//   per row, per column: remap entries ended by -1, then "divisions sample-name"
// Samples are raw 16-bit little-endian signed mono, read to their end.
#include <cstdint>
#include <string>
#include <vector>

// Limits on what a table file may ask for. A table comes from a track or bike folder that another
// player made, so its sizes are checked before anything is allocated for them.
constexpr int k_sound_table_max_rows = 64;
constexpr int k_sound_table_max_cols = 16;
// The longest remap list of one cell, and the most slices a recording may be cut into.
constexpr int k_sound_remap_max = 1024;
constexpr int k_sound_divisions_max = 4096;
// The longest recording read: 2^21 samples (47 s at 44100 Hz, 4 MiB of file). Engine recordings are
// a few events long; anything larger is refused rather than held in memory.
constexpr int64_t k_sound_sample_max = int64_t(1) << 21;

struct SoundSample {
    std::string name;
    std::vector<float> data; // 16-bit values / 32768
};

struct SoundTableCell {
    const float* samples = nullptr;
    int sample_count = 0;
    int divisions = 1;
    std::vector<int> remap; // slice numbers, each already within 0 .. divisions - 1
    float row_value = 0;    // engine speed of the cell's row (rpm)
    float col_value = 0;    // load of the cell's column (0..1)
};

struct SoundTable {
    std::string name;
    int rows = 0;
    int cols = 0;
    std::vector<SoundTableCell> cells; // row-major: cells[row * cols + col]

    const SoundTableCell& cell(int row, int col) const { return cells[size_t(row * cols + col)]; }
};

// The table loaded from a file name, from the list when already loaded. Null when the file is
// missing or bad; a bad remap entry or an unreadable sample says so in a message line, other
// faults (missing numbers, sizes out of range) abandon the table silently as a malformed file.
const SoundTable* sound_table_get(const char* name);

// Builds a table of one row (engine speed 0) and two columns (loads 0 and 1), one division each,
// playing `wave` at full amplitude under load and at a quarter without. Kept like a loaded table.
const SoundTable* sound_table_from_wave(const char* name, const std::vector<float>& wave);

// Forgets every table and sample (tests and shutdown).
void sound_tables_reset();

// True for a name a sound file may give for another data file: a data-relative "@" name whose path
// has no empty, "." or ".." part and no backslash.
bool sound_name_acceptable(const char* name);
