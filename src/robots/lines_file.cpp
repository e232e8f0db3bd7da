/*
 * Reads and writes the text lines files. The reader empties the store, checks the tag and the
 * section count, then for each section reads a line count, nine statistics per line and that many
 * bracketed points; any failing check goes through refuse, which empties the store again. Each
 * line read has its statistics normalised and takes the next serial. The writer prints the same
 * layout to a temporary file and renames it into place only when every write and the close
 * succeeded.
 */
#include "robots/lines_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/debug.h"
#include "base/messages.h"
#include "data/scan.h"
#include "data/stream.h"
#include "platform/log.h"

namespace {

constexpr int32_t k_total_cap = 100000000;
constexpr int32_t k_count_cap = 65535;

// A point a track can hold: finite, within a million feet, at a speed below 10000 ft/s and a lean
// within a turn either way.
bool point_plausible(const LinePoint& p) {
    // Written as !(|v| <= limit) so that a NaN coordinate is refused too, because it fails every
    // comparison; the same holds for speed and roll on the return line.
    for (float v : {p.x, p.y, p.z})
        if (!(std::fabs(v) <= 1e6f)) return false;
    return std::fabs(p.speed) <= 1e4f && std::fabs(p.roll) <= 7;
}

// Empties the store so that slots filled from earlier sections of a refused file don't survive,
// and returns false for the caller to pass on.
bool refuse(LineStore& store, const char* name, const char* why) {
    add_messagef("Lines file %s refused: %s\n", name, why);
    line_store_clear(store);
    return false;
}

} // namespace

const char* lines_file_name(int skill) {
    static const char* const names[k_skill_levels] = {"lines_novice", "lines_amateur", "lines_expert"};
    return names[std::clamp(skill, 0, k_skill_levels - 1)];
}

std::string lines_path(const std::string& track_folder, int skill) {
    return "@" + track_folder + "/" + lines_file_name(skill);
}

// Each round halves tested and resets each total to half x (total / tested), which keeps the
// per-test mean up to integer rounding: tested 70000 with total_time2 140000000 becomes 35000 and
// 70000000, and the loop stops. When tested is 0 or 1 only faults halve, and the caps below bound
// the totals. Sixteen halvings bring any int32 count below 32768.
void line_normalise(RacingLine& l) {
    for (int round = 0;
         round < 16 && (l.total_time2 > k_total_cap || l.tested > k_count_cap || l.faults > k_count_cap);
         ++round) {
        int32_t half = l.tested / 2;
        if (half != 0) {
            l.total_time2 = int32_t(int64_t(half) * (l.total_time2 / l.tested));
            l.total_time1 = int32_t(int64_t(half) * (l.total_time1 / l.tested));
            l.tested = half;
        }
        l.faults /= 2;
    }
    l.total_time1 = std::min(l.total_time1, k_total_cap);
    l.total_time2 = std::min(l.total_time2, k_total_cap);
    l.tested = std::min(l.tested, k_count_cap);
    l.faults = std::min(l.faults, k_count_cap);
}

bool lines_read_stream(LineStore& store, DataStream* s, const char* name) {
    line_store_clear(store);
    if (store.sections <= 0) return false;
    int sections = 0;
    if (stream_scan(s, "ct03 %d ", &sections) != 1) return refuse(store, name, "not a lines file");
    if (sections != store.sections) {
        add_messagef("Lines file %s is for %d sections, the track has %d\n", name, sections, store.sections);
        line_store_clear(store);
        return false;
    }
    for (int section = 0; section < store.sections; ++section) {
        int count = -1;
        if (stream_scan(s, " %d ", &count) != 1 || count < 0 || count > k_max_file_lines)
            return refuse(store, name, "bad line count");
        if (g_debug_level >= 1) log_printf("%d: %d\n", section, count);
        RacingLine* lines = section_lines(store, section);
        // Lines after the 45th are read into this scratch record, so they are still checked and
        // must parse, but they are kept nowhere.
        RacingLine dropped;
        for (int i = 0; i < count; ++i) {
            RacingLine& l = i < k_lines_per_section ? lines[i] : dropped;
            int32_t n = -1;
            if (stream_scan(s, " %d %d %d %d %d %d %d %d %d ", &n, &l.time1, &l.time2, &l.tested,
                            &l.best_time1, &l.best_time2, &l.total_time1, &l.total_time2, &l.faults) != 9)
                return refuse(store, name, "bad line header");
            // The point count is checked before any point is read; the statistics have already
            // gone straight into the slot, which the refusal clears.
            if (n < 0 || n > k_max_line_points || l.tested < 0 || l.faults < 0 || l.total_time1 < 0 ||
                l.total_time2 < 0)
                return refuse(store, name, "counts out of range");
            l.points.clear();
            for (int32_t k = 0; k < n; ++k) {
                LinePoint p;
                if (stream_scan(s, " [ %f %f %f ] %f %f ", &p.x, &p.y, &p.z, &p.speed, &p.roll) != 5)
                    return refuse(store, name, "bad point");
                if (!point_plausible(p)) return refuse(store, name, "point out of range");
                l.points.push_back(p); // grows only as points arrive: memory follows the file's size
            }
            line_normalise(l);
            l.picked_tick = k_picked_never;
            // Dropped lines take a serial too, so the counter advances once for every line in the
            // file.
            l.serial = ++store.serial_counter;
        }
        dropped = RacingLine{};
    }
    // After the last section only the end of the stream may follow, because the last scan already
    // skipped trailing whitespace; a read error or any further byte refuses the whole file.
    if (stream_error(s) || stream_getc(s) != -1) return refuse(store, name, "junk after the lines");
    return true;
}

bool lines_read(LineStore& store, const std::string& track_folder, int skill) {
    std::string path = lines_path(track_folder, skill);
    DataStream* s = stream_open(path.c_str(), "rb");
    if (!s) {
        line_store_clear(store);
        return false;
    }
    bool ok = lines_read_stream(store, s, path.c_str());
    stream_close(s);
    return ok;
}

bool lines_write_file(const LineStore& store, const std::string& path) {
    if (store.sections <= 0) return false;
    std::string temporary = path + ".tmp";
    DataStream* s = stream_open(temporary.c_str(), "wb");
    if (!s) {
        add_messagef("Can't write %s\n", path.c_str());
        return false;
    }
    bool ok = stream_printf(s, "ct03 %d\n", store.sections) >= 0;
    for (int section = 0; ok && section < store.sections; ++section) {
        const RacingLine* lines = section_lines(store, section);
        ok = stream_printf(s, "%d\n", section_line_count(store, section)) >= 0;
        for (int i = 0; ok && i < k_lines_per_section; ++i) {
            const RacingLine& l = lines[i];
            if (l.points.empty()) continue;
            ok = stream_printf(s, "%d %d %d %d %d %d %d %d %d\n", int(l.points.size()), l.time1, l.time2,
                               l.tested, l.best_time1, l.best_time2, l.total_time1, l.total_time2,
                               l.faults) >= 0;
            for (const LinePoint& p : l.points)
                if (ok) ok = stream_printf(s, "[%f %f %f] %f %f\n", p.x, p.y, p.z, p.speed, p.roll) >= 0;
        }
    }
    // stream_close comes first in the && so that the stream is always closed, even after a failed
    // write.
    ok = stream_close(s) && ok;
    // The rename happens only after the temporary file is complete and closed; on failure the old
    // file stays as it was and the temporary file is left behind.
    if (ok) ok = stream_rename(temporary.c_str(), path.c_str()) == 1;
    if (!ok) add_messagef("Can't write %s\n", path.c_str());
    return ok;
}
