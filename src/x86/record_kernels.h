// The x86 kernels of colour records (tintwarden_filter_colors).
#pragma once

#include "kernel_common.h"

namespace tintwarden::x86 {
// Internal linkage throughout: each instruction set's translation unit keeps
// its own copies, so the linker can never swap one for another's.
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces)

// Records larger than this are fetched ahead by hand; smaller ones sit in
// the caches already, or soon will.
inline constexpr size_t kPrefetchAboveBytes = size_t{1} << 20;
// How many records ahead to fetch.
inline constexpr size_t kPrefetchDistance = 512;

TINTWARDEN_INLINE const unsigned char *channels_of(const tintwarden_color *color) {
    return reinterpret_cast<const unsigned char *>(&color->red);
}

TINTWARDEN_INLINE void prefetch_ahead(const tintwarden_color *colors, size_t i, size_t count) {
    if (count - i > kPrefetchDistance) {
        _mm_prefetch(reinterpret_cast<const char *>(colors + i + kPrefetchDistance), _MM_HINT_T0);
    }
}

// Unsigned 16-bit elements compared as signed after flipping the top bit.
template <class I>
TINTWARDEN_INLINE typename I::V biased(typename I::V v) {
    return I::xor_(v, I::words_of(0x8000));
}

// Elements where hi - lo <= kCloseness, also when hi < lo.
template <class I>
TINTWARDEN_INLINE typename I::V close_words(typename I::V hi, typename I::V lo) {
    const typename I::V bound = I::adds_u16(lo, I::words_of(kCloseness));
    return I::eq_16(I::subs_u16(hi, bound), I::zero());
}

// selective_applies() for any 16-bit values, one colour an element, with
// the clamped smallest value and the missing middle value of colours above
// the scale.
template <class I>
TINTWARDEN_INLINE typename I::V selective_words(typename I::V r, typename I::V g, typename I::V b,
                                                typename I::V value) {
    using V = typename I::V;
    const V rb = biased<I>(r), gb = biased<I>(g), bb = biased<I>(b);
    const V max = biased<I>(I::max_i16(I::max_i16(rb, gb), bb));
    const V smallest_b = I::min_i16(I::min_i16(rb, gb), bb);
    const V smallest = biased<I>(smallest_b);
    const V median = I::sub_16(I::sub_16(I::add_16(I::add_16(r, g), b), max), smallest);
    const V scale_top_b = biased<I>(I::words_of(kScaleTop));
    const V min = biased<I>(I::min_i16(smallest_b, scale_top_b));
    const V ones = I::eq_16(max, max);

    const V all_equal = I::eq_16(max, smallest);
    const V median_at_max = I::eq_16(median, max);
    const V mid_missing = I::andnot(median_at_max, I::gt_i16(smallest_b, scale_top_b));
    const V two_equal = I::andnot(all_equal, I::or_(median_at_max, I::eq_16(median, min)));
    const V all_close = close_words<I>(max, min);
    const V top_close = I::andnot(mid_missing, close_words<I>(max, median));
    const V bottom_close = I::or_(mid_missing, close_words<I>(median, min));

    const V at_max = I::eq_16(value, max);
    const V at_mid = I::eq_16(value, median);
    const V wide = I::xor_(I::or_(all_equal, all_close), ones);
    const V close_pair = I::and_(two_equal, all_close);
    const V top_pair = I::and_(I::and_(wide, top_close), I::or_(at_max, at_mid));
    const V lone_top = I::andnot(I::or_(I::or_(two_equal, top_close), bottom_close), I::and_(wide, at_max));
    return I::or_(close_pair, I::or_(top_pair, lone_top));
}

// selective_words() for colours whose channels are all at most 255: the
// rules of selective_bytes() in 16-bit elements, where signed compares serve.
template <class I>
TINTWARDEN_INLINE typename I::V selective_words_on_scale(typename I::V r, typename I::V g, typename I::V b,
                                                         typename I::V value) {
    using V = typename I::V;
    const V upper_rg = I::max_i16(r, g), lower_rg = I::min_i16(r, g);
    const V max = I::max_i16(upper_rg, b), min = I::min_i16(lower_rg, b);
    const V mid = I::max_i16(lower_rg, I::min_i16(upper_rg, b));
    const V closeness = I::words_of(kCloseness);
    const V all_far = I::gt_i16(I::sub_16(max, min), closeness);
    const V top_far = I::gt_i16(I::sub_16(max, mid), closeness);
    const V bottom_far = I::gt_i16(I::sub_16(mid, min), closeness);
    const V pair = I::xor_(I::eq_16(mid, max), I::eq_16(mid, min));
    const V at_max_or_mid = I::eq_16(I::max_i16(value, mid), value);
    const V lone_top = I::and_(bottom_far, I::eq_16(value, max));
    return I::select(all_far, I::select(top_far, lone_top, at_max_or_mid), pair);
}

// The sum of the unsigned 16-bit elements.
template <class I>
TINTWARDEN_INLINE size_t sum_words(typename I::V words) {
    size_t sum = 0;
    uint16_t each[8 * I::kLanes];
    memcpy(each, &words, sizeof each);
    // No std::accumulate: a library template instantiated here and in the
    // other instruction set's unit could be merged across them.
    for (uint16_t word : each) {
        // cppcheck-suppress useStlAlgorithm
        sum += word;
    }
    return sum;
}

// Red, green, blue and host_extra of records 2j and 2j + 1 of each lane's
// eight, as 16-bit elements 0-3 and 4-7.
template <class I>
TINTWARDEN_INLINE typename I::V load_record_pair(const tintwarden_color *block, size_t j) {
    return I::lanes_from([&](size_t lane) {
        const tintwarden_color *pair = block + 8 * lane + 2 * j;
        return load_halves(channels_of(pair), channels_of(pair + 1));
    });
}

// Calls each(Index) for Index 0 to Count - 1, with Index a constant.
template <size_t Count, class Each>
TINTWARDEN_INLINE void for_each_index(Each &&each) {
    [&]<size_t... Index>(std::index_sequence<Index...>) {
        (each(std::integral_constant<size_t, Index>{}), ...);
    }(std::make_index_sequence<Count>{});
}

// Writes element i of each lane's eight into channel C of record i of that
// lane, with one 16-bit store a record (by way of general registers, which
// measured faster than storing from the vector registers).
template <class I, Channel C>
TINTWARDEN_INLINE void store_channel(tintwarden_color *block, typename I::V values) {
    auto store_four = [](tintwarden_color *records, uint64_t four) {
        // Shifting one register in place saves a copy a record.
        for (unsigned i = 0; i < 4; ++i, four >>= 16) {
            const auto value = static_cast<uint16_t>(four);
            if constexpr (C == Channel::red) {
                records[i].red = value;
            } else if constexpr (C == Channel::green) {
                records[i].green = value;
            } else {
                records[i].blue = value;
            }
        }
    };
    for_each_index<2 * I::kLanes>([&](auto index) {
        store_four(block + 4 * index, I::template element_64<static_cast<int>(index)>(values));
    });
}

template <class I, uint16_t Target, Channel C>
size_t filter_records(SelectiveFilter<Target, C> /*filter*/, tintwarden_color *colors, size_t count) noexcept {
    using V = typename I::V;
    constexpr size_t kBlock = 8 * I::kLanes;
    const bool prefetch = count * sizeof *colors > kPrefetchAboveBytes;
    const V target = I::words_of(Target);
    size_t applied = 0;
    size_t i = 0;
    // Counts are kept per element, and an element holds at most 0xffff.
    constexpr size_t kBlocksPerCount = 0xffff;
    while (count - i >= kBlock) {
        const size_t blocks = (count - i) / kBlock < kBlocksPerCount ? (count - i) / kBlock : kBlocksPerCount;
        V counts = I::zero();
        for (const size_t end = i + blocks * kBlock; i < end; i += kBlock) {
            tintwarden_color *block = colors + i;
            if (prefetch) {
                for (size_t ahead = 0; ahead < kBlock; ahead += 4) {  // a 64-byte line each
                    prefetch_ahead(colors, i + ahead, count);
                }
            }
            // Transpose two records a register into one channel a register.
            const V q01 = load_record_pair<I>(block, 0), q23 = load_record_pair<I>(block, 1);
            const V q45 = load_record_pair<I>(block, 2), q67 = load_record_pair<I>(block, 3);
            const V x02 = I::unpacklo_16(q01, q23), x13 = I::unpackhi_16(q01, q23);
            const V x46 = I::unpacklo_16(q45, q67), x57 = I::unpackhi_16(q45, q67);
            const V rg03 = I::unpacklo_16(x02, x13), b03 = I::unpackhi_16(x02, x13);
            const V rg47 = I::unpacklo_16(x46, x57), b47 = I::unpackhi_16(x46, x57);
            const V r = I::unpacklo_64(rg03, rg47);
            const V g = I::unpackhi_64(rg03, rg47);
            const V b = I::unpacklo_64(b03, b47);
            const V value = C == Channel::red ? r : C == Channel::green ? g : b;

            // Channels above 255 are rare and need the longer rules.
            const V acts = I::bytes_only(I::or_(I::or_(r, g), b)) ? selective_words_on_scale<I>(r, g, b, value)
                                                                   : selective_words<I>(r, g, b, value);
            counts = I::sub_16(counts, acts);
            store_channel<I, C>(block, I::or_(I::and_(acts, target), I::andnot(acts, value)));
        }
        applied += sum_words<I>(counts);
    }
    return applied + kPortableKernels.filter_colors(SelectiveFilter<Target, C>::kCode, colors + i, count - i);
}

template <class I, HueShift Direction>
size_t filter_records(HueShiftFilter<Direction> /*filter*/, tintwarden_color *colors, size_t count) noexcept {
    using V = typename I::V;
    constexpr size_t kBlock = 2 * I::kLanes;
    const bool prefetch = count * sizeof *colors > kPrefetchAboveBytes;
    // Rotates words 0, 1, 2 (red, green, blue) of each record; word 3
    // (host_extra) stays, and is never stored.
    constexpr uint8_t p = Direction == HueShift::positive;
    const uint8_t rotation[16] = {
        static_cast<uint8_t>(p ? 4 : 2), static_cast<uint8_t>(p ? 5 : 3), static_cast<uint8_t>(p ? 0 : 4),
        static_cast<uint8_t>(p ? 1 : 5), static_cast<uint8_t>(p ? 2 : 0), static_cast<uint8_t>(p ? 3 : 1), 6, 7,
        static_cast<uint8_t>(p ? 12 : 10), static_cast<uint8_t>(p ? 13 : 11), static_cast<uint8_t>(p ? 8 : 12),
        static_cast<uint8_t>(p ? 9 : 13), static_cast<uint8_t>(p ? 10 : 8), static_cast<uint8_t>(p ? 11 : 9), 14, 15};
    const V rotate = I::lanes_of(rotation);
    size_t greys = 0;
    size_t i = 0;
    for (; count - i >= kBlock; i += kBlock) {
        tintwarden_color *block = colors + i;
        if (prefetch && i % 4 == 0) {
            prefetch_ahead(colors, i, count);
        }
        const V records = I::lanes_from(
            [&](size_t lane) { return load_halves(channels_of(block + 2 * lane), channels_of(block + 2 * lane + 1)); });
        const V rotated = I::shuffle(records, rotate);
        // A colour equals its rotation exactly when it is grey: both 32-bit
        // halves of its 8 bytes compare equal (host_extra always does).
        const uint64_t same = I::dword_mask(I::eq_u32(records, rotated));
        greys += static_cast<size_t>(__builtin_popcountll(same & (same >> 1) & kEvenBits));
        // Red and green in one store, blue in another: host_extra, beside
        // them, is never written.
        auto store_rgb = [](tintwarden_color &color, uint64_t channels) {
            const auto red_green = static_cast<uint32_t>(channels);
            memcpy(reinterpret_cast<unsigned char *>(&color) + offsetof(tintwarden_color, red), &red_green,
                   sizeof red_green);
            color.blue = static_cast<uint16_t>(channels >> 32);
        };
        for_each_index<kBlock>(
            [&](auto index) { store_rgb(block[index], I::template element_64<static_cast<int>(index)>(rotated)); });
    }
    return i - greys + kPortableKernels.filter_colors(HueShiftFilter<Direction>::kCode, colors + i, count - i);
}

template <class I>
size_t filter_records(NoFilter /*filter*/, tintwarden_color * /*colors*/, size_t /*count*/) noexcept {
    return 0;
}

template <class I>
size_t filter_colors(uint32_t filter_type, tintwarden_color *colors, size_t count) noexcept {
    return visit_filter(filter_type, [colors, count](auto filter) { return filter_records<I>(filter, colors, count); });
}

}  // namespace
}  // namespace tintwarden::x86
