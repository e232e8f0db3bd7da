/*
 * Runs riders against the track's statues. statue_pass collects the statues that the track's bins
 * report in a square around the rider frame's x and z. For each statue that has a shape, it builds
 * a bodiless contact object and either applies contacts or only tests them. It ORs together the
 * part flags that come back and stamps the race clock on each touched statue.
 * sim_install_track_hooks must run before the track loads statues, so that their shapes come from
 * shape_load and are freed with shape_free.
 */
#include "sim/object_contacts.h"

#include "sim/contact.h"
#include "sim/rider.h"
#include "sim/shapes.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

namespace {

// Gives back null and leaves bound untouched when the shape can't be loaded. Otherwise it returns
// a copy, so the track owns its own shape and frees it through the free_shape hook.
CollisionShape* load_statue_shape(const char* name, float& bound) {
    const CollisionShape* shape = shape_load(name);
    if (!shape) return nullptr;
    bound = shape->bound;
    return shape_copy(shape);
}

} // namespace

namespace {

int statue_pass(Rider& rider, TrackObjects& objects, float extent, int32_t clock, bool gate_pieces_only,
                bool test) {
    // An empty statue list skips the bin walk entirely and reports no touched parts.
    if (objects.statues.count == 0) return 0;
    const dReal* p = dBodyGetPosition(rider_frame(rider));
    float x = float(p[0]), z = float(p[2]);
    int flags = 0;
    statue_bins_visit(objects, extent, x - k_object_search_reach, z - k_object_search_reach,
                      x + k_object_search_reach, z + k_object_search_reach, [&](int index) {
                          Statue& s = objects.statues[index];
                          // Statues without a shape never collide; with gate_pieces_only, every
                          // statue that is not a gate piece is skipped too.
                          if (!s.shape || (gate_pieces_only && !s.gate_piece)) return;
                          ContactObject object{};
                          object.body = nullptr;
                          object.position[0] = s.x;
                          object.position[1] = s.y;
                          object.position[2] = s.z;
                          // The statue's 3x3 orientation is copied into the physics library's 3x4
                          // row layout, with a zero fourth column in each row.
                          for (int r = 0; r < 3; ++r) {
                              for (int c = 0; c < 3; ++c)
                                  object.rotation[r * 4 + c] = s.orientation[r * 3 + c];
                              object.rotation[r * 4 + 3] = 0;
                          }
                          object.shape = s.shape;
                          int touched = test ? rider_object_touches(rider, object)
                                             : rider_object_contacts(rider, object);
                          // A negative clock lets a pass collide or test without stamping any
                          // touch tick.
                          if (touched && clock >= 0) s.touch_tick = clock;
                          // Flags from every statue in the square are ORed, so the result names
                          // each part that touched any of them.
                          flags |= touched;
                      });
    return flags;
}

} // namespace

int rider_track_object_contacts(Rider& rider, TrackObjects& objects, float extent, int32_t clock,
                                bool gate_pieces_only) {
    return statue_pass(rider, objects, extent, clock, gate_pieces_only, false);
}

int rider_track_object_touches(Rider& rider, TrackObjects& objects, float extent, int32_t clock,
                               bool gate_pieces_only) {
    return statue_pass(rider, objects, extent, clock, gate_pieces_only, true);
}

void sim_install_track_hooks() {
    g_track_hooks.load_shape = load_statue_shape;
    g_track_hooks.free_shape = shape_free;
}
