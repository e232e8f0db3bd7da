#pragma once
// Flaggers: the starter at the gate, the lap board at the finish and the flag marshals at the
// checkpoints, read from the track's "flaggers" file. Each is a billboard whose texture follows the
// race; the rules are pure functions of the race clock and what the race hands in.
#include "track/lighting.h"

#include <cstdint>

struct DataStream;
struct Terrain;
struct TrackObjects;

enum StarterBoard {
    StarterBoard1,
    StarterBoard2,
    StarterBoard3,
    StarterBoard4,
    StarterBoard5,
    StarterBoards
};
enum LapBoardShown { LapBoardPlain, LapBoardLastLap, LapBoardMarkerLap, LapBoardFinished, LapBoards };

struct Starter {
    int present;
    float start[3], end[3]; // walks from start to end after the drop (y offsets above the ground)
    float size, aspect;
    float walk_time; // seconds
    int billboard;
    TrackTexture boards[StarterBoards];
    int shown; // board on the billboard now, -1 before the first update
};

struct LapBoard {
    int present;
    float position[3];
    float size, aspect;
    int billboard;
    TrackTexture boards[LapBoards]; // plain, last lap, the race's marker lap, finished
    int shown;
};

struct CheckpointFlagger {
    int billboard;
    TrackTexture clear, flag;
    int checkpoints[4]; // -1 for none
    int shown;          // 1 while the flag is out
};

// The starter's board at race time t (seconds) for the race start t0 (whole seconds): boards 1, 2
// and 3 until t0 + 0.1, + 0.4 and + 1, board 5 once the walk is over, board 4 while walking.
StarterBoard starter_board(double t, double t0, float walk_time);
// How far along the walk the starter is at time t: 0 before t0 + 1, 1 from t0 + 1 + walk time.
float starter_walk_fraction(double t, double t0, float walk_time);
// The lap board for the leader's completed laps: finished once all laps are done, the last-lap board
// with one lap to go, the marker board on the race's marker lap, else the plain board.
LapBoardShown lap_board_shown(int leader_laps, int lap_target, int marker_lap);
// Whether a checkpoint flagger shows its flag: any of its checkpoints has a rider down this frame.
bool flagger_flag_out(const CheckpointFlagger& flagger, const TrackObjects& objects);

// What the race hands the flaggers each frame.
struct FlaggerRace {
    int32_t clock;          // race clock in ticks
    int32_t gate_drop_tick; // the race start
    int leader_laps;        // laps the leader has completed
    int lap_target;
    int marker_lap; // the race's marker lap for the lap board
};
// Sets each flagger's billboard texture (and the starter's position) for this frame. A texture change
// restarts that texture's animation at the race clock and pauses the one it replaces.
void flaggers_update(TrackObjects& objects, const Terrain& terrain, const FlaggerRace& race);

// Reads "flaggers": the starter, the lap board, then checkpoint flaggers until a record does not
// scan (everything read before stays). Checkpoint indices are limited to the loaded checkpoints.
void read_flaggers_stream(DataStream* stream, TrackObjects& objects, const Terrain& terrain);
void read_flaggers(const char* path, TrackObjects& objects, const Terrain& terrain);
void flaggers_free(TrackObjects& objects);
