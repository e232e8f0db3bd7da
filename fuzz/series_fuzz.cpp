// The series readers: any bytes read as a series file and as the standings of a series, the way the
// program reads them at start-up. A series that is kept has a field and events within their caps, and
// kept standings hold only places within the field; the standings written back read the same.
#include "fuzz_support.h"

#include "data/stream.h"
#include "race/series.h"

#include <cstdlib>
#include <cstring>

namespace {

int known_track(const char* folder) {
    return strcmp(folder, "tarnwick") == 0 ? 0 : strcmp(folder, "testbed") == 0 ? 1 : -1;
}

void check(bool ok) {
    if (!ok) abort();
}

} // namespace

void fuzz_seeds(FuzzSeeds& seeds) {
    std::string series = fuzz_data_file("@series/tarnwick_valley.series");
    seeds.add("tarnwick_valley.series", series);
    seeds.add("standings", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 \n15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 \n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("series/f.series", data, size);
    Series series;
    if (DataStream* s = stream_open("@series/f.series", "rb")) {
        bool ok = series_parse(s, "series/f.series", known_track, series);
        stream_close(s);
        if (ok) {
            check(series.competitors >= 0 && series.competitors <= k_series_competitors);
            check(!series.events.empty() && int(series.events.size()) <= k_series_events_max);
        }
    }
    // The same bytes as the standings of a field of fourteen over six events.
    Series field;
    field.competitors = 14;
    field.events.resize(6);
    field.events.back().round_points[0] = 1;
    if (DataStream* s = stream_open("@series/f.series", "rb")) {
        bool ok = series_read_standings(s, field);
        stream_close(s);
        check(ok || field.events_done == 0);
        check(field.events_done >= 0 && field.events_done <= 6);
        for (int e = 0; e < field.events_done; ++e)
            for (int i = 0; i <= field.competitors; ++i) {
                int32_t place = field.events[size_t(e)].finishing[i];
                check(place >= 0 && place <= field.competitors);
            }
        if (ok) {
            std::string text = series_standings_text(field);
            Series again = field;
            DataStream* back = stream_open_memory(text.data(), text.size());
            check(back && series_read_standings(back, again) && again.events_done == field.events_done);
            stream_close(back);
        }
    }
    return 0;
}
