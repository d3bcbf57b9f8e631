// What the x86 kernels of pixels and of records share: a few lane
// constants and loads, and the selective filters' decision.  Written once
// over the lane operations of simd.h; see kernel_set.h.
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

}  // namespace
}  // namespace tintwarden::x86
