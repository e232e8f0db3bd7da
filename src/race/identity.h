#pragma once
// Who rides in each slot: the line-up code the server sent, the bike, the number plate, the rider's
// name, the riding gear's textures, the ping, and for a demo's riders the slot each was given. Offline
// the race set-up clears the table and fills it from the roster or the player's settings; online the
// network client fills it before the set-up. The HUD, the demos and the network read it.
#include <cstdint>

#include "sim/world.h"

constexpr int k_identity_name = 64;     // bike and rider names
constexpr int k_identity_plate = 4;     // up to 3 characters
constexpr int k_identity_texture = 256; // data names of textures

struct RiderIdentity {
    int server_code;
    char bike[k_identity_name];
    char plate[k_identity_plate];
    char name[k_identity_name];
    char body[k_identity_texture]; // "" for the default
    char head[k_identity_texture];
    char bike_graphics[k_identity_texture];
    char wheels[k_identity_texture];
    int ping;
    int demo_slot;           // for a demo's riders, the slot given; -1 otherwise
    const char* personality; // a robot's auto-pilot personality; null for other riders
};

extern RiderIdentity g_identities[k_max_riders];

// Every slot's identity empty.
void identities_clear();
// Copies a text into an identity field (cut to fit; null gives "").
void identity_set(char* field, int size, const char* text);
// The field as a name to hand on: null when empty.
inline const char* identity_or_null(const char* field) {
    return field[0] ? field : nullptr;
}
