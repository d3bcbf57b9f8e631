// Colour analysis: the five channel statistics and the classification built
// on them.  Everything here is constexpr and branch-free in intent, so that a
// filter call computes the statistics once and derives every answer from
// them with comparisons turned into arithmetic.
#pragma once

#include <stdint.h>

#include "export.h"

namespace tintwarden {

// Two channel values are close when they differ by at most this much.
inline constexpr int32_t kCloseness = 40;

// The statistics are defined on a 0 to 255 scale; the smallest value is
// reported as at most this, so larger channel values leave it there.
inline constexpr int32_t kScaleTop = 255;

struct ChannelStats {
    int32_t max;
    int32_t mid;  // -1 when no middle value can be chosen
    int32_t min;
    int32_t num_max;
    int32_t num_min;
};

constexpr int32_t larger(int32_t a, int32_t b) noexcept { return a > b ? a : b; }
constexpr int32_t smaller(int32_t a, int32_t b) noexcept { return a < b ? a : b; }

constexpr ChannelStats channel_stats(uint16_t red, uint16_t green, uint16_t blue) noexcept {
    const int32_t r = red, g = green, b = blue;
    const int32_t max = larger(larger(r, g), b);
    const int32_t min = smaller(smaller(smaller(r, g), b), kScaleTop);
    const int32_t num_max = (r == max) + (g == max) + (b == max);
    const int32_t num_min = (r == min) + (g == min) + (b == min);
    // With one channel at each end the third lies strictly between them.
    // With no channel at min (all above the scale) and one at max there is
    // no middle value.
    const int32_t between = r + g + b - max - min;
    const int32_t mid = num_max > 1   ? max
                        : num_min > 1 ? min
                        : num_min == 1 ? between
                                       : -1;
    return {max, mid, min, num_max, num_min};
}

constexpr ChannelStats channel_stats(const tintwarden_color &color) noexcept {
    return channel_stats(color.red, color.green, color.blue);
}

// The closeness questions every classification asks.
struct Closeness {
    bool all_equal;        // three channels share the largest value
    bool two_equal;        // exactly two share the largest or the smallest
    bool all_close;        // largest and smallest are close
    bool top_close;        // largest and middle are close
    bool bottom_close;     // middle and smallest are close
};

constexpr Closeness closeness(const ChannelStats &s) noexcept {
    return {s.num_max == 3,
            s.num_max == 2 || s.num_min == 2,
            s.max - s.min <= kCloseness,
            s.max - s.mid <= kCloseness,
            s.mid - s.min <= kCloseness};
}

constexpr int num_equalized(const ChannelStats &s) noexcept {
    const Closeness c = closeness(s);
    return c.two_equal                    ? 2
           : c.all_equal || c.all_close   ? 3
           : c.top_close || c.bottom_close ? 2
                                          : 1;
}

constexpr int num_main(const ChannelStats &s) noexcept {
    const Closeness c = closeness(s);
    return c.all_equal || c.all_close ? 3 : c.top_close ? 2 : 1;
}

constexpr bool is_main(const ChannelStats &s, int32_t value) noexcept {
    const Closeness c = closeness(s);
    return c.all_equal || c.all_close || value == s.max || (c.top_close && value == s.mid);
}

// Whether the selective filters may act on a channel holding value: the
// colour must have one dominant channel standing alone, or two dominant
// ones, and value must be among them.
constexpr bool selective_applies(const ChannelStats &s, int32_t value) noexcept {
    const int equalized = num_equalized(s);
    return (equalized == 1 || (equalized == 2 && num_main(s) != 1)) && is_main(s, value);
}

}  // namespace tintwarden
