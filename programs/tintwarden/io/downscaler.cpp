/*
 * Shrinks an image by averaging square blocks of pixels as its rows arrive. add_row turns each
 * pixel into linear light and adds it to the sums of the output pixel it falls in; when a block
 * has its rows, or the image ends, emit_row writes one output row and clears the sums for the
 * next.
 */
#include "io/downscaler.h"

#include <math.h>

#include <algorithm>

#include <tintwarden/sim/srgb.h>

#include "io/sample16.h"

namespace tintwarden::cli {

// factor_ rounds the division up: 1000 x 600 with max_side 300 gives (1000 + 299) / 300 = 4, so
// 250 x 150 comes out.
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
        std::array<double, 5> &sum = sums_[x / factor_];
        sum[0] += alpha * r;
        sum[1] += alpha * g;
        sum[2] += alpha * b;
        sum[3] += alpha;
        sum[4] += 1;
    }
    ++rows_in_;
    ++rows_in_block_;
    // The second test closes a last block that has fewer than factor_ rows.
    if (rows_in_block_ == factor_ || rows_in_ == in_height_) {
        emit_row();
    }
}

void Downscaler::emit_row() {
    const bool with_alpha = sim::has_alpha(out_layout_);
    for (uint32_t x = 0; x < out_width_; ++x) {
        std::array<double, 5> &sum = sums_[x];
        const double weight = sum[3];
        // Dividing by the alpha sum, not the count, keeps transparent pixels from darkening the
        // colour; a block with no alpha at all comes out black.
        const auto channel = [weight](double value) { return weight > 0 ? sim::encode8(value / weight) : uint8_t{0}; };
        pixels_.push_back(channel(sum[0]));
        pixels_.push_back(channel(sum[1]));
        pixels_.push_back(channel(sum[2]));
        if (with_alpha) {
            // Alpha is averaged over the count: opaque and clear pixels in equal number give 0.5,
            // so 128.
            pixels_.push_back(static_cast<uint8_t>(lround(weight / sum[4] * 255.0)));
        }
        sum.fill(0.0);
    }
    rows_in_block_ = 0;
}

}  // namespace tintwarden::cli
