// The kinds of PNG image the image commands' tests run over: every colour
// type, bit depths from 1 to 16, with and without tRNS and interlacing; and
// a test image of each kind.
#pragma once

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "png_fixture.h"

struct Format {
    const char *name;
    int color_type;
    int bit_depth;
    bool interlaced;
    bool transparency;  // tRNS
};

inline void PrintTo(const Format &format, std::ostream *out) { *out << format.name; }

inline constexpr Format kFormats[] = {
    {"grey1", fixture::kGrey, 1, false, false},
    {"grey2_interlaced", fixture::kGrey, 2, true, false},
    {"grey4_trns", fixture::kGrey, 4, false, true},
    {"grey8_trns", fixture::kGrey, 8, false, true},
    {"grey16", fixture::kGrey, 16, false, false},
    {"grey_alpha8", fixture::kGreyAlpha, 8, false, false},
    {"grey_alpha16_interlaced", fixture::kGreyAlpha, 16, true, false},
    {"palette1", fixture::kPalette, 1, false, false},
    {"palette2_trns", fixture::kPalette, 2, false, true},
    {"palette4", fixture::kPalette, 4, false, false},
    {"palette8_trns", fixture::kPalette, 8, false, true},
    {"palette8_interlaced", fixture::kPalette, 8, true, true},
    {"rgb8", fixture::kRgb, 8, false, false},
    {"rgb8_trns", fixture::kRgb, 8, false, true},
    {"rgb8_interlaced", fixture::kRgb, 8, true, false},
    {"rgb16", fixture::kRgb, 16, false, false},
    {"rgb16_trns_interlaced", fixture::kRgb, 16, true, true},
    {"rgba8", fixture::kRgba, 8, false, false},
    {"rgba16", fixture::kRgba, 16, false, false},
    {"rgba16_interlaced", fixture::kRgba, 16, true, false},
};

inline const Format &format_named(std::string_view name) {
    const auto *found = std::ranges::find_if(kFormats, [name](const Format &format) { return format.name == name; });
    if (found == std::end(kFormats)) {
        throw std::invalid_argument(std::string(name));
    }
    return *found;
}

// 23 x 7 unless told: rows of odd length, and more than the 12 example
// colours.
inline fixture::Image make_input(const Format &format, uint32_t width = 23, uint32_t height = 7) {
    fixture::Image image = fixture::make_image(format.color_type, format.bit_depth, width, height);
    image.interlaced = format.interlaced;
    if (format.transparency) {
        const size_t channels = static_cast<size_t>(image.channels());
        if (format.color_type == fixture::kPalette) {
            image.palette_alpha = {0, 128};
        } else {
            // The colour of pixel 2, which pixel 5 shares.
            image.transparent.assign(image.samples.begin() + 2 * static_cast<long>(channels),
                                     image.samples.begin() + 3 * static_cast<long>(channels));
            std::copy(image.transparent.begin(), image.transparent.end(), image.samples.begin() + 5 * static_cast<long>(channels));
        }
    }
    return image;
}
