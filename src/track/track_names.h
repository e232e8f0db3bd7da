#pragma once
// File names read from track files. Tracks are downloaded from other players, so a name in them may
// only reach the data: it must be data-relative ("@" + a path below the search roots), may not climb
// out with "..", and must name a regular file (never a folder, a device or a pipe, which could block
// the program in open). Absolute and other plain paths are refused.
enum class TrackName {
    None,    // empty or "null": the file's word for no file
    Ok,      // a regular data file
    Missing, // a well-formed data name that no root or archive holds
    Refused, // outside the data or not a regular file
};

// Classifies a name. A refused name is reported once on the message console with the track file
// (`source`) that named it.
TrackName track_name_check(const char* name, const char* source);
// True for names that may be handed to a loader: Ok or Missing (the loader reports a missing file
// in its own words).
bool track_name_usable(const char* name, const char* source);
