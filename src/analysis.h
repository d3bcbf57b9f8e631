// Colour analysis: the channel statistics and the classification built on
// them.  Everything here is constexpr and free of data-dependent branches:
// a filter call computes the statistics once and derives every answer from
// them with comparisons turned into arithmetic.
#pragma once

#include <stdint.h>

#include "rules.h"

namespace tintwarden {

// A truth value held as the bit 0 or 1.  Combined with &, | and ~ it costs
// one instruction per operation; && and || would let the compiler branch on
// every operand.
struct Truth {
    uint32_t bit;
    // Implicit: every comparison result becomes a Truth where it is named.
    // cppcheck-suppress noExplicitConstructor
    constexpr Truth(bool value) noexcept : bit(value) {}
    constexpr operator bool() const noexcept { return bit != 0; }
    friend constexpr Truth operator&(Truth a, Truth b) noexcept { return Truth(a.bit & b.bit); }
    friend constexpr Truth operator|(Truth a, Truth b) noexcept { return Truth(a.bit | b.bit); }
    friend constexpr Truth operator^(Truth a, Truth b) noexcept { return Truth(a.bit ^ b.bit); }
    friend constexpr Truth operator~(Truth a) noexcept { return Truth(!a.bit); }

private:
    constexpr explicit Truth(uint32_t value) noexcept : bit(value) {}
};

constexpr int32_t larger(int32_t a, int32_t b) noexcept { return a > b ? a : b; }
constexpr int32_t smaller(int32_t a, int32_t b) noexcept { return a < b ? a : b; }

// What every judgement of a colour rests on.
struct Spread {
    int32_t max;
    int32_t mid;      // the middle value, or -1 when none can be chosen
    int32_t min;      // the smallest value, but never above kScaleTop
    Truth all_equal;  // grey
};

constexpr Spread spread(uint16_t red, uint16_t green, uint16_t blue) noexcept {
    const int32_t r = red, g = green, b = blue;
    const int32_t max = larger(larger(r, g), b);
    const int32_t smallest = smaller(smaller(r, g), b);
    const int32_t median = r + g + b - max - smallest;
    // While some channel lies on the scale the median is the middle value
    // whatever the shape: max for a pair at the top, min for a pair at the
    // bottom.  Above the scale only a pair at the top names one; a missing
    // middle value (-1) is far below the top and close to the bottom.
    const Truth mid_missing = Truth(smallest > kScaleTop) & Truth(median != max);
    const int32_t mid = median | -static_cast<int32_t>(mid_missing.bit);  // -1 when missing
    return {max, mid, smaller(smallest, kScaleTop), max == smallest};
}

constexpr Spread spread(const tintwarden_color &color) noexcept {
    return spread(color.red, color.green, color.blue);
}

// The five statistics as the library reports them.
struct ChannelStats {
    int32_t max;
    int32_t mid;  // -1 when no middle value can be chosen
    int32_t min;
    int32_t num_max;
    int32_t num_min;
};

constexpr ChannelStats channel_stats(uint16_t red, uint16_t green, uint16_t blue) noexcept {
    const Spread s = spread(red, green, blue);
    const int32_t r = red, g = green, b = blue;
    return {s.max, s.mid, s.min, (r == s.max) + (g == s.max) + (b == s.max),
            (r == s.min) + (g == s.min) + (b == s.min)};
}

// The closeness questions every classification asks.
struct Closeness {
    Truth all_equal;     // three channels share the largest value
    Truth two_equal;     // exactly two share the largest or the smallest
    Truth all_close;     // largest and smallest are close
    Truth top_close;     // largest and middle are close
    Truth bottom_close;  // middle and smallest are close
};

constexpr Closeness closeness(const Spread &s) noexcept {
    return {s.all_equal,
            ~s.all_equal & (Truth(s.mid == s.max) | Truth(s.mid == s.min)),
            s.max - s.min <= kCloseness,
            s.max - s.mid <= kCloseness,
            s.mid - s.min <= kCloseness};
}

constexpr int num_equalized(const Spread &s) noexcept {
    // An exact pair gives 2; otherwise 3 when all are close, 2 when two
    // are, else 1 (counted as arithmetic, not chosen by branches).
    const Closeness c = closeness(s);
    const Truth all = c.all_equal | c.all_close;
    const Truth some = all | c.top_close | c.bottom_close;
    return 1 + static_cast<int>((c.two_equal | some).bit) + static_cast<int>((~c.two_equal & all).bit);
}

constexpr int num_main(const Spread &s) noexcept {
    // 3 when all are close, 2 when the top two are, else 1.
    const Closeness c = closeness(s);
    const Truth all = c.all_equal | c.all_close;
    return 1 + static_cast<int>((all | c.top_close).bit) + static_cast<int>(all.bit);
}

// Whether a channel holding value is main.
constexpr Truth is_main(const Spread &s, int32_t value) noexcept {
    const Closeness c = closeness(s);
    return c.all_equal | c.all_close | Truth(value == s.max) | (c.top_close & Truth(value == s.mid));
}

// Whether the selective filters may act on a channel holding value.  This
// is "equalized 1, or equalized 2 with more than one main channel, and value
// is main", with the rule chains folded into the three cases that pass:
// - an exact pair with all three close: every channel qualifies;
// - a wide colour whose top two are close: the channels at max and mid;
// - one channel far above a middle that is far above the bottom: the
//   channel at max (these gaps already rule out greys and exact pairs).
constexpr Truth selective_applies(const Spread &s, int32_t value) noexcept {
    const Closeness c = closeness(s);
    const Truth at_max = value == s.max;
    const Truth at_mid = value == s.mid;
    const Truth close_pair = c.two_equal & c.all_close;
    const Truth top_pair = ~c.all_equal & ~c.all_close & c.top_close & (at_max | at_mid);
    const Truth lone_top = ~c.top_close & ~c.bottom_close & at_max;
    return close_pair | top_pair | lone_top;
}

// selective_applies() for channels that all lie on the 0 to 255 scale,
// where the smallest value is never clamped and the middle value always
// exists: three gaps decide.  All three close: act when exactly two are
// equal; else top two close: act on the channels at max and mid; else act
// on the channel at max when the middle is far above the bottom too.
constexpr Truth selective_applies_on_scale(int32_t r, int32_t g, int32_t b, int32_t value) noexcept {
    const int32_t max = larger(larger(r, g), b);
    const int32_t min = smaller(smaller(r, g), b);
    const int32_t mid = r + g + b - max - min;
    const Truth all_close = max - min <= kCloseness;
    const Truth top_close = max - mid <= kCloseness;
    const Truth bottom_close = mid - min <= kCloseness;
    const Truth pair = Truth(mid == max) ^ Truth(mid == min);
    return (all_close & pair) | (~all_close & top_close & Truth(value >= mid)) |
           (~top_close & ~bottom_close & Truth(value == max));
}

// On the scale the decision depends on just three numbers: the gap from the
// largest value to the middle one, the gap from the middle to the smallest,
// each counted up to kGapLimit (any gap above kCloseness is simply far), and
// the rank of the channel (0 largest, 1 middle, 2 smallest).  A constant
// table of them turns a call's rules into one load.
inline constexpr int32_t kGapLimit = 63;
static_assert(kGapLimit > kCloseness && 2 * kGapLimit <= kScaleTop);

struct SelectiveTable {
    uint8_t acts[3][kGapLimit + 1][kGapLimit + 1];  // [rank][top gap][bottom gap]
};

constexpr SelectiveTable selective_table() noexcept {
    SelectiveTable table{};
    for (int32_t top = 0; top <= kGapLimit; ++top) {
        for (int32_t bottom = 0; bottom <= kGapLimit; ++bottom) {
            const int32_t min = 0, mid = bottom, max = bottom + top;
            const int32_t by_rank[3] = {max, mid, min};
            for (int rank = 0; rank < 3; ++rank) {
                table.acts[rank][top][bottom] =
                    static_cast<uint8_t>(selective_applies_on_scale(max, mid, min, by_rank[rank]).bit);
            }
        }
    }
    return table;
}

inline constexpr SelectiveTable kSelectiveTable = selective_table();

constexpr Truth selective_applies_by_table(int32_t r, int32_t g, int32_t b, int32_t value) noexcept {
    const int32_t max = larger(larger(r, g), b);
    const int32_t min = smaller(smaller(r, g), b);
    const int32_t mid = r + g + b - max - min;
    const int32_t rank = (value < max) + (value < mid);
    return kSelectiveTable.acts[rank][smaller(max - mid, kGapLimit)][smaller(mid - min, kGapLimit)] != 0;
}

// The full rules, kept out of line: the colours that need them are rare, and
// their registers would otherwise weigh on every call.
[[gnu::noinline, gnu::cold]] inline Truth selective_applies_above_scale(const tintwarden_color &color,
                                                                        uint16_t value) noexcept {
    return selective_applies(spread(color), value);
}

// The selective decision for a record: the table while every channel is on
// the scale (the usual case, so the branch is well predicted), the full
// rules otherwise.
constexpr Truth selective_applies(const tintwarden_color &color, uint16_t value) noexcept {
    if ((color.red | color.green | color.blue) <= kScaleTop) {
        return selective_applies_by_table(color.red, color.green, color.blue, value);
    }
    if (__builtin_is_constant_evaluated()) {
        return selective_applies(spread(color), value);
    }
    return selective_applies_above_scale(color, value);
}

}  // namespace tintwarden
