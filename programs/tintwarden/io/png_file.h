// PNG files read and written through libpng, a row at a time.  These two
// classes are the only code that sees libpng: each turns libpng's errors
// into a false return and a message at one boundary.
#ifndef TINTWARDEN_IO_PNG_FILE_H
#define TINTWARDEN_IO_PNG_FILE_H

#include <stdint.h>
#include <stdio.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "io/band_deflater.h"

// libpng's own types, so that png.h stays inside png_file.cpp.
struct png_struct_def;
struct png_info_def;

namespace tintwarden::cli {

// What libpng reported: why a step failed, and the ancillary chunks it
// dropped for the limits on their size and number.
struct LibpngMessages {
    std::array<char, 256> error{};
    std::string dropped_chunks;
};

enum class PngColorType : uint8_t { grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgb_alpha = 6 };

// Where an ancillary chunk stands, which writing keeps.
enum class ChunkPlace { before_palette, before_image_data, after_image_data };

struct PngChunk {
    std::array<char, 4> name;
    std::vector<uint8_t> data;
    ChunkPlace place;
};

// Everything about an image but its pixels, as the rows are delivered.
struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int bit_depth = 8;
    PngColorType color_type = PngColorType::rgb;
    // The file is interlaced: its rows come only all at once, and the
    // output is written without interlacing.
    bool interlaced = false;
    // PLTE, three bytes (r, g, b) an entry; empty when there is none.
    std::vector<uint8_t> palette;
    // tRNS of a palette image: the alpha of the first entries.
    std::vector<uint8_t> palette_alpha;
    // tRNS of a grey image: the one grey value that is transparent.
    bool has_transparent_grey = false;
    uint16_t transparent_grey = 0;
    // The ancillary chunks kept, in file order, bytes as in the file.
    std::vector<PngChunk> chunks;
};

enum class ChunkPolicy {
    // Keep the chunks that say how to read the colours (sRGB, gAMA, cHRM,
    // iCCP, sBIT, cICP), bKGD, and every chunk whose name marks it safe to
    // copy (pHYs, oFFs, eXIf, the text chunks and unknown ones).
    keep_safe,
    // Keep only the chunks that say how to read the colours.
    colours_only,
};

struct ReadSettings {
    uint64_t max_pixels;
    ChunkPolicy chunks;
};

class PngReader {
public:
    PngReader(FILE *file, const ReadSettings &settings);
    ~PngReader();
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

    // Reads up to the pixels.  Rows come as stored, except that 16-bit
    // samples come in host byte order and an RGB image with a transparent
    // colour (tRNS) comes as RGBA, that colour with alpha 0 and every
    // other with full alpha: recolouring could otherwise make opaque
    // pixels match it.  Refuses an image of more than max_pixels pixels
    // from its IHDR: before anything else is read when IHDR is the first
    // chunk, as it should be.
    bool read_header();
    const PngImage &image() const { return image_; }
    size_t row_bytes() const { return row_bytes_; }

    // The next row, of row_bytes(); only for images that are not interlaced.
    bool read_row(uint8_t *row);
    // Every row at once, each of row_bytes().
    bool read_image(std::span<uint8_t *> rows);
    // Reads to the end of the file, appending the chunks after the image
    // data to image().chunks.
    bool read_end();

    // Why the last call returned false.
    const char *error() const { return messages_.error.data(); }
    // The chunks dropped so far, "" when none: they are too large or too
    // many to be held, and the output lacks them.
    const std::string &dropped_chunks() const { return messages_.dropped_chunks; }

private:
    template <class Step>
    bool guarded(Step &&step);
    // Sets error() to reason, and ": detail" when given; returns false.
    bool refuse(const char *reason, const char *detail = nullptr);
    // Whether an image of this size is refused; if so, error() says why.
    bool too_large(uint64_t width, uint64_t height);
    void collect_chunks(bool after_image_data);
    static void read_bytes(png_struct_def *png, unsigned char *data, size_t length);

    struct Source {
        FILE *file;
        // The signature and the IHDR chunk, read ahead to check the size.
        std::array<uint8_t, 33> head;
        size_t head_size;
        size_t head_used;
    };

    Source source_;
    ReadSettings settings_;
    png_struct_def *png_ = nullptr;
    png_info_def *info_ = nullptr;
    PngImage image_;
    size_t row_bytes_ = 0;
    LibpngMessages messages_;
};

// Writes one PNG: begin, every row in order, finish.  libpng writes every
// chunk; the image data between them is deflated in bands on several
// threads (io/band_deflater.h) and handed to libpng as IDAT chunks as the
// bands complete.
class RowWriter {
public:
    // level: the zlib level, 0 to 9; threads: how many deflate, 1 for the
    // calling thread alone.
    RowWriter(FILE *file, int level, size_t threads);
    ~RowWriter();
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // Writes everything before the pixels, not interlaced, with the
    // image's chunks that stand before the image data.  Rows are taken as
    // PngReader delivers them.  Throws std::bad_alloc.
    bool begin(const PngImage &image);
    bool write_row(const uint8_t *row);
    // Writes the chunks that stand after the image data and the end.
    bool finish(std::span<const PngChunk> chunks);

    // Why the last call returned false.
    const char *error() const { return messages_.error.data(); }
    // The threads deflating beside the calling thread, once begun.
    size_t worker_threads() const;

private:
    template <class Step>
    bool guarded(Step &&step);
    bool write_chunk(const char *name, std::span<const uint8_t> data);
    static void write_bytes(png_struct_def *png, unsigned char *data, size_t length);
    static void flush_bytes(png_struct_def *png);

    FILE *file_;
    int level_;
    size_t threads_;
    png_struct_def *png_ = nullptr;
    png_info_def *info_ = nullptr;
    std::unique_ptr<BandDeflater> deflater_;
    LibpngMessages messages_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_PNG_FILE_H
