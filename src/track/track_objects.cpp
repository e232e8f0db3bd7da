/*
 * Builds and releases TrackObjects records. track_objects_empty gives a record with no blocks and
 * -1 for the checkpoint cameras and the starter and lap-board billboards, and track_objects_init
 * adds reserved lists to it. track_objects_free releases the contents and returns the record to
 * those empty values.
 */
#include "track/track_objects.h"

#include "track/track_hooks.h"

TrackObjects track_objects_empty() {
    TrackObjects o{};
    o.lighting = lighting_defaults();
    for (int& camera : o.camera_for_checkpoint)
        camera = -1;
    o.starter.billboard = o.lap_board.billboard = -1;
    return o;
}

TrackObjects g_track_objects = track_objects_empty();

void track_objects_init(TrackObjects& o) {
    o = track_objects_empty();
    track_array_reserve(o.billboards, k_track_array_initial);
    track_array_reserve(o.billboard_sort, k_track_array_initial);
    track_array_reserve(o.statues, k_track_array_initial);
    track_array_reserve(o.flaggers, k_track_array_initial);
    for (TrackArray<int>& bin : o.statue_bins)
        track_array_reserve(bin, k_track_array_initial);
}

void track_objects_free(TrackObjects& o) {
    // In the order the track is released: timing gates, bins, shapes, flares, then the lists.
    o.gates = TimingGates{};
    for (TrackArray<int>& bin : o.statue_bins)
        track_array_free(bin);
    for (StatueShape& shape : o.shapes) {
        // A shape is released through the hook only when one is installed, but its name copy is
        // freed either way.
        if (shape.shape && g_track_hooks.free_shape) g_track_hooks.free_shape(shape.shape);
        track_name_free(shape.name);
    }
    track_array_free(o.shapes);
    lighting_free(o.lighting);
    for (Statue& s : o.statues)
        statue_free(s);
    track_array_free(o.statues);
    for (Billboard& b : o.billboards)
        track_texture_free(b.texture);
    track_array_free(o.billboards);
    track_array_free(o.billboard_sort);
    flaggers_free(o);
    track_array_free(o.cameras);
    track_texture_free(o.map);
    // Resetting last restores every count and sentinel, so the record can be filled again by
    // track_objects_init or by a load.
    o = track_objects_empty();
}

void track_objects_reset() {
    track_objects_free(g_track_objects);
}
