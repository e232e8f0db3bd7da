#pragma once
// Reading gzip data (one member: header, raw deflate data, CRC-32 and length trailer) from a stdio
// file, never taking more than a given number of compressed bytes from it. The header is parsed
// here; zlib only inflates the raw deflate data.
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct GzipReader;

// Compressed bytes read from the file at a time.
constexpr size_t k_gzip_input_size = 16384;
// The most one gzip stream inflates to. Deflate can multiply its input about a thousandfold, and a
// "name.gz" is read wherever "name" is, so without a bound any cost a reader pays per byte could be
// multiplied by a thousand. Any stream may reach the floor, which holds the largest file a track has
// (the shading image of the largest terrain, 4097 x 4097 x 3 bytes, 48 MiB); a larger stream may
// reach k_gzip_ratio_max times its compressed size, far above what real data (demos, images,
// heights: below 20 to 1) compresses by.
constexpr int64_t k_gzip_inflated_floor = int64_t(64) << 20;
constexpr int64_t k_gzip_ratio_max = 64;
// The inflated size allowed for a stream of packed_size compressed bytes.
constexpr int64_t gzip_inflated_max(int64_t packed_size) {
    return packed_size > k_gzip_inflated_floor / k_gzip_ratio_max ? packed_size * k_gzip_ratio_max
                                                                   : k_gzip_inflated_floor;
}

// Starts reading gzip data at the file's current position, taking at most packed_size bytes from
// the file (its real size: it also sets the inflated bound). Returns null (nothing allocated) when the header is not a gzip header this reader
// understands (bad magic, method other than deflate, reserved flags set, a header that runs past the
// data) or memory is short. The file stays owned by the caller.
GzipReader* gzip_open(FILE* file, int64_t packed_size);
// Inflates up to size bytes into out and returns how many were made; 0 at the end of the data or
// after a fault. Bytes inflated before a fault are delivered; the fault then ends the data.
size_t gzip_read(GzipReader* reader, unsigned char* out, size_t size);
// The data ended on a fault rather than cleanly: corrupt deflate data, compressed data that stops
// early, a read error, a trailer whose CRC-32 or length disagrees with the inflated bytes, or data
// that inflates beyond gzip_inflated_max.
bool gzip_failed(const GzipReader* reader);
// The fault was data inflating beyond gzip_inflated_max (the bytes up to the bound were delivered).
bool gzip_oversized(const GzipReader* reader);
// Frees the reader; the file is left open.
void gzip_close(GzipReader* reader);
