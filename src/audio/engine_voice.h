#pragma once
// Engine voices: one per rider slot with a bike. Each rendered frame the voice synthesises what its
// looping 8-bit buffer needs to stay a tenth of a second ahead of playback: every combustion event
// starts four sample players on the table cells around the engine speed and load, and the output
// runs through the exhaust pipe's feedback taps. The buffer's playback rate, volume and pan carry
// the Doppler shift, distance and direction from the listener.
//
// With no audio device no buffer exists and a voice costs nothing.
#include <cstdint>

#include "audio/engine_preset.h"

struct Rider;
struct Sound;

constexpr int k_voice_ring = 32768;        // samples in the history ring and the sound buffer
constexpr int k_voice_lead = 4410;         // samples written ahead of the play position
constexpr int k_voice_max_per_call = 8820; // most samples made by one update

struct SamplePlayer {
    const float* samples = nullptr;
    int sample_count = 0;
    float gain = 0;
    int64_t position = 0; // 1/1024 sample
    int64_t step = 0;     // 1/1024 sample per output sample
};

struct EngineVoice {
    bool active = false;
    Sound* buffer = nullptr; // null without an audio device
    EngineSoundPreset preset;
    float history[k_voice_ring] = {};
    int write_pos = 0;
    uint32_t phase = 0; // 2^24 per event
    double event_rate = 10;
    uint32_t event_count = 0;
    double prev_rpm = 1000;
    SamplePlayer players[4];
};

// Where the sound is heard from: the camera's position, velocity and right-hand unit vector.
struct Listener {
    double position[3] = {0, 0, 0};
    double velocity[3] = {0, 0, 0};
    double right[3] = {1, 0, 0};
};

// The preset a bike class gets: "50" the small two-stroke, a class ending in "f" the four-stroke,
// any other the two-stroke; without a class the four-stroke.
EngineSoundKind engine_sound_kind(const char* bike_class);

// The ".braap" names tried for a sound file name (or a bike texture name): the name with its
// extension replaced, then with the part from its last '-' replaced; then the class's default file
// ("" for a class without one). Each written into a buffer of `size` bytes.
void engine_sound_file_names(const char* name, const char* bike_class, char* first, char* second,
                             char* fallback, int size);

// Sets the voice up for a rider's bike: the class preset adjusted by the first ".braap" file found,
// and, when audio is open, a silent looping buffer started at volume 0.
void engine_voice_create(EngineVoice& voice, const Rider* rider, const char* sound_file);
// Sets the voice up from a preset alone, without a buffer (the synthesis can still be driven).
void engine_voice_init(EngineVoice& voice, const EngineSoundPreset& preset);
void engine_voice_release(EngineVoice& voice);

// Synthesises `count` samples (at most k_voice_max_per_call) at engine speed `rpm` and torque
// `torque`, into the history ring from write_pos on. The new samples are the ring's `count` entries
// before the new write_pos.
void engine_voice_synthesize(EngineVoice& voice, int count, double rpm, double torque);

// Per frame: synthesises what the buffer needs and sets the rate, volume and pan from the rider's
// engine and frame and the listener. Nothing happens without a buffer.
void engine_voice_update(EngineVoice& voice, const Rider& rider, double volume, const Listener& listener);

// The Doppler factor of a source heard by the listener, between 0.125 and 8 (1 when they are within
// 1/32 ft). A source closing at the speed of sound or faster is held at 8.
double engine_doppler(const double listener_pos[3], const double listener_vel[3], const double source_pos[3],
                      const double source_vel[3]);
// Volume 0..32767 for a volume factor (1 = full) heard at distance d.
int engine_voice_volume(double volume, double distance);
// Pan -32767..32767 of a source, from the listener's right-hand vector.
int engine_voice_pan(const double listener_pos[3], const double right[3], const double source_pos[3]);

// One voice per rider slot.
EngineVoice* engine_voice_of_slot(int slot);
// Creates the slot's voice for its rider (the race set-up, when it loads a bike).
void engine_sound_load_slot(int slot, const Rider* rider, const char* sound_file);
void engine_sound_release_slot(int slot);
// Releases every voice and frees the tables (shutdown and tests).
void engine_sound_reset();
