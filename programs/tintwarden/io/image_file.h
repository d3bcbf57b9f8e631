// The seam between the commands and the image formats: an image's header
// (its size, its pixels' layout and what else the file says), a reader that
// delivers its rows one at a time and a writer that takes them, one of each
// for every format.  The input's format is told by its first bytes.
#ifndef TINTWARDEN_IO_IMAGE_FILE_H
#define TINTWARDEN_IO_IMAGE_FILE_H

#include <stdint.h>
#include <stdio.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/options.h"

namespace tintwarden::cli {

// What is kept beside the pixels.
enum class ChunkPolicy {
    // Keep the chunks that say how to read the colours (sRGB, gAMA, cHRM,
    // iCCP, sBIT, cICP), bKGD, and every chunk whose name marks it safe to
    // copy (pHYs, oFFs, eXIf, the text chunks and unknown ones).
    keep_safe,
    // Keep only the chunks that say how to read the colours (of a JPEG or
    // WebP file, the ICC profile).
    colours_only,
};

// Chunks left out for one of the limits on what is held.
struct DroppedChunks {
    size_t count = 0;
    std::string names;
    void add(const char *name);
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
    // The ancillary chunks of a PNG file kept, in file order, bytes as in
    // the file.
    std::vector<PngChunk> chunks;
    // What a JPEG or WebP file says beside its pixels, bytes as in the file:
    // the ICC profile (whole, however many segments held it), the EXIF
    // data (from its TIFF header on), the XMP packet and the comments.
    std::vector<uint8_t> icc_profile;
    std::vector<uint8_t> exif;
    std::vector<uint8_t> xmp;
    std::vector<std::string> comments;
    // A JPEG file's chroma sampling: how many luma samples a chroma sample
    // spans across and down (2 and 2 for 4:2:0, 1 and 1 for 4:4:4).
    uint8_t chroma_across = 2;
    uint8_t chroma_down = 2;
    // The pixels were decoded from lossy data (a JPEG file, a lossy WebP
    // one): a WebP output is lossy too, else lossless.
    bool lossy = false;
};

struct ReadSettings {
    uint64_t max_pixels;
    ChunkPolicy chunks;
};


// Reads one image: read_header, next_row for each row, read_end.
class ImageReader {
public:
    ImageReader() = default;
    virtual ~ImageReader() = default;
    ImageReader(const ImageReader &) = delete;
    ImageReader &operator=(const ImageReader &) = delete;

    // Reads up to the pixels, refusing an image of more than max_pixels
    // pixels before anything large is held.
    virtual bool read_header() = 0;
    virtual const PngImage &image() const = 0;
    virtual size_t row_bytes() const = 0;
    // The next row, top to bottom, of row_bytes(), which the caller may
    // change; it stays valid until the next call.  Null when the file
    // cannot be read.
    virtual uint8_t *next_row() = 0;
    // Reads to the end of the file (a PNG file's last chunks join
    // image().chunks).
    virtual bool read_end() = 0;
    // Whether rows come only all at once, so that reading ahead on another
    // thread gains nothing.
    virtual bool whole_at_once() const { return image().interlaced; }
    // Why the last call returned false.
    virtual const char *error() const = 0;
    // What was left out for the limits on what is held, "" for nothing.
    virtual std::string dropped_chunks() const { return ""; }
};

// Writes one image: begin, every row in order as the reader of its input
// delivered it, finish.
class ImageWriter {
public:
    ImageWriter() = default;
    virtual ~ImageWriter() = default;
    ImageWriter(const ImageWriter &) = delete;
    ImageWriter &operator=(const ImageWriter &) = delete;

    // Throws std::bad_alloc.
    virtual bool begin(const PngImage &image) = 0;
    virtual bool write_row(const uint8_t *row) = 0;
    // chunks: the PNG chunks that stand after the image data.
    virtual bool finish(std::span<const PngChunk> chunks) = 0;
    virtual const char *error() const = 0;
};

// The format of a file whose first bytes are head: JPEG or WebP by their
// magic bytes, PNG for anything else (whose reader says what it is).
ImageFormat format_of(std::span<const uint8_t> head);

// A reader of file in the format its first bytes tell, which the caller
// reads first; format says which.
struct OpenedReader {
    ImageFormat format;
    std::unique_ptr<ImageReader> reader;
};
OpenedReader open_image_reader(FILE *file, const ReadSettings &settings);

struct WriteSettings {
    ImageFormat format;
    // PNG: the zlib level and the threads that deflate.
    int level;
    size_t threads;
    // JPEG and lossy WebP: 1 to 100.
    int quality;
};
std::unique_ptr<ImageWriter> make_image_writer(FILE *file, const WriteSettings &settings);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_IMAGE_FILE_H
