/*
 * Converts between sRGB code values and linear light. The two formulas at the top are the
 * reference: the decode tables and the 8-bit encode table are filled from them on first use and
 * only read afterwards. Decoding is a plain lookup, while 8-bit encoding takes a bucket's starting
 * byte and compares against one step found by bisecting the formula. 16-bit encoding evaluates the
 * formula on each call.
 */
#include <tintwarden/sim/srgb.h>

#include <bit>
#include <cmath>

#include "srgb_tables.h"

namespace tintwarden::sim {

double srgb_to_linear(double v) {
    if (v < 0.04045) {
        return v / 12.92;
    }
    return std::pow((v + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double l) {
    // Written as a negated test so that NaN also gives 0.
    if (!(l > 0.0)) {
        return 0.0;
    }
    if (l >= 1.0) {
        return 1.0;
    }
    if (l < 0.0031308) {
        return 12.92 * l;
    }
    return 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

namespace {

uint8_t encode8_by_formula(double l) { return static_cast<uint8_t>(std::lround(255.0 * linear_to_srgb(l))); }

// The least double in [0, 1] that encodes to at least byte: a bisection
// over the bit patterns, which order non-negative doubles.
double least_encoding_to(unsigned byte) {
    // Invariant: below encodes to less than byte, at_or_above to at least byte, so byte must be 1
    // to 255.
    uint64_t below = 0;                            // 0.0 encodes to 0
    uint64_t at_or_above = std::bit_cast<uint64_t>(1.0);  // 1.0 encodes to 255
    while (at_or_above - below > 1) {
        const uint64_t middle = below + (at_or_above - below) / 2;
        if (encode8_by_formula(std::bit_cast<double>(middle)) >= byte) {
            at_or_above = middle;
        } else {
            below = middle;
        }
    }
    return std::bit_cast<double>(at_or_above);
}

}  // namespace

namespace detail {

const Decode8Table &decode8_table() {
    static const Decode8Table table = [] {
        Decode8Table built{};
        for (unsigned v = 0; v < 256; ++v) {
            built[v] = srgb_to_linear(v / 255.0);
        }
        return built;
    }();
    return table;
}

const std::vector<double> &decode16_table() {
    static const std::vector<double> table = [] {
        std::vector<double> built(65536);
        for (unsigned v = 0; v < 65536; ++v) {
            built[v] = srgb_to_linear(v / 65535.0);
        }
        return built;
    }();
    return table;
}

const Encode8Table &encode8_table() {
    static const Encode8Table table = [] {
        Encode8Table built{};
        for (unsigned k = 0; k < 255; ++k) {
            built.step[k] = least_encoding_to(k + 1);
        }
        // Clamped input never reaches 2.0, so byte 255 is not bumped and wrapped to 0.
        built.step[255] = 2.0;
        for (unsigned i = 0; i < built.bucket_start.size(); ++i) {
            // The last index, 4096, gives exactly 1.0 and so 255.
            built.bucket_start[i] = encode8_by_formula(i / 4096.0);
        }
        return built;
    }();
    return table;
}

}  // namespace detail

double decode8(uint8_t v) { return detail::decode8_table()[v]; }

double decode16(uint16_t v) { return detail::decode16_table()[v]; }

uint8_t encode8(double l) { return detail::encode8(detail::encode8_table(), l); }

// Clamping in linear_to_srgb keeps the rounded value within 0 to 65535, so the cast loses nothing.
uint16_t encode16(double l) { return static_cast<uint16_t>(std::lround(65535.0 * linear_to_srgb(l))); }

LinearRgb decode(Rgb8 color) {
    const detail::Decode8Table &table = detail::decode8_table();
    return {table[color.r], table[color.g], table[color.b]};
}

Rgb8 encode(LinearRgb color) {
    // Fetched once per colour, not once per channel.
    const detail::Encode8Table &table = detail::encode8_table();
    return {detail::encode8(table, color.r), detail::encode8(table, color.g), detail::encode8(table, color.b)};
}

}  // namespace tintwarden::sim
