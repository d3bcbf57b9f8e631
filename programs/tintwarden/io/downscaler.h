// An image made smaller a row at a time, for the report's pictures.
#ifndef TINTWARDEN_IO_DOWNSCALER_H
#define TINTWARDEN_IO_DOWNSCALER_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include <tintwarden/sim/color.h>

namespace tintwarden::cli {

// A downscaled image, 8-bit RGB or RGBA.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    sim::PixelLayout layout = sim::PixelLayout::rgb8;
    std::vector<uint8_t> pixels;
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

#endif  // TINTWARDEN_IO_DOWNSCALER_H
