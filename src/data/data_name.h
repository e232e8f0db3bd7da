#pragma once
// File names that one data file gives for another: a link's target, an animation's frames, a tile
// type's texture, a model's textures and levels of detail, a track object's model and shape, a sound
// table's samples, and names that arrive over the network. Such a name comes from whoever made the
// file, so it is only ever opened as a name inside the data: a data-relative name ("@" and a relative
// path) that cannot climb out of the search roots. The stream layer then refuses, without blocking,
// anything it names that is not a regular file (a FIFO, a terminal, a device, a folder).

// Why a name read from a data file may not be opened, or null when it may. Refused: an empty name, a
// name without the "@" of a data-relative name (an ordinary path would be opened as it stands), an
// absolute path, a drive letter, an empty, "." or ".." component (either "/" or "\\" separates
// components), a control character, and a name too long for the stream layer.
const char* data_name_refusal(const char* name);
// True when data_name_refusal has nothing against the name.
bool data_name_confined(const char* name);
// True when the name may be opened; otherwise false after the message line
// "Refused file name '<name>' in '<context>': <why>" (context: the file that gave the name).
bool data_name_allowed(const char* name, const char* context);
// True when data_name_confined holds and no search root holds something other than a regular file
// under the name (or the name + ".gz"), which opening would read instead of the data index's entry.
// Never opens anything, so it cannot block.
bool data_name_openable(const char* name);
