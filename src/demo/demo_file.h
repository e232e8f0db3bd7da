#pragma once
// Demo files (".kvdemo"): a text header naming the race and its riders, then chunks of rider states
// and messages. Line 1 is "KV06 riders minutes-in-ticks laps gate-drop-tick", line 2 the track's
// folder, then one block per rider: "bike|body|bike graphics|wheels|head", the plate, the name and an
// empty line. Each chunk is 9 bytes and a payload: the payload length XOR the previous chunk's
// length (so a reader can walk backwards), the tick it was written at, and its type (1 states, 2 a
// message; other types are skipped). A type 1 payload holds records of 44 bytes: the rider's
// ordinal in the header, the state's tick and the 39-byte packed state.
//
// Versions 4 and 5 are read too: instead of chunks one record per rider for every tick (26 bytes in
// version 4, 39 in version 5) and, in version 4, no name line in the rider blocks.
#include <cstdint>

#include "demo/packed_state.h"
#include "sim/world.h"

struct DataStream;

constexpr int k_demo_version = 6;
constexpr int k_demo_line = 1024; // header lines, with the "\n"
constexpr int k_demo_text = 1023; // the part of a message chunk that is shown
constexpr int k_demo_chunk_head = 9;
constexpr int k_demo_record = 44; // ordinal, tick, packed state
// A header may name at most one rider per slot.
constexpr int k_demo_max_riders = k_max_riders;
// The largest chunk a recording writes: every rider's whole ring at once. Anything longer is damage,
// refused before a byte of it is read, so a forged length cannot make the reader allocate or skip
// gigabytes.
constexpr uint32_t k_demo_max_chunk = uint32_t(k_max_riders) * 128 * k_demo_record;
// A race starts its gate 14 s in when an old file does not say.
constexpr int32_t k_demo_default_gate_drop = 14 * 128;
constexpr int32_t k_demo_chunk_states = 1;
constexpr int32_t k_demo_chunk_text = 2;

struct DemoRider {
    char bike[64];
    char body[256];
    char bike_graphics[256];
    char wheels[256];
    char head[256];
    char plate[4];
    char name[64];
};

struct DemoHeader {
    int version = k_demo_version;
    int rider_count = 0;
    int32_t minutes = 0; // race length in ticks, 0 for laps only
    int32_t laps = 0;
    int32_t gate_drop_tick = k_demo_default_gate_drop;
    char track[k_demo_line] = {};
    DemoRider riders[k_demo_max_riders] = {};
};

// Copies a header text into a field: cut to fit, line breaks turned into spaces (a name from the
// network must not split the header's lines), "|" too where fields are separated by it.
void demo_field_set(char* field, int size, const char* text, bool separator);

// Writes the header. False when the stream refuses a byte.
bool demo_header_write(DataStream* stream, const DemoHeader& header);
// Reads a header of version 4, 5 or 6. Every line must end in "\n" within 1024 bytes; the rider
// count must be 0..160 and every rider block complete. False, with `error` saying why, otherwise.
bool demo_header_read(DataStream* stream, DemoHeader& header, char* error, int error_size);

// Chunks. `previous_length` is the XOR chain's state: the payload length of the chunk before.
bool demo_chunk_write(DataStream* stream, int32_t tick, int type, const void* payload, uint32_t length,
                      uint32_t& previous_length);

struct DemoChunkHead {
    uint32_t word = 0; // the stored length word
    int32_t tick = 0;
    int type = 0;
};
// Reads the 9 bytes at the stream's position; false at the end of the data (or fewer bytes left).
bool demo_chunk_head_read(DataStream* stream, DemoChunkHead& head);

// One type 1 record into a buffer (44 bytes) and back.
void demo_record_encode(uint8_t* out, int ordinal, int32_t tick, const PackedRiderState& state);
void demo_record_decode(const uint8_t* in, int& ordinal, int32_t& tick, PackedRiderState& state);

// Whether a track folder named by a demo may be used: a relative path below the data ("tracks/x"),
// no "..", ".", empty or absolute part, no backslash or control characters.
bool demo_track_name_safe(const char* track);

// The time trial's files of a track folder ("@tracks/x/lastlap.kvdemo", ".../fastlap.kvdemo").
void demo_last_lap_name(const char* track, char* out, int size);
void demo_fast_lap_name(const char* track, char* out, int size);
// The default recording and its backups ("@demos/default.kvdemo", "@demos/default%02d.kvdemo").
constexpr const char* k_demo_default_name = "@demos/default.kvdemo";
// Keeps the `backups` newest earlier recordings (clamped to 0..100): default00 the newest.
void demo_rotate_backups(int backups);
// Copies one file to another in 1024-byte blocks. False when either cannot be opened or a write fails.
bool demo_copy_file(const char* from, const char* to);
