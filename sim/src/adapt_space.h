// The colour spaces an adaptation works in: CIELAB from linear sRGB, as
// ColorDifference's is but a few times faster, and a CIELAB with its chroma
// log-compressed, in which Euclidean distance follows CIEDE2000.
#ifndef TINTWARDEN_SIM_ADAPT_SPACE_H
#define TINTWARDEN_SIM_ADAPT_SPACE_H

#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/color.h>
#include <tintwarden/sim/conversion.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/simulation.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tintwarden::sim::adapting {

// No key colour moves further than this (compressed units).
inline constexpr double kMaxMove = 30.0;
// The cone the moves stay in (see move_limit()): a colour of chroma
// beyond kFixedChroma moves at most kConeSlope times its compressed
// chroma beyond it.
inline constexpr double kConeSlope = 1.0;

// The log compression of CIELAB chroma.
inline constexpr double kCompression = 0.045;

struct Vec {
    double x = 0;
    double y = 0;
    double z = 0;
    friend Vec operator+(Vec p, Vec q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
    friend Vec operator-(Vec p, Vec q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
    friend Vec operator*(double s, Vec p) { return {s * p.x, s * p.y, s * p.z}; }
};

inline double norm_squared(Vec p) { return p.x * p.x + p.y * p.y + p.z * p.z; }
inline double norm(const Vec &p) { return std::sqrt(norm_squared(p)); }

// Linear sRGB to D65 XYZ, made from the sRGB primaries and the D65 white
// as ColorDifference's CIELAB is, and its inverse.
struct Primaries {
    Matrix to_xyz;
    Matrix from_xyz;
    Vec white;
};

inline Matrix inverse(const Matrix &m) {
    const double c0 = m[4] * m[8] - m[5] * m[7];
    const double c1 = m[5] * m[6] - m[3] * m[8];
    const double c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    return {c0 / det,
            (m[2] * m[7] - m[1] * m[8]) / det,
            (m[1] * m[5] - m[2] * m[4]) / det,
            c1 / det,
            (m[0] * m[8] - m[2] * m[6]) / det,
            (m[2] * m[3] - m[0] * m[5]) / det,
            c2 / det,
            (m[1] * m[6] - m[0] * m[7]) / det,
            (m[0] * m[4] - m[1] * m[3]) / det};
}

inline const Primaries &primaries() {
    static const Primaries made = [] {
        const Chromaticities &c = kSrgbChromaticities;
        auto xyz = [](double x, double y) { return Vec{x / y, 1.0, (1.0 - x - y) / y}; };
        const Vec r = xyz(c.red_x, c.red_y);
        const Vec g = xyz(c.green_x, c.green_y);
        const Vec b = xyz(c.blue_x, c.blue_y);
        const Vec w = xyz(c.white_x, c.white_y);
        const Matrix columns{r.x, g.x, b.x, r.y, g.y, b.y, r.z, g.z, b.z};
        const Matrix inv = inverse(columns);
        const LinearRgb scale = sim::apply(inv, LinearRgb{w.x, w.y, w.z});
        const Matrix to_xyz{r.x * scale.r, g.x * scale.g, b.x * scale.b, r.y * scale.r, g.y * scale.g,
                            b.y * scale.b, r.z * scale.r, g.z * scale.g, b.z * scale.b};
        return Primaries{to_xyz, inverse(to_xyz), w};
    }();
    return made;
}

inline constexpr double kLabEpsilon = 216.0 / 24389.0;
inline constexpr double kLabKappa = 24389.0 / 27.0;

// The cube root of t > 0, from a guess made on its bits refined by two
// Halley steps: within 1e-14 of std::cbrt relative and
// several times faster, which matters as every colour tried is converted.
inline double cube_root(double t) {
    uint64_t bits = 0;
    std::memcpy(&bits, &t, sizeof bits);
    bits = bits / 3 + 0x2A9F7893782DA1CEULL;
    double y = 0.0;
    std::memcpy(&y, &bits, sizeof y);
    for (int step = 0; step < 2; ++step) {
        const double cube = y * y * y;
        y *= (cube + 2.0 * t) / (2.0 * cube + t);
    }
    return y;
}

inline double lab_f(double t) { return t > kLabEpsilon ? cube_root(t) : (kLabKappa * t + 16.0) / 116.0; }

// linear_to_srgb() with its power 1 / 2.4 = 1/3 + 1/12 taken as cube_root()
// and two square roots, for the table's many grid colours.
inline double srgb_encoded(double l) {
    if (!(l > 0.0)) {
        return 0.0;
    }
    if (l >= 1.0) {
        return 1.0;
    }
    if (l < 0.0031308) {
        return 12.92 * l;
    }
    const double third = cube_root(l);
    return 1.055 * third * std::sqrt(std::sqrt(third)) - 0.055;
}
inline double lab_f_inverse(double f) { return f * f * f > kLabEpsilon ? f * f * f : (116.0 * f - 16.0) / kLabKappa; }

inline Lab lab_of(const LinearRgb &c) {
    const Primaries &p = primaries();
    const LinearRgb xyz = sim::apply(p.to_xyz, c);
    const double fx = lab_f(xyz.r / p.white.x);
    const double fy = lab_f(xyz.g / p.white.y);
    const double fz = lab_f(xyz.b / p.white.z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

inline LinearRgb linear_of(const Lab &lab) {
    const Primaries &p = primaries();
    const double fy = (lab.L + 16.0) / 116.0;
    const LinearRgb xyz{p.white.x * lab_f_inverse(fy + lab.a / 500.0), p.white.y * lab_f_inverse(fy),
                        p.white.z * lab_f_inverse(fy - lab.b / 200.0)};
    return sim::apply(p.from_xyz, xyz);
}

inline LinearRgb clipped(LinearRgb c) { return {std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0)}; }

// CIELAB values are far from overflow, so the plain root does for hypot.
inline double chroma(const Lab &lab) { return std::sqrt(lab.a * lab.a + lab.b * lab.b); }

// CIELAB with its chroma compressed: distances here follow CIEDE2000.
inline Vec compressed(const Lab &lab) {
    const double c = chroma(lab);
    if (c == 0.0) {
        return {lab.L, 0.0, 0.0};
    }
    const double s = std::log1p(kCompression * c) / (kCompression * c);
    return {lab.L, s * lab.a, s * lab.b};
}

inline Lab expanded(Vec u) {
    const double c = std::sqrt(u.y * u.y + u.z * u.z);
    if (c == 0.0) {
        return {u.x, 0.0, 0.0};
    }
    const double s = std::expm1(kCompression * c) / (kCompression * c);
    return {u.x, s * u.y, s * u.z};
}

// How far the field may move a colour: nothing for near-greys, then
// growing with compressed chroma at kConeSlope, so that the fade towards the
// greys stretches differences by at most that much more.
inline double move_limit(const Lab &lab) {
    const double c = chroma(lab);
    if (c <= kFixedChroma) {
        return 0.0;
    }
    return std::min(kMaxMove, kConeSlope * (std::log1p(kCompression * c) - std::log1p(kCompression * kFixedChroma)) / kCompression);
}

// v shortened to length at most limit.
inline Vec capped(Vec v, double limit) {
    const double length = norm(v);
    return length > limit ? (limit / length) * v : v;
}

}  // namespace tintwarden::sim::adapting

#endif  // TINTWARDEN_SIM_ADAPT_SPACE_H
