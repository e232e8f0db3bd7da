/*
 * Encodes pixel buffers as PNG through libpng, writing into memory, and writes binary PPM and PGM
 * by hand. All three PNG entry points go through png_write_rows, which writes the header, an
 * optional text chunk and the rows, and routes libpng's output to png_append. Any libpng failure
 * gives an empty byte vector. The 16-bit entry point first repacks each sample high byte first, as
 * PNG requires.
 */
#include "image_writer.h"

#include <csetjmp>
#include <png.h>

namespace {

// This is libpng's write callback. The io pointer is the Bytes handed to png_set_write_fn, and
// each block libpng emits is appended in order.
void png_append(png_structp png, png_bytep data, png_size_t size) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Output goes straight into memory, so there is nothing to flush.
void png_no_flush(png_structp) {}

// Writes rows of `row_bytes` each; bit_depth 8 or 16 (16-bit rows already big-endian). A non-empty
// `text` goes into one uncompressed text chunk before the image data.
Bytes png_write_rows(const uint8_t* data, int width, int height, int colour_type, int bit_depth,
                     size_t row_bytes, const std::string& keyword = "", const std::string& text = "") {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    // libpng reports errors by jumping back here. The structures are freed and a new empty vector
    // is returned, discarding whatever had already been written.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, png_append, png_no_flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bit_depth, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // An empty text writes no chunk, and the keyword is then ignored.
    if (!text.empty()) {
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(keyword.c_str());
        chunk.text = const_cast<char*>(text.c_str());
        chunk.text_length = text.size();
        png_set_text(png, info, &chunk, 1);
    }
    // The header and the text chunk must be written before any row.
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(data + size_t(y) * row_bytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes netpbm_encode(const char* magic, const uint8_t* data, int width, int height, int channels) {
    // A 640×480 RGB image gets the header "P6\n640 480\n255\n". A maximum of 255 means one byte
    // per sample, followed by width·height·channels raw bytes.
    Bytes out = bytes_of(format_text("%s\n%d %d\n255\n", magic, width, height));
    bytes_append(out, data, size_t(width) * size_t(height) * size_t(channels));
    return out;
}

} // namespace

Bytes png_encode(const uint8_t* pixels, int width, int height, int channels) {
    // 1 channel selects grey, 3 selects RGB and 4 selects RGBA. The stride is width·channels bytes
    // at 8 bits per sample.
    int type = channels == 1   ? PNG_COLOR_TYPE_GRAY
               : channels == 3 ? PNG_COLOR_TYPE_RGB
                               : PNG_COLOR_TYPE_RGB_ALPHA;
    return png_write_rows(pixels, width, height, type, 8, size_t(width) * size_t(channels));
}

Bytes png_encode_text(const uint8_t* pixels, int width, int height, int channels, const std::string& keyword,
                      const std::string& text) {
    int type = channels == 1   ? PNG_COLOR_TYPE_GRAY
               : channels == 3 ? PNG_COLOR_TYPE_RGB
                               : PNG_COLOR_TYPE_RGB_ALPHA;
    return png_write_rows(pixels, width, height, type, 8, size_t(width) * size_t(channels), keyword, text);
}

Bytes png_encode_grey16(const uint16_t* samples, int width, int height) {
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 2);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        // A sample of 0x1234 becomes the bytes 0x12, 0x34. The row stride is then width·2.
        rows[2 * i] = uint8_t(samples[i] >> 8);
        rows[2 * i + 1] = uint8_t(samples[i] & 255);
    }
    return png_write_rows(rows.data(), width, height, PNG_COLOR_TYPE_GRAY, 16, size_t(width) * 2);
}

Bytes ppm_encode(const uint8_t* rgb, int width, int height) {
    return netpbm_encode("P6", rgb, width, height, 3);
}

Bytes pgm_encode(const uint8_t* grey, int width, int height) {
    return netpbm_encode("P5", grey, width, height, 1);
}
