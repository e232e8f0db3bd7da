#pragma once
// Recording a race as a demo: the header when the race is set up, then every sixteenth tick one chunk
// with the states the riders' rings gained since the last one, flushed at once so that a crash loses
// at most an eighth of a second. The race set-up starts it; the world tick calls demo_record_tick.
#include <cstdint>

#include "demo/demo_file.h"

// Who is recorded: offline the riders simulated here (Local, Robot); online and riding everyone;
// online as a spectator (no own slot) the riders of others and the robots.
struct DemoRecordWho {
    bool connected = false;
    bool spectator = false;
};
bool demo_rider_recorded(SlotKind kind, const DemoRecordWho& who);

struct DemoRecordRequest {
    // In a time trial the recording is the track folder's "lastlap.kvdemo", rewritten every lap;
    // otherwise "@demos/default.kvdemo" after rotating `backups` earlier recordings.
    bool time_trial = false;
    int backups = 0;
    DemoRecordWho who;
    // The header: race length and start; `track` is the track folder. The rider blocks are taken from
    // `riders` for the recorded slots, in slot order.
    int32_t minutes = 0, laps = 0, gate_drop_tick = 0;
    const char* track = "";
    const DemoRider* riders = nullptr; // one per slot (k_max_riders)
};

// Opens the recording and writes its header (a recording already open is finished first). False,
// with nothing recorded, when the file cannot be opened.
bool demo_record_start(const DemoRecordRequest& request);
// The tick's recording with tick counter N: every fourth tick (or with force) the riders simulated
// here enter their rings; every sixteenth tick (or with force) the recorded riders' new states are
// written as one chunk and the file flushed. Without a recording only the rings are filled.
void demo_record_tick(int32_t tick, bool force);
// Closes the recording. A name given with demo_record_set_name moves "@demos/default.kvdemo" to
// "@demos/" + that name.
void demo_record_stop();
// While recording, a message shown during the race as a type 2 chunk.
void demo_write_message(const char* text);
// The name the recording is kept under when it stops (".kvdemo" added when missing). False for a
// name that is not a plain file name.
bool demo_record_set_name(const char* name);
bool demo_recording();
// The file being recorded ("" when none).
const char* demo_recording_name();

void demo_record_state_reset();
