// The x86 kernels, written once over the lane operations of simd.h and
// built by ssse3.cpp and avx2.cpp for their instruction sets.  Everything
// whole vectors cannot do (the last pixels of a row, the last records of an
// array) goes to the portable kernels, which these must match exactly.
#pragma once

#include <stddef.h>
#include <string.h>

#include <utility>

#include "../kernels.h"
#include "../rules.h"
#include "simd.h"

namespace tintwarden::x86 {
// Internal linkage throughout: each instruction set's translation unit keeps
// its own copies, so the linker can never swap one for another's.
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces)

// Shuffle index that yields a zero byte.
inline constexpr uint8_t kZeroByte = 0x80;

// Bits 0, 2, 4...: the first of each pair of 32-bit elements.
inline constexpr uint64_t kEvenBits = 0x5555555555555555ULL;

// Two 8-byte pieces as the low and high half of a 16-byte lane.
TINTWARDEN_INLINE __m128i load_halves(const unsigned char *low, const unsigned char *high) {
    const __m128i l = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(low));
    // movhpd loads 8 bytes of any kind; the double type is the intrinsic's.
    // cppcheck-suppress invalidPointerCast
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(l), reinterpret_cast<const double *>(high)));
}

// ---- The selective decision ------------------------------------------------

// selective_applies() for 0 to 255 values, a byte per colour: a byte mask
// (I::M) of where the selective filters act on the channel holding value.
// The same cases pass, taken in turn: all three close, when exactly two are
// equal; else top two close, on the channels at max and mid; else, when the
// middle is far above the bottom too, on the channel at max.
template <class I>
TINTWARDEN_INLINE typename I::M selective_bytes(typename I::V r, typename I::V g, typename I::V b,
                                                typename I::V value) {
    using V = typename I::V;
    using M = typename I::M;
    const V upper_rg = I::max_u8(r, g), lower_rg = I::min_u8(r, g);
    const V max = I::max_u8(upper_rg, b), min = I::min_u8(lower_rg, b);
    const V mid = I::max_u8(lower_rg, I::min_u8(upper_rg, b));
    const V closeness = I::bytes_of(kCloseness);
    const M all_close = I::at_most_u8(I::subs_u8(max, min), closeness);
    const M top_close = I::at_most_u8(I::subs_u8(max, mid), closeness);
    const M bottom_close = I::at_most_u8(I::subs_u8(mid, min), closeness);
    // Exactly two equal: mid equals one end but not both (grey).
    const M pair = I::mask_xor(I::equal_u8(mid, max), I::equal_u8(mid, min));
    // value is max or mid exactly when it is at least mid.
    const M at_max_or_mid = I::at_most_u8(mid, value);
    const M lone_top = I::mask_andnot(bottom_close, I::equal_u8(value, max));
    return I::mask_select(all_close, pair, I::mask_select(top_close, at_max_or_mid, lone_top));
}

// 16-bit samples to the 0 to 255 scale, round(v / 257), one per 16-bit
// element: with v = 256 hi + lo, that is hi, plus one when lo - hi > 128,
// minus one when hi - lo > 128.
template <class I>
TINTWARDEN_INLINE typename I::V rounded_words(typename I::V words) {
    using V = typename I::V;
    const V high = I::shr_16_by_8(words);
    const V low = I::and_(words, I::words_of(0x00ff));
    const V difference = I::sub_16(low, high);
    const V up = I::gt_i16(difference, I::words_of(128));
    const V down = I::gt_i16(I::words_of(static_cast<uint16_t>(-128)), difference);
    return I::add_16(I::sub_16(high, up), down);
}

// ---- Packed pixels -----------------------------------------------------------

// How a kernel walks a layout: one lane covers a group of 16 pixels (or, for
// the hue shifts of 16-bit layouts, 8 or 2 pixels), Registers 16-byte pieces
// of it.  Where whole pixels fill 16 bytes, an AVX2 register takes 32
// consecutive bytes; otherwise each lane takes its own group.
template <class I, unsigned PixelBytes>
struct Walk {
    static constexpr bool kContiguous = 16 % PixelBytes == 0;
    static constexpr size_t kLanes = I::kLanes;

    template <size_t GroupBytes>
    static TINTWARDEN_INLINE typename I::V load(const unsigned char *step, size_t r) {
        if constexpr (kContiguous) {
            return I::load(step + r * 16 * kLanes);
        } else {
            return I::load_groups(step + 16 * r, GroupBytes);
        }
    }
    template <size_t GroupBytes>
    static TINTWARDEN_INLINE void store(unsigned char *step, size_t r, typename I::V v) {
        if constexpr (kContiguous) {
            I::store(step + r * 16 * kLanes, v);
        } else {
            I::store_groups(step + 16 * r, GroupBytes, v);
        }
    }
};

// The sample index (0 red, 1 green, 2 blue, else none) at each byte of a
// pixel of layout, and the byte within that sample.
struct SamplePosition {
    int channel;
    unsigned byte;
};

SamplePosition sample_at(const PixelLayout &layout, unsigned pixel_byte) {
    const unsigned sample = pixel_byte / layout.sample_bytes;
    const int channel = sample == layout.red ? 0 : sample == layout.green ? 1 : sample == layout.blue ? 2 : -1;
    return {channel, pixel_byte % layout.sample_bytes};
}

unsigned sample_offset(const PixelLayout &layout, int channel) {
    const unsigned sample = channel == 0 ? layout.red : channel == 1 ? layout.green : layout.blue;
    return sample * layout.sample_bytes;
}

// The selective filters on 16 pixels a lane.  The samples are brought to
// bytes on the 0 to 255 scale in the layout's order (16-bit ones rounded and
// packed), split into red, green and blue planes by shuffles, judged, and
// the verdict shuffled back onto the filtered channel's bytes, where it sets
// them to all ones or clears them.
template <class I, unsigned PixelBytes, unsigned SampleBytes, bool Saturate, int Channel>
class SelectiveKernel {
    using V = typename I::V;
    static constexpr unsigned kScaleBytes = PixelBytes / SampleBytes;  // 3 or 4 bytes a pixel once on the scale
    static constexpr unsigned kScaleRegisters = kScaleBytes;            // 16 pixels of those
    static constexpr unsigned kRegisters = kScaleRegisters * SampleBytes;
    static constexpr size_t kGroupBytes = size_t{16} * PixelBytes;
    using W = Walk<I, PixelBytes>;

public:
    static constexpr unsigned kPixelBytes = PixelBytes;
    static constexpr size_t kPixelsPerStep = 16 * I::kLanes;

    explicit SelectiveKernel(const PixelLayout &layout) {
        uint8_t planes[3][kScaleRegisters][16];
        uint8_t spread[kScaleRegisters][16];
        memset(planes, kZeroByte, sizeof planes);
        memset(spread, kZeroByte, sizeof spread);
        const unsigned offsets[3] = {sample_offset(layout, 0) / SampleBytes, sample_offset(layout, 1) / SampleBytes,
                                     sample_offset(layout, 2) / SampleBytes};
        for (unsigned pixel = 0; pixel < 16; ++pixel) {
            for (int c = 0; c < 3; ++c) {
                const unsigned at = pixel * kScaleBytes + offsets[c];
                if constexpr (kScaleBytes == 4) {
                    // Each register's four pixels: red, green and blue in
                    // bytes 0-3, 4-7 and 8-11, gathered later by unpacks.
                    planes[0][0][4 * static_cast<unsigned>(c) + pixel % 4] = static_cast<uint8_t>(at % 16);
                } else {
                    planes[c][at / 16][pixel] = static_cast<uint8_t>(at % 16);
                }
            }
            const unsigned at = pixel * kScaleBytes + offsets[Channel];
            // In the 4-byte case register k's pixels sit in plane bytes
            // 4k to 4k + 3 in order, as they do in the 3-byte case.
            spread[at / 16][at % 16] = static_cast<uint8_t>(pixel);
        }
        for (unsigned c = 0; c < 3; ++c) {
            for (unsigned k = 0; k < kScaleRegisters; ++k) {
                planes_[c][k] = I::lanes_of(planes[c][k]);
            }
        }
        for (unsigned k = 0; k < kScaleRegisters; ++k) {
            spread_[k] = I::lanes_of(spread[k]);
        }
    }

    // Filters kPixelsPerStep pixels at step; returns how many it acted on.
    TINTWARDEN_INLINE size_t filter(unsigned char *step) const {
        V samples[kRegisters];
        for (unsigned r = 0; r < kRegisters; ++r) {
            samples[r] = W::template load<kGroupBytes>(step, r);
        }
        V scale[kScaleRegisters];
        for (unsigned k = 0; k < kScaleRegisters; ++k) {
            if constexpr (SampleBytes == 2) {
                scale[k] = I::pack_u8(rounded_words<I>(samples[2 * k]), rounded_words<I>(samples[2 * k + 1]));
            } else {
                scale[k] = samples[k];
            }
        }
        V plane[3];
        if constexpr (kScaleBytes == 4) {
            V gathered[4];
            for (unsigned k = 0; k < 4; ++k) {
                gathered[k] = I::shuffle(scale[k], planes_[0][0]);
            }
            const V rg01 = I::unpacklo_32(gathered[0], gathered[1]), rg23 = I::unpacklo_32(gathered[2], gathered[3]);
            const V b01 = I::unpackhi_32(gathered[0], gathered[1]), b23 = I::unpackhi_32(gathered[2], gathered[3]);
            plane[0] = I::unpacklo_64(rg01, rg23);
            plane[1] = I::unpackhi_64(rg01, rg23);
            plane[2] = I::unpacklo_64(b01, b23);
        } else {
            for (unsigned c = 0; c < 3; ++c) {
                plane[c] = I::or_(I::shuffle(scale[0], planes_[c][0]),
                                  I::or_(I::shuffle(scale[1], planes_[c][1]), I::shuffle(scale[2], planes_[c][2])));
            }
        }
        const typename I::M verdict = selective_bytes<I>(plane[0], plane[1], plane[2], plane[Channel]);
        const V acts = I::mask_bytes(verdict);
        for (unsigned k = 0; k < kScaleRegisters; ++k) {
            const V bytes = I::shuffle(acts, spread_[k]);
            if constexpr (SampleBytes == 2) {
                apply(step, 2 * k, samples[2 * k], I::unpacklo_8(bytes, bytes));
                apply(step, 2 * k + 1, samples[2 * k + 1], I::unpackhi_8(bytes, bytes));
            } else {
                apply(step, k, samples[k], bytes);
            }
        }
        return I::mask_count(verdict);
    }

private:
    static TINTWARDEN_INLINE void apply(unsigned char *step, unsigned r, V samples, V mask) {
        W::template store<kGroupBytes>(step, r, Saturate ? I::or_(samples, mask) : I::andnot(mask, samples));
    }

    V planes_[3][kScaleRegisters];
    V spread_[kScaleRegisters];
};

// The hue shifts: a shuffle a register where pixels do not cross 16-byte
// boundaries; otherwise each of a group's three registers gathers its bytes
// from itself and its neighbours.  Greys are the pixels the rotation left
// equal in every byte.
template <class I, unsigned PixelBytes, unsigned SampleBytes>
class HueShiftKernel {
    using V = typename I::V;
    static constexpr bool kWithinRegisters = 16 % PixelBytes == 0;
    // A group is what one shuffle table covers: 16 bytes, or 48 where
    // pixels cross registers.
    static constexpr unsigned kGroupRegisters = kWithinRegisters ? 1 : 3;
    static constexpr size_t kGroupBytes = size_t{16} * kGroupRegisters;
    static constexpr unsigned kGroupPixels = kGroupBytes / PixelBytes;
    // Registers a step: four where each stands alone, to spread the loop.
    static constexpr unsigned kRegisters = kWithinRegisters ? 4 : 3;
    using W = Walk<I, PixelBytes>;
    static_assert(kGroupBytes % PixelBytes == 0);

public:
    static constexpr unsigned kPixelBytes = PixelBytes;
    static constexpr size_t kPixelsPerStep = 16 * kRegisters * I::kLanes / PixelBytes;

    HueShiftKernel(const PixelLayout &layout, HueShift direction) {
        uint8_t from[kGroupRegisters][kGroupRegisters][16];
        memset(from, kZeroByte, sizeof from);
        for (unsigned at = 0; at < kGroupBytes; ++at) {
            const unsigned pixel = at / PixelBytes;
            const SamplePosition position = sample_at(layout, at % PixelBytes);
            unsigned source = at;
            if (position.channel >= 0) {
                // Positive: red takes blue, green red, blue green.
                const int taken = (position.channel + (direction == HueShift::positive ? 2 : 1)) % 3;
                source = pixel * PixelBytes + sample_offset(layout, taken) + position.byte;
            }
            from[at / 16][source / 16][at % 16] = static_cast<uint8_t>(source % 16);
        }
        for (unsigned k = 0; k < kGroupRegisters; ++k) {
            for (unsigned j = 0; j < kGroupRegisters; ++j) {
                from_[k][j] = I::lanes_of(from[k][j]);
            }
        }
    }

    TINTWARDEN_INLINE size_t filter(unsigned char *step) const {
        V samples[kRegisters];
        for (unsigned r = 0; r < kRegisters; ++r) {
            samples[r] = W::template load<kGroupBytes>(step, r);
        }
        if constexpr (kWithinRegisters) {
            size_t greys = 0;
            for (unsigned r = 0; r < kRegisters; ++r) {
                const V rotated = I::shuffle(samples[r], from_[0][0]);
                W::template store<kGroupBytes>(step, r, rotated);
                // Alpha always compares equal: a pixel is grey when all its
                // 32-bit words are (one word in 4-byte pixels, two in 8).
                const uint64_t same = I::dword_mask(I::eq_u32(rotated, samples[r]));
                greys += static_cast<size_t>(
                    __builtin_popcountll(PixelBytes == 4 ? same : same & (same >> 1) & kEvenBits));
            }
            return kPixelsPerStep - greys;
        } else {
            uint64_t equal[I::kLanes] = {};
            for (unsigned k = 0; k < kRegisters; ++k) {
                V rotated = I::shuffle(samples[0], from_[k][0]);
                for (unsigned j = 1; j < kRegisters; ++j) {
                    rotated = I::or_(rotated, I::shuffle(samples[j], from_[k][j]));
                }
                W::template store<kGroupBytes>(step, k, rotated);
                const uint64_t same = I::byte_mask(I::eq_u8(rotated, samples[k]));
                for (size_t lane = 0; lane < I::kLanes; ++lane) {
                    equal[lane] |= uint64_t{(same >> (16 * lane)) & 0xffffU} << (16 * k);
                }
            }
            size_t greys = 0;
            for (size_t lane = 0; lane < I::kLanes; ++lane) {
                greys += grey_pixels(equal[lane]);
            }
            return kPixelsPerStep - greys;
        }
    }

private:
    // Pixels of a 48-byte group all of whose bytes are marked equal.
    static TINTWARDEN_INLINE size_t grey_pixels(uint64_t equal) {
        uint64_t all = equal;
        for (unsigned shift = 1; shift < PixelBytes; ++shift) {
            all &= equal >> shift;
        }
        return static_cast<size_t>(__builtin_popcountll(all & pixel_starts()));
    }
    static constexpr uint64_t pixel_starts() {
        uint64_t starts = 0;
        for (unsigned pixel = 0; pixel < kGroupPixels; ++pixel) {
            starts |= uint64_t{1} << (pixel * PixelBytes);
        }
        return starts;
    }

    V from_[kGroupRegisters][kGroupRegisters];
};

template <class Kernel>
TINTWARDEN_INLINE size_t filter_image(const Kernel &built, uint32_t filter_type, const PixelLayout &layout,
                                      unsigned char *pixels, size_t width, size_t height, size_t stride) {
    // A copy whose address never escapes: its tables can stay in registers,
    // where the pixel stores (which may alias anything) cannot reach them.
    const Kernel kernel = built;
    // Rows without gaps between them are one long row.
    if (stride == width * layout.pixel_bytes) {
        width *= height;
        height = 1;
    }
    constexpr size_t kStepBytes = Kernel::kPixelsPerStep * Kernel::kPixelBytes;
    const size_t steps = width / Kernel::kPixelsPerStep;
    const size_t rest = width % Kernel::kPixelsPerStep;
    size_t applied = 0;
    for (size_t y = 0; y < height; ++y) {
        unsigned char *step = pixels + y * stride;
        for (const unsigned char *end = step + steps * kStepBytes; step != end; step += kStepBytes) {
            applied += kernel.filter(step);
        }
        applied += portable_filter_row(filter_type, layout, step, rest);
    }
    return applied;
}

template <class I, unsigned PixelBytes, unsigned SampleBytes>
size_t filter_pixels_of(uint32_t filter_type, const PixelLayout &layout, unsigned char *pixels, size_t width,
                        size_t height, size_t stride) noexcept {
    return visit_filter(filter_type, [&](auto filter) -> size_t {
        using Filter = decltype(filter);
        if constexpr (Filter::kKind == FilterKind::selective) {
            const SelectiveKernel<I, PixelBytes, SampleBytes, Filter::kTarget == kSaturated,
                                  static_cast<int>(Filter::kChannel)>
                kernel(layout);
            return filter_image(kernel, filter_type, layout, pixels, width, height, stride);
        } else if constexpr (Filter::kKind == FilterKind::hue_shift) {
            const HueShiftKernel<I, PixelBytes, SampleBytes> kernel(layout, Filter::kDirection);
            return filter_image(kernel, filter_type, layout, pixels, width, height, stride);
        } else {
            return 0;
        }
    });
}

template <class I>
size_t filter_pixels(uint32_t filter_type, const PixelLayout &layout, unsigned char *pixels, size_t width,
                     size_t height, size_t stride) noexcept {
    switch (layout.pixel_bytes) {
        case 3:
            return filter_pixels_of<I, 3, 1>(filter_type, layout, pixels, width, height, stride);
        case 4:
            return filter_pixels_of<I, 4, 1>(filter_type, layout, pixels, width, height, stride);
        case 6:
            return filter_pixels_of<I, 6, 2>(filter_type, layout, pixels, width, height, stride);
        default:
            return filter_pixels_of<I, 8, 2>(filter_type, layout, pixels, width, height, stride);
    }
}

// ---- Colour records ------------------------------------------------------------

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

template <class I>
constexpr Kernels kernels(const char *name) {
    return {name, filter_colors<I>, filter_pixels<I>};
}

}  // namespace
}  // namespace tintwarden::x86
