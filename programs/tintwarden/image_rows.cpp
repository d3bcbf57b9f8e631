/*
 * Turns decoded PNG rows into RGB or RGBA pixels and shrinks images by averaging blocks of pixels.
 * RowExpander brings a row to the layout that expanded_layout picks for the image, using its own
 * buffer where the row cannot be used as it is. Downscaler takes rows in such a layout from the
 * top down, adds them up in linear light and appends a row of 8-bit pixels each time a block is
 * complete. Both keep a buffer or running sums between calls, so one object serves one image.
 */
#include "image_rows.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include <tintwarden/sim/srgb.h>

namespace tintwarden::cli {

namespace {

// Copies because a byte pointer may not be aligned for uint16_t. The samples must already be in
// the machine's byte order.
uint16_t load16(const uint8_t *bytes) {
    uint16_t value = 0;
    memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

sim::PixelLayout expanded_layout(const PngImage &image) {
    const bool deep = image.bit_depth == 16;
    switch (image.color_type) {
        case PngColorType::rgb: return deep ? sim::PixelLayout::rgb16 : sim::PixelLayout::rgb8;
        case PngColorType::rgb_alpha:
        case PngColorType::grey_alpha: return deep ? sim::PixelLayout::rgba16 : sim::PixelLayout::rgba8;
        case PngColorType::grey:
            // One grey value marked as transparent needs an alpha channel, though the file has
            // none. Depths below 8 are widened to 8 bits.
            if (image.has_transparent_grey) {
                return deep ? sim::PixelLayout::rgba16 : sim::PixelLayout::rgba8;
            }
            return deep ? sim::PixelLayout::rgb16 : sim::PixelLayout::rgb8;
        case PngColorType::palette:
            return image.palette_alpha.empty() ? sim::PixelLayout::rgb8 : sim::PixelLayout::rgba8;
    }
    return sim::PixelLayout::rgb8;
}

RowExpander::RowExpander(const PngImage &image)
    : width_(image.width),
      bit_depth_(image.bit_depth),
      color_type_(image.color_type),
      has_transparent_grey_(image.has_transparent_grey),
      transparent_grey_(image.transparent_grey),
      layout_(expanded_layout(image)),
      row_bytes_(size_t{image.width} * sim::pixel_bytes(layout_)) {
    // expand hands RGB rows back unchanged, so no buffer is needed for them.
    const bool taken_as_is = color_type_ == PngColorType::rgb || color_type_ == PngColorType::rgb_alpha;
    if (!taken_as_is) {
        out_.resize(row_bytes_);
    }
    // Entries beyond the image's palette stay opaque black, so an index past a short palette still
    // gives a defined colour.
    for (auto &entry : entries_) {
        entry = {0, 0, 0, 255};
    }
    const size_t count = std::min<size_t>(image.palette.size() / 3, entries_.size());
    for (size_t i = 0; i < count; ++i) {
        entries_[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2], 255};
    }
    // The alpha list may be shorter than the palette; the remaining entries keep 255.
    for (size_t i = 0; i < std::min(image.palette_alpha.size(), entries_.size()); ++i) {
        entries_[i][3] = image.palette_alpha[i];
    }
}

// For depths 1, 2 and 4, where the leftmost pixel sits in the highest bits and no sample crosses a
// byte. At depth 2, sample 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked
// with 3.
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
    // Alpha is the last sample, so copying 6 bytes instead of 8 leaves it out.
    memcpy(pixel, samples.data(), with_alpha ? 8 : 6);
}

// The result is either row itself or the internal buffer, which the next call overwrites, so it
// must be used before then.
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
                // Stretches the sample to the full range: at 4 bits 5 becomes 5 * 255 / 15 = 85,
                // and at 8 bits the value stays as it is.
                const unsigned v = raw * 255 / ((1U << static_cast<unsigned>(bit_depth_)) - 1);
                // Compares the sample before stretching, as the transparent value is given in the
                // file's own depth.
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

// One whole factor, rounded up, serves both sides: 4000 by 3000 with max_side 1024 gives (4000 +
// 1023) / 1024 = 4, and so 1000 by 750. An image that already fits gets 1 and keeps its size.
// max_side must not be 0.
Downscaler::Downscaler(uint32_t width, uint32_t height, sim::PixelLayout layout, uint32_t max_side)
    : in_width_(width),
      in_height_(height),
      in_layout_(layout),
      factor_(std::max<uint32_t>(1, (std::max(width, height) + max_side - 1) / max_side)),
      out_width_((width + factor_ - 1) / factor_),
      out_height_((height + factor_ - 1) / factor_),
      out_layout_(sim::has_alpha(layout) ? sim::PixelLayout::rgba8 : sim::PixelLayout::rgb8),
      sums_(out_width_, {0, 0, 0, 0, 0}) {
    for (size_t v = 0; v < linear8_.size(); ++v) {
        linear8_[v] = sim::decode8(static_cast<uint8_t>(v));
    }
    pixels_.reserve(size_t{out_width_} * out_height_ * sim::pixel_bytes(out_layout_));
}

void Downscaler::add_row(const uint8_t *row) {
    // Rows beyond the stated height are ignored, so the output cannot grow past out_height_.
    if (rows_in_ >= in_height_) {
        return;
    }
    const bool deep = sim::is_16_bit(in_layout_);
    const bool with_alpha = sim::has_alpha(in_layout_);
    const size_t bytes = sim::pixel_bytes(in_layout_);
    for (uint32_t x = 0; x < in_width_; ++x) {
        const uint8_t *pixel = row + x * bytes;
        double r = 0;
        double g = 0;
        double b = 0;
        double alpha = 1;
        if (deep) {
            r = sim::decode16(load16(pixel));
            g = sim::decode16(load16(pixel + 2));
            b = sim::decode16(load16(pixel + 4));
            alpha = with_alpha ? load16(pixel + 6) / 65535.0 : 1.0;
        } else {
            r = linear8_[pixel[0]];
            g = linear8_[pixel[1]];
            b = linear8_[pixel[2]];
            alpha = with_alpha ? pixel[3] / 255.0 : 1.0;
        }
        // With a factor of 4, pixels 4 to 7 go to block 1. The last block may be narrower, which
        // is why pixels are counted in sum[4].
        std::array<double, 5> &sum = sums_[x / factor_];
        // Colours are weighted by alpha, so the hidden colour of a transparent pixel does not tint
        // its block.
        sum[0] += alpha * r;
        sum[1] += alpha * g;
        sum[2] += alpha * b;
        sum[3] += alpha;
        sum[4] += 1;
    }
    ++rows_in_;
    ++rows_in_block_;
    // The last block may have fewer rows: a height of 10 with a factor of 4 gives blocks of 4, 4
    // and 2.
    if (rows_in_block_ == factor_ || rows_in_ == in_height_) {
        emit_row();
    }
}

void Downscaler::emit_row() {
    const bool with_alpha = sim::has_alpha(out_layout_);
    for (uint32_t x = 0; x < out_width_; ++x) {
        std::array<double, 5> &sum = sums_[x];
        const double weight = sum[3];
        // A block that is wholly transparent has no weight to divide by and becomes black.
        const auto channel = [weight](double value) { return weight > 0 ? sim::encode8(value / weight) : uint8_t{0}; };
        pixels_.push_back(channel(sum[0]));
        pixels_.push_back(channel(sum[1]));
        pixels_.push_back(channel(sum[2]));
        if (with_alpha) {
            // The mean alpha over all pixels of the block: two opaque out of four give 2 / 4 * 255
            // = 127.5, rounded to 128.
            pixels_.push_back(static_cast<uint8_t>(lround(weight / sum[4] * 255.0)));
        }
        // The sums are used again for the next block of rows and must start from zero.
        sum.fill(0.0);
    }
    rows_in_block_ = 0;
}

}  // namespace tintwarden::cli
