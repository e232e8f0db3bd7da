// The text scanner: the formats the readers use (and the conversions they do not use yet), applied
// again and again to the input until it stops making progress. The first byte chooses the format.
#include "fuzz_support.h"

#include "data/scan.h"
#include "data/stream.h"

#include <cstring>

namespace {

// Every string width here is below the destination size; every other destination is large enough for
// the widest number type.
const char* const k_formats[] = {
    "%d",
    "%d %d",
    "%f",
    " [ %f %f %f ] %f %f ",
    "%lf %Lf %hd %hhd",
    " %1023s ",
    " %63s %d %f",
    "%1023[^\n]",
    " %1[#]%*[^\n]",
    "%*d %*f %*63s %n",
    "SOUNDTABLE %d %d",
    "%i %o %x %X",
    "%3c%%%5d",
    "%63[a-z0-9_-]=%1023[^\r\n]",
    "%63[]a-]",
    "%lld %ld %qd",
};
constexpr size_t k_format_count = sizeof k_formats / sizeof k_formats[0];
constexpr size_t k_destination_size = 1104; // a multiple of the widest alignment

} // namespace

void fuzz_seeds(FuzzSeeds& seeds) {
    int made = 0;
    for (const std::string& name : fuzz_data_names()) {
        if (made >= 8) break;
        std::string bytes = fuzz_data_file(("@" + name).c_str());
        if (bytes.empty() || bytes.size() > 2048) continue;
        // Text files only: the scanner reads text.
        bool text = true;
        for (unsigned char c : bytes)
            if (c < 9 || (c > 13 && c < 32)) text = false;
        if (!text) continue;
        for (size_t f = 0; f < k_format_count; f += 3)
            seeds.add("seed" + std::to_string(made) + "-" + std::to_string(f),
                      std::string(1, static_cast<char>(f)) + bytes);
        ++made;
    }
    seeds.add("numbers", std::string(1, 4) + "1.5 -2e3 7 -1\n");
    seeds.add("table", std::string(1, 10) + "SOUNDTABLE 3 4\n");
    seeds.add("points", std::string(1, 3) + " [ 1 2.5 -3 ] .5 5.\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* format = k_formats[data[0] % k_format_count];
    fuzz_write("s.txt", data + 1, size - 1);
    DataStream* s = stream_open("@s.txt", "rb");
    if (!s) return 0;
    alignas(alignof(long double)) static unsigned char buffers[8][k_destination_size];
    void* destinations[8];
    for (int i = 0; i < 8; ++i)
        destinations[i] = buffers[i];
    for (int round = 0; round < 100000; ++round) {
        memset(buffers, 0, sizeof buffers);
        int64_t before = stream_tell(s);
        int got = stream_scan_into(s, format, destinations, 8);
        if (got < 0 || (got == 0 && stream_tell(s) == before)) {
            // No progress: skip one byte, as a reader that resynchronises would.
            if (stream_getc(s) < 0) break;
        }
    }
    stream_close(s);
    return 0;
}
