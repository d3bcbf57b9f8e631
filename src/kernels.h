// The interchangeable implementations behind the array and pixel calls: a
// portable one and, on x86-64, one for each instruction set worth having.
// A handle picks the best one its processor runs when it is created, so the
// choice is made once, needs no global state and runs nothing at load.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "export.h"

namespace tintwarden {

// Where a packed layout keeps its channels.
struct PackedFormat {
    uint8_t pixel_bytes;   // 3, 4, 6 or 8
    uint8_t sample_bytes;  // 1 or 2
    uint8_t red, green, blue;  // sample index of each channel within a pixel
};

// The layouts in the order of their TINTWARDEN_PIXELS_ codes, from 1.
inline constexpr PackedFormat kPackedFormats[] = {
    {3, 1, 0, 1, 2},  // TINTWARDEN_PIXELS_RGB8
    {4, 1, 0, 1, 2},  // TINTWARDEN_PIXELS_RGBA8
    {3, 1, 2, 1, 0},  // TINTWARDEN_PIXELS_BGR8
    {4, 1, 2, 1, 0},  // TINTWARDEN_PIXELS_BGRA8
    {4, 1, 1, 2, 3},  // TINTWARDEN_PIXELS_ARGB8
    {6, 2, 0, 1, 2},  // TINTWARDEN_PIXELS_RGB16
    {8, 2, 0, 1, 2},  // TINTWARDEN_PIXELS_RGBA16
};
inline constexpr uint32_t kPackedFormatCount = sizeof kPackedFormats / sizeof kPackedFormats[0];
static_assert(TINTWARDEN_PIXELS_RGB8 == 1 && TINTWARDEN_PIXELS_RGBA16 == kPackedFormatCount);

// The layout a TINTWARDEN_PIXELS_ code names, or nullptr.
constexpr const PackedFormat *packed_format(uint32_t code) noexcept {
    return code >= 1 && code <= kPackedFormatCount ? &kPackedFormats[code - 1] : nullptr;
}

// A 16-bit sample on the 0 to 255 scale: round(v / 257).
constexpr uint8_t rounded_to_scale(uint16_t value) noexcept {
    return static_cast<uint8_t>((uint32_t{value} + 128) / 257);
}

struct Kernels {
    const char *name;
    // Applies filter_type to count records; returns how many it applied to.
    size_t (*filter_colors)(uint32_t filter_type, tintwarden_color *colors, size_t count) noexcept;
    // Applies filter_type to a checked, non-empty image in place; returns
    // how many pixels it applied to.
    size_t (*filter_pixels)(uint32_t filter_type, const PackedFormat &layout, unsigned char *pixels,
                            size_t width, size_t height, size_t stride) noexcept;
};

extern const Kernels kPortableKernels;

// The best kernels this processor runs.
const Kernels *best_kernels() noexcept;

// Stores up to capacity of the variants this processor runs, the portable
// one first, and returns how many there are: the tests compare them all on
// the same data.
size_t supported_kernels(const Kernels **variants, size_t capacity) noexcept;

// One row of width pixels through the portable code: what the vector
// kernels hand their last few pixels to.
size_t portable_filter_row(uint32_t filter_type, const PackedFormat &layout, unsigned char *row,
                           size_t width) noexcept;

}  // namespace tintwarden
