#include <tintwarden/sim/palette.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace tintwarden::sim {

namespace {

constexpr size_t kBins = 4096;

constexpr unsigned bin_of_8_bit(unsigned v) { return v >> 4; }

// The 8-bit value of a 16-bit sample: v / 257 rounded to the nearest.
constexpr unsigned to_8_bit(unsigned v16) { return (v16 + 128) / 257; }

uint16_t load16(const uint8_t *at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// sum / (257 count) rounded to the nearest byte, halves up.
uint8_t mean_byte(uint64_t sum16, uint64_t count) {
    return static_cast<uint8_t>((2 * sum16 + 257 * count) / (514 * count));
}

}  // namespace

PaletteBuilder::PaletteBuilder() : bins_(kBins) {}

void PaletteBuilder::add(unsigned r16, unsigned g16, unsigned b16) {
    const unsigned bin =
        (bin_of_8_bit(to_8_bit(r16)) << 8) | (bin_of_8_bit(to_8_bit(g16)) << 4) | bin_of_8_bit(to_8_bit(b16));
    Bin &into = bins_[bin];
    ++into.pixels;
    into.sum[0] += r16;
    into.sum[1] += g16;
    into.sum[2] += b16;
    ++counted_;
}

void PaletteBuilder::add_row(const uint8_t *row, size_t width, PixelLayout layout) {
    const size_t bytes = pixel_bytes(layout);
    const bool alpha = has_alpha(layout);
    for (size_t x = 0; x < width; ++x) {
        const uint8_t *pixel = row + x * bytes;
        if (is_16_bit(layout)) {
            if (alpha && load16(pixel + 6) == 0) {
                continue;
            }
            add(load16(pixel), load16(pixel + 2), load16(pixel + 4));
        } else {
            if (alpha && pixel[3] == 0) {
                continue;
            }
            add(pixel[0] * 257U, pixel[1] * 257U, pixel[2] * 257U);
        }
    }
}

std::vector<PaletteColor> PaletteBuilder::palette(size_t max_colors) const {
    std::vector<uint16_t> order(kBins);
    std::iota(order.begin(), order.end(), uint16_t{0});
    // Stable: equal counts stay in bin order.
    std::stable_sort(order.begin(), order.end(),
                     [this](uint16_t x, uint16_t y) { return bins_[x].pixels > bins_[y].pixels; });
    std::vector<PaletteColor> palette;
    for (const uint16_t index : order) {
        const Bin &bin = bins_[index];
        if (palette.size() == max_colors || bin.pixels == 0) {
            break;
        }
        palette.push_back({{mean_byte(bin.sum[0], bin.pixels), mean_byte(bin.sum[1], bin.pixels),
                            mean_byte(bin.sum[2], bin.pixels)},
                           static_cast<double>(bin.pixels) / static_cast<double>(counted_),
                           bin.pixels});
    }
    return palette;
}

std::vector<PaletteColor> palette_of(std::span<const Rgb8> colors) {
    std::vector<PaletteColor> palette;
    std::unordered_map<uint32_t, size_t> index_of;
    for (const Rgb8 color : colors) {
        const uint32_t key = (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
        const auto [at, added] = index_of.try_emplace(key, palette.size());
        if (added) {
            palette.push_back({color, 1.0, 1});
        } else {
            ++palette[at->second].pixels;
        }
    }
    return palette;
}

}  // namespace tintwarden::sim
