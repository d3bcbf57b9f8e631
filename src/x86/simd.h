// The vector operations the x86 kernels are written in, for 128-bit SSSE3,
// 256-bit AVX2 and 512-bit AVX-512 (BW) registers.  Every operation works
// within 16-byte lanes, as the wider shuffles and unpacks do, so one kernel
// serves all three: a wider register simply carries two or four lanes.
//
// Each translation unit that includes this is compiled for one instruction
// set and sees only that one ISA type.  All code here is in templates on
// that type or in always-inlined functions, so no out-of-line copy built for
// AVX2 can stand in for an SSSE3 one at link time.
#pragma once

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

// Provides one vocabulary of vector operations as static members of an ISA struct, so a kernel
// templated on that struct reads the same for 16-, 32- and 64-byte registers. A kernel gathers
// data with the loads or lanes_from, computes whole-element masks with the compares, merges
// results with select or the logic operations, and leaves through a store, element_64 or a bit
// mask. The two narrower structs take their byte-mask operations from VectorMasks, which calls
// back into them; the 512-bit one defines its own on mask registers. Nothing here holds state, so
// calls depend only on their arguments.
#define TINTWARDEN_INLINE inline __attribute__((always_inline))

namespace tintwarden::x86 {

// What every ISA type offers besides the arithmetic:
//   kLanes                 16-byte lanes a register
//   load, store            a whole register at p
//   load_groups, store_groups  lane l at p + l * group_bytes
//   lanes_from(lane)       a register of lane(0), lane(1)... (__m128i each)
//   lanes_of(bytes)        the same 16 bytes in every lane
//   byte_mask, dword_mask  a bit per byte or 32-bit element, lane 0 lowest
//   element_64<Index>      64-bit element Index (two a lane)
// and byte masks, M: vectors of all-ones bytes before AVX-512, mask
// registers there, made by at_most_u8 and equal_u8, combined by mask_xor,
// mask_andnot and mask_select, turned into bytes by mask_bytes and counted
// by mask_count.

// Byte masks held as vectors of all-ones bytes (M is V).
template <class I>
struct VectorMasks {
    template <class V>
    static TINTWARDEN_INLINE V at_most_u8(V a, V b) {
        // Saturating subtraction leaves zero exactly where a <= b, which gives an unsigned compare
        // from an equality test: 5 and 9 give 0, so 0xff; 9 and 5 give 4, so 0x00.
        return I::eq_u8(I::subs_u8(a, b), I::zero());
    }
    template <class V>
    static TINTWARDEN_INLINE V equal_u8(V a, V b) {
        return I::eq_u8(a, b);
    }
    template <class V>
    static TINTWARDEN_INLINE V mask_xor(V a, V b) {
        return I::xor_(a, b);
    }
    // The first operand is the complemented one: the result is b outside a. Swapping the arguments
    // changes the answer.
    template <class V>
    static TINTWARDEN_INLINE V mask_andnot(V a, V b) {
        return I::andnot(a, b);
    }
    // Each mask byte must be 0x00 or 0xff. The select underneath merges bit by bit on SSSE3 but
    // looks only at the top bit of each byte on AVX2, so other values would give different results
    // on the two.
    template <class V>
    static TINTWARDEN_INLINE V mask_select(V mask, V a, V b) {
        return I::select(mask, a, b);
    }
    template <class V>
    static TINTWARDEN_INLINE V mask_bytes(V mask) {
        return mask;
    }
    // Counts true bytes, not bits: byte_mask first reduces each byte to its top bit, so three 0xff
    // bytes count as 3 rather than 24.
    template <class V>
    static TINTWARDEN_INLINE size_t mask_count(V mask) {
        return static_cast<size_t>(__builtin_popcountll(I::byte_mask(mask)));
    }
};

#if defined(__SSSE3__) && !defined(__AVX2__)
// Passes itself to VectorMasks so that the base can reach the operations below. With a single
// lane, the grouped and per-lane forms reduce to plain 16-byte accesses.
struct Ssse3 : VectorMasks<Ssse3> {
    using V = __m128i;
    using M = V;
    // Kernels size their blocks from this: the selective filter takes 8 * kLanes records a pass
    // and the hue shift 2 * kLanes, so 8 and 2 here.
    static constexpr size_t kLanes = 1;

    // Unaligned access, so p may have any alignment, but a full 16 bytes must be readable there.
    static TINTWARDEN_INLINE V load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const V *>(p)); }
    static TINTWARDEN_INLINE void store(unsigned char *p, V v) { _mm_storeu_si128(reinterpret_cast<V *>(p), v); }
    // Lane 0 sits at offset 0, so the group distance has no effect with one lane.
    static TINTWARDEN_INLINE V load_groups(const unsigned char *p, size_t /*group_bytes*/) { return load(p); }
    static TINTWARDEN_INLINE void store_groups(unsigned char *p, size_t /*group_bytes*/, V v) { store(p, v); }
    template <class Lane>
    static TINTWARDEN_INLINE V lanes_from(Lane &&lane) {
        return lane(0);
    }
    static TINTWARDEN_INLINE V lanes_of(const uint8_t (&bytes)[16]) { return load(bytes); }
    static TINTWARDEN_INLINE V bytes_of(uint8_t value) { return _mm_set1_epi8(static_cast<char>(value)); }
    static TINTWARDEN_INLINE V words_of(uint16_t value) { return _mm_set1_epi16(static_cast<short>(value)); }
    static TINTWARDEN_INLINE V zero() { return _mm_setzero_si128(); }

    // Each index byte picks a byte of the same lane by its low four bits, or gives zero if its top
    // bit is set. Indexes 4 and 5 in the first two places, for example, move word 2 into word 0,
    // as the positive hue rotation does with blue and red.
    static TINTWARDEN_INLINE V shuffle(V v, V index) { return _mm_shuffle_epi8(v, index); }
    static TINTWARDEN_INLINE V or_(V a, V b) { return _mm_or_si128(a, b); }
    static TINTWARDEN_INLINE V and_(V a, V b) { return _mm_and_si128(a, b); }
    static TINTWARDEN_INLINE V andnot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static TINTWARDEN_INLINE V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    // mask ? a : b, for masks of whole bytes (SSSE3 has no blend).
    static TINTWARDEN_INLINE V select(V mask, V a, V b) {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    }

    static TINTWARDEN_INLINE V max_u8(V a, V b) { return _mm_max_epu8(a, b); }
    static TINTWARDEN_INLINE V min_u8(V a, V b) { return _mm_min_epu8(a, b); }
    static TINTWARDEN_INLINE V subs_u8(V a, V b) { return _mm_subs_epu8(a, b); }
    static TINTWARDEN_INLINE V eq_u8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static TINTWARDEN_INLINE V eq_u32(V a, V b) { return _mm_cmpeq_epi32(a, b); }

    // Wraps modulo 65536, which selective_words relies on for its median. For 40000, 30000 and
    // 20000 the sum 90000 wraps to 24464; taking away 40000 and 20000 wraps back to 30000, the
    // right middle value.
    static TINTWARDEN_INLINE V add_16(V a, V b) { return _mm_add_epi16(a, b); }
    // Also wraps. Subtracting a compare result adds one where it is true, since all ones is -1;
    // filter_records counts its changed records this way.
    static TINTWARDEN_INLINE V sub_16(V a, V b) { return _mm_sub_epi16(a, b); }
    // Signed, as are min_i16 and gt_i16: 0x8000 ranks below 0x7fff. Values that may exceed 0x7fff
    // have to go through biased() first.
    static TINTWARDEN_INLINE V max_i16(V a, V b) { return _mm_max_epi16(a, b); }
    static TINTWARDEN_INLINE V min_i16(V a, V b) { return _mm_min_epi16(a, b); }
    // Saturates at 0xffff instead of wrapping, so a bound near the top stays a bound: 0xfffe plus
    // 5 gives 0xffff, not 3. close_words depends on this, and on subs_u16 stopping at 0 when hi is
    // below the bound.
    static TINTWARDEN_INLINE V adds_u16(V a, V b) { return _mm_adds_epu16(a, b); }
    static TINTWARDEN_INLINE V subs_u16(V a, V b) { return _mm_subs_epu16(a, b); }
    static TINTWARDEN_INLINE V eq_16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static TINTWARDEN_INLINE V gt_i16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static TINTWARDEN_INLINE V shr_16_by_8(V v) { return _mm_srli_epi16(v, 8); }
    // Whether every 16-bit element of v is at most 255.
    static TINTWARDEN_INLINE bool bytes_only(V v) {
        // The shift leaves just the high bytes, and all sixteen byte compares must then hold. A
        // word of 0x0100 becomes 0x0001, whose low byte is not zero, so its bit is missing from
        // 0xffff.
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi16(v, 8), _mm_setzero_si128())) == 0xffff;
    }

    // The unpacks interleave halves of a and b, starting with a. With records 0 and 1 in a and 2
    // and 3 in b, unpacklo_16 yields r0 r2 g0 g2 and so on; a second round with records 1 and 3
    // yields r0 r1 r2 r3 g0 g1 g2 g3.
    static TINTWARDEN_INLINE V unpacklo_8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static TINTWARDEN_INLINE V unpackhi_8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    static TINTWARDEN_INLINE V unpacklo_16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static TINTWARDEN_INLINE V unpackhi_16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static TINTWARDEN_INLINE V unpacklo_32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static TINTWARDEN_INLINE V unpackhi_32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    static TINTWARDEN_INLINE V unpacklo_64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
    static TINTWARDEN_INLINE V unpackhi_64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
    // Reads its inputs as signed words and clamps them to 0-255: 300 becomes 255, and 0x8000 or
    // more becomes 0. The bytes from a fill the lower half.
    static TINTWARDEN_INLINE V pack_u8(V a, V b) { return _mm_packus_epi16(a, b); }

    static TINTWARDEN_INLINE uint64_t byte_mask(V v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
    // Takes the sign bit of each 32-bit element; the cast to float changes only the type, not the
    // bits.
    static TINTWARDEN_INLINE uint64_t dword_mask(V v) {
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(v)));
    }
    template <int Index>
    static TINTWARDEN_INLINE uint64_t element_64(V v) {
        // Without this check, an Index of 2 or more would quietly read the upper half.
        static_assert(Index < 2);
        // The move to a general register reads only the low 64 bits, so the upper half is copied
        // down first.
        return static_cast<uint64_t>(_mm_cvtsi128_si64(Index == 0 ? v : _mm_unpackhi_epi64(v, v)));
    }
};
#endif

#if defined(__AVX2__) && !defined(__AVX512BW__)
struct Avx2 : VectorMasks<Avx2> {
    using V = __m256i;
    using M = V;
    static constexpr size_t kLanes = 2;

    static TINTWARDEN_INLINE V load(const unsigned char *p) {
        return _mm256_loadu_si256(reinterpret_cast<const V *>(p));
    }
    static TINTWARDEN_INLINE void store(unsigned char *p, V v) { _mm256_storeu_si256(reinterpret_cast<V *>(p), v); }
    static TINTWARDEN_INLINE V load_groups(const unsigned char *p, size_t group_bytes) {
        // The address of the upper lane comes first in this intrinsic, and likewise in the store
        // below.
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(p + group_bytes),
                                   reinterpret_cast<const __m128i *>(p));
    }
    static TINTWARDEN_INLINE void store_groups(unsigned char *p, size_t group_bytes, V v) {
        _mm256_storeu2_m128i(reinterpret_cast<__m128i *>(p + group_bytes), reinterpret_cast<__m128i *>(p), v);
    }
    template <class Lane>
    static TINTWARDEN_INLINE V lanes_from(Lane &&lane) {
        // The upper lane is the first argument. C++ leaves the order of the two calls open, so
        // lane must not depend on being called in sequence.
        return _mm256_set_m128i(lane(1), lane(0));
    }
    static TINTWARDEN_INLINE V lanes_of(const uint8_t (&bytes)[16]) {
        // Shuffle indexes count from the start of their own lane, so one 16-byte pattern repeated
        // serves both lanes.
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes)));
    }
    static TINTWARDEN_INLINE V bytes_of(uint8_t value) { return _mm256_set1_epi8(static_cast<char>(value)); }
    static TINTWARDEN_INLINE V words_of(uint16_t value) { return _mm256_set1_epi16(static_cast<short>(value)); }
    static TINTWARDEN_INLINE V zero() { return _mm256_setzero_si256(); }

    static TINTWARDEN_INLINE V shuffle(V v, V index) { return _mm256_shuffle_epi8(v, index); }
    static TINTWARDEN_INLINE V or_(V a, V b) { return _mm256_or_si256(a, b); }
    static TINTWARDEN_INLINE V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static TINTWARDEN_INLINE V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static TINTWARDEN_INLINE V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    // The blend takes its second operand where the top bit of a mask byte is set, hence b before
    // a.
    static TINTWARDEN_INLINE V select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }

    static TINTWARDEN_INLINE V max_u8(V a, V b) { return _mm256_max_epu8(a, b); }
    static TINTWARDEN_INLINE V min_u8(V a, V b) { return _mm256_min_epu8(a, b); }
    static TINTWARDEN_INLINE V subs_u8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static TINTWARDEN_INLINE V eq_u8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static TINTWARDEN_INLINE V eq_u32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }

    static TINTWARDEN_INLINE V add_16(V a, V b) { return _mm256_add_epi16(a, b); }
    static TINTWARDEN_INLINE V sub_16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static TINTWARDEN_INLINE V max_i16(V a, V b) { return _mm256_max_epi16(a, b); }
    static TINTWARDEN_INLINE V min_i16(V a, V b) { return _mm256_min_epi16(a, b); }
    static TINTWARDEN_INLINE V adds_u16(V a, V b) { return _mm256_adds_epu16(a, b); }
    static TINTWARDEN_INLINE V subs_u16(V a, V b) { return _mm256_subs_epu16(a, b); }
    static TINTWARDEN_INLINE V eq_16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static TINTWARDEN_INLINE V gt_i16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static TINTWARDEN_INLINE V shr_16_by_8(V v) { return _mm256_srli_epi16(v, 8); }
    // -256 is 0xff00 in each word, and testz reports whether no tested bit is set: 0x00ff passes,
    // 0x0100 fails.
    static TINTWARDEN_INLINE bool bytes_only(V v) { return _mm256_testz_si256(v, _mm256_set1_epi16(-256)) != 0; }

    static TINTWARDEN_INLINE V unpacklo_8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static TINTWARDEN_INLINE V unpackhi_8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static TINTWARDEN_INLINE V unpacklo_16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static TINTWARDEN_INLINE V unpackhi_16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static TINTWARDEN_INLINE V unpacklo_32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static TINTWARDEN_INLINE V unpackhi_32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    static TINTWARDEN_INLINE V unpacklo_64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    static TINTWARDEN_INLINE V unpackhi_64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
    // Packs lane by lane, so the 8-byte groups come out as a's lane 0, b's lane 0, a's lane 1, b's
    // lane 1, not all of a followed by all of b.
    static TINTWARDEN_INLINE V pack_u8(V a, V b) { return _mm256_packus_epi16(a, b); }

    // The step through uint32_t matters here: with all 32 bytes set the intrinsic returns -1,
    // which would otherwise widen to 64 ones and double the result of mask_count.
    static TINTWARDEN_INLINE uint64_t byte_mask(V v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
    static TINTWARDEN_INLINE uint64_t dword_mask(V v) {
        return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
    }
    template <int Index>
    static TINTWARDEN_INLINE uint64_t element_64(V v) {
        return static_cast<uint64_t>(_mm256_extract_epi64(v, Index));
    }
};
#endif

#if defined(__AVX512BW__)
// Compares land in mask registers.  The byte decision stays in them; the
// other kernels want vectors, so there each compare spreads its mask into
// one (an instruction more).
struct Avx512 {
    using V = __m512i;
    using M = __mmask64;
    // Four lanes make blocks of 32 records in the selective filter and 8 in the hue shift.
    static constexpr size_t kLanes = 4;

    static TINTWARDEN_INLINE M at_most_u8(V a, V b) { return _mm512_cmple_epu8_mask(a, b); }
    static TINTWARDEN_INLINE M equal_u8(V a, V b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static TINTWARDEN_INLINE M mask_xor(M a, M b) { return _kxor_mask64(a, b); }
    static TINTWARDEN_INLINE M mask_andnot(M a, M b) { return _kandn_mask64(a, b); }
    // Works on one bit per byte, taking a's bit where mask is set and b's elsewhere.
    static TINTWARDEN_INLINE M mask_select(M mask, M a, M b) {
        return _kor_mask64(_kand_mask64(mask, a), _kandn_mask64(mask, b));
    }
    // Spreads each mask bit into a byte of 0xff or 0x00, the form the vector logic operations
    // need.
    static TINTWARDEN_INLINE V mask_bytes(M mask) { return _mm512_movm_epi8(mask); }
    static TINTWARDEN_INLINE size_t mask_count(M mask) { return static_cast<size_t>(__builtin_popcountll(mask)); }

    static TINTWARDEN_INLINE V load(const unsigned char *p) { return _mm512_loadu_si512(p); }
    static TINTWARDEN_INLINE void store(unsigned char *p, V v) { _mm512_storeu_si512(p, v); }
    static TINTWARDEN_INLINE V load_groups(const unsigned char *p, size_t group_bytes) {
        return lanes_from([&](size_t lane) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + lane * group_bytes));
        });
    }
    static TINTWARDEN_INLINE void store_groups(unsigned char *p, size_t group_bytes, V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm512_castsi512_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + group_bytes), _mm512_extracti32x4_epi32(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 2 * group_bytes), _mm512_extracti32x4_epi32(v, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 3 * group_bytes), _mm512_extracti32x4_epi32(v, 3));
    }
    template <class Lane>
    static TINTWARDEN_INLINE V lanes_from(Lane &&lane) {
        const __m256i low = _mm256_set_m128i(lane(1), lane(0));
        const __m256i high = _mm256_set_m128i(lane(3), lane(2));
        // The cast leaves the upper 256 bits undefined until the insert fills them.
        return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    }
    static TINTWARDEN_INLINE V lanes_of(const uint8_t (&bytes)[16]) {
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes)));
    }
    static TINTWARDEN_INLINE V bytes_of(uint8_t value) { return _mm512_set1_epi8(static_cast<char>(value)); }
    static TINTWARDEN_INLINE V words_of(uint16_t value) { return _mm512_set1_epi16(static_cast<short>(value)); }
    static TINTWARDEN_INLINE V zero() { return _mm512_setzero_si512(); }

    static TINTWARDEN_INLINE V shuffle(V v, V index) { return _mm512_shuffle_epi8(v, index); }
    static TINTWARDEN_INLINE V or_(V a, V b) { return _mm512_or_si512(a, b); }
    static TINTWARDEN_INLINE V and_(V a, V b) { return _mm512_and_si512(a, b); }
    static TINTWARDEN_INLINE V andnot(V a, V b) { return _mm512_andnot_si512(a, b); }
    static TINTWARDEN_INLINE V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
    static TINTWARDEN_INLINE V select(V mask, V a, V b) {
        // The blend mask comes from the top bit of each byte, and a set bit picks the second
        // operand, hence b before a.
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(mask), b, a);
    }

    static TINTWARDEN_INLINE V max_u8(V a, V b) { return _mm512_max_epu8(a, b); }
    static TINTWARDEN_INLINE V min_u8(V a, V b) { return _mm512_min_epu8(a, b); }
    static TINTWARDEN_INLINE V subs_u8(V a, V b) { return _mm512_subs_epu8(a, b); }
    static TINTWARDEN_INLINE V eq_u8(V a, V b) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b)); }
    static TINTWARDEN_INLINE V eq_u32(V a, V b) {
        // The direct mask-to-vector move for 32-bit elements belongs to AVX512DQ; a zero-masked
        // move of all ones gives the same result without needing that extension.
        return _mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(a, b), _mm512_set1_epi32(-1));
    }

    static TINTWARDEN_INLINE V add_16(V a, V b) { return _mm512_add_epi16(a, b); }
    static TINTWARDEN_INLINE V sub_16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static TINTWARDEN_INLINE V max_i16(V a, V b) { return _mm512_max_epi16(a, b); }
    static TINTWARDEN_INLINE V min_i16(V a, V b) { return _mm512_min_epi16(a, b); }
    static TINTWARDEN_INLINE V adds_u16(V a, V b) { return _mm512_adds_epu16(a, b); }
    static TINTWARDEN_INLINE V subs_u16(V a, V b) { return _mm512_subs_epu16(a, b); }
    static TINTWARDEN_INLINE V eq_16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static TINTWARDEN_INLINE V gt_i16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    static TINTWARDEN_INLINE V shr_16_by_8(V v) { return _mm512_srli_epi16(v, 8); }
    // The test sets a bit for each word with something in its high byte, so a zero mask means
    // every word is at most 255.
    static TINTWARDEN_INLINE bool bytes_only(V v) { return _mm512_test_epi16_mask(v, _mm512_set1_epi16(-256)) == 0; }

    static TINTWARDEN_INLINE V unpacklo_8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    static TINTWARDEN_INLINE V unpackhi_8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
    static TINTWARDEN_INLINE V unpacklo_16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
    static TINTWARDEN_INLINE V unpackhi_16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
    static TINTWARDEN_INLINE V unpacklo_32(V a, V b) { return _mm512_unpacklo_epi32(a, b); }
    static TINTWARDEN_INLINE V unpackhi_32(V a, V b) { return _mm512_unpackhi_epi32(a, b); }
    static TINTWARDEN_INLINE V unpacklo_64(V a, V b) { return _mm512_unpacklo_epi64(a, b); }
    static TINTWARDEN_INLINE V unpackhi_64(V a, V b) { return _mm512_unpackhi_epi64(a, b); }
    static TINTWARDEN_INLINE V pack_u8(V a, V b) { return _mm512_packus_epi16(a, b); }

    static TINTWARDEN_INLINE uint64_t byte_mask(V v) { return _mm512_movepi8_mask(v); }
    // Sets a bit for any nonzero element, where the narrower versions read the sign bit. The two
    // agree on compare results, which are all ones or zero, but not on arbitrary values.
    static TINTWARDEN_INLINE uint64_t dword_mask(V v) { return _mm512_test_epi32_mask(v, v); }
    template <int Index>
    static TINTWARDEN_INLINE uint64_t element_64(V v) {
        // Index / 2 chooses the lane and Index % 2 its half: Index 5 is the upper half of lane 2.
        const __m128i lane = _mm512_extracti32x4_epi32(v, Index / 2);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(Index % 2 == 0 ? lane : _mm_unpackhi_epi64(lane, lane)));
    }
};
#endif

}  // namespace tintwarden::x86
