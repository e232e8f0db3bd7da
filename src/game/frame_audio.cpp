#include "game/frame_audio.h"

#include <ode/ode.h>

#include "audio/engine_voice.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "race/race_replay.h"
#include "platform/audio.h"
#include "sim/rider.h"
#include "sim/world.h"

double frame_audio_factor(bool paused, bool editor, bool menu_open, bool viewed_is_local) {
    if (paused || editor) return 0;
    if (menu_open) return viewed_is_local ? 0 : 0.25;
    return 1;
}

namespace {

// Seam: the scene's camera becomes the listener once the scene draws the world; until then the
// sound is heard from the viewed rider's bike.
bool listener_of_viewed(Listener& listener) {
    if (g_viewed_slot < 0 || g_viewed_slot >= k_max_riders) return false;
    const Rider* rider = g_slots[size_t(g_viewed_slot)].rider;
    if (!rider) return false;
    dBodyID frame = rider_frame(*rider);
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    const dReal* r = dBodyGetRotation(frame); // row-major 3x4: column 0 is the body's x axis
    for (int i = 0; i < 3; ++i) {
        listener.position[i] = p[i];
        listener.velocity[i] = v[i];
        listener.right[i] = r[i * 4];
    }
    return true;
}

} // namespace

void frame_audio() {
    if (audio_is_open()) {
        const Rider* viewed = g_viewed_slot >= 0 && g_viewed_slot < k_max_riders
                                  ? g_slots[size_t(g_viewed_slot)].rider
                                  : nullptr;
        bool viewed_local = viewed && g_slots[size_t(g_viewed_slot)].kind == Local;
        double base = frame_audio_factor(g_loop.paused, g_loop.view == EditorView, g_loop.current_menu >= 0,
                                         viewed_local) *
                      g_settings.volume * 0.1;
        Listener listener;
        listener_of_viewed(listener);
        for (int slot = 0; slot < k_max_riders; ++slot) {
            EngineVoice* voice = engine_voice_of_slot(slot);
            const Rider* rider = g_slots[size_t(slot)].rider;
            if (!voice || !rider) continue;
            double volume = slot == g_viewed_slot ? base : base * g_settings.comp_volume * 0.1;
            if (rider_hidden(slot)) volume = 0; // no recorded state near the clock, or left out online
            engine_voice_update(*voice, *rider, volume, listener);
        }
    }
    audio_frame();
}
