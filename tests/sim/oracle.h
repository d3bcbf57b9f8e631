// An independent model of the colour science for the tests: the sRGB
// transfer, sRGB to D65 CIELAB and CIEDE2000, each written straight from
// its published formula in double precision, with no tables and nothing
// shared with sim/.
#ifndef TINTWARDEN_SIM_TESTS_ORACLE_H
#define TINTWARDEN_SIM_TESTS_ORACLE_H

#include <stdint.h>

#include <array>

namespace oracle {

// IEC 61966-2-1.
double decode(double v);
// Clamped to [0, 1] first.
double encode(double l);
// 255 encode(l) before rounding, and rounded (halves away from zero).
double encode8_unrounded(double l);
uint8_t encode8(double l);

struct Lab {
    double L, a, b;
};

// sRGB to XYZ with IEC 61966-2-1's matrix, then CIELAB against the D65
// white that matrix gives: of bytes, or of values from 0 to 1.
Lab lab(uint8_t r, uint8_t g, uint8_t b);
Lab lab(const std::array<double, 3> &rgb);

// Sharma, Wu & Dalal 2005, equations 1 to 22.
double ciede2000(const Lab &x, const Lab &y);

double delta_e(const std::array<uint8_t, 3> &x, const std::array<uint8_t, 3> &y);

}  // namespace oracle

#endif  // TINTWARDEN_SIM_TESTS_ORACLE_H
