/*
 * Owns the single physics world shared by all riders: g_physics holds the world, one contact joint
 * group and a step counter. world_create installs log handlers and starts the physics library at
 * most once per process; a second call while a world exists does nothing. world_step advances one
 * fixed tick and then drops that tick's contact joints. world_destroy releases both and zeroes
 * g_physics, so world_create can build a fresh world later without starting the library again.
 */
#include "sim/physics_world.h"

#include <cstdio>

#include "platform/log.h"
#include "sim/world.h"

PhysicsWorld g_physics{};

namespace {

bool g_ode_started = false;

void log_ode_line(const char* kind, int number, const char* format, va_list args) {
    char text[512];
    // Message text longer than the 512-byte buffer is cut off rather than overflowing.
    vsnprintf(text, sizeof text, format, args);
    log_printf("ODE %s %d: %s\n", kind, number, text);
}

void on_ode_message(int number, const char* format, va_list args) {
    log_ode_line("message", number, format, args);
}
void on_ode_debug(int number, const char* format, va_list args) {
    log_ode_line("debug", number, format, args);
}
void on_ode_error(int number, const char* format, va_list args) {
    log_ode_line("error", number, format, args);
}

} // namespace

bool world_create() {
    if (g_physics.world) return true;
    dSetMessageHandler(on_ode_message);
    dSetDebugHandler(on_ode_debug);
    dSetErrorHandler(on_ode_error);
    // The library stays started after world_destroy, so a later world_create skips this.
    if (!g_ode_started) {
        if (!dInitODE2(0)) {
            log_printf("The physics library could not start\n");
            return false;
        }
        g_ode_started = true;
    }
    g_physics.world = dWorldCreate();
    // Gravity acts along -y only; the horizontal plane is x and z.
    dWorldSetGravity(g_physics.world, 0, -32, 0);
    g_physics.contact_group = dJointGroupCreate(0);
    g_physics.steps = 0;
    return true;
}

void world_step() {
    if (!g_physics.world) return;
    dWorldStep(g_physics.world, k_tick_length);
    // Contact joints are made fresh for each step, so they are discarded right after the step that
    // used them.
    dJointGroupEmpty(g_physics.contact_group);
    ++g_physics.steps;
}

void world_destroy() {
    if (!g_physics.world) return;
    dJointGroupDestroy(g_physics.contact_group);
    dWorldDestroy(g_physics.world);
    // Nulls both handles and zeroes steps, which lets a later world_create pass its early-return
    // check.
    g_physics = PhysicsWorld{};
}
