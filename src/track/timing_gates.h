#pragma once
// The starting gate, the checkpoints and the lap sequences, read from the track's "timing_gates"
// file and written back by the editor.
#include <string>

struct DataStream;
struct Terrain;
struct TrackObjects;

// One gate slot per rider slot.
constexpr int k_max_gate_slots = 160;
// Checkpoint indices are bytes in the cameras' gate map and in the flaggers' references.
constexpr int k_max_checkpoints = 256;
constexpr int k_max_lap_entries = 256;
// A lap-list entry of k_lap_marker or more is a marked mark on checkpoint (entry - k_lap_marker).
constexpr int k_lap_marker = 100000;

// The gate pieces' default model, texture and shape.
extern const char* const k_gate_model;
extern const char* const k_gate_texture;
extern const char* const k_gate_shape;
// A gate piece stands this far behind its slot, along the slot's heading.
constexpr float k_gate_piece_offset = 3.0f;

struct GateSlot {
    float x, y, z; // as written (y an offset above the ground)
    float angle;   // -pi ... pi
    int statue;    // index of its gate piece
};

struct Checkpoint {
    float radius;       // the number first on the line: the gate's half width
    float position[3];  // centre of the gate line
    float direction[3]; // the way through it
    int rider_down;     // set for the frame while a rider is down at it (the flaggers read it)
};

struct LapList {
    int entries[k_max_lap_entries]; // checkpoint index, or k_lap_marker + index for a marked entry
    int count;
    int unmarked; // entries without the marker
};

struct TimingGates {
    GateSlot slots[k_max_gate_slots];
    int slot_count;
    Checkpoint checkpoints[k_max_checkpoints];
    int checkpoint_count;
    LapList first_lap, normal_lap;
    int enabled; // checkpoints and both lap lists accepted: laps can be timed
};

// An angle brought into -pi ... pi with a floored modulo (negative angles too); 0 for a value that is
// not finite.
float gate_angle_wrap(float angle);
// A lap-list value as read: the marker kept, negative values 0, the index lowered to the last
// checkpoint.
int lap_entry_from_file(long long value, int checkpoint_count);

// Reads the file into the objects: gate slots (each creating its gate piece statue on the terrain),
// checkpoints and lap lists. Read line by line, so a gate line without names never takes the next
// line as a name. Checkpoints and lap lists are kept only when there is at least one checkpoint and
// both lists have an unmarked entry.
void read_timing_gates_stream(DataStream* stream, TrackObjects& objects, const Terrain& terrain);
void read_timing_gates(const char* path, TrackObjects& objects, const Terrain& terrain);
// Writes "timing_gates" into the folder ("@tracks/name"): "startinggate:" always, the other sections
// when they have content. 1 on success, 0 when the file cannot be written (the old file stays).
int write_timing_gates(const TrackObjects& objects, const std::string& folder);
