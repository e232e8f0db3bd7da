/*
 * Reads the track's "flaggers" file and moves the flaggers through the race. The file holds one
 * starter, then one lap board, then any number of checkpoint flaggers. Each of them gets a
 * billboard through add_billboard and its own board textures through set_board. Every frame,
 * flaggers_update uses pure rules of race time, laps and rider-down checkpoints to choose a board,
 * and show_board puts it on the billboard. show_board changes the texture and its animation only
 * when the choice differs from the stored "shown" value. flaggers_free releases the board
 * textures; the billboards stay in objects.billboards.
 */
#include "track/flaggers.h"

#include "base/messages.h"
#include "base/tick.h"
#include "data/scan.h"
#include "data/stream.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_names.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstring>

namespace {

bool finite_all(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Reads `count` names; false unless all of them scanned.
bool scan_names(DataStream* s, char (*names)[1024], int count) {
    for (int i = 0; i < count; ++i)
        if (stream_scan(s, " %1023s", names[i]) != 1) return false;
    return true;
}

void set_board(TrackTexture& board, const char* name) {
    if (track_name_usable(name, "flaggers")) track_texture_set(board, name);
}

// Puts a board's texture on a flagger's billboard: the new board's animation starts now, the old
// one's stops.
void show_board(TrackObjects& objects, int billboard, int& shown, int board, const TrackTexture& texture,
                int old_texture, int32_t clock) {
    // The board is recorded as shown even when the billboard index is out of range, so nothing is
    // done again until the board changes.
    if (shown == board) return;
    shown = board;
    if (billboard < 0 || billboard >= objects.billboards.count) return;
    Billboard& b = objects.billboards[billboard];
    // The old animation is paused only when it is a different texture, so two boards that share a
    // texture keep animating.
    if (old_texture && old_texture != texture.texture && g_track_hooks.pause_animation)
        g_track_hooks.pause_animation(unsigned(old_texture));
    b.texture.texture = texture.texture;
    if (texture.texture && g_track_hooks.restart_animation)
        g_track_hooks.restart_animation(unsigned(texture.texture), clock);
}

int limit_checkpoint(int index, int checkpoint_count) {
    // Indices are clamped to -1 .. count - 1. With 5 checkpoints, 7 becomes 4 and -3 becomes -1;
    // with no checkpoints, every index becomes -1.
    if (index < -1) return -1;
    if (index > checkpoint_count - 1) return checkpoint_count - 1;
    return index;
}

} // namespace

// With t0 = 10 and walk_time 2: t 10.05 gives board 1, t 10.3 gives board 2, t 10.7 gives board 3,
// t 11.5 gives board 4, and t 13 gives board 5.
StarterBoard starter_board(double t, double t0, float walk_time) {
    if (t < t0 + 0.1) return StarterBoard1;
    if (t < t0 + 0.4) return StarterBoard2;
    if (t < t0 + 1.0) return StarterBoard3;
    if (t >= t0 + 1.0 + walk_time) return StarterBoard5;
    return StarterBoard4;
}

float starter_walk_fraction(double t, double t0, float walk_time) {
    double begin = t0 + 1.0;
    // A walk time that is zero, negative or NaN turns the walk into a jump at t0 + 1.
    if (!(walk_time > 0)) return t >= begin ? 1.0f : 0.0f;
    // With t0 = 10 and walk_time 2, t = 12 gives (12 - 11) / 2 = 0.5, which is halfway.
    double f = (t - begin) / walk_time;
    return float(f < 0 ? 0 : f > 1 ? 1 : f);
}

LapBoardShown lap_board_shown(int leader_laps, int lap_target, int marker_lap) {
    // The checks run in this order, so with lap_target 5 a leader at 5 laps is finished and at 4
    // laps is on the last lap. A marker lap equal to lap_target - 1 therefore shows the last-lap
    // board.
    if (leader_laps >= lap_target) return LapBoardFinished;
    if (leader_laps == lap_target - 1) return LapBoardLastLap;
    if (leader_laps == marker_lap) return LapBoardMarkerLap;
    return LapBoardPlain;
}

bool flagger_flag_out(const CheckpointFlagger& f, const TrackObjects& objects) {
    // Indices of -1, or beyond the checkpoints now loaded, are passed over.
    for (int index : f.checkpoints)
        if (index >= 0 && index < objects.gates.checkpoint_count &&
            objects.gates.checkpoints[index].rider_down)
            return true;
    return false;
}

void flaggers_update(TrackObjects& objects, const Terrain& terrain, const FlaggerRace& race) {
    double t = race.clock * k_tick_length;
    // The drop time is floored to whole seconds, so the starter's board sequence begins on a whole
    // second at or before the drop.
    double t0 = std::floor(race.gate_drop_tick * k_tick_length);
    Starter& st = objects.starter;
    if (st.present) {
        // The texture being shown now is read before the board changes, so show_board can pause
        // it.
        int old = st.shown >= 0 ? st.boards[st.shown].texture : 0;
        int board = starter_board(t, t0, st.walk_time);
        show_board(objects, st.billboard, st.shown, board, st.boards[board], old, race.clock);
        if (st.billboard >= 0 && st.billboard < objects.billboards.count) {
            float f = starter_walk_fraction(t, t0, st.walk_time);
            Billboard& b = objects.billboards[st.billboard];
            // Position is interpolated between the start and end points. The y offset is
            // interpolated too, and the ground height is taken again at the new (x, z).
            b.x = st.start[0] + f * (st.end[0] - st.start[0]);
            b.z = st.start[2] + f * (st.end[2] - st.start[2]);
            b.y_offset = st.start[1] + f * (st.end[1] - st.start[1]);
            b.y = terrain_height_at(terrain, b.x, b.z) + b.y_offset;
        }
    }
    LapBoard& lb = objects.lap_board;
    if (lb.present) {
        int old = lb.shown >= 0 ? lb.boards[lb.shown].texture : 0;
        int board = lap_board_shown(race.leader_laps, race.lap_target, race.marker_lap);
        show_board(objects, lb.billboard, lb.shown, board, lb.boards[board], old, race.clock);
    }
    for (CheckpointFlagger& f : objects.flaggers) {
        // A shown value of -1 before the first update means there is no old texture to pause.
        int old = f.shown > 0 ? f.flag.texture : f.shown == 0 ? f.clear.texture : 0;
        int out = flagger_flag_out(f, objects) ? 1 : 0;
        show_board(objects, f.billboard, f.shown, out, out ? f.flag : f.clear, old, race.clock);
    }
}

void read_flaggers_stream(DataStream* s, TrackObjects& objects, const Terrain& terrain) {
    char names[5][1024];
    float v[9];
    // The starter: start point, end point, size, aspect and (optionally) the walk time, five boards.
    if (stream_scan(s, " [ %f %f %f ] [ %f %f %f ] %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7]) != 8)
        return;
    // The walk time is optional: when that scan fails, it stays at 1 second.
    v[8] = 1.0f;
    stream_scan(s, " %f", &v[8]);
    // Anything that fails from this point leaves the file's flaggers unread, and the starter stays
    // absent.
    if (!finite_all(v, 9) || !scan_names(s, names, 5)) return;
    Starter& st = objects.starter;
    st.present = 1;
    memcpy(st.start, v, sizeof st.start);
    memcpy(st.end, v + 3, sizeof st.end);
    st.size = v[6];
    st.aspect = v[7];
    st.walk_time = v[8];
    st.shown = -1;
    for (int i = 0; i < StarterBoards; ++i)
        set_board(st.boards[i], names[i]);
    // The billboard begins with board 1's name, loaded by add_billboard apart from the board
    // textures, and first shows that image before any update.
    st.billboard = add_billboard(objects, terrain, st.start[0], st.start[1], st.start[2], st.size, st.aspect,
                                 names[0], "flaggers");

    // The lap board: position, size, aspect; plain, last-lap, marker-lap and finished boards.
    if (stream_scan(s, " [ %f %f %f ] %f %f", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 || !finite_all(v, 5) ||
        !scan_names(s, names, 4))
        return;
    LapBoard& lb = objects.lap_board;
    lb.present = 1;
    memcpy(lb.position, v, sizeof lb.position);
    lb.size = v[3];
    lb.aspect = v[4];
    lb.shown = -1;
    for (int i = 0; i < LapBoards; ++i)
        set_board(lb.boards[i], names[i]);
    lb.billboard =
        add_billboard(objects, terrain, v[0], v[1], v[2], lb.size, lb.aspect, names[0], "flaggers");

    // Checkpoint flaggers until a record does not scan.
    for (;;) {
        int checkpoints[4];
        // Each flagger watches four checkpoint indices and has a clear board and a flag board.
        if (stream_scan(s, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &checkpoints[0], &checkpoints[1], &checkpoints[2], &checkpoints[3]) != 9 ||
            !finite_all(v, 5) || !scan_names(s, names, 2))
            return;
        CheckpointFlagger& f = track_array_push(objects.flaggers);
        for (int k = 0; k < 4; ++k)
            f.checkpoints[k] = limit_checkpoint(checkpoints[k], objects.gates.checkpoint_count);
        set_board(f.clear, names[0]);
        set_board(f.flag, names[1]);
        f.shown = -1;
        f.billboard = add_billboard(objects, terrain, v[0], v[1], v[2], v[3], v[4], names[0], "flaggers");
    }
}

void read_flaggers(const char* path, TrackObjects& objects, const Terrain& terrain) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return;
    read_flaggers_stream(s, objects, terrain);
    stream_close(s);
}

void flaggers_free(TrackObjects& objects) {
    for (TrackTexture& t : objects.starter.boards)
        track_texture_free(t);
    for (TrackTexture& t : objects.lap_board.boards)
        track_texture_free(t);
    for (CheckpointFlagger& f : objects.flaggers) {
        track_texture_free(f.clear);
        track_texture_free(f.flag);
    }
    track_array_free(objects.flaggers);
    // Resetting the structures makes present 0, so flaggers_update does nothing for them until the
    // next read.
    objects.starter = Starter{};
    objects.lap_board = LapBoard{};
}
