// Rows as PngReader delivers them, made into the RGB layouts the colour
// science takes, and an image made smaller a row at a time.
#ifndef TINTWARDEN_IMAGE_ROWS_H
#define TINTWARDEN_IMAGE_ROWS_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include <tintwarden/sim/color.h>

#include "png_file.h"

namespace tintwarden::cli {

// The layout rows of an image expand to: 16 bits for 16-bit images, else 8;
// alpha when the image has alpha or a transparent grey or palette entry.
sim::PixelLayout expanded_layout(const PngImage &image);

// Turns rows of any PNG colour type and bit depth into expanded_layout():
// grey as equal channels (depths below 8 scaled to the 0 to 255 range),
// palette indices through the palette (an index past its end black), a
// transparent grey or palette entry with its alpha.  RGB and RGBA rows are
// taken as they are.
class RowExpander {
public:
    explicit RowExpander(const PngImage &image);

    sim::PixelLayout layout() const { return layout_; }
    size_t row_bytes() const { return row_bytes_; }

    // The row in layout(): row itself for RGB and RGBA images, else a
    // buffer held here until the next call.
    uint8_t *expand(uint8_t *row);

private:
    // The sample at index i of a row of packed samples below 8 bits.
    unsigned packed_sample(const uint8_t *row, size_t i) const;
    void put8(size_t x, unsigned r, unsigned g, unsigned b, unsigned alpha);
    void put16(size_t x, uint16_t r, uint16_t g, uint16_t b, uint16_t alpha);

    uint32_t width_;
    int bit_depth_;
    PngColorType color_type_;
    bool has_transparent_grey_;
    uint16_t transparent_grey_;
    sim::PixelLayout layout_;
    size_t row_bytes_;
    std::vector<uint8_t> out_;
    // The palette as RGBA, 256 entries.
    std::array<std::array<uint8_t, 4>, 256> entries_{};
};

// An image reduced to at most max_side pixels on its longer side, a row at
// a time: each output pixel the mean of a square block of k x k input
// pixels (fewer at the right and bottom edges), k the smallest whole
// number that fits, averaged in linear light, colours weighted by their
// alpha.  The result is 8-bit RGB or RGBA, as the input has alpha or not.
class Downscaler {
public:
    Downscaler(uint32_t width, uint32_t height, sim::PixelLayout layout, uint32_t max_side);

    uint32_t width() const { return out_width_; }
    uint32_t height() const { return out_height_; }
    // rgb8 or rgba8.
    sim::PixelLayout layout() const { return out_layout_; }

    // Takes the next input row.
    void add_row(const uint8_t *row);

    // The pixels, row after row, once every input row is in.
    const std::vector<uint8_t> &pixels() const { return pixels_; }
    std::vector<uint8_t> take_pixels() { return std::move(pixels_); }

private:
    void emit_row();

    uint32_t in_width_;
    uint32_t in_height_;
    sim::PixelLayout in_layout_;
    uint32_t factor_;
    uint32_t out_width_;
    uint32_t out_height_;
    sim::PixelLayout out_layout_;
    uint32_t rows_in_ = 0;
    uint32_t rows_in_block_ = 0;
    // Per output pixel of the row being gathered: alpha-weighted linear
    // red, green, blue, the alpha and the pixel count.
    std::vector<std::array<double, 5>> sums_;
    std::array<double, 256> linear8_{};
    std::vector<uint8_t> pixels_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IMAGE_ROWS_H
