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
#include "io/image_file.h"

// libpng's own types, so that png.h stays inside png_file.cpp.
struct png_struct_def;
struct png_info_def;
struct png_unknown_chunk_t;

namespace tintwarden::cli {

// Why a step failed, in plain words, and what libpng last warned of, which
// can say more about an error that follows; the kept chunks that were too
// large for libpng to hold.
struct LibpngMessages {
    std::array<char, 256> error{};
    // error is the reader's own words, not libpng's to be put plainly.
    bool worded = false;
    std::array<char, 128> last_warning{};
    ChunkPolicy chunks = ChunkPolicy::keep_safe;
    DroppedChunks too_large;
};

// The memory one file may take while it is read: libpng's buffers, the
// rows held and the chunks kept.
class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t limit) : limit_(limit) {}
    // Whether bytes more fit; if so they are counted.
    bool take(uint64_t bytes);
    void give(uint64_t bytes) { used_ -= bytes; }
    uint64_t limit() const { return limit_; }
    // What was asked for when a take was refused; 0 when none was.
    uint64_t wanted() const { return wanted_; }

private:
    uint64_t limit_;
    uint64_t used_ = 0;
    uint64_t wanted_ = 0;
};

class PngReader final : public ImageReader {
public:
    // already_read: the file's first bytes, read by the caller to tell its
    // format (at most kSniffBytes).
    PngReader(FILE *file, const ReadSettings &settings, std::span<const uint8_t> already_read = {});
    ~PngReader() override;

    // Reads up to the pixels.  Rows come as stored, except that 16-bit
    // samples come in host byte order and an RGB image with a transparent
    // colour (tRNS) comes as RGBA, that colour with alpha 0 and every
    // other with full alpha: recolouring could otherwise make opaque
    // pixels match it.  Refuses an image of more than max_pixels pixels
    // from its IHDR: before anything else is read when IHDR is the first
    // chunk, as it should be.  Refuses too an image that would take more
    // memory to read than kBytesPerAllowedPixel a pixel of max_pixels and
    // kMemoryAllowance more (a row wider than a few hundred megabytes, say).
    bool read_header() override;
    const PngImage &image() const override { return image_; }
    size_t row_bytes() const override { return row_bytes_; }

    // The next row, top to bottom, of row_bytes(), which the caller may
    // change; it stays valid until the next call.  An interlaced image is
    // read whole at the first call, memory for its rows taken as the data
    // reaches them.  Null when the file cannot be read.
    uint8_t *next_row() override;
    // Reads to the end of the file, appending the chunks after the image
    // data to image().chunks.
    bool read_end() override;

    // Why the last call returned false.
    const char *error() const override { return messages_.error.data(); }
    // The chunks dropped so far, "" when none: they are too large or too
    // many to be held, and the output lacks them.  Colour chunks are
    // never dropped.
    std::string dropped_chunks() const override;

    static constexpr uint64_t kBytesPerAllowedPixel = 8;
    static constexpr uint64_t kMemoryAllowance = uint64_t{256} << 20;

private:
    template <class Step>
    bool guarded(Step &&step);
    // Sets error() to reason, and ": detail" when given; returns false.
    bool refuse(const char *reason, const char *detail = nullptr);
    // Whether an image of this size is refused; if so, error() says why.
    bool too_large(uint64_t width, uint64_t height);
    // Whether the budget refuses bytes; if so, error() says why.
    bool over_budget(uint64_t bytes);
    // Reads every pass of an interlaced image into held_rows_.
    void read_passes();
    uint8_t *held_row(uint32_t y);
    // Frees the blocks of rows before end.
    void release_rows(size_t end);
    static void read_bytes(png_struct_def *png, unsigned char *data, size_t length);
    static int keep_chunk(png_struct_def *png, png_unknown_chunk_t *chunk);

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
    MemoryBudget budget_;
    // The row handed out next, and where rows are held: one row, or for an
    // interlaced image blocks of rows_per_block_ rows.
    uint32_t next_y_ = 0;
    uint32_t rows_per_block_ = 1;
    std::vector<uint8_t *> blocks_;
    size_t released_blocks_ = 0;
    size_t kept_chunks_ = 0;
    uint64_t kept_chunk_bytes_ = 0;
    DroppedChunks past_count_;
    DroppedChunks past_total_;
};

// Writes one PNG: begin, every row in order, finish.  libpng writes every
// chunk; the image data between them is deflated in bands on several
// threads (io/band_deflater.h) and handed to libpng as IDAT chunks as the
// bands complete.
class RowWriter final : public ImageWriter {
public:
    // level: the zlib level, 0 to 9; threads: how many deflate, 1 for the
    // calling thread alone.
    RowWriter(FILE *file, int level, size_t threads);
    ~RowWriter() override;

    // Writes everything before the pixels, not interlaced, with the
    // image's chunks that stand before the image data.  Rows are taken as
    // PngReader delivers them; the ICC profile, EXIF data, XMP and comments
    // of a JPEG or WebP input become iCCP, eXIf and iTXt chunks.  Throws
    // std::bad_alloc.
    bool begin(const PngImage &image) override;
    bool write_row(const uint8_t *row) override;
    // Writes the chunks that stand after the image data and the end.
    bool finish(std::span<const PngChunk> chunks) override;

    // Why the last call returned false.
    const char *error() const override { return messages_.error.data(); }
    // The threads deflating beside the calling thread, once begun.
    size_t worker_threads() const;

private:
    template <class Step>
    bool guarded(Step &&step);
    bool write_chunk(const char *name, std::span<const uint8_t> data);
    bool write_image_data(const BandDeflater::Piece &piece);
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
