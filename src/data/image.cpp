/*
 * Decodes images from data streams into an Image: binary and plain PPM and PGM, J6 and J7 compact
 * images predicted from neighbouring pixels, and PNG through libpng. It also writes 8-bit RGB and
 * 16-bit grey PNGs. Each reader checks the size limits before allocating and grows its buffer row
 * by row as data arrives. Failures are recorded as text that image_error returns. read_image_file
 * picks a reader by the magic word. The PNG readers go through png_decode, whose PngJob survives
 * libpng's long jump; read_png_image then builds the mip chain, honouring "[mip_custom]" and
 * "[mip_max_alpha]" tags.
 */
#include "data/image.h"

#include "base/messages.h"
#include "data/stream.h"
#include "platform/log.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Holds only the latest failure text. Every fail call overwrites it, and image_error hands it out.
char g_error[256] = "";

// The most libpng may claim in one allocation while reading. Pixel rows are ours; libpng's own
// buffers are a row, a palette or a chunk's data. A damaged chunk length must not make it claim (and
// clear) gigabytes before it finds that the file ends.
constexpr size_t k_png_alloc_max = size_t(16) << 20;

bool fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns false so that a reader can record the failure and quit in one statement, as in return
// fail("bad size").
bool fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_error, sizeof g_error, format, args);
    va_end(args);
    return false;
}

// Tests for the six white-space characters of the C locale without depending on the current
// locale.
bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Skips white space and any number of '#' comment lines before a header number.
void skip_blanks_and_comments(DataStream* s) {
    // Loops because blanks and comment lines may alternate any number of times before the next
    // header token.
    for (;;) {
        int c = stream_getc(s);
        while (c >= 0 && is_space(c))
            c = stream_getc(s);
        if (c != '#') {
            stream_ungetc(s, c);
            return;
        }
        while (c >= 0 && c != '\n')
            c = stream_getc(s);
        // The stream ended inside a comment, so nothing is pushed back.
        if (c < 0) return;
    }
}

// Refuses sizes that are zero, negative or too large before anything is allocated for them.
bool check_size(int width, int height, int64_t max_pixels = k_image_max_pixels) {
    // The pixel bound is the smaller of the caller's max_pixels and k_image_max_pixels, so a
    // caller can only tighten it.
    if (width <= 0 || height <= 0) return fail("bad size %dx%d", width, height);
    if (width > k_image_max_side || height > k_image_max_side ||
        int64_t(width) * height > std::min(max_pixels, k_image_max_pixels))
        return fail("size %dx%d is too large", width, height);
    return true;
}

// Makes room for `extra` more bytes. Capacity grows geometrically with what has arrived, but never
// beyond `final_capacity` (the size the buffer will finally have, a mip chain say), so the last step
// lands on it and no later growth has to copy the image again.
void grow_for(std::vector<uint8_t>& v, size_t extra, size_t final_capacity) {
    // Example: with capacity 600, need 900 and final_capacity 1000, doubling asks for 1200, which
    // is cut back to 1000.
    size_t need = v.size() + extra;
    if (need <= v.capacity()) return;
    size_t want = std::max(need, v.capacity() * 2);
    if (want > final_capacity) want = std::max(need, final_capacity);
    v.reserve(want);
}

// One reduced pixel from n source pixels (2 or 4).
void combine(const uint8_t* const* p, int n, uint8_t* out, int channels, bool max_alpha) {
    // Colour is weighted by alpha. Take an opaque red of 255 and a fully transparent black: t is
    // 255, so red is 255 * 255 / 255 = 255 instead of 127. Alpha becomes 255 / 2 = 127, or 255
    // with max_alpha.
    if (channels == 4) {
        int t = 0, top = 0;
        for (int k = 0; k < n; ++k) {
            t += p[k][3];
            top = std::max(top, int(p[k][3]));
        }
        // When the alphas are all 0 or all 255, weighting changes nothing or would divide by zero,
        // so a plain average is taken.
        bool plain = t == 0 || t == 255 * n;
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int k = 0; k < n; ++k)
                sum += plain ? p[k][c] : p[k][c] * p[k][3];
            out[c] = static_cast<uint8_t>(plain ? sum / n : sum / t);
        }
        // With max_alpha the largest of the alphas is kept instead of their mean.
        out[3] = static_cast<uint8_t>(max_alpha ? top : t / n);
        return;
    }
    for (int c = 0; c < channels; ++c) {
        int sum = 0;
        for (int k = 0; k < n; ++k)
            sum += p[k][c];
        out[c] = static_cast<uint8_t>(sum / n);
    }
}

// Makes the next level from a source level; a last odd row or column is dropped.
void reduce_level(const uint8_t* src, int sw, int sh, uint8_t* dst, int channels, bool max_alpha) {
    // Each side halves but never drops below 1. A 5 x 1 level becomes 2 x 1 from pixels 0 to 3,
    // and pixel 4 is dropped.
    int dw = std::max(1, sw / 2), dh = std::max(1, sh / 2);
    const uint8_t* p[4];
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            uint8_t* out = dst + (size_t(y) * dw + x) * channels;
            if (sw > 1 && sh > 1) {
                p[0] = src + (size_t(2 * y) * sw + 2 * x) * channels;
                p[1] = p[0] + channels;
                p[2] = p[0] + size_t(sw) * channels;
                p[3] = p[2] + channels;
                combine(p, 4, out, channels, max_alpha);
            } else if (sw > 1) {
                p[0] = src + size_t(2 * x) * channels;
                p[1] = p[0] + channels;
                combine(p, 2, out, channels, max_alpha);
            } else {
                p[0] = src + size_t(2 * y) * channels;
                p[1] = p[0] + channels;
                combine(p, 2, out, channels, max_alpha);
            }
        }
    }
}

// Fills the levels after `level` (which is set) down to 1 x 1.
void build_levels_from(uint8_t* chain, int width, int height, int channels, bool max_alpha, int level) {
    int w = width, h = height;
    uint8_t* at = chain;
    // Skips the levels already present using the same halving as mip_chain_bytes, so the offsets
    // agree with the chain's layout.
    for (int k = 0; k < level; ++k) {
        at += size_t(w) * h * channels;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // Each pass reads the level just written and writes the next one directly after it, until the
    // 1 x 1 level is made.
    while (int64_t(w) * h > 1) {
        uint8_t* next = at + size_t(w) * h * channels;
        reduce_level(at, w, h, next, channels, max_alpha);
        at = next;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

// Turns level 0 in out.pixels into a whole chain.
void make_chain(Image& out, bool max_alpha) {
    // resize keeps level 0 at the front and adds room behind it for the smaller levels.
    out.pixels.resize(mip_chain_bytes(out.width, out.height, out.channels));
    build_mip_chain(out.pixels.data(), out.width, out.height, out.channels, max_alpha);
    out.mipmapped = true;
}

// Reads exactly size bytes; false when the stream ends first.
bool read_exact(DataStream* s, uint8_t* into, size_t size) {
    // stream_read may return fewer bytes than asked for, so it is called until the count is met or
    // it returns 0.
    size_t done = 0;
    while (done < size) {
        size_t got = stream_read(s, into + done, size - done);
        if (got == 0) return false;
        done += got;
    }
    return true;
}

// PPM and PGM bodies after the magic word. Raw data with a maximum above 255 holds two bytes per
// sample, high byte first; every value is scaled to 0 ... 255 and values above the maximum are held
// at 255 rather than wrapping.
bool read_netpbm(DataStream* s, bool plain, int channels, Image& out, bool mips) {
    // The starting values of -1 make a missing width or height fail the size test, since only the
    // read of the maximum is checked.
    int width = -1, height = -1, maximum = -1;
    skip_blanks_and_comments(s);
    header_read_int(s, width);
    skip_blanks_and_comments(s);
    header_read_int(s, height);
    skip_blanks_and_comments(s);
    if (!header_read_int(s, maximum)) return fail("no maximum value");
    if (width < 0 || height < 0) return fail("bad size %dx%d", width, height);
    // The maximum runs from 1 to 65535; zero would divide by zero in the scaling.
    if (maximum <= 0 || maximum > 65535) return fail("bad maximum value %d", maximum);
    if (!check_size(width, height)) return false;
    out = Image{};
    out.width = width;
    out.height = height;
    out.channels = channels;
    size_t row_values = size_t(width) * channels;
    // Rows are appended as they arrive, so a short file with a large header fails without having
    // claimed the whole image.
    size_t final_size = mips ? mip_chain_bytes(width, height, channels) : row_values * height;
    if (plain) {
        for (int y = 0; y < height; ++y) {
            size_t at = out.pixels.size();
            grow_for(out.pixels, row_values, final_size);
            out.pixels.resize(at + row_values);
            for (size_t i = 0; i < row_values; ++i) {
                int v = 0;
                skip_blanks_and_comments(s);
                if (!header_read_int(s, v)) return fail("pixel data ends early");
                // Example with maximum 15: a value of 7 becomes 7 * 255 / 15 = 119, and 20 is
                // first held at 15, giving 255.
                v = std::clamp(v, 0, maximum);
                out.pixels[at + i] = static_cast<uint8_t>(v * 255 / maximum);
            }
        }
        return true;
    }
    stream_getc(s); // the one separator after the maximum
    // Above 255, each sample takes two bytes. With maximum 1023, the bytes 0x02 0x00 give 512,
    // which scales to 512 * 255 / 1023 = 127.
    int bytes = maximum > 255 ? 2 : 1;
    std::vector<uint8_t> row(row_values * bytes);
    for (int y = 0; y < height; ++y) {
        if (!read_exact(s, row.data(), row.size())) return fail("pixel data ends early");
        size_t at = out.pixels.size();
        grow_for(out.pixels, row_values, final_size);
        out.pixels.resize(at + row_values);
        for (size_t i = 0; i < row_values; ++i) {
            int v = bytes == 2 ? row[2 * i] << 8 | row[2 * i + 1] : row[i];
            // A maximum of 255 needs no scaling. One-byte data with a smaller maximum is still
            // clamped to that maximum before scaling.
            if (maximum != 255) v = std::min(v, maximum) * 255 / maximum;
            out.pixels[at + i] = static_cast<uint8_t>(v);
        }
    }
    return true;
}

bool read_pgm_body(DataStream* s, const char* magic, Image& out) {
    // P2 is the plain text form and P5 the raw one. Grey images come back as one channel with no
    // mip chain.
    bool plain = strcmp(magic, "P2") == 0;
    if (!plain && strcmp(magic, "P5") != 0) return fail("not a PGM file");
    return read_netpbm(s, plain, 1, out, false);
}

// ---- PNG through libpng; errors come back through a long jump into the function that set it up.

bool little_endian_host() {
    // Looks at the first byte in memory of a 16-bit 1. PNG keeps 16-bit samples high byte first,
    // so a little-endian host has to swap them.
    const uint16_t probe = 1;
    uint8_t first = 0;
    memcpy(&first, &probe, 1);
    return first == 1;
}

void png_on_error(png_structp png, png_const_charp message) {
    // Records the message and jumps back to the setjmp in png_decode or write_png. A libpng error
    // handler must not return normally.
    fail("PNG error: %s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop decoding.
void png_on_warning(png_structp, png_const_charp) {}

png_voidp png_limited_malloc(png_structp, png_alloc_size_t size) {
    // Requests above k_png_alloc_max get null instead of memory.
    return size > k_png_alloc_max ? nullptr : malloc(size);
}

void png_plain_free(png_structp, png_voidp block) {
    free(block);
}

void png_read_from_stream(png_structp png, png_bytep data, size_t length) {
    DataStream* s = static_cast<DataStream*>(png_get_io_ptr(png));
    // A short read becomes a libpng error, and so leads to the long jump out of decoding.
    if (!read_exact(s, data, length)) png_error(png, "file ends early");
}

void png_write_to_stream(png_structp png, png_bytep data, size_t length) {
    DataStream* s = static_cast<DataStream*>(png_get_io_ptr(png));
    // A short write here, or a failed flush below, likewise ends writing through the long jump.
    if (stream_write(s, data, length) != length) png_error(png, "write failed");
}

void png_flush_stream(png_structp png) {
    DataStream* s = static_cast<DataStream*>(png_get_io_ptr(png));
    if (stream_flush(s) != 0) png_error(png, "write failed");
}

// Colour asks for 8-bit RGB or RGBA; Grey16 asks for one grey channel of 8 or 16 bits.
enum class PngWant { Colour, Grey16 };

// Everything the decoder changes lives here, behind a reference, so nothing it holds is lost to the
// long jump.
struct PngJob {
    DataStream* stream = nullptr;
    PngWant want = PngWant::Colour;
    int64_t max_pixels = k_image_max_pixels;
    // These are filled from libpng after its transforms are set, so they describe the delivered
    // rows rather than the file's own format.
    int width = 0, height = 0, channels = 0, bit_depth = 0;
    size_t row_bytes = 0;
    size_t final_capacity = 0; // what data will finally hold (colour: the whole mip chain)
    std::vector<uint8_t> data;
    std::vector<uint8_t> passes; // interlaced images: the seven reduced images, one after another
    std::vector<uint8_t> row;    // interlaced images: libpng writes whole rows even for a pass
    std::string text;
};

// Appends text up to the description bound.
void append_capped(std::string& text, const char* more, size_t length) {
    // Stops at k_image_description_max. With 10 bytes of room left, a 25-byte text adds only its
    // first 10 bytes.
    if (text.size() >= k_image_description_max) return;
    text.append(more, std::min(length, k_image_description_max - text.size()));
}

void append_text(png_structp png, png_infop info, std::string& text) {
    png_textp chunks = nullptr;
    int count = 0;
    // Only the text values of the chunks are joined, with no separator, and their keywords are
    // left out.
    png_get_text(png, info, &chunks, &count);
    for (int i = 0; i < count; ++i)
        if (chunks[i].text) append_capped(text, chunks[i].text, strlen(chunks[i].text));
}

// Rows of a plain image, appended as libpng decodes them.
void png_read_rows(png_structp png, PngJob& job) {
    // Rows are decoded straight into data, which grows row by row, so a truncated file fails
    // before the whole image has been claimed.
    for (int y = 0; y < job.height; ++y) {
        size_t at = job.data.size();
        grow_for(job.data, job.row_bytes, job.final_capacity);
        job.data.resize(at + job.row_bytes);
        png_read_row(png, job.data.data() + at, nullptr);
    }
}

// An interlaced image arrives as seven reduced images; each is kept as it is decoded, and only once
// all have arrived are their pixels put in place in the whole image.
void png_read_passes(png_structp png, PngJob& job) {
    // The division is exact because png_decode refuses a row size that the width does not divide.
    size_t pixel_bytes = job.row_bytes / size_t(job.width);
    job.row.assign(job.row_bytes, 0);
    for (int pass = 0; pass < 7; ++pass) {
        // A 10 x 10 image has a 2 x 2 pass 0, made of pixels 0 and 8 of rows 0 and 8. Tiny images
        // can have empty passes, which are skipped.
        png_uint_32 columns = PNG_PASS_COLS(png_uint_32(job.width), pass);
        png_uint_32 rows = PNG_PASS_ROWS(png_uint_32(job.height), pass);
        if (columns == 0 || rows == 0) continue;
        size_t bytes = size_t(columns) * pixel_bytes;
        for (png_uint_32 y = 0; y < rows; ++y) {
            png_read_row(png, job.row.data(), nullptr);
            // Every pixel belongs to exactly one pass, so all passes together fill row_bytes *
            // height bytes, which is the growth bound.
            grow_for(job.passes, bytes, job.row_bytes * job.height);
            job.passes.insert(job.passes.end(), job.row.begin(), job.row.begin() + std::ptrdiff_t(bytes));
        }
    }
    // Reserving the final capacity first lets the later resize to the whole chain happen without
    // copying.
    job.data.reserve(job.final_capacity);
    job.data.resize(job.row_bytes * job.height);
    const uint8_t* from = job.passes.data();
    for (int pass = 0; pass < 7; ++pass) {
        png_uint_32 columns = PNG_PASS_COLS(png_uint_32(job.width), pass);
        png_uint_32 rows = PNG_PASS_ROWS(png_uint_32(job.height), pass);
        if (columns == 0 || rows == 0) continue;
        for (png_uint_32 y = 0; y < rows; ++y) {
            // PNG_ROW_FROM_PASS_ROW and PNG_COL_FROM_PASS_COL map a pass's coordinates back into
            // the whole image. The passes are read back in the order they were stored.
            uint8_t* row = job.data.data() + job.row_bytes * PNG_ROW_FROM_PASS_ROW(y, pass);
            for (png_uint_32 x = 0; x < columns; ++x, from += pixel_bytes)
                memcpy(row + size_t(PNG_COL_FROM_PASS_COL(x, pass)) * pixel_bytes, from, pixel_bytes);
        }
    }
    // Swapping with empty vectors gives back the memory of the passes, which clear would keep.
    std::vector<uint8_t>().swap(job.passes);
    std::vector<uint8_t>().swap(job.row);
}

bool png_decode(PngJob& job) {
    uint8_t signature[8];
    // The signature is read here, and png_set_sig_bytes later tells libpng that its 8 bytes are
    // already consumed.
    if (!read_exact(job.stream, signature, 8) || png_sig_cmp(signature, 0, 8) != 0)
        return fail("not a PNG file");
    // The size-limited allocator is installed at creation, so the libpng allocations made while
    // reading pass through its bound.
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_on_error, png_on_warning,
                                               nullptr, png_limited_malloc, png_plain_free);
    if (!png) return fail("PNG reader unavailable");
    png_infop info = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    if (!info || !end) {
        png_destroy_read_struct(&png, &info, &end);
        return fail("PNG reader unavailable");
    }
    // Every later libpng failure, and the refused size, lands here with g_error already set. The
    // reader and both info structs are freed before returning.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end);
        return false;
    }
    png_set_read_fn(png, job.stream, png_read_from_stream);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, k_image_max_side, k_image_max_side);
    png_set_chunk_cache_max(png, k_png_chunk_cache_max);
    png_set_chunk_malloc_max(png, k_png_chunk_max);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    // The unsigned comparison refuses oversized sides before they are converted to int.
    if (w > png_uint_32(k_image_max_side) || h > png_uint_32(k_image_max_side) ||
        !check_size(int(w), int(h), job.max_pixels))
        png_longjmp(png, 1);
    // Palette and low-bit grey images are expanded for both requests, so every later step sees 8
    // or 16 bits per sample.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (job.want == PngWant::Colour) {
        // For Colour, transparency chunks become alpha, 16-bit samples drop to 8 bits, and grey is
        // copied into red, green and blue.
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        if (depth == 16) png_set_strip_16(png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    } else {
        // For Grey16, samples are swapped to the host's order, alpha is dropped, and colour is
        // folded to grey with libpng's default weights and no error.
        if (depth == 16 && little_endian_host()) png_set_swap(png);
        png_set_strip_alpha(png);
        if (colour & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray(png, 1, -1, -1);
    }
    // Applies the requested transforms to info, so the queries below see the delivered layout.
    png_read_update_info(png, info);
    job.width = int(w);
    job.height = int(h);
    job.channels = png_get_channels(png, info);
    job.bit_depth = png_get_bit_depth(png, info);
    job.row_bytes = png_get_rowbytes(png, info);
    bool shape_ok = job.want == PngWant::Colour
                        ? (job.channels == 3 || job.channels == 4) && job.bit_depth == 8
                        : job.channels == 1 && (job.bit_depth == 8 || job.bit_depth == 16);
    // png_error does not return; it leaves through png_on_error's long jump.
    if (!shape_ok || job.row_bytes % size_t(job.width) != 0) png_error(png, "unexpected pixel layout");
    // Colour data is later extended in place to a whole mip chain, while grey data stays a single
    // level.
    job.final_capacity = job.want == PngWant::Colour ? mip_chain_bytes(job.width, job.height, job.channels)
                                                     : job.row_bytes * job.height;
    if (interlace == PNG_INTERLACE_NONE)
        png_read_rows(png, job);
    else
        png_read_passes(png, job);
    // Reads the chunks after the image data, so text stored there also joins the description.
    png_read_end(png, end);
    append_text(png, info, job.text);
    append_text(png, end, job.text);
    png_destroy_read_struct(&png, &info, &end);
    return true;
}

// Copies the hand-made levels of a "[mip_custom]" image into a chain. Level 0 is the top two thirds;
// the smaller levels lie in the bottom third, found with a row cursor that moves down while the level
// fits above the image's bottom and a column cursor that moves right otherwise. Levels whose block
// does not lie inside the image are made by filtering instead.
void copy_custom_levels(const PngJob& job, Image& out, bool max_alpha) {
    int ch = job.channels;
    int w = job.width, h = job.height * 2 / 3;
    out.width = w;
    out.height = h;
    out.pixels.assign(mip_chain_bytes(w, h, ch), 0);
    uint8_t* at = out.pixels.data();
    int r = 0, c = 0, level = 0;
    for (;;) {
        // Level 0 always fits, so level - 1 here names the last level copied, and filtering
        // continues from that level.
        if (c + w > job.width || r + h > job.height) {
            build_levels_from(out.pixels.data(), out.width, out.height, ch, max_alpha, level - 1);
            break;
        }
        for (int y = 0; y < h; ++y)
            memcpy(at + size_t(y) * w * ch, job.data.data() + job.row_bytes * (r + y) + size_t(c) * ch,
                   size_t(w) * ch);
        // The row cursor moves down while the next block can start above the bottom; otherwise the
        // column cursor steps right past this block's width.
        if (r + h < job.height)
            r += h;
        else
            c += w;
        if (int64_t(w) * h <= 1) break;
        at += size_t(w) * h * ch;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        ++level;
    }
    out.mipmapped = true;
}

// Appends a whole file to a description, up to the description bound.
void append_file(const std::string& path, std::string& text) {
    // A missing .info file adds nothing and is not an error.
    if (text.size() >= k_image_description_max) return;
    DataStream* s = stream_open(path.c_str(), "rb");
    if (!s) return;
    char block[1024];
    size_t got = 0;
    while (text.size() < k_image_description_max && (got = stream_read(s, block, sizeof block)) > 0)
        append_capped(text, block, got);
    stream_close(s);
}

bool write_png(DataStream* s, const uint8_t* data, int width, int height, int depth, int colour,
               size_t row_bytes, bool flip) {
    // s is null when the caller's open failed.
    if (!s) return fail("can't write");
    if (!check_size(width, height)) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_on_error, png_on_warning);
    if (!png) return fail("PNG writer unavailable");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return fail("PNG writer unavailable");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, s, png_write_to_stream, png_flush_stream);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The caller's 16-bit samples are in host order, so on a little-endian host each row is
    // swapped as libpng writes it.
    if (depth == 16 && little_endian_host()) png_set_swap(png);
    // With flip, the file's first row is the buffer's last one: row y takes source row height - 1
    // - y.
    for (int y = 0; y < height; ++y)
        png_write_row(png, data + row_bytes * (flip ? height - 1 - y : y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

const char* image_error() {
    // The text stays valid until the next failure in this file overwrites it.
    return g_error;
}

int mip_level_count(int width, int height) {
    // Counts the halvings down to 1 x 1, plus one. For 4 x 2 the levels are 4 x 2, 2 x 1 and 1 x
    // 1, giving 3; a zero or negative side gives 0.
    if (width <= 0 || height <= 0) return 0;
    int levels = 1;
    while (int64_t(width) * height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++levels;
    }
    return levels;
}

// Example: 4 x 2 with 3 channels has levels of 8, 2 and 1 pixels. One extra pixel is added, so the
// result is (11 + 1) * 3 = 36 bytes.
size_t mip_chain_bytes(int width, int height, int channels) {
    if (width <= 0 || height <= 0 || channels <= 0) return 0;
    size_t pixels = size_t(width) * height;
    while (int64_t(width) * height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        pixels += size_t(width) * height;
    }
    return (pixels + 1) * channels;
}

void build_mip_chain(uint8_t* chain, int width, int height, int channels, bool max_alpha) {
    if (width <= 0 || height <= 0) return;
    build_levels_from(chain, width, height, channels, max_alpha, 0);
}

// Skips leading white space and takes at most 15 non-blank characters. Once 15 are taken no
// further character is read, so nothing needs pushing back.
bool read_image_magic(DataStream* s, char magic[16]) {
    magic[0] = 0;
    int c = stream_getc(s);
    while (c >= 0 && is_space(c))
        c = stream_getc(s);
    int n = 0;
    while (c >= 0 && !is_space(c) && n < 15) {
        magic[n++] = static_cast<char>(c);
        c = n < 15 ? stream_getc(s) : -1;
    }
    if (n < 15) stream_ungetc(s, c);
    magic[n] = 0;
    // False on an empty stream or on one holding only white space.
    return n > 0;
}

bool header_read_int(DataStream* s, int& value) {
    int c = stream_getc(s);
    while (c >= 0 && is_space(c))
        c = stream_getc(s);
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = stream_getc(s);
    }
    // When no digit follows the optional sign, value is left untouched and false is returned.
    if (c < '0' || c > '9') {
        stream_ungetc(s, c);
        return false;
    }
    int64_t v = 0;
    while (c >= '0' && c <= '9') {
        // The digits saturate at INT_MAX + 1, so long runs cannot overflow. After the clamp,
        // "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN.
        v = std::min<int64_t>(v * 10 + (c - '0'), int64_t(INT_MAX) + 1);
        c = stream_getc(s);
    }
    stream_ungetc(s, c);
    if (negative) v = -v;
    value = static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
    return true;
}

bool header_read_float(DataStream* s, float& value) {
    int c = stream_getc(s);
    while (c >= 0 && is_space(c))
        c = stream_getc(s);
    char text[64];
    int n = 0;
    if (c == '-' || c == '+') {
        text[n++] = static_cast<char>(c);
        c = stream_getc(s);
    }
    // A letter after the optional sign can only start inf, infinity or nan. Up to 12 letters are
    // read, lowercased and matched, and any other word fails.
    if (c >= 0 && isalpha(c)) {
        // "inf", "infinity" or "nan"
        while (c >= 0 && isalpha(c) && n < 12) {
            text[n++] = static_cast<char>(tolower(c));
            c = stream_getc(s);
        }
        stream_ungetc(s, c);
        text[n] = 0;
        const char* word = text + (text[0] == '-' || text[0] == '+');
        if (strcmp(word, "inf") && strcmp(word, "infinity") && strcmp(word, "nan")) return false;
        value = strtof(text, nullptr);
        return true;
    }
    // Accepts one decimal point before any exponent, and an exponent only after a digit. For
    // "1.5e-3x", the text "1.5e-3" is parsed and the x is pushed back.
    bool digits = false, point = false, exponent = false;
    // The cap of 62 keeps even a final exponent letter and its sign, plus the terminating zero,
    // inside the 64-byte buffer.
    while (c >= 0 && n < 62) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point && !exponent) {
            point = true;
        } else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
            text[n++] = static_cast<char>(c);
            c = stream_getc(s);
            // Without a sign, the character after the e is examined again by the loop as a
            // possible digit.
            if (c != '-' && c != '+') continue;
        } else {
            break;
        }
        text[n++] = static_cast<char>(c);
        c = stream_getc(s);
    }
    stream_ungetc(s, c);
    text[n] = 0;
    // At least one digit is required, so a lone sign or point fails.
    if (!digits) return false;
    value = strtof(text, nullptr);
    return true;
}

bool read_ppm(DataStream* s, const char* magic, Image& out, bool mips) {
    bool plain = strcmp(magic, "P3") == 0;
    // P3 is the plain form and P6 the raw one, both with three channels. The chain is built only
    // when mips is asked for.
    if (!plain && strcmp(magic, "P6") != 0) return fail("not a PPM file");
    if (!read_netpbm(s, plain, 3, out, mips)) return false;
    if (mips) make_chain(out, false);
    return true;
}

bool read_pgm(DataStream* s, Image& out) {
    char magic[16];
    if (!read_image_magic(s, magic)) return fail("empty file");
    return read_pgm_body(s, magic, out);
}

bool read_compact_image(const char* magic, DataStream* s, int channels, Image& out, int64_t max_pixels) {
    // J6 stores three bytes per pixel and J7 four; the caller separately chooses whether 3 or 4
    // channels are delivered.
    int stored = strcmp(magic, "J6") == 0 ? 3 : strcmp(magic, "J7") == 0 ? 4 : 0;
    if (!stored) return fail("not a J6 or J7 file");
    if (channels != 3 && channels != 4) return fail("can't deliver %d channels", channels);
    int width = -1, height = -1;
    skip_blanks_and_comments(s);
    header_read_int(s, width);
    skip_blanks_and_comments(s);
    header_read_int(s, height);
    if (!check_size(width, height, max_pixels)) return false;
    stream_getc(s); // the one separator after the height
    out = Image{};
    out.width = width;
    out.height = height;
    out.channels = channels;
    size_t row_size = size_t(width) * stored;
    // prev holds the previous decoded row and cur the one being built; they swap after each row.
    std::vector<uint8_t> prev(row_size), cur(row_size), diff(row_size);
    size_t final_size = mip_chain_bytes(width, height, channels);
    // Extra stored channels are dropped (J7 read as 3 channels), and missing ones stay 0 (J6 read
    // as 4 channels).
    int kept = std::min(stored, channels);
    for (int y = 0; y < height; ++y) {
        if (!read_exact(s, diff.data(), row_size)) return fail("pixel data ends early");
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < stored; ++c) {
                size_t i = size_t(x) * stored + c;
                int guess = 0;
                // The guess comes from the left neighbour in the first row and from the pixel
                // above in the first column. Elsewhere it is left + above - upper-left, clamped:
                // 100 + 120 - 110 gives 110.
                if (y == 0)
                    guess = x == 0 ? 0 : cur[i - stored];
                else if (x == 0)
                    guess = prev[i];
                else
                    guess = std::clamp(cur[i - stored] + prev[i] - prev[i - stored], 0, 255);
                // The cast takes the sum modulo 256, so a guess of 10 and a difference of 250 give
                // 4.
                cur[i] = static_cast<uint8_t>(guess + diff[i]);
            }
        }
        size_t at = out.pixels.size();
        grow_for(out.pixels, size_t(width) * channels, final_size);
        out.pixels.resize(at + size_t(width) * channels, 0);
        for (int x = 0; x < width; ++x)
            memcpy(&out.pixels[at + size_t(x) * channels], &cur[size_t(x) * stored], size_t(kept));
        std::swap(prev, cur);
    }
    // Every compact image gets a whole chain, with alpha averaged rather than maximised.
    make_chain(out, false);
    return true;
}

bool read_png_image(const char* path, Image& out, int64_t max_pixels) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return fail("can't open '%.200s'", path);
    PngJob job;
    job.stream = s;
    job.max_pixels = max_pixels;
    bool ok = png_decode(job);
    stream_close(s);
    if (!ok) return false;
    out = Image{};
    out.channels = job.channels;
    // The description is the PNG's text chunks followed by the side file whose name is the path
    // plus ".info".
    out.description = job.text;
    append_file(std::string(path) + ".info", out.description);
    bool max_alpha = out.description.find("[mip_max_alpha]") != std::string::npos;
    // [mip_custom] needs a height divisible by 3: two thirds for level 0 and one third for the
    // smaller levels. Otherwise a warning line is shown and the chain is filtered as usual.
    if (out.description.find("[mip_custom]") != std::string::npos) {
        if (job.height % 3 == 0) {
            copy_custom_levels(job, out, max_alpha);
            return true;
        }
        add_messagef("Warning: Invalid height for custom MIP map in '%.950s'", path);
    }
    out.width = job.width;
    out.height = job.height;
    // Level 0 moves over without copying, and make_chain then adds the smaller levels.
    out.pixels = std::move(job.data);
    make_chain(out, max_alpha);
    return true;
}

bool read_rgba_image(const char* path, Image& out) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return fail("can't open '%.200s'", path);
    char magic[16];
    // Only J6 and J7 are decoded from this stream. Anything else is closed and read again from the
    // start as PNG.
    bool compact = read_image_magic(s, magic) && (!strcmp(magic, "J6") || !strcmp(magic, "J7"));
    bool ok = compact && read_compact_image(magic, s, 4, out);
    stream_close(s);
    // A J6 chain was built while every alpha was 0, so it was averaged plainly, as an opaque
    // image's would be. Setting alpha across the whole chain is therefore enough.
    if (compact) {
        // A J6 file has no alpha of its own: it is drawn fully opaque rather than invisible.
        if (ok && !strcmp(magic, "J6"))
            for (size_t i = 3; i < out.pixels.size(); i += 4)
                out.pixels[i] = 255;
        return ok;
    }
    if (!read_png_image(path, out)) return false;
    // An RGB PNG is widened to RGBA with alpha 255. The chain is rebuilt because the smaller
    // levels of the RGB chain are not carried over.
    if (out.channels == 3) {
        size_t count = size_t(out.width) * out.height;
        std::vector<uint8_t> rgba(mip_chain_bytes(out.width, out.height, 4));
        for (size_t i = 0; i < count; ++i) {
            memcpy(&rgba[i * 4], &out.pixels[i * 3], 3);
            rgba[i * 4 + 3] = 255;
        }
        out.pixels = std::move(rgba);
        out.channels = 4;
        build_mip_chain(out.pixels.data(), out.width, out.height, 4, false);
    }
    return true;
}

bool read_png_grey16(const char* path, std::vector<uint16_t>& samples, int& width, int& height) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return fail("can't open '%.200s'", path);
    PngJob job;
    // No pixel bound is set, so the job keeps its default of k_image_max_pixels.
    job.stream = s;
    job.want = PngWant::Grey16;
    bool ok = png_decode(job);
    stream_close(s);
    if (!ok) return false;
    width = job.width;
    height = job.height;
    size_t count = size_t(width) * height;
    samples.resize(count);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = job.data.data() + job.row_bytes * y;
        uint16_t* into = samples.data() + size_t(y) * width;
        // 16-bit samples are already in host order from the swap in png_decode. 8-bit ones are
        // multiplied by 257, so 255 becomes 65535.
        if (job.bit_depth == 16)
            memcpy(into, row, size_t(width) * 2);
        else
            for (int x = 0; x < width; ++x)
                into[x] = static_cast<uint16_t>(row[x] * 257);
    }
    return true;
}

bool read_image_file(const char* path, Image& out) {
    DataStream* s = stream_open(path, "rb");
    if (!s) return fail("can't open '%.200s'", path);
    char magic[16];
    // An empty magic word, or any magic not listed below, falls through to the PNG reader, which
    // records its own failure.
    read_image_magic(s, magic);
    bool ok = false;
    bool png = false;
    if (!strcmp(magic, "P6") || !strcmp(magic, "P3"))
        ok = read_ppm(s, magic, out);
    else if (!strcmp(magic, "P5") || !strcmp(magic, "P2"))
        ok = read_pgm_body(s, magic, out);
    else if (!strcmp(magic, "J6") || !strcmp(magic, "J7"))
        ok = read_compact_image(magic, s, magic[1] == '6' ? 3 : 4, out);
    else if (!strcmp(magic, "ANIM1") || !strcmp(magic, "LINK"))
        ok = fail("%s files are read by the texture manager", magic);
    else
        png = true;
    // The stream is closed first because read_png_image opens the file again and reads the
    // signature from its start.
    stream_close(s);
    if (png) ok = read_png_image(path, out);
    // Every failure is logged with the text in g_error, which also stays available to image_error.
    if (!ok) log_printf("Can't read image '%.950s': %s\n", path, g_error);
    return ok;
}

bool write_png_grey16(DataStream* s, const uint16_t* samples, int width, int height) {
    // Samples go in as host-order bytes, and write_png swaps them to PNG's high-byte-first order
    // on little-endian hosts. The stream stays the caller's to flush and close.
    return write_png(s, reinterpret_cast<const uint8_t*>(samples), width, height, 16, PNG_COLOR_TYPE_GRAY,
                     size_t(width) * 2, false);
}

bool write_png_rgb(const char* path, const uint8_t* pixels, int width, int height) {
    DataStream* s = stream_open(path, "wb");
    if (!s) return fail("can't open '%.200s'", path);
    // Rows are written flipped, with the last buffer row first.
    bool ok = write_png(s, pixels, width, height, 8, PNG_COLOR_TYPE_RGB, size_t(width) * 3, true);
    // A failed flush fails the write even when libpng reported success.
    ok = stream_flush(s) == 0 && ok;
    stream_close(s);
    return ok;
}
