#pragma once
// Engine recordings made from a model of each engine class: every combustion event is a pressure
// pulse that rings the exhaust (a four-stroke single's low thump once every second turn, a
// two-stroke's ringing expansion chamber once every turn), with intake and mechanical noise. The
// recordings are cut into sound tables by engine speed and load, with a ".braap" file per class.
#include "archive.h"

#include <string>
#include <vector>

struct EngineClassSound {
    const char* bike_class;   // "450f", "250f", "250", "125", "50"
    double events_per_rev;    // 0.5 four-stroke, 1 two-stroke
    double idle_rpm, max_rpm; // the rows span this range
    double low_torque, high_torque;
};

const std::vector<EngineClassSound>& engine_sound_classes();

// One recording: `events` combustion events at an engine speed and load, 16-bit samples at 44100 Hz.
std::vector<int16_t> engine_recording(const EngineClassSound& engine, double rpm, double load, int events);

// The stock archive's engine-sound entries: the recordings, one table and one ".braap" per class.
std::vector<ArchiveEntry> engine_sound_entries();
