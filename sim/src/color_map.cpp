// The colour map: its table, applied with tetrahedral interpolation, and
// written as a .cube file.
#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/color.h>

#include "tetrahedral.h"
#include "samples.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace tintwarden::sim {

using adapting::interpolate;

namespace {

// The clamp keeps the cast inside the range of Sample. Adding 0.5 before the floor rounds to the
// nearest step: with kMax 255, an input of 0.5 becomes floor(127.5 + 0.5) = 128.
template <class Sample, unsigned kMax>
Sample quantised(float v) {
    return static_cast<Sample>(std::floor(std::clamp(v, 0.0F, 1.0F) * static_cast<float>(kMax) + 0.5F));
}

}  // namespace

// Builds the identity map. At least two points per axis are needed, because the scale divides by
// size_ - 1 and apply_row takes size_ - 2 as the last cell.
ColorMap::ColorMap(size_t size) : size_(std::clamp<size_t>(size, 2, 129)) {
    const float scale = 1.0F / static_cast<float>(size_ - 1);
    std::vector<float> values(size_);
    for (size_t v = 0; v < size_; ++v) {
        values[v] = static_cast<float>(v) * scale;
    }
    table_.resize(size_ * size_ * size_ * 3);
    float *entry = table_.data();
    // Red runs fastest and blue slowest, so the entry for (r, g, b) starts at 3 * (r + size_ * (g
    // + size_ * b)). The strides in apply_row and the line order of cube depend on this nesting.
    for (size_t b = 0; b < size_; ++b) {
        for (size_t g = 0; g < size_; ++g) {
            for (size_t r = 0; r < size_; ++r, entry += 3) {
                entry[0] = values[r];
                entry[1] = values[g];
                entry[2] = values[b];
            }
        }
    }
}

// Goes through apply_row as a row of one pixel, so a single colour and an 8-bit image get the same
// result.
Rgb8 ColorMap::apply(Rgb8 color) const {
    uint8_t pixel[3] = {color.r, color.g, color.b};
    apply_row(pixel, 1, PixelLayout::rgb8);
    return {pixel[0], pixel[1], pixel[2]};
}

// Works in place and writes just the three colour samples of each pixel, so an alpha sample after
// them keeps its value.
void ColorMap::apply_row(uint8_t *row, size_t width, PixelLayout layout) const {
    const size_t bytes = pixel_bytes(layout);
    const float *entries = table_.data();
    const std::array<size_t, 3> step = {3, 3 * size_, 3 * size_ * size_};
    const float steps = static_cast<float>(size_ - 1);
    // A sample's cell along an axis and its fraction within it; the last
    // grid point belongs to the last cell.
    const auto place = [this](float t, size_t &cell) {
        // In a 33-point table the top sample gives t = 32. Uncapped, its cell would have upper
        // corners past the table; capped, it is cell 31 with fraction 1.
        cell = std::min(static_cast<size_t>(t), size_ - 2);
        return t - static_cast<float>(cell);
    };
    if (!is_16_bit(layout)) {
        // 8-bit samples take their cells and fractions from one table.
        std::array<uint16_t, 256> cells{};
        std::array<float, 256> fractions{};
        for (size_t v = 0; v < 256; ++v) {
            size_t cell = 0;
            // With 33 points, 128 gives 128 * 32 / 255 = 16.06: cell 16, fraction 0.06.
            // Multiplying before dividing makes 255 land exactly on the last grid point.
            fractions[v] = place(static_cast<float>(v) * steps / 255.0F, cell);
            cells[v] = static_cast<uint16_t>(cell);
        }
        // Charts and flat areas repeat a colour from pixel to pixel.
        std::array<uint8_t, 3> last_in{};
        std::array<uint8_t, 3> last_out{};
        // Without this flag a black first pixel would match the zeroed last_in and come out black,
        // even where the table maps black to another colour.
        bool have_last = false;
        for (uint8_t *pixel = row, *end = row + width * bytes; pixel != end; pixel += bytes) {
            const std::array<uint8_t, 3> in = {pixel[0], pixel[1], pixel[2]};
            if (!have_last || in != last_in) {
                const size_t corner = cells[in[0]] * step[0] + cells[in[1]] * step[1] + cells[in[2]] * step[2];
                const std::array<float, 3> out =
                    interpolate(entries, corner, {fractions[in[0]], fractions[in[1]], fractions[in[2]]}, step);
                for (size_t c = 0; c < 3; ++c) {
                    last_out[c] = quantised<uint8_t, 255>(out[c]);
                }
                last_in = in;
                have_last = true;
            }
            std::copy(last_out.begin(), last_out.end(), pixel);
        }
        return;
    }
    const float scale = steps / 65535.0F;
    for (uint8_t *pixel = row, *end = row + width * bytes; pixel != end; pixel += bytes) {
        std::array<size_t, 3> cell{};
        std::array<float, 3> fraction{};
        for (size_t c = 0; c < 3; ++c) {
            fraction[c] = place(static_cast<float>(load_sample<uint16_t>(pixel + 2 * c)) * scale, cell[c]);
        }
        const std::array<float, 3> out =
            interpolate(entries, cell[0] * step[0] + cell[1] * step[1] + cell[2] * step[2], fraction, step);
        for (size_t c = 0; c < 3; ++c) {
            store_sample(pixel + 2 * c, quantised<uint16_t, 65535>(out[c]));
        }
    }
}

// The table already has red fastest, the order a .cube file needs, so its entries are written
// straight through.
std::string ColorMap::cube(std::string_view title) const {
    std::string text;
    if (!title.empty()) {
        text.append("TITLE \"").append(title).append("\"\n");
    }
    text.append("LUT_3D_SIZE ").append(std::to_string(size_)).append("\n");
    text.append("DOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n");
    char line[64];
    for (size_t index = 0; index < table_.size(); index += 3) {
        const int written = std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", static_cast<double>(table_[index]),
                                          static_cast<double>(table_[index + 1]),
                                          static_cast<double>(table_[index + 2]));
        text.append(line, static_cast<size_t>(written));
    }
    return text;
}

}  // namespace tintwarden::sim
