/*
 * Turns rows of any PNG colour type into RGB or RGBA pixels, so that later steps meet only those
 * layouts. The constructor fixes the output layout from the image header and builds a table of
 * RGBA palette entries; expand then converts one row at a time into a buffer owned by the object.
 * RGB and RGBA rows need no conversion and pass through without a copy. The layout also decides
 * whether the writing helpers store the alpha they are given.
 */
#include "io/row_expander.h"

#include <string.h>

#include <algorithm>

#include "io/sample16.h"

namespace tintwarden::cli {

sim::PixelLayout expanded_layout(const PngImage &image) {
    const bool deep = image.bit_depth == 16;
    switch (image.color_type) {
        case PngColorType::rgb: return deep ? sim::PixelLayout::rgb16 : sim::PixelLayout::rgb8;
        case PngColorType::rgb_alpha:
        case PngColorType::grey_alpha: return deep ? sim::PixelLayout::rgba16 : sim::PixelLayout::rgba8;
        case PngColorType::grey:
            if (image.has_transparent_grey) {
                return deep ? sim::PixelLayout::rgba16 : sim::PixelLayout::rgba8;
            }
            return deep ? sim::PixelLayout::rgb16 : sim::PixelLayout::rgb8;
        case PngColorType::palette:
            // Palette entries are 8-bit whatever the depth of the indexes, so bit_depth plays no
            // part here.
            return image.palette_alpha.empty() ? sim::PixelLayout::rgb8 : sim::PixelLayout::rgba8;
    }
    return sim::PixelLayout::rgb8;
}

// row_bytes_ is computed from layout_, so the class must declare layout_ first: members are
// initialised in declaration order.
RowExpander::RowExpander(const PngImage &image)
    : width_(image.width),
      bit_depth_(image.bit_depth),
      color_type_(image.color_type),
      has_transparent_grey_(image.has_transparent_grey),
      transparent_grey_(image.transparent_grey),
      layout_(expanded_layout(image)),
      row_bytes_(size_t{image.width} * sim::pixel_bytes(layout_)) {
    const bool taken_as_is = color_type_ == PngColorType::rgb || color_type_ == PngColorType::rgb_alpha;
    if (!taken_as_is) {
        out_.resize(row_bytes_);
    }
    // Opaque black stands in for indexes past the end of the palette, and the alpha of 255 for
    // entries past the end of a shorter palette_alpha.
    for (auto &entry : entries_) {
        entry = {0, 0, 0, 255};
    }
    const size_t count = std::min<size_t>(image.palette.size() / 3, entries_.size());
    for (size_t i = 0; i < count; ++i) {
        entries_[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2], 255};
    }
    for (size_t i = 0; i < std::min(image.palette_alpha.size(), entries_.size()); ++i) {
        entries_[i][3] = image.palette_alpha[i];
    }
}

// Samples are packed from the high bits down, and depths 1, 2 and 4 divide 8, so none crosses a
// byte. At depth 2, sample 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, mask 3.
unsigned RowExpander::packed_sample(const uint8_t *row, size_t i) const {
    const auto depth = static_cast<size_t>(bit_depth_);
    const size_t bit = i * depth;
    const auto shift = static_cast<unsigned>(8 - depth - bit % 8);
    return (row[bit / 8] >> shift) & ((1U << depth) - 1);
}

void RowExpander::put8(size_t x, unsigned r, unsigned g, unsigned b, unsigned alpha) {
    const bool with_alpha = sim::has_alpha(layout_);
    uint8_t *pixel = out_.data() + x * (with_alpha ? 4 : 3);
    pixel[0] = static_cast<uint8_t>(r);
    pixel[1] = static_cast<uint8_t>(g);
    pixel[2] = static_cast<uint8_t>(b);
    if (with_alpha) {
        pixel[3] = static_cast<uint8_t>(alpha);
    }
}

void RowExpander::put16(size_t x, uint16_t r, uint16_t g, uint16_t b, uint16_t alpha) {
    const bool with_alpha = sim::has_alpha(layout_);
    uint8_t *pixel = out_.data() + x * (with_alpha ? 8 : 6);
    const std::array<uint16_t, 4> samples{r, g, b, alpha};
    memcpy(pixel, samples.data(), with_alpha ? 8 : 6);
}

// The result is row itself for RGB and RGBA, otherwise out_, which the next call overwrites.
uint8_t *RowExpander::expand(uint8_t *row) {
    switch (color_type_) {
        case PngColorType::rgb:
        case PngColorType::rgb_alpha: return row;
        case PngColorType::palette:
            for (size_t x = 0; x < width_; ++x) {
                const unsigned index = bit_depth_ == 8 ? row[x] : packed_sample(row, x);
                const std::array<uint8_t, 4> &entry = entries_[index];
                put8(x, entry[0], entry[1], entry[2], entry[3]);
            }
            break;
        case PngColorType::grey:
            for (size_t x = 0; x < width_; ++x) {
                if (bit_depth_ == 16) {
                    const uint16_t v = load16(row + 2 * x);
                    put16(x, v, v, v, has_transparent_grey_ && v == transparent_grey_ ? 0 : 65535);
                    continue;
                }
                const unsigned raw = bit_depth_ == 8 ? row[x] : packed_sample(row, x);
                // The scaling is exact, as 1, 3, 15 and 255 all divide 255: at depth 2, raw 2
                // gives 510 / 3 = 170.
                const unsigned v = raw * 255 / ((1U << static_cast<unsigned>(bit_depth_)) - 1);
                // The transparent grey is matched against raw, the sample at the file's own depth,
                // not against the scaled value.
                put8(x, v, v, v, has_transparent_grey_ && raw == transparent_grey_ ? 0 : 255);
            }
            break;
        case PngColorType::grey_alpha:
            for (size_t x = 0; x < width_; ++x) {
                if (bit_depth_ == 16) {
                    const uint16_t v = load16(row + 4 * x);
                    put16(x, v, v, v, load16(row + 4 * x + 2));
                } else {
                    put8(x, row[2 * x], row[2 * x], row[2 * x], row[2 * x + 1]);
                }
            }
            break;
    }
    return out_.data();
}

}  // namespace tintwarden::cli
