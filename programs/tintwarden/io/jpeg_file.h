// JPEG files read and written through libjpeg-turbo, a row at a time, and
// the report's pictures encoded in memory.  This pair is the only code that
// sees libjpeg: its errors become a false return and a message here.
#ifndef TINTWARDEN_IO_JPEG_FILE_H
#define TINTWARDEN_IO_JPEG_FILE_H

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "io/image_file.h"

namespace tintwarden::cli {

// libjpeg's state, kept inside jpeg_file.cpp.
struct JpegDecoder;
struct JpegEncoder;

// Reads a baseline or progressive JPEG file of 8-bit samples: a grey one
// as 8-bit grey rows, a YCbCr or RGB one as 8-bit RGB rows.  CMYK and YCCK
// files are refused.  Keeps the ICC profile, and unless settings.chunks is
// colours_only the EXIF data, the XMP packet and the comments.  libjpeg's
// memory is held to the same budget as a PNG file's; any damage, even what
// libjpeg would only warn of, makes the file unreadable.
class JpegReader final : public ImageReader {
public:
    JpegReader(FILE *file, const ReadSettings &settings, std::span<const uint8_t> already_read);
    ~JpegReader() override;

    bool read_header() override;
    const PngImage &image() const override { return image_; }
    size_t row_bytes() const override { return row_.size(); }
    uint8_t *next_row() override;
    bool read_end() override;
    bool whole_at_once() const override { return false; }
    const char *error() const override { return error_.c_str(); }

private:
    template <class Step>
    bool guarded(Step &&step);
    bool refuse(std::string reason);
    void keep_markers();

    std::unique_ptr<JpegDecoder> decoder_;
    ReadSettings settings_;
    PngImage image_;
    std::vector<uint8_t> row_;
    std::string error_;
};

// Writes a baseline JPEG file at a quality from 1 to 100, its Huffman
// tables optimised when its coefficients fit in 64 MB (some 22 megapixels
// at 4:2:0), which that takes.  Grey 8-bit rows make a grey file; every other layout is
// written as RGB, alpha dropped and 16-bit samples rounded to 8 bits.  An
// RGB image keeps the chroma sampling its header gives.  The ICC profile
// (of the header, or inflated from a PNG input's iCCP chunk), the EXIF
// data (or a PNG input's eXIf chunk), the XMP packet and the comments are
// written as markers.
class JpegWriter final : public ImageWriter {
public:
    JpegWriter(FILE *file, int quality);
    ~JpegWriter() override;

    bool begin(const PngImage &image) override;
    bool write_row(const uint8_t *row) override;
    bool finish(std::span<const PngChunk> chunks) override;
    const char *error() const override { return error_.c_str(); }

private:
    template <class Step>
    bool guarded(Step &&step);

    std::unique_ptr<JpegEncoder> encoder_;
    int quality_;
    std::string error_;
};

// An 8-bit RGB image, rows of 3 * width bytes, as a baseline JPEG file in
// memory: the given quality (1 to 100), chroma sampled 4:2:0, Huffman
// tables optimised.  False with the reason in error when libjpeg fails.
bool encode_jpeg(const uint8_t *rgb, uint32_t width, uint32_t height, int quality, std::string &jpeg,
                 std::string &error);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_JPEG_FILE_H
