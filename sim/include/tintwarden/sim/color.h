// The value types all of the colour science shares: an 8-bit sRGB
// colour, a linear-light colour, and the packed pixel layouts that rows
// come in.
#ifndef TINTWARDEN_SIM_COLOR_H
#define TINTWARDEN_SIM_COLOR_H

#include <stddef.h>
#include <stdint.h>

namespace tintwarden::sim {

// An sRGB colour, 0 to 255 a channel.
struct Rgb8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend constexpr bool operator==(Rgb8, Rgb8) = default;
};

// Linear-light RGB on the sRGB primaries: 0 to 1 inside the gamut, but any
// value may stand here (simulations land outside it).
struct LinearRgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

// Packed pixels of a row: 8-bit samples, or 16-bit samples in host byte
// order (read and written bytewise, so any address will do).
enum class PixelLayout : uint8_t { rgb8, rgba8, rgb16, rgba16 };

constexpr size_t pixel_bytes(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::rgb8:
            return 3;
        case PixelLayout::rgba8:
            return 4;
        case PixelLayout::rgb16:
            return 6;
        case PixelLayout::rgba16:
            return 8;
    }
    return 0;
}

constexpr bool has_alpha(PixelLayout layout) { return layout == PixelLayout::rgba8 || layout == PixelLayout::rgba16; }

constexpr bool is_16_bit(PixelLayout layout) { return layout == PixelLayout::rgb16 || layout == PixelLayout::rgba16; }

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_COLOR_H
