/*
 * Maps an image's colour type and bit depth to the pixel layout of its delivered rows, and uses
 * that layout to pass each bKGD colour through a callback as if it were a pixel, so what is done
 * to the pixels can be done to the background too.
 */
#include "io/png_pixels.h"

#include <string.h>

#include <array>

namespace tintwarden::cli {

std::optional<sim::PixelLayout> delivered_rgb_layout(const PngImage &image) {
    const bool deep = image.bit_depth == 16;
    switch (image.color_type) {
        case PngColorType::rgb: return deep ? sim::PixelLayout::rgb16 : sim::PixelLayout::rgb8;
        case PngColorType::rgb_alpha: return deep ? sim::PixelLayout::rgba16 : sim::PixelLayout::rgba8;
        default: return std::nullopt;
    }
}

bool change_background(PngImage &image, const std::function<bool(uint8_t *pixel)> &change) {
    const std::optional<sim::PixelLayout> layout = delivered_rgb_layout(image);
    if (!layout) {
        return true;
    }
    const bool deep = sim::is_16_bit(*layout);
    const size_t samples = sim::has_alpha(*layout) ? 4 : 3;
    for (PngChunk &chunk : image.chunks) {
        if (memcmp(chunk.name.data(), "bKGD", 4) != 0 || chunk.data.size() != 6) {
            continue;
        }
        // Eight bytes hold the largest case, four 16-bit samples.
        alignas(2) std::array<uint8_t, 8> pixel{};
        for (size_t i = 0; i < samples; ++i) {
            // At 8 bits only the low byte counts: stored 00 c8 becomes 200, and the opaque 0xffff
            // narrows to 255.
            const auto value =
                i < 3 ? static_cast<uint16_t>((chunk.data[2 * i] << 8) | chunk.data[2 * i + 1]) : uint16_t{0xffff};
            if (deep) {
                memcpy(pixel.data() + 2 * i, &value, 2);
            } else {
                pixel[i] = static_cast<uint8_t>(value);
            }
        }
        if (!change(pixel.data())) {
            return false;
        }
        // Alpha is not stored back, as bKGD has three channels; an 8-bit sample gets a zero high
        // byte.
        for (size_t i = 0; i < 3; ++i) {
            uint16_t value = pixel[i];
            if (deep) {
                memcpy(&value, pixel.data() + 2 * i, 2);
            }
            chunk.data[2 * i] = static_cast<uint8_t>(value >> 8);
            chunk.data[2 * i + 1] = static_cast<uint8_t>(value);
        }
    }
    return true;
}

}  // namespace tintwarden::cli
