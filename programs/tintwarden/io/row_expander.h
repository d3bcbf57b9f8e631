// Rows as PngReader delivers them, made into the RGB layouts the colour
// science takes.
#ifndef TINTWARDEN_IO_ROW_EXPANDER_H
#define TINTWARDEN_IO_ROW_EXPANDER_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include <tintwarden/sim/color.h>

#include "io/png_file.h"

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

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_ROW_EXPANDER_H
