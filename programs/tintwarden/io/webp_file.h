// WebP files read and written through libwebp, its demux and mux for the
// ICCP, EXIF and XMP chunks.  This pair is the only code that sees libwebp.
// A WebP image is decoded and encoded whole, so both hold every pixel.
#ifndef TINTWARDEN_IO_WEBP_FILE_H
#define TINTWARDEN_IO_WEBP_FILE_H

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "io/image_file.h"
#include "io/row_expander.h"

namespace tintwarden::cli {

// Reads a still WebP image, lossy or lossless, as 8-bit RGB rows, or RGBA
// when it has alpha; an animated one is refused.  Keeps the ICC profile,
// and unless settings.chunks is colours_only the EXIF data and XMP.  The
// file and its pixels are held to the same budget as a PNG file's.
class WebpReader final : public ImageReader {
public:
    WebpReader(FILE *file, const ReadSettings &settings, std::span<const uint8_t> already_read);

    bool read_header() override;
    const PngImage &image() const override { return image_; }
    size_t row_bytes() const override { return row_bytes_; }
    uint8_t *next_row() override;
    bool read_end() override { return true; }
    bool whole_at_once() const override { return true; }
    const char *error() const override { return error_.c_str(); }

private:
    bool refuse(std::string reason);
    bool read_file();

    FILE *file_;
    ReadSettings settings_;
    std::vector<uint8_t> bytes_;
    PngImage image_;
    size_t row_bytes_ = 0;
    std::vector<uint8_t> pixels_;
    uint32_t next_y_ = 0;
    std::string error_;
};

// Writes a WebP file: lossless when the input's pixels were (a PNG or a
// lossless WebP file), else lossy at a quality from 1 to 100.  8-bit RGB or
// RGBA; grey is written as RGB, 16-bit samples rounded to 8 bits.  The ICC
// profile (or a PNG input's iCCP), the EXIF data (or a PNG input's eXIf)
// and the XMP packet go into ICCP, EXIF and XMP chunks.
class WebpWriter final : public ImageWriter {
public:
    WebpWriter(FILE *file, int quality);

    bool begin(const PngImage &image) override;
    bool write_row(const uint8_t *row) override;
    bool finish(std::span<const PngChunk> chunks) override;
    const char *error() const override { return error_.c_str(); }

private:
    FILE *file_;
    int quality_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool lossless_ = false;
    bool alpha_ = false;
    std::unique_ptr<RowExpander> expander_;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> profile_;
    std::vector<uint8_t> exif_;
    std::vector<uint8_t> xmp_;
    std::string error_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_WEBP_FILE_H
