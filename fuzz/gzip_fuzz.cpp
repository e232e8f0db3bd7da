// gzip files read in place of their plain names: the header parse, inflation and the trailer check,
// through the stream layer's byte, line and block reads.
#include "fuzz_support.h"

#include "data/stream.h"

void fuzz_seeds(FuzzSeeds& seeds) {
    int made = 0;
    for (const std::string& name : fuzz_data_names()) {
        if (made >= 5) break;
        std::string bytes = fuzz_data_file(("@" + name).c_str());
        if (bytes.empty() || bytes.size() > 4096) continue;
        // Each seed has different header fields, so every branch of the header parse is reached.
        static const int k_flags[] = {0, 8, 4 | 16, 2 | 8, 2 | 4 | 8 | 16};
        seeds.add("seed" + std::to_string(made) + ".gz", fuzz_gzip(bytes, k_flags[made]));
        ++made;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write("g.gz", data, size);
    // Byte by byte, then the same data by lines and by blocks.
    for (int way = 0; way < 3; ++way) {
        DataStream* s = stream_open("@g", "rb");
        if (!s) return 0;
        char buffer[1000];
        if (way == 0)
            while (stream_getc(s) >= 0) {
            }
        else if (way == 1)
            while (stream_gets(s, buffer, sizeof buffer)) {
            }
        else
            while (stream_read(s, buffer, sizeof buffer) > 0) {
            }
        stream_error(s);
        stream_close(s);
    }
    return 0;
}
