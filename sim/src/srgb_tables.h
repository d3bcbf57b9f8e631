// The tables behind decode8, decode16 and encode8, for the pixel loops to
// use inline.  Each is built once, on first use, from the formulas.
#ifndef TINTWARDEN_SIM_SRGB_TABLES_H
#define TINTWARDEN_SIM_SRGB_TABLES_H

#include <stdint.h>

#include <array>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tintwarden::sim::detail {

using Decode8Table = std::array<double, 256>;

// encode8 as a step function of linear light.  Below 1 the slope of
// 255 linear_to_srgb never exceeds 255 * 12.92, under 4096 bytes per unit,
// so each of the 4096 equal buckets of [0, 1) holds at most one step:
// the byte at a bucket's lower end, plus one when l has reached the next
// step.  Bucket 4096 is 1 itself.
struct Encode8Table {
    std::array<uint8_t, 4097> bucket_start;
    // step[k]: the least double that encodes to k + 1 (k < 255); step[255]
    // is above 1.
    std::array<double, 256> step;
};

const Decode8Table &decode8_table();
const std::vector<double> &decode16_table();
const Encode8Table &encode8_table();

// l clamped to [0, 1], NaN to 0.  Without branches where SSE2 is there
// (maxsd returns its second operand for NaN): simulated colours leave the
// gamut in no order a branch predictor could follow.
inline double clamp_unit(double l) {
#if defined(__SSE2__)
    const __m128d at_least_0 = _mm_max_sd(_mm_set_sd(l), _mm_setzero_pd());
    return _mm_cvtsd_f64(_mm_min_sd(at_least_0, _mm_set_sd(1.0)));
#else
    const double at_least_0 = l > 0.0 ? l : 0.0;
    return at_least_0 < 1.0 ? at_least_0 : 1.0;
#endif
}

inline uint8_t encode8(const Encode8Table &table, double l) {
    const double clamped = clamp_unit(l);
    // clamped * 4096 is exact, from 0 to 4096.
    const uint8_t start = table.bucket_start[static_cast<unsigned>(clamped * 4096.0)];
    return static_cast<uint8_t>(start + (clamped >= table.step[start] ? 1 : 0));
}

}  // namespace tintwarden::sim::detail

#endif  // TINTWARDEN_SIM_SRGB_TABLES_H
