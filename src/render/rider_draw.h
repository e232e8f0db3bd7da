#pragma once
// Drawing a bike and its rider. The simulation holds no models or textures: each occupied slot
// has a visual record here, made by the race set-up right after the slot's rider is created, with
// the bike's part models, the rider's skinned body and head, the number plates and their textures.
// rider_draw places the bike parts by their rigid bodies, skins the rider with the pose of its
// bodies and turns the head to where it looks.
// The race set-up calls rider_visual_create with the slot's texture names right after rider_create
// and rider_visual_free before rider_destroy; the scene calls rider_draw for every occupied slot
// with its view mode and the track's environment map.
#include "sim/world.h"

#include <cstdint>

struct Model;
struct Rider;

// How a rider is seen: from outside; from its own eyes with the rider hidden; from its own eyes
// with the first-person body (or the ordinary body when the bike has none).
enum RiderViewMode { RiderViewOutside = 0, RiderViewHidden = 1, RiderViewFirstPerson = 2 };

// A colour texture and its normal-map and specular-map companions (0 when absent).
struct RiderTextures {
    unsigned colour = 0, normal_map = 0, specular_map = 0;
};

struct RiderVisual {
    bool in_use = false;
    Model* frame = nullptr;
    Model* fork_upper = nullptr;
    Model* fork_lower = nullptr;
    Model* swingarm = nullptr;
    Model* front_wheel = nullptr;
    Model* rear_wheel = nullptr;
    Model* body = nullptr;
    Model* body_first_person = nullptr;
    Model* head = nullptr;
    Model* side_plates = nullptr;
    Model* front_plate = nullptr;
    Model* rider_plate = nullptr;
    RiderTextures bike, wheel, body_texture, head_texture;
    unsigned number_texture = 0; // owned: deleted with the record
    uint8_t number_foreground[3] = {0, 0, 0};
    uint8_t number_background[3] = {255, 255, 255};
};

// Number-plate colours from a bike texture's description: "[numberbackground:r,g,b" and
// "[numberforeground:r,g,b" (components 0-1); white background and black foreground by default.
void rider_plate_colours(const char* description, uint8_t foreground[3], uint8_t background[3]);

// Loads the models and textures of the rider in slot `slot` (an index of g_slots) and paints its
// number plate; texture names that are null or empty take the bike's own. A model that cannot be
// loaded gives "Warning: Can't load %.900s" and that part is not drawn. Replaces a record the slot
// already had. Needs a current OpenGL context. False for a slot out of range.
bool rider_visual_create(int slot, const Rider& rider, const char* body_texture, const char* head_texture,
                         const char* bike_texture, const char* wheel_texture);
// Frees the slot's record (its number texture; models and textures are shared and purged by
// generation).
void rider_visual_free(int slot);
void rider_visuals_free_all();
// The slot's record, or null when it has none.
const RiderVisual* rider_visual(int slot);

// Draws the rider of a slot: the lit pass over every part, then the chrome pass with the
// environment map (skipped when it is 0). The caller has set the camera on the modelview stack and
// the lights; `camera` is the camera position in the world (levels of detail and reflections).
// Leaves fixed-function drawing current. The rider's bodies are the same afterwards, bit for bit.
// `alpha` below 1 draws the rider see-through (a fading replayed rider), without the chrome pass.
void rider_draw(int slot, const Rider& rider, RiderViewMode view, const float camera[3],
                unsigned environment_texture, float alpha = 1);
void rider_draw_visual(const RiderVisual& visual, const Rider& rider, RiderViewMode view,
                       const float camera[3], unsigned environment_texture, float alpha = 1);

// Forgets every record without OpenGL calls (tests, after their context is gone).
void rider_visuals_reset();
