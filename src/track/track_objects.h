#pragma once
// Everything placed on a track besides its ground: lighting and sky, timing gates, billboards,
// statues with their bins, flaggers, cameras and the map. One record holds a whole track's objects,
// so a track can be read into a fresh record and swapped in only once it has loaded completely.
#include "track/billboards.h"
#include "track/cameras.h"
#include "track/flaggers.h"
#include "track/lighting.h"
#include "track/statues.h"
#include "track/timing_gates.h"
#include "track/track_array.h"

struct TrackObjects {
    TrackLighting lighting;
    TimingGates gates;
    TrackArray<Billboard> billboards;
    TrackArray<BillboardSortScratch> billboard_sort; // parallel to billboards
    TrackArray<Statue> statues;
    TrackArray<StatueShape> shapes;             // distinct shape files, in order of first use
    TrackArray<int> statue_bins[k_statue_bins]; // row * 8 + column; sorted statue indices
    Starter starter;
    LapBoard lap_board;
    TrackArray<CheckpointFlagger> flaggers;
    TrackArray<TrackCamera> cameras;
    int camera_for_checkpoint[k_max_checkpoints]; // -1: none
    int sprite_pool[k_sprite_pool_size];          // blank billboards for the roost particles
    int sprite_pool_count;
    // Billboards and statues from these indices on came from their files: the editor writes these
    // back and never deletes the ones before (sprites, flaggers, gate pieces).
    int file_billboards_from;
    int file_statues_from;
    TrackTexture map; // the overhead map, "map.png"
};

// The loaded track's objects.
extern TrackObjects g_track_objects;

// An empty record without any block: default lighting, no camera for any checkpoint.
TrackObjects track_objects_empty();
// An empty record whose lists (billboards, statues, flaggers, the 64 bins) have room for 16 records.
void track_objects_init(TrackObjects& objects);
// Releases every list, name and shape copy of the record and leaves it as track_objects_empty.
void track_objects_free(TrackObjects& objects);
// Frees the loaded track's objects (tests).
void track_objects_reset();

// Visits, in increasing order and each once, the statues with a shape entered in the bins that
// overlap the square [x0, x1] x [z0, z1]. Allocation-free: the bins' sorted lists are merged as
// they are walked.
template <typename Visit>
void statue_bins_visit(const TrackObjects& objects, float extent, float x0, float z0, float x1, float z1,
                       Visit&& visit) {
    int c0 = statue_bin_of(x0, extent), c1 = statue_bin_of(x1, extent);
    int r0 = statue_bin_of(z0, extent), r1 = statue_bin_of(z1, extent);
    const TrackArray<int>* lists[k_statue_bins];
    int at[k_statue_bins];
    int n = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const TrackArray<int>& list = objects.statue_bins[r * k_statue_bins_side + c];
            if (list.count > 0) {
                lists[n] = &list;
                at[n++] = 0;
            }
        }
    int last = -1;
    for (;;) {
        int best = -1, best_value = 0;
        for (int i = 0; i < n; ++i) {
            // Entries already visited (equal to the last one) are passed over.
            while (at[i] < lists[i]->count && (*lists[i])[at[i]] <= last)
                ++at[i];
            if (at[i] < lists[i]->count && (best < 0 || (*lists[i])[at[i]] < best_value)) {
                best = i;
                best_value = (*lists[i])[at[i]];
            }
        }
        if (best < 0) return;
        last = best_value;
        visit(best_value);
    }
}
