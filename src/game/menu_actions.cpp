#include "game/menu_actions.h"

#include "base/tick.h"
#include "game/command_line.h"
#include "game/race_start.h"
#include "game/settings.h"
#include "platform/log.h"
#include "ui/menus.h"

int lineup_rotation_clamped(int64_t count) {
    if (count > k_max_riders) return k_max_riders;
    if (count < -k_max_riders) return -k_max_riders;
    return static_cast<int>(count);
}

int lineup_rotated_slot(int slot, int count) {
    // A floored modulo: C++'s % keeps the sign of a negative sum.
    int r = (slot + count % k_max_riders) % k_max_riders;
    return r < 0 ? r + k_max_riders : r;
}

void lineup_rotate_by(Lineup& lineup, int count) {
    Lineup rotated{};
    for (int i = 0; i < k_max_riders; ++i)
        rotated.codes[lineup_rotated_slot(i, count)] = lineup.codes[i];
    lineup = rotated;
}

bool menu_start_new_race(MenuContext& context) {
    g_lineup = Lineup{};
    for (int i = 0; i < k_gate_choices; ++i)
        g_lineup.codes[i] = g_settings.slots[static_cast<size_t>(i)];
    // Seam: when connected, the server is left and the network state reset here (network client).
    menu_switch(context, -1);
    int32_t minutes = static_cast<int32_t>(g_settings.minutes * 60 / k_tick_length);
    int ok = game_reset_race(&g_lineup, false, g_settings.record == ChoiceYes, minutes,
                             static_cast<int32_t>(g_settings.laps), g_settings.skill);
    if (!ok) log_printf("New race: the track could not be loaded\n");
    lineup_rotate_by(g_lineup, lineup_rotation_clamped(g_launch.rotate_lineup));
    for (int i = 0; i < k_gate_choices; ++i) {
        int code = g_lineup.codes[i];
        // Only the menu's own codes go back into the gate choices.
        g_settings.slots[static_cast<size_t>(i)] = code >= LineupEmpty && code <= LineupRobot250 ? code : 0;
    }
    return ok != 0;
}

bool menu_start_time_trial(MenuContext& context) {
    // Seam: when connected, the server is left and the network state reset here (network client).
    menu_switch(context, -1);
    int ok = game_reset_race(nullptr, false, false, 0, 1000, g_settings.skill);
    if (!ok) log_printf("Time trial: the track could not be loaded\n");
    return ok != 0;
}
