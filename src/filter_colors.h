// The whole-array path: one filter code applied to many records.  The SSE2
// path works on eight records at a time; the portable path runs the
// per-colour filters record by record.  Neither touches host_data: the SSE2
// path loads the eight bytes from red to host_extra of each record, and both
// write only red, green and blue, each with a 16-bit store, so the host
// fields are never written, not even with their own bytes.
#pragma once

#include <stddef.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filters.h"

namespace tintwarden {

struct PortablePath {
    template <class Filter>
    static size_t apply(Filter filter, tintwarden_color *colors, size_t count) noexcept {
        size_t applied = 0;
        for (size_t i = 0; i < count; ++i) {
            applied += static_cast<size_t>(tintwarden::apply(filter, colors[i]));
        }
        return applied;
    }
};

#if defined(__SSE2__)
struct Sse2Path {
    template <uint16_t Target, Channel C>
    static size_t apply(SelectiveFilter<Target, C> /*filter*/, tintwarden_color *colors, size_t count) noexcept;
    template <HueShift Direction>
    static size_t apply(HueShiftFilter<Direction> /*filter*/, tintwarden_color *colors, size_t count) noexcept;
    static size_t apply(NoFilter /*filter*/, tintwarden_color * /*colors*/, size_t /*count*/) noexcept { return 0; }
};

namespace sse2 {

inline constexpr size_t kBlock = 8;
// How many records ahead to fetch: the hardware prefetcher alone leaves the
// loop waiting on memory.
inline constexpr size_t kPrefetchDistance = 512;

// Unsigned 16-bit lanes compared as signed after flipping the top bit.
inline __m128i biased(__m128i v) noexcept { return _mm_xor_si128(v, _mm_set1_epi16(-0x8000)); }

// Words 0 to 3 are red, green, blue and host_extra; words 4 to 7 are zero.
inline __m128i load_channels(const tintwarden_color *color) noexcept {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&color->red));
}

// Words 0 to 3 from the first record, 4 to 7 from the second.
inline __m128i load_channels(const tintwarden_color *first, const tintwarden_color *second) noexcept {
    return _mm_unpacklo_epi64(load_channels(first), load_channels(second));
}

// Asks for the 64-byte line kPrefetchDistance records ahead of colors[i],
// while that is still inside the array: an address past it may not even be
// formed.
inline void prefetch_ahead(const tintwarden_color *colors, size_t i, size_t count) noexcept {
    if (count - i > kPrefetchDistance) {
        _mm_prefetch(reinterpret_cast<const char *>(colors + i + kPrefetchDistance), _MM_HINT_T0);
    }
}

// Lanes where hi - lo <= kCloseness, also when hi < lo.
inline __m128i close_lanes(__m128i hi, __m128i lo) noexcept {
    const __m128i bound = _mm_adds_epu16(lo, _mm_set1_epi16(static_cast<short>(kCloseness)));
    return _mm_cmpeq_epi16(_mm_subs_epu16(hi, bound), _mm_setzero_si128());
}

// The sum of the eight unsigned 16-bit lanes.
inline size_t sum_lanes(__m128i lanes) noexcept {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = _mm_add_epi32(_mm_unpacklo_epi16(lanes, zero), _mm_unpackhi_epi16(lanes, zero));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sums));
}

// The vector form of selective_applies() for eight colours at once; each
// lane is all ones where the filter acts on the channel in value.
inline __m128i selective_lanes(__m128i r, __m128i g, __m128i b, __m128i value) noexcept {
    const __m128i rb = biased(r), gb = biased(g), bb = biased(b);
    const __m128i max = biased(_mm_max_epi16(_mm_max_epi16(rb, gb), bb));
    const __m128i smallest_b = _mm_min_epi16(_mm_min_epi16(rb, gb), bb);
    const __m128i smallest = biased(smallest_b);
    const __m128i median = _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(r, g), b), max), smallest);
    const __m128i scale_top = _mm_set1_epi16(static_cast<short>(kScaleTop));
    const __m128i min = biased(_mm_min_epi16(smallest_b, biased(scale_top)));
    const __m128i ones = _mm_set1_epi16(-1);

    const __m128i all_equal = _mm_cmpeq_epi16(max, smallest);
    const __m128i median_at_max = _mm_cmpeq_epi16(median, max);
    const __m128i mid_missing =
        _mm_andnot_si128(median_at_max, _mm_cmpgt_epi16(smallest_b, biased(scale_top)));
    const __m128i two_equal = _mm_andnot_si128(all_equal, _mm_or_si128(median_at_max, _mm_cmpeq_epi16(median, min)));
    const __m128i all_close = close_lanes(max, min);
    const __m128i top_close = _mm_andnot_si128(mid_missing, close_lanes(max, median));
    const __m128i bottom_close = _mm_or_si128(mid_missing, close_lanes(median, min));

    const __m128i at_max = _mm_cmpeq_epi16(value, max);
    const __m128i at_mid = _mm_cmpeq_epi16(value, median);
    const __m128i wide = _mm_xor_si128(_mm_or_si128(all_equal, all_close), ones);
    const __m128i close_pair = _mm_and_si128(two_equal, all_close);
    const __m128i top_pair = _mm_and_si128(_mm_and_si128(wide, top_close), _mm_or_si128(at_max, at_mid));
    const __m128i lone_top = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(two_equal, top_close), bottom_close),
                                              _mm_and_si128(wide, at_max));
    return _mm_or_si128(close_pair, _mm_or_si128(top_pair, lone_top));
}

// Filters the eight records at block; lanes_applied counts, lane by lane,
// the records the filter applied to.
template <uint16_t Target, Channel C>
inline void apply_block(tintwarden_color *block, __m128i target, __m128i &lanes_applied) noexcept {
    // Transpose two records a register into one channel a register.
    const __m128i q01 = load_channels(block + 0, block + 1), q23 = load_channels(block + 2, block + 3);
    const __m128i q45 = load_channels(block + 4, block + 5), q67 = load_channels(block + 6, block + 7);
    const __m128i x02 = _mm_unpacklo_epi16(q01, q23), x13 = _mm_unpackhi_epi16(q01, q23);
    const __m128i x46 = _mm_unpacklo_epi16(q45, q67), x57 = _mm_unpackhi_epi16(q45, q67);
    const __m128i rg03 = _mm_unpacklo_epi16(x02, x13), b03 = _mm_unpackhi_epi16(x02, x13);
    const __m128i rg47 = _mm_unpacklo_epi16(x46, x57), b47 = _mm_unpackhi_epi16(x46, x57);
    const __m128i r = _mm_unpacklo_epi64(rg03, rg47);
    const __m128i g = _mm_unpackhi_epi64(rg03, rg47);
    const __m128i b = _mm_unpacklo_epi64(b03, b47);
    const __m128i value = C == Channel::red ? r : C == Channel::green ? g : b;

    const __m128i acts = selective_lanes(r, g, b, value);
    lanes_applied = _mm_sub_epi16(lanes_applied, acts);
    const __m128i result = _mm_or_si128(_mm_and_si128(acts, target), _mm_andnot_si128(acts, value));
    block[0].*channel_field(C) = static_cast<uint16_t>(_mm_extract_epi16(result, 0));
    block[1].*channel_field(C) = static_cast<uint16_t>(_mm_extract_epi16(result, 1));
    block[2].*channel_field(C) = static_cast<uint16_t>(_mm_extract_epi16(result, 2));
    block[3].*channel_field(C) = static_cast<uint16_t>(_mm_extract_epi16(result, 3));
    block[4].*channel_field(C) = static_cast<uint16_t>(_mm_extract_epi16(result, 4));
    block[5].*channel_field(C) = static_cast<uint16_t>(_mm_extract_epi16(result, 5));
    block[6].*channel_field(C) = static_cast<uint16_t>(_mm_extract_epi16(result, 6));
    block[7].*channel_field(C) = static_cast<uint16_t>(_mm_extract_epi16(result, 7));
}

}  // namespace sse2

template <uint16_t Target, Channel C>
size_t Sse2Path::apply(SelectiveFilter<Target, C> filter, tintwarden_color *colors, size_t count) noexcept {
    using namespace sse2;
    const __m128i target = _mm_set1_epi16(static_cast<short>(Target));
    size_t applied = 0;
    size_t i = 0;
    // Counts are kept per lane, and a lane holds at most 0xffff of them.
    constexpr size_t kBlocksPerCount = 0xffff;
    while (count - i >= kBlock) {
        const size_t blocks = (count - i) / kBlock < kBlocksPerCount ? (count - i) / kBlock : kBlocksPerCount;
        __m128i lanes_applied = _mm_setzero_si128();
        for (const size_t end = i + blocks * kBlock; i < end; i += kBlock) {
            apply_block<Target, C>(colors + i, target, lanes_applied);
            prefetch_ahead(colors, i, count);
            prefetch_ahead(colors, i + 4, count);
        }
        applied += sum_lanes(lanes_applied);
    }
    return applied + PortablePath::apply(filter, colors + i, count - i);
}

template <HueShift Direction>
size_t Sse2Path::apply(HueShiftFilter<Direction> /*filter*/, tintwarden_color *colors, size_t count) noexcept {
    using namespace sse2;
    // Rotates words 0, 1, 2 (red, green, blue) and keeps word 3 in place.
    constexpr int kRotation = Direction == HueShift::positive ? _MM_SHUFFLE(3, 1, 0, 2) : _MM_SHUFFLE(3, 0, 2, 1);
    constexpr int kChannelBytes = 0x3f;  // the bytes of red, green and blue
    size_t applied = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i % 4 == 0) {  // once per 64-byte line
            prefetch_ahead(colors, i, count);
        }
        const __m128i record = load_channels(colors + i);
        const __m128i rotated = _mm_shufflelo_epi16(record, kRotation);
        // A colour equals its rotation exactly when it is grey.
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi16(record, rotated)) & kChannelBytes;
        applied += static_cast<size_t>(same != kChannelBytes);
        const auto channels = static_cast<uint64_t>(_mm_cvtsi128_si64(rotated));
        colors[i].red = static_cast<uint16_t>(channels);
        colors[i].green = static_cast<uint16_t>(channels >> 16);
        colors[i].blue = static_cast<uint16_t>(channels >> 32);
    }
    return applied;
}

using FastestPath = Sse2Path;
#else
using FastestPath = PortablePath;
#endif

// Applies one filter code to count records along the given path.
template <class Path>
size_t filter_colors(uint32_t filter_type, tintwarden_color *colors, size_t count) noexcept {
    return visit_filter(filter_type, [colors, count](auto filter) { return Path::apply(filter, colors, count); });
}

}  // namespace tintwarden
