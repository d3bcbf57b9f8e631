// The main colours of an image: pixels counted into 4096 bins, each channel
// cut to its top 4 bits, and the most frequent bins' mean colours.
#ifndef TINTWARDEN_SIM_PALETTE_H
#define TINTWARDEN_SIM_PALETTE_H

#include <stddef.h>
#include <stdint.h>

#include <span>
#include <vector>

#include "color.h"

namespace tintwarden::sim {

inline constexpr size_t kPaletteSize = 64;

struct PaletteColor {
    Rgb8 color;
    // The share of the pixels counted (0 to 1) for a palette of pixels;
    // 1 for a palette of listed colours.
    double weight = 0;
    // The pixels in its bin; for a listed colour, the times it was listed.
    uint64_t pixels = 0;
};

// Counts pixels row by row; its memory (128 KB) does not grow with the
// image.  Pixels with alpha 0 are not counted.
class PaletteBuilder {
public:
    PaletteBuilder();

    // 16-bit samples (host byte order) are binned by their 8-bit value
    // (v + 128) / 257 and summed at 16 bits.
    void add_row(const uint8_t *row, size_t width, PixelLayout layout);

    uint64_t counted() const { return counted_; }

    // The max_colors bins with the most pixels, most first, equal counts in
    // the order of their bins (red, then green, then blue top bits); each
    // is its pixels' mean, rounded to the nearest byte (halves up), and
    // weighs its pixels over all pixels counted.  Bins of no pixels are not
    // colours, so there may be fewer.
    std::vector<PaletteColor> palette(size_t max_colors = kPaletteSize) const;

private:
    struct Bin {
        uint64_t pixels = 0;
        // Each channel's samples, at 16 bits (8-bit samples times 257).
        uint64_t sum[3] = {0, 0, 0};
    };
    void add(unsigned r16, unsigned g16, unsigned b16);

    std::vector<Bin> bins_;
    uint64_t counted_ = 0;
};

// A palette of listed colours, each weighing 1, in the order first given;
// a colour listed again is counted in pixels, not repeated.
std::vector<PaletteColor> palette_of(std::span<const Rgb8> colors);

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_PALETTE_H
