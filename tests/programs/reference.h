// What the image commands should make of an image: for image, computed
// with the library's own record call, tintwarden_filter, one colour at a
// time; for any command, from what it does to one colour.
#pragma once

#include <gtest/gtest.h>
#include <math.h>
#include <tintwarden.h>

#include <array>
#include <memory>
#include <string>

#include "png_fixture.h"

class ReferenceFilter {
public:
    explicit ReferenceFilter(uint32_t code) : code_(code) { tintwarden_set_filter_type(handle_.get(), code); }

    // One colour of an image of bit depth 8 or 16, by the rules the
    // library states for packed pixels: 8-bit pixels as records; at 16 bits
    // the hue shifts move the values whole, and a selective filter decides
    // on the values rounded to the 0 to 255 scale and writes 65535 or 0.
    std::array<uint16_t, 3> operator()(std::array<uint16_t, 3> rgb, int bit_depth) const {
        const bool selective = code_ >= 1 && code_ <= 6;
        if (bit_depth == 16 && selective) {
            tintwarden_color scaled{0, rounded(rgb[0]), rounded(rgb[1]), rounded(rgb[2]), 0};
            if (tintwarden_filter(handle_.get(), &scaled) != 0) {
                rgb[(code_ - 1) % 3] = code_ <= 3 ? 65535 : 0;
            }
            return rgb;
        }
        tintwarden_color record{0, rgb[0], rgb[1], rgb[2], 0};
        tintwarden_filter(handle_.get(), &record);
        return {record.red, record.green, record.blue};
    }

private:
    static uint16_t rounded(uint16_t value) { return static_cast<uint16_t>((value + 128) / 257); }

    struct Destroy {
        void operator()(tintwarden_context *handle) const { tintwarden_destroy(handle); }
    };
    uint32_t code_;
    std::unique_ptr<tintwarden_context, Destroy> handle_{tintwarden_create()};
};

// original + strength * (filtered - original), to the nearest, halves up.
inline uint16_t mixed(uint16_t original, uint16_t filtered, double strength) {
    return static_cast<uint16_t>(floor(original + strength * (filtered - original) + 0.5));
}

// The output an image command should write for input when it changes each
// colour as colour(rgb, bit depth) does: the same image, not interlaced,
// changed through its palette (as 8-bit colours) or its pixels, grey
// images as they are; an RGB image with a transparent colour becomes RGBA.
template <class Colour>
fixture::Image expected_image(const fixture::Image &input, Colour &&colour) {
    fixture::Image out = input;
    out.interlaced = false;
    out.chunks.clear();
    if (input.color_type == fixture::kPalette) {
        for (size_t i = 0; i + 2 < out.palette.size(); i += 3) {
            const auto rgb = colour({out.palette[i], out.palette[i + 1], out.palette[i + 2]}, 8);
            for (size_t c = 0; c < 3; ++c) {
                out.palette[i + c] = static_cast<uint8_t>(rgb[c]);
            }
        }
        return out;
    }
    if (input.color_type != fixture::kRgb && input.color_type != fixture::kRgba) {
        return out;
    }
    const bool key_to_alpha = input.color_type == fixture::kRgb && !input.transparent.empty();
    const size_t channels = static_cast<size_t>(input.channels());
    const auto opaque = static_cast<uint16_t>((1U << input.bit_depth) - 1);
    out.samples.clear();
    for (size_t at = 0; at < input.samples.size(); at += channels) {
        const std::array<uint16_t, 3> rgb{input.samples[at], input.samples[at + 1], input.samples[at + 2]};
        const auto result = colour(rgb, input.bit_depth);
        out.samples.insert(out.samples.end(), result.begin(), result.end());
        if (channels == 4) {
            out.samples.push_back(input.samples[at + 3]);
        } else if (key_to_alpha) {
            const bool key = rgb[0] == input.transparent[0] && rgb[1] == input.transparent[1] &&
                             rgb[2] == input.transparent[2];
            out.samples.push_back(key ? 0 : opaque);
        }
    }
    if (key_to_alpha) {
        out.color_type = fixture::kRgba;
        out.transparent.clear();
    }
    return out;
}

// What tintwarden image should write for input: recoloured by the filter
// of that code, mixed with the original at strength.
inline fixture::Image expected_output(const fixture::Image &input, uint32_t code, double strength = 1.0) {
    const ReferenceFilter filter(code);
    return expected_image(input, [&filter, strength](std::array<uint16_t, 3> rgb, int depth) {
        const std::array<uint16_t, 3> filtered = filter(rgb, depth);
        for (size_t c = 0; c < 3; ++c) {
            rgb[c] = mixed(rgb[c], filtered[c], strength);
        }
        return rgb;
    });
}

// The same kind of image as low and high, each palette entry and sample
// from low's value to high's (alpha and indices, equal in both, exactly).
inline void expect_image_between(const fixture::Image &actual, const fixture::Image &low, const fixture::Image &high) {
    EXPECT_EQ(actual.width, low.width);
    EXPECT_EQ(actual.height, low.height);
    EXPECT_EQ(actual.bit_depth, low.bit_depth);
    EXPECT_EQ(actual.color_type, low.color_type);
    EXPECT_EQ(actual.interlaced, low.interlaced);
    EXPECT_EQ(actual.palette_alpha, low.palette_alpha);
    EXPECT_EQ(actual.transparent, low.transparent);
    const auto expect_between = [](const auto &got, const auto &from, const auto &to, const char *what,
                                   size_t channels) {
        ASSERT_EQ(got.size(), from.size()) << what;
        for (size_t i = 0; i < from.size(); ++i) {
            if (got[i] < from[i] || got[i] > to[i]) {
                ADD_FAILURE() << what << " " << i / channels << " channel " << i % channels << ": " << +got[i]
                              << ", expected " << +from[i] << (from[i] == to[i] ? "" : " to " + std::to_string(to[i]));
                return;
            }
        }
    };
    expect_between(actual.palette, low.palette, high.palette, "palette entry", 3);
    expect_between(actual.samples, low.samples, high.samples, "pixel", static_cast<size_t>(low.channels()));
}

inline void expect_same_image(const fixture::Image &actual, const fixture::Image &expected) {
    expect_image_between(actual, expected, expected);
}
