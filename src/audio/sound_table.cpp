/*
 * Loads engine sound tables and the raw recordings their cells cut into slices, caching both by
 * name in g_tables and g_samples so a repeated lookup of a loaded name returns the same object.
 * sound_table_get checks the name and parses the table text through read_table. read_table fetches
 * each cell's recording through sample_get, which turns the file's 16-bit bytes into floats. Cells
 * point straight into the float vectors of the shared samples, so a table is usable only until
 * sound_tables_reset frees both lists. sound_table_from_wave builds a table the same way from a
 * wave already in memory.
 */
#include "audio/sound_table.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/messages.h"
#include "data/scan.h"
#include "data/stream.h"

namespace {

// Held through unique_ptr so the pointers handed out stay valid while the vector grows; the same
// holds for g_samples, whose float vectors the table cells point into.
std::vector<std::unique_ptr<SoundTable>> g_tables;

std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed 1024-byte buffer and vsnprintf cuts off longer text, which is why the
// sample name is printed with at most 512 characters where this is used.
std::string format_message(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::vector<std::unique_ptr<SoundSample>> g_samples;

// Reads a recording, sharing it when it was read before. Null when it can't be read, is empty, is
// larger than the cap or has an odd byte count.
const SoundSample* sample_get(const char* name) {
    // The cache is searched before the name is checked, and only successful reads are added, so a
    // name that failed is read again on the next lookup.
    for (const auto& s : g_samples)
        if (s->name == name) return s.get();
    if (!sound_name_acceptable(name)) return nullptr;
    DataStream* stream = stream_open(name, "rb");
    if (!stream) return nullptr;
    auto sample = std::make_unique<SoundSample>();
    sample->name = name;
    uint8_t block[8192];
    bool ok = true;
    // Bytes are paired little-endian across block boundaries: when a block ends on a low byte,
    // that byte waits in `pending` and is joined with the first byte of the next block. For
    // example the pair 0x00 0x80 gives int16 -32768 and so -1.0f.
    size_t odd = 0; // a byte left over from the previous block
    uint8_t pending = 0;
    for (;;) {
        size_t got = stream_read(stream, block, sizeof block);
        if (got == 0) break;
        size_t i = 0;
        if (odd) {
            sample->data.push_back(float(int16_t(uint16_t(pending) | uint16_t(block[0]) << 8)) / 32768.0f);
            odd = 0;
            i = 1;
        }
        for (; i + 1 < got; i += 2)
            sample->data.push_back(float(int16_t(uint16_t(block[i]) | uint16_t(block[i + 1]) << 8)) /
                                   32768.0f);
        if (i < got) {
            pending = block[i];
            odd = 1;
        }
        // Checked after each whole block, so the vector may pass the cap by up to 4096 samples
        // before the read is abandoned.
        if (int64_t(sample->data.size()) > k_sound_sample_max) {
            ok = false;
            break;
        }
    }
    if (stream_error(stream)) ok = false;
    stream_close(stream);
    // A byte still pending at the end means the file's byte count was odd.
    if (!ok || odd || sample->data.empty()) return nullptr;
    sample->data.shrink_to_fit();
    g_samples.push_back(std::move(sample));
    return g_samples.back().get();
}

// Floored remainder: a negative slice number still names a slice of the recording.
int floor_mod(int64_t a, int b) {
    // For example a = -1, b = 4: the C++ remainder is -1, which is shifted to 3.
    int64_t r = a % b;
    return int(r < 0 ? r + b : r);
}

// Reads the table body. Returns false for a malformed file; `message` is set for the faults that
// are reported by name.
bool read_table(DataStream* stream, SoundTable& table, std::string& message) {
    if (stream_scan(stream, " SOUNDTABLE %d %d", &table.rows, &table.cols) != 2) return false;
    // Sizes are bounded before any vector is sized from them, so a grid holds at most 64 × 16
    // cells.
    if (table.rows < 1 || table.rows > k_sound_table_max_rows || table.cols < 1 ||
        table.cols > k_sound_table_max_cols)
        return false;
    std::vector<float> row_values(size_t(table.rows)), col_values(size_t(table.cols));
    for (float& v : row_values)
        if (stream_scan(stream, " %f", &v) != 1 || !std::isfinite(v)) return false;
    for (float& v : col_values)
        if (stream_scan(stream, " %f", &v) != 1 || !std::isfinite(v)) return false;
    table.cells.resize(size_t(table.rows * table.cols));
    for (int r = 0; r < table.rows; ++r) {
        for (int c = 0; c < table.cols; ++c) {
            SoundTableCell& cell = table.cells[size_t(r * table.cols + c)];
            cell.row_value = row_values[size_t(r)];
            cell.col_value = col_values[size_t(c)];
            std::vector<int64_t> remap;
            for (;;) {
                long long entry = 0;
                if (stream_scan(stream, " %lld", &entry) != 1) {
                    message = format_message("(%d, %d) Bad remap entry", r, c);
                    return false;
                }
                // -1 ends the list, so it cannot be stored as an entry; any other negative number
                // is kept and wrapped by floor_mod below.
                if (entry == -1) break;
                if (int(remap.size()) >= k_sound_remap_max) {
                    message = format_message("(%d, %d) Bad remap entry", r, c);
                    return false;
                }
                remap.push_back(entry);
            }
            float divisions = 0;
            char sample_name[1024];
            if (stream_scan(stream, " %f %1023s", &divisions, sample_name) != 2) return false;
            // Written as !(divisions >= 1) so that a NaN fails as well; the value is truncated to
            // an int further down.
            if (!(divisions >= 1) || divisions > float(k_sound_divisions_max)) return false;
            const SoundSample* sample = sample_get(sample_name);
            if (!sample) {
                message = format_message("(%d, %d) Error reading '%.512s'", r, c, sample_name);
                return false;
            }
            cell.samples = sample->data.data();
            cell.sample_count = int(sample->data.size());
            // Every slice holds at least one sample, so a player always has something to read.
            cell.divisions = std::min(int(divisions), cell.sample_count);
            cell.remap.reserve(remap.size());
            // Entries are reduced against the clamped division count: asking for 8 divisions of a
            // 5-sample recording gives 5, and an entry of 7 then becomes 2.
            for (int64_t entry : remap)
                cell.remap.push_back(floor_mod(entry, cell.divisions));
        }
    }
    return true;
}

} // namespace

bool sound_name_acceptable(const char* name) {
    // Walks the path after '@' one '/'-separated part at a time, so "@", "@a//b", "@a/" and
    // "@a/../b" all fail.
    if (!name || name[0] != '@' || name[1] == 0) return false;
    if (strchr(name, '\\')) return false;
    const char* part = name + 1;
    for (;;) {
        const char* end = strchr(part, '/');
        size_t length = end ? size_t(end - part) : strlen(part);
        if (length == 0 || (length == 1 && part[0] == '.') ||
            (length == 2 && part[0] == '.' && part[1] == '.'))
            return false;
        if (!end) return true;
        part = end + 1;
    }
}

const SoundTable* sound_table_get(const char* name) {
    for (const auto& t : g_tables)
        if (t->name == name) return t.get();
    if (!sound_name_acceptable(name)) return nullptr;
    DataStream* stream = stream_open(name, "rb");
    if (!stream) return nullptr;
    auto table = std::make_unique<SoundTable>();
    table->name = name;
    std::string message;
    // A read fault on the stream fails the table even when parsing succeeded; recordings already
    // read stay cached in g_samples.
    bool ok = read_table(stream, *table, message) && !stream_error(stream);
    stream_close(stream);
    if (!ok) {
        if (!message.empty()) add_message(message.c_str());
        return nullptr;
    }
    g_tables.push_back(std::move(table));
    return g_tables.back().get();
}

const SoundTable* sound_table_from_wave(const char* name, const std::vector<float>& wave) {
    for (const auto& t : g_tables)
        if (t->name == name) return t.get();
    // The cells take their data pointers before the samples are moved into g_samples; moving a
    // unique_ptr leaves the vector's storage where it is, so those pointers stay valid.
    auto loud = std::make_unique<SoundSample>();
    loud->name = std::string(name) + ":1";
    loud->data = wave;
    auto quiet = std::make_unique<SoundSample>();
    quiet->name = std::string(name) + ":0";
    quiet->data = wave;
    for (float& v : quiet->data)
        v *= 0.25f;
    auto table = std::make_unique<SoundTable>();
    table->name = name;
    // Both cells keep the default single division, an empty remap and row value 0.
    table->rows = 1;
    table->cols = 2;
    table->cells.resize(2);
    table->cells[0].samples = quiet->data.data();
    table->cells[0].sample_count = int(quiet->data.size());
    table->cells[0].col_value = 0;
    table->cells[1].samples = loud->data.data();
    table->cells[1].sample_count = int(loud->data.size());
    table->cells[1].col_value = 1;
    g_samples.push_back(std::move(quiet));
    g_samples.push_back(std::move(loud));
    g_tables.push_back(std::move(table));
    return g_tables.back().get();
}

void sound_tables_reset() {
    // Tables are cleared first because their cells point into the samples; every pointer returned
    // earlier is invalid afterwards.
    g_tables.clear();
    g_samples.clear();
}
