#pragma once
// The race set-up: the one operation that throws away every rider, loads the track when another one
// is wanted (or a reload is due), fills the slots from the line-up with new riders behind the starting
// gate, and sets the race clock, the start time and the race length. New races, time trials, demo
// playback, series events, the server's race start and the main loop's restart all come through it.
//
// Line-up codes, one per slot: 0 empty (a demo's next rider during playback), 1 the player, 2 the next
// robot of the shuffled roster, 3 a robot on a 125, 4 a robot on a 250, 5 another player online,
// 1000 + n a robot wearing plate n.
#include <cstdint>

#include "sim/world.h"
#include "track/track_load.h"

struct Rider;
struct Terrain;
struct TimingGates;
struct TrackObjects;

enum LineupCode {
    LineupEmpty = 0,
    LineupPlayer = 1,
    LineupRobot = 2,
    LineupRobot125 = 3,
    LineupRobot250 = 4,
    LineupOnline = 5,
    LineupPlate = 1000, // + the plate number
};

// A line-up: one code per slot.
struct Lineup {
    int32_t codes[k_max_riders];
};

// The player's identity from the settings (offline, code 1). Null texture names take the defaults.
struct PlayerIdentity {
    const char* plate = "";
    const char* bike = "";
    const char* name = "";
    const char* body = nullptr;
    const char* head = nullptr;
    const char* bike_graphics = nullptr;
    const char* wheels = nullptr;
};

// What a caller asks for.
struct RaceResetRequest {
    const Lineup* lineup = nullptr; // null: a time trial (the player alone, the clock at 300 s)
    bool playback = false;          // a demo is played back
    bool record = false;            // the race is recorded as a demo
    int32_t minutes = 0;            // the timed part of the race, in ticks; 0 for laps only
    int32_t laps = 0;
    int skill = 0; // robot skill: 0 novice, 1 amateur, 2 expert
};

// What the game hands the set-up (race control never reads the game's settings itself).
struct RaceSetupContext {
    const char* wanted_track = nullptr; // folder of the track to race on ("tracks/tarnwick")
    TrackLoadOptions track_options;
    PlayerIdentity player;
    bool practice = false; // every robot rides the "tester" personality
    bool learn = false;    // learned robot lines are written back to the track's lines files
    bool graphics = false; // an OpenGL context exists: rider visuals are made, unused textures purged
    bool online = false;   // connected to a race server
    int32_t server_gate_drop_tick = 0; // online: the server's start time
    double now_seconds = 0;            // wall clock, for the player's setup refusal message
    // The player's bike setup onto the viewed local rider (null: the rider keeps its creation setup).
    void (*apply_player_setup)(Rider& rider) = nullptr;
    // Moves the free camera (null: no camera to move).
    void (*place_camera)(const float position[3]) = nullptr;
    // Demos: earlier recordings kept as backups, and whether a track a demo names is installed (null:
    // any name inside the data is taken).
    int demo_backups = 0;
    bool (*track_installed)(const char* folder) = nullptr;
};

// The set-up's own state across races.
struct RaceSetupState {
    int32_t lineup[k_max_riders]; // the codes the last set-up used
    int track_loads;              // tracks loaded by set-ups so far
    int lines_skill;              // robot lines file loaded (-1: none)
};
extern RaceSetupState g_race_setup;

// Sets up a race. Returns 1, or 0 when the track cannot be loaded (the slots stay empty then).
int race_reset(const RaceResetRequest& request, const RaceSetupContext& context);

// Every slot emptied: engine sounds released, visuals freed (with graphics), riders destroyed; the
// race order emptied.
void race_free_riders(bool graphics);

// Where position index p stands: with no gate slots in a row 5 ft apart along x from the terrain's
// centre facing -z; otherwise at gate slot p mod G, (p div G) rows of 10 ft behind it (the first row
// 5/8 ft behind), facing the slot's heading.
void race_start_position(const TimingGates& gates, float extent, int index, float& x, float& z, float& angle);
// Online: the position index of the rider in a slot being placed, from the server's assignment for
// the player and the count of other online riders placed so far.
int race_online_position(bool player, int assignment, int others_placed, int gate_slots);

// Stands a rider at (x, z) turned by `angle`: from the height of the terrain sample under the point,
// raised 0.25 ft at a time until it touches neither the ground nor a statue. Gives up after
// k_settle_max_rise (logging where) and leaves the rider at the last height tried; false then.
constexpr double k_settle_step = 0.25;
constexpr double k_settle_max_rise = 32; // ft above the starting height
bool race_settle_rider(Rider& rider, const Terrain& terrain, TrackObjects& objects, float x, float z,
                       float angle);

// A rider turned by `angle` about the vertical at its build pose, then moved by (x, y, z).
void race_place_rider(Rider& rider, double x, double y, double z, double angle);

// Every rider from slot `first` on removed: engine sound released, visuals freed (with graphics), the
// slot left empty.
void race_free_riders_from(int first, bool graphics);

// The time trial's ghost: the track's "fastlap.kvdemo" opened as a ghost and its riders created from
// slot 1 on (replayed, placed from their recording by the world tick), each with `marks` marks passed.
// Returns the riders made (0 without a fastest lap).
int race_load_ghost(const RaceSetupContext& context, int marks);

// The time trial's restart: every rider but the player's removed, the player on the gate of mark
// max(F - 2, 0) facing through it, settled on the ground, its marks passed set to that mark and the last
// lap time cleared.
void race_time_trial_restart(const RaceSetupContext& context);

// Starts recording the race just set up as a demo: its length and start, the loaded track, and the
// identity of every rider recorded. A time trial records its lap file instead of the default demo.
void race_record_start(const RaceSetupContext& context);

void race_setup_state_reset();
