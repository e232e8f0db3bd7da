#pragma once
// Text helpers shared by the track files' readers and writers: bounded line reading, scanning one
// line with the data scanner, numbers written so that they read back exactly, and files written
// under a temporary name and renamed into place.
#include <string>

struct DataStream;

// Longest line the line-based readers keep (four names of 1023 bytes and numbers); the rest of a
// longer line is dropped.
constexpr int k_track_line_size = 4608;

// Reads one line without its line feed (and without a carriage return before it). False at the end
// of the stream when nothing was read.
bool track_read_line(DataStream* stream, char* buffer, int size);
// A stream over the text (not copied: it must outlive the stream). Close with stream_close.
DataStream* track_text_stream(const char* text);
// True when the text holds nothing but blanks.
bool track_text_blank(const char* text);

// A float as the object files write it: "%f" when that reads back as the same float, else the
// shortest exact form ("%.9g"), which every reader of "%f" accepts too.
void track_format_float(char out[48], float value);

// Writes a file as "@" name under a temporary name beside it; track_write_finish renames it into
// place. A file that cannot be created shows "Can't open '<file>'\n" (file as given).
struct TrackWriter {
    DataStream* stream = nullptr;
    std::string final_name; // data-relative, "@..."
    std::string temp_name;
    bool failed = false;
};
bool track_write_begin(TrackWriter& writer, const std::string& folder, const char* file);
// printf into the file; a failed write marks the writer failed.
void track_write(TrackWriter& writer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A float in the exact form of track_format_float.
void track_write_float(TrackWriter& writer, float value);
// Flushes, closes and renames; on any failure the temporary file is removed, the old file is kept,
// and false is returned.
bool track_write_finish(TrackWriter& writer);
