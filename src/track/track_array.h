#pragma once
// The growable arrays and owned names of the track's object lists. Arrays start with room for 16
// records and double when full, so they only ever grow as records are read; every block goes
// through the allocation helpers, so KV_CHECK_ALLOC sees a track that is not released in full.
// Records are plain data: an array is moved by copying its three fields and clearing the source.
#include "base/alloc.h"

#include <climits>
#include <cstring>
#include <type_traits>

constexpr int k_track_array_initial = 16;

template <typename T> struct TrackArray {
    static_assert(std::is_trivially_copyable_v<T>, "track arrays hold plain records");
    T* items = nullptr;
    int count = 0;
    int capacity = 0;
    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
};

// Makes room for at least `capacity` records (the first growth gives 16, later ones double). Ends
// the program through the out-of-memory exit when the block cannot be had.
template <typename T> void track_array_reserve(TrackArray<T>& a, int capacity) {
    if (capacity <= a.capacity) return;
    int grown = a.capacity > 0 ? a.capacity : k_track_array_initial;
    while (grown < capacity)
        grown = grown > INT_MAX / 2 ? INT_MAX : grown * 2;
    void* block = kv_realloc(a.items, sizeof(T) * size_t(grown));
    if (!block) out_of_memory();
    a.items = static_cast<T*>(block);
    a.capacity = grown;
}

// Appends a zeroed record and returns it.
template <typename T> T& track_array_push(TrackArray<T>& a) {
    if (a.count == a.capacity) track_array_reserve(a, a.count + 1);
    T& item = a.items[a.count++];
    memset(static_cast<void*>(&item), 0, sizeof(T));
    return item;
}

template <typename T> void track_array_free(TrackArray<T>& a) {
    kv_free(a.items);
    a = TrackArray<T>{};
}

// An owned copy of a name (null for null or "null", the files' word for none).
char* track_name_copy(const char* name);
// Frees an owned name and clears the pointer.
void track_name_free(char*& name);
