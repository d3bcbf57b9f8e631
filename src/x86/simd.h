// The vector operations the x86 kernels are written in, once for 128-bit
// SSSE3 registers and once for 256-bit AVX2 registers.  Every operation
// works within 16-byte lanes, as the AVX2 shuffles and unpacks do, so one
// kernel serves both: an AVX2 register simply carries two lanes.
//
// Each translation unit that includes this is compiled for one instruction
// set and sees only that one ISA type.  All code here is in templates on
// that type or in always-inlined functions, so no out-of-line copy built for
// AVX2 can stand in for an SSSE3 one at link time.
#pragma once

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#define TINTWARDEN_INLINE inline __attribute__((always_inline))

namespace tintwarden::x86 {

#if defined(__SSSE3__) && !defined(__AVX2__)
struct Ssse3 {
    using V = __m128i;
    static constexpr size_t kLanes = 1;

    static TINTWARDEN_INLINE V load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const V *>(p)); }
    static TINTWARDEN_INLINE void store(unsigned char *p, V v) { _mm_storeu_si128(reinterpret_cast<V *>(p), v); }
    // Lane 1 would come from second; there is no lane 1.
    static TINTWARDEN_INLINE V load_lanes(const unsigned char *first, const unsigned char * /*second*/) {
        return load(first);
    }
    static TINTWARDEN_INLINE void store_lanes(unsigned char *first, unsigned char * /*second*/, V v) {
        store(first, v);
    }
    // The same 16 bytes in every lane.
    static TINTWARDEN_INLINE V lanes_of(const uint8_t (&bytes)[16]) { return load(bytes); }
    static TINTWARDEN_INLINE V bytes_of(uint8_t value) { return _mm_set1_epi8(static_cast<char>(value)); }
    static TINTWARDEN_INLINE V words_of(uint16_t value) { return _mm_set1_epi16(static_cast<short>(value)); }
    static TINTWARDEN_INLINE V zero() { return _mm_setzero_si128(); }

    static TINTWARDEN_INLINE V shuffle(V v, V index) { return _mm_shuffle_epi8(v, index); }
    static TINTWARDEN_INLINE V or_(V a, V b) { return _mm_or_si128(a, b); }
    static TINTWARDEN_INLINE V and_(V a, V b) { return _mm_and_si128(a, b); }
    static TINTWARDEN_INLINE V andnot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static TINTWARDEN_INLINE V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    // mask ? a : b, for masks of whole bytes (SSSE3 has no blend).
    static TINTWARDEN_INLINE V select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

    static TINTWARDEN_INLINE V max_u8(V a, V b) { return _mm_max_epu8(a, b); }
    static TINTWARDEN_INLINE V min_u8(V a, V b) { return _mm_min_epu8(a, b); }
    static TINTWARDEN_INLINE V subs_u8(V a, V b) { return _mm_subs_epu8(a, b); }
    static TINTWARDEN_INLINE V eq_u8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static TINTWARDEN_INLINE V eq_u32(V a, V b) { return _mm_cmpeq_epi32(a, b); }

    static TINTWARDEN_INLINE V add_16(V a, V b) { return _mm_add_epi16(a, b); }
    static TINTWARDEN_INLINE V sub_16(V a, V b) { return _mm_sub_epi16(a, b); }
    static TINTWARDEN_INLINE V max_i16(V a, V b) { return _mm_max_epi16(a, b); }
    static TINTWARDEN_INLINE V min_i16(V a, V b) { return _mm_min_epi16(a, b); }
    static TINTWARDEN_INLINE V adds_u16(V a, V b) { return _mm_adds_epu16(a, b); }
    static TINTWARDEN_INLINE V subs_u16(V a, V b) { return _mm_subs_epu16(a, b); }
    static TINTWARDEN_INLINE V eq_16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static TINTWARDEN_INLINE V gt_i16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static TINTWARDEN_INLINE V shr_16_by_8(V v) { return _mm_srli_epi16(v, 8); }
    // Whether every element of v is at most 255.
    static TINTWARDEN_INLINE bool bytes_only(V v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi16(v, 8), _mm_setzero_si128())) == 0xffff;
    }

    static TINTWARDEN_INLINE V unpacklo_8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static TINTWARDEN_INLINE V unpackhi_8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    static TINTWARDEN_INLINE V unpacklo_16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static TINTWARDEN_INLINE V unpackhi_16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static TINTWARDEN_INLINE V unpacklo_32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static TINTWARDEN_INLINE V unpackhi_32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    static TINTWARDEN_INLINE V unpacklo_64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
    static TINTWARDEN_INLINE V unpackhi_64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
    static TINTWARDEN_INLINE V pack_u8(V a, V b) { return _mm_packus_epi16(a, b); }

    // One bit per byte, lane 0 in the low 16 bits.
    static TINTWARDEN_INLINE uint32_t byte_mask(V v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
    // One bit per 32-bit element.
    static TINTWARDEN_INLINE uint32_t dword_mask(V v) {
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(v)));
    }
    // 64-bit element Index (0 and 1 in lane 0, 2 and 3 in lane 1).
    template <int Index>
    static TINTWARDEN_INLINE uint64_t element_64(V v) {
        static_assert(Index < 2);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(Index == 0 ? v : _mm_unpackhi_epi64(v, v)));
    }
    // Two 8-byte pieces, the low and high half of lane 0.
    static TINTWARDEN_INLINE V load_halves(const unsigned char *low, const unsigned char *high) {
        const __m128i l = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(low));
        // movhpd loads 8 bytes of any kind; the double type is the intrinsic's.
        // cppcheck-suppress invalidPointerCast
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(l), reinterpret_cast<const double *>(high)));
    }
    // Lane 0 of lane0 and, where there is one, lane 0 of lane1 as lane 1.
    static TINTWARDEN_INLINE V join_lanes(V lane0, V /*lane1*/) { return lane0; }
};
#endif

#if defined(__AVX2__)
struct Avx2 {
    using V = __m256i;
    static constexpr size_t kLanes = 2;

    static TINTWARDEN_INLINE V load(const unsigned char *p) {
        return _mm256_loadu_si256(reinterpret_cast<const V *>(p));
    }
    static TINTWARDEN_INLINE void store(unsigned char *p, V v) { _mm256_storeu_si256(reinterpret_cast<V *>(p), v); }
    static TINTWARDEN_INLINE V load_lanes(const unsigned char *first, const unsigned char *second) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(second), reinterpret_cast<const __m128i *>(first));
    }
    static TINTWARDEN_INLINE void store_lanes(unsigned char *first, unsigned char *second, V v) {
        _mm256_storeu2_m128i(reinterpret_cast<__m128i *>(second), reinterpret_cast<__m128i *>(first), v);
    }
    static TINTWARDEN_INLINE V lanes_of(const uint8_t (&bytes)[16]) {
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
    static TINTWARDEN_INLINE bool bytes_only(V v) { return _mm256_testz_si256(v, _mm256_set1_epi16(-256)) != 0; }

    static TINTWARDEN_INLINE V unpacklo_8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static TINTWARDEN_INLINE V unpackhi_8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static TINTWARDEN_INLINE V unpacklo_16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static TINTWARDEN_INLINE V unpackhi_16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static TINTWARDEN_INLINE V unpacklo_32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static TINTWARDEN_INLINE V unpackhi_32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    static TINTWARDEN_INLINE V unpacklo_64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    static TINTWARDEN_INLINE V unpackhi_64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
    static TINTWARDEN_INLINE V pack_u8(V a, V b) { return _mm256_packus_epi16(a, b); }

    static TINTWARDEN_INLINE uint32_t byte_mask(V v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
    static TINTWARDEN_INLINE uint32_t dword_mask(V v) {
        return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
    }
    template <int Index>
    static TINTWARDEN_INLINE uint64_t element_64(V v) {
        return static_cast<uint64_t>(_mm256_extract_epi64(v, Index));
    }
    static TINTWARDEN_INLINE V load_halves(const unsigned char *low, const unsigned char *high) {
        const __m128i l = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(low));
        // cppcheck-suppress invalidPointerCast
        const __m128d both = _mm_loadh_pd(_mm_castsi128_pd(l), reinterpret_cast<const double *>(high));
        return _mm256_castsi128_si256(_mm_castpd_si128(both));
    }
    static TINTWARDEN_INLINE V join_lanes(V lane0, V lane1) {
        return _mm256_inserti128_si256(lane0, _mm256_castsi256_si128(lane1), 1);
    }
};
#endif

}  // namespace tintwarden::x86
