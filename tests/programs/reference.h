// What the command should make of an image, computed with the library's
// own record call, tintwarden_filter, one colour at a time.
#pragma once

#include <gtest/gtest.h>
#include <math.h>
#include <tintwarden.h>

#include <array>
#include <memory>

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

// The output the command should write for input: the same image, not
// interlaced, recoloured through its palette or its pixels; an RGB image
// with a transparent colour becomes RGBA.
inline fixture::Image expected_output(const fixture::Image &input, uint32_t code, double strength = 1.0) {
    const ReferenceFilter filter(code);
    fixture::Image out = input;
    out.interlaced = false;
    out.chunks.clear();
    auto recolor = [&](std::array<uint16_t, 3> rgb, int depth) {
        const std::array<uint16_t, 3> filtered = filter(rgb, depth);
        for (size_t c = 0; c < 3; ++c) {
            rgb[c] = mixed(rgb[c], filtered[c], strength);
        }
        return rgb;
    };
    if (input.color_type == fixture::kPalette) {
        for (size_t i = 0; i + 2 < out.palette.size(); i += 3) {
            const auto rgb = recolor({out.palette[i], out.palette[i + 1], out.palette[i + 2]}, 8);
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
        const auto result = recolor(rgb, input.bit_depth);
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

inline void expect_same_image(const fixture::Image &actual, const fixture::Image &expected) {
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.bit_depth, expected.bit_depth);
    EXPECT_EQ(actual.color_type, expected.color_type);
    EXPECT_EQ(actual.interlaced, expected.interlaced);
    EXPECT_EQ(actual.palette, expected.palette);
    EXPECT_EQ(actual.palette_alpha, expected.palette_alpha);
    EXPECT_EQ(actual.transparent, expected.transparent);
    ASSERT_EQ(actual.samples.size(), expected.samples.size());
    const size_t channels = static_cast<size_t>(expected.channels());
    for (size_t i = 0; i < expected.samples.size(); ++i) {
        if (actual.samples[i] != expected.samples[i]) {
            ADD_FAILURE() << "pixel " << i / channels << " channel " << i % channels << ": "
                          << actual.samples[i] << ", expected " << expected.samples[i];
            return;
        }
    }
}
