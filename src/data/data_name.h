#pragma once
// Checks for file names that come from data players exchange (a track naming its models and
// textures, say). Such a name must stay inside the data folders: a data-relative "@" name with no
// absolute part and no ".." step, and whatever it opens must be an ordinary file, so that a forged
// name can neither read outside the data nor block the program on a device or a pipe.

// True when `name` is a data-relative name ("@" then a relative path) with no empty, "." or ".."
// component (either separator counts) and no longer than the stream layer opens.
bool data_name_confined(const char* name);
// True when data_name_confined holds and no search root holds something other than a regular file
// under the name (or the name + ".gz"), which opening would read instead of the data index's entry.
// Never opens anything, so it cannot block.
bool data_name_openable(const char* name);
