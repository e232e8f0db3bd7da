#include "race/race.h"

Race g_race{};

void race_state_reset() {
    world_state_reset();
    g_race = Race{};
}
