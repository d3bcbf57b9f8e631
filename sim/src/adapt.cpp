#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/conversion.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/srgb.h>

#include "ciede2000.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tintwarden::sim {

namespace {
// Optimisation.  Pairs are pushed to weak + kTargetMargin, a little above
// the band edge so that the table's interpolation does not drop them back.
constexpr double kTargetMargin = 1.5;
// A clear pair stays clear by this much (or as much as it was), so that
// rounding to bytes cannot make it weak.
constexpr double kKeptMargin = 0.5;
// The spring to the original colour, against the squared shortfall.
constexpr double kSpring = 0.01;
// Step lengths in the compressed space (about CIEDE2000 units).
constexpr double kFirstStep = 2.0;
constexpr double kLongestStep = 4.0;
constexpr double kShortestStep = 0.02;
constexpr double kGradientStep = 0.05;
constexpr int kMaxSweeps = 10;
// Pair moves: passes over the pairs, the first step and its growth along a
// direction, and the least gain in the simulated difference worth a move
// that does not reach the target.
constexpr int kPairPasses = 2;
constexpr double kPairFirstStep = 0.5;
constexpr double kPairStepGrowth = 1.5;
constexpr double kLeastGain = 0.25;
// A pair left confused is moved out of the confused band by this much.
constexpr double kRescueMargin = 2.0;
// No key colour moves further than this (compressed units).
constexpr double kMaxMove = 30.0;
// The lengths a pair move tries.
constexpr size_t kPairSteps = [] {
    size_t count = 0;
    double step = kPairFirstStep;
    while (step <= kMaxMove) {
        ++count;
        step *= kPairStepGrowth;
    }
    return count;
}();
// Two key colours' moves differ by at most this times their distance.
constexpr double kKeyStretch = 1.0;
// Lightness order: a key lighter than another by d stays lighter by
// min(d, kLightnessMargin) times kLightnessKept, or kLightnessKeptLast in a
// last try when pairs are left confused.  Keys less than kLightnessStep
// apart have no order anyone sees, so they may be spread in lightness
// either way.
constexpr double kLightnessMargin = 2.0;
constexpr double kLightnessKept = 0.5;
constexpr double kLightnessKeptLast = 0.125;
constexpr double kLightnessStep = 1.0;

// The field.  A moving key's bump reaches kSpread times its move, between
// kMinRadius and kMaxRadius, and no further than kAnchorGap times its
// distance to the nearest key that stays (but kMinRadius); keys that stay
// are anchors of kAnchorWeight over kAnchorRadius.  The field moves a
// colour at most kConeSlope times its compressed chroma beyond
// kFixedChroma.  The moves are refined kRefinements times against the
// field and kTableRefinements times against the table; bumps are shrunk
// for stretch up to kShrinks times.
constexpr double kSpread = 3.0;
constexpr double kMinRadius = 8.0;
constexpr double kMaxRadius = 40.0;
constexpr double kAnchorGap = 0.8;
constexpr double kAnchorWeight = 1.0;
constexpr double kAnchorRadius = 6.0;
constexpr double kConeSlope = 1.0;
constexpr int kRefinements = 12;
constexpr double kBakeTolerance = 1e-3;
constexpr int kTableRefinements = 2;
constexpr int kShrinks = 6;
// Inside a cell, colours CIEDE2000 1 apart may be stretched to this; where
// an estimate of the stretch from CIEDE2000's local forms comes within
// kInsideEstimate of it, the stretch is measured.
constexpr double kMostInsideStretch = 3.0;
constexpr double kInsideEstimate = 0.8;
// The forms at a tetrahedron's corners are taken as one where their traces
// are within this share of their mean.
constexpr double kUnevenForms = 0.25;
// A grid edge whose compressed length grows by no more than this factor is
// taken as stretched too little to measure in CIEDE2000.
constexpr double kUnmeasuredStretch = 1.25;
// A pair clear at first that the table leaves below weak + kRepairMargin
// and below what it was (or a pair whose lightness order it swaps) has a
// bump reaching it shrunk, up to kRepairs times: by the share of
// kRepairShrink that, judged from a trial shrink by kRepairShrink, mends
// the pair by kRepairSpare times its shortfall, but no less than
// kLeastRepair of it.  So has one reaching a key that needs no change
// which the table carries kLeftAlone or more from itself.
constexpr int kRepairs = 16;
constexpr double kRepairMargin = 0.05;
constexpr double kLeftAlone = 0.9;
// Rounds of repairs, each followed by shrinks for any stretch they made.
constexpr int kSettles = 3;
constexpr double kRepairShrink = 0.8;
constexpr double kRepairSpare = 1.5;
constexpr double kLeastRepair = 0.1;
// A key the table carries further than kCutShort from where the optimiser
// put it is cut short; the keys are optimised up to kAttempts times, then
// once more with kLightnessKeptLast for palettes of up to kLastTryMostKeys
// colours.
constexpr double kCutShort = 0.5;
constexpr int kAttempts = 2;
constexpr size_t kLastTryMostKeys = 32;
// The table is baked and measured on up to kMostThreads threads, each
// taking at least kLeastPerThread grid points.
constexpr size_t kMostThreads = 8;
constexpr size_t kLeastPerThread = 2048;

// The log compression of CIELAB chroma.
constexpr double kCompression = 0.045;

struct Vec {
    double x = 0;
    double y = 0;
    double z = 0;
    friend Vec operator+(Vec p, Vec q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
    friend Vec operator-(Vec p, Vec q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
    friend Vec operator*(double s, Vec p) { return {s * p.x, s * p.y, s * p.z}; }
};

double norm_squared(Vec p) { return p.x * p.x + p.y * p.y + p.z * p.z; }
double norm(const Vec &p) { return std::sqrt(norm_squared(p)); }

// Linear sRGB to D65 XYZ, made from the sRGB primaries and the D65 white
// as ColorDifference's CIELAB is, and its inverse.
struct Primaries {
    Matrix to_xyz;
    Matrix from_xyz;
    Vec white;
};

Matrix inverse(const Matrix &m) {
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

const Primaries &primaries() {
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

constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

// The cube root of t > 0, from a guess made on its bits refined by two
// Halley steps: within 1e-14 of std::cbrt relative and
// several times faster, which matters as every colour tried is converted.
double cube_root(double t) {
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

double lab_f(double t) { return t > kLabEpsilon ? cube_root(t) : (kLabKappa * t + 16.0) / 116.0; }

// linear_to_srgb() with its power 1 / 2.4 = 1/3 + 1/12 taken as cube_root()
// and two square roots, for the table's many grid colours.
double srgb_encoded(double l) {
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
double lab_f_inverse(double f) { return f * f * f > kLabEpsilon ? f * f * f : (116.0 * f - 16.0) / kLabKappa; }

Lab lab_of(const LinearRgb &c) {
    const Primaries &p = primaries();
    const LinearRgb xyz = sim::apply(p.to_xyz, c);
    const double fx = lab_f(xyz.r / p.white.x);
    const double fy = lab_f(xyz.g / p.white.y);
    const double fz = lab_f(xyz.b / p.white.z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

LinearRgb linear_of(const Lab &lab) {
    const Primaries &p = primaries();
    const double fy = (lab.L + 16.0) / 116.0;
    const LinearRgb xyz{p.white.x * lab_f_inverse(fy + lab.a / 500.0), p.white.y * lab_f_inverse(fy),
                        p.white.z * lab_f_inverse(fy - lab.b / 200.0)};
    return sim::apply(p.from_xyz, xyz);
}

LinearRgb clipped(LinearRgb c) { return {std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0)}; }

// CIELAB values are far from overflow, so the plain root does for hypot.
double chroma(const Lab &lab) { return std::sqrt(lab.a * lab.a + lab.b * lab.b); }

// CIELAB with its chroma compressed: distances here follow CIEDE2000.
Vec compressed(const Lab &lab) {
    const double c = chroma(lab);
    if (c == 0.0) {
        return {lab.L, 0.0, 0.0};
    }
    const double s = std::log1p(kCompression * c) / (kCompression * c);
    return {lab.L, s * lab.a, s * lab.b};
}

Lab expanded(Vec u) {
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
double move_limit(const Lab &lab) {
    const double c = chroma(lab);
    if (c <= kFixedChroma) {
        return 0.0;
    }
    return std::min(kMaxMove, kConeSlope * (std::log1p(kCompression * c) - std::log1p(kCompression * kFixedChroma)) / kCompression);
}

// v shortened to length at most limit.
Vec capped(Vec v, double limit) {
    const double length = norm(v);
    return length > limit ? (limit / length) * v : v;
}

// A symmetric 3 x 3 matrix by its entries 00, 01, 02, 11, 12 and 22; kept
// in floats where a table's worth of them is kept.
using Symmetric = std::array<double, 6>;
using StoredSymmetric = std::array<float, 6>;

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 full(const Symmetric &s) { return {{{s[0], s[1], s[2]}, {s[1], s[3], s[4]}, {s[2], s[4], s[5]}}}; }

// m' s m: the form s taken back through the linear map m.
Symmetric pulled_back(const Matrix3 &m, const Symmetric &s) {
    const Matrix3 f = full(s);
    Matrix3 fm{};
    for (size_t u = 0; u < 3; ++u) {
        for (size_t y = 0; y < 3; ++y) {
            fm[u][y] = f[u][0] * m[0][y] + f[u][1] * m[1][y] + f[u][2] * m[2][y];
        }
    }
    const auto entry = [&](size_t x, size_t y) { return m[0][x] * fm[0][y] + m[1][x] * fm[1][y] + m[2][x] * fm[2][y]; };
    return {entry(0, 0), entry(0, 1), entry(0, 2), entry(1, 1), entry(1, 2), entry(2, 2)};
}

StoredSymmetric stored(const Symmetric &m) {
    StoredSymmetric out{};
    std::transform(m.begin(), m.end(), out.begin(), [](double v) { return static_cast<float>(v); });
    return out;
}

// CIEDE2000's form at sRGB values s (0 to 1 a channel, CIELAB lab) taken
// to sRGB: ciede2000 between s and s + d is sqrt(d' G d) to first order.
Symmetric srgb_form(const std::array<double, 3> &s, const Lab &lab) {
    const Primaries &p = primaries();
    // d linear / d s along each channel; the linear values from lab, which
    // costs no power.
    const LinearRgb from_lab = linear_of(lab);
    const std::array<double, 3> linear{from_lab.r, from_lab.g, from_lab.b};
    std::array<double, 3> slope{};
    for (size_t c = 0; c < 3; ++c) {
        // ((s + 0.055) / 1.055)^2.4 grows at 2.4 times itself over s + 0.055.
        slope[c] = s[c] <= 0.04045 ? 1.0 / 12.92 : 2.4 * linear[c] / (s[c] + 0.055);
    }
    // d f(X / Xn), d f(Y / Yn), d f(Z / Zn) / d linear.
    const std::array<double, 3> white{p.white.x, p.white.y, p.white.z};
    Matrix3 df{};
    for (size_t row = 0; row < 3; ++row) {
        const double t = (p.to_xyz[row * 3] * linear[0] + p.to_xyz[row * 3 + 1] * linear[1] + p.to_xyz[row * 3 + 2] * linear[2]) /
                         white[row];
        const double root = cube_root(std::max(t, kLabEpsilon));
        const double f_slope = t > kLabEpsilon ? 1.0 / (3.0 * root * root) : kLabKappa / 116.0;
        for (size_t c = 0; c < 3; ++c) {
            df[row][c] = f_slope * p.to_xyz[row * 3 + c] / white[row] * slope[c];
        }
    }
    // The Jacobian of (L, a, b) in s.
    Matrix3 j{};
    for (size_t c = 0; c < 3; ++c) {
        j[0][c] = 116.0 * df[1][c];
        j[1][c] = 500.0 * (df[0][c] - df[1][c]);
        j[2][c] = 200.0 * (df[1][c] - df[2][c]);
    }
    return pulled_back(j, ciede2000_form(lab));
}

// The largest value of (v' b v) / (v' g v) and a v that takes it, for
// symmetric b and positive definite g: the largest eigenvalue of
// l^-1 b l^-T, l g's Cholesky factor, and its eigenvector taken back.
std::pair<double, std::array<double, 3>> largest_ratio(const Symmetric &b, const Symmetric &g) {
    const double l00 = std::sqrt(g[0]);
    const double l10 = g[1] / l00;
    const double l20 = g[2] / l00;
    const double l11 = std::sqrt(std::max(g[3] - l10 * l10, 1e-300));
    const double l21 = (g[4] - l20 * l10) / l11;
    const double l22 = std::sqrt(std::max(g[5] - l20 * l20 - l21 * l21, 1e-300));
    // w = l^-1, lower triangular.
    const double w00 = 1.0 / l00;
    const double w11 = 1.0 / l11;
    const double w22 = 1.0 / l22;
    const double w10 = -l10 * w00 * w11;
    const double w21 = -l21 * w11 * w22;
    const double w20 = -(l20 * w00 + l21 * w10) * w22;
    const Matrix3 w{{{w00, 0.0, 0.0}, {w10, w11, 0.0}, {w20, w21, w22}}};
    // w b w', as b taken back through w'.
    Matrix3 m = full(pulled_back({{{w00, w10, w20}, {0.0, w11, w21}, {0.0, 0.0, w22}}}, b));
    // The largest eigenvalue by the trigonometric solution of the cubic.
    const double mean = (m[0][0] + m[1][1] + m[2][2]) / 3.0;
    const double off = m[0][1] * m[0][1] + m[0][2] * m[0][2] + m[1][2] * m[1][2];
    const double spread = (m[0][0] - mean) * (m[0][0] - mean) + (m[1][1] - mean) * (m[1][1] - mean) +
                          (m[2][2] - mean) * (m[2][2] - mean) + 2.0 * off;
    double largest = mean;
    if (spread > 0.0) {
        const double scale = std::sqrt(spread / 6.0);
        Matrix3 c = m;
        for (size_t x = 0; x < 3; ++x) {
            c[x][x] -= mean;
            for (size_t y = 0; y < 3; ++y) {
                c[x][y] /= scale;
            }
        }
        const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                           c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                           c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
        largest = mean + 2.0 * scale * std::cos(std::acos(std::clamp(det / 2.0, -1.0, 1.0)) / 3.0);
    }
    // Its eigenvector: the longest cross product of two rows of m - largest.
    for (size_t x = 0; x < 3; ++x) {
        m[x][x] -= largest;
    }
    const auto cross = [](const std::array<double, 3> &x, const std::array<double, 3> &y) {
        return std::array<double, 3>{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    };
    std::array<double, 3> u{1.0, 0.0, 0.0};
    double longest = 0.0;
    for (const auto &[x, y] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
        const std::array<double, 3> c = cross(m[static_cast<size_t>(x)], m[static_cast<size_t>(y)]);
        const double length = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        if (length > longest) {
            longest = length;
            u = c;
        }
    }
    // v = l^-T u.
    const std::array<double, 3> v{w[0][0] * u[0] + w[1][0] * u[1] + w[2][0] * u[2], w[1][1] * u[1] + w[2][1] * u[2],
                                  w[2][2] * u[2]};
    return {std::max(largest, 0.0), v};
}

// ---- Step 1: the key colours -------------------------------------------

// Three viewers at two severities.
constexpr size_t kMaxSimulations = 6;

// A key colour at one position: where it is, and how it looks in normal
// vision and to each simulation.
struct Placed {
    Vec at;
    Lab normal;
    std::array<Lab, kMaxSimulations> seen;
    // seen, compressed: far apart there is far apart in CIEDE2000.
    std::array<Vec, kMaxSimulations> seen_at;
};

// Whether two colours are surely at least bound apart in CIEDE2000 without
// computing it: their compressed distance is over twice the bound, or the
// lightness term alone passes it (with a margin for rounding).
bool surely_apart(const Vec &x, const Vec &y, double bound) {
    if (std::abs(x.x - y.x) > bound && ciede2000_lightness_term({x.x, 0.0, 0.0}, {y.x, 0.0, 0.0}) > bound * (1.0 + 1e-9)) {
        return true;
    }
    return norm_squared(x - y) > 4.0 * bound * bound;
}

// Whether ciede2000(x, y) >= bound, computing it only when its bounds
// cannot tell.
bool at_least(const Lab &x, const Lab &y, double bound) {
    const Ciede2000Range range = ciede2000_range(x, y);
    if (range.surely_at_least(bound) || range.surely_below(bound)) {
        return range.surely_at_least(bound);
    }
    return ciede2000(x, y) >= bound;
}

// The directions the viewers still see: lightness with blue-yellow (b) for
// protans and deutans, lightness with red-green (a) for tritans, each axis
// and the diagonals between them; with both kinds of viewer, the
// diagonals of a and b too.
std::vector<Vec> pair_directions(std::span<const Simulator> simulations) {
    bool sees_b = false;
    bool sees_a = false;
    for (const Simulator &sim : simulations) {
        (sim.viewer() == Viewer::tritan ? sees_a : sees_b) = true;
    }
    const double h = std::sqrt(0.5);
    std::vector<Vec> out{{1, 0, 0}, {-1, 0, 0}};
    const auto plane = [&](Vec axis) {
        out.insert(out.end(), {axis, -1.0 * axis, Vec{h, 0, 0} + h * axis, Vec{h, 0, 0} - h * axis,
                               Vec{-h, 0, 0} + h * axis, Vec{-h, 0, 0} - h * axis});
    };
    if (sees_b) {
        plane({0, 0, 1});
    }
    if (sees_a) {
        plane({0, 1, 0});
    }
    if (sees_a && sees_b) {
        out.insert(out.end(), {Vec{0, h, h}, Vec{0, h, -h}, Vec{0, -h, h}, Vec{0, -h, -h}});
    }
    return out;
}

class KeyOptimiser {
public:
    // Key k moves at most limits[k].
    KeyOptimiser(std::span<const Rgb8> keys, std::span<const double> limits, std::span<const Simulator> simulations,
                 const AdaptSettings &settings, double lightness_kept)
        : n_(keys.size()), sims_(simulations), settings_(settings), target_(settings.weak + kTargetMargin),
          lightness_kept_(lightness_kept), limit_(limits.begin(), limits.end()) {
        // Which pairs are clear is judged as the palette is seen: each
        // simulated colour rounded to bytes.
        std::vector<std::array<Lab, kMaxSimulations>> seen_as_bytes(n_);
        for (size_t k = 0; k < n_; ++k) {
            const Lab lab = lab_of(decode(keys[k]));
            origin_.push_back(place(compressed(lab)));
            for (size_t s = 0; s < sims_.size(); ++s) {
                seen_as_bytes[k][s] = lab_of(decode(sims_[s].simulate(keys[k])));
            }
        }
        current_ = origin_;
        last_stopped_by_.assign(n_, n_);
        directions_ = pair_directions(sims_);
        for (const Vec &d : directions_) {
            const auto found = std::find_if(directions_.begin(), directions_.end(), [&](const Vec &e) {
                return e.x == -d.x && e.y == -d.y && e.z == -d.z;
            });
            opposite_.push_back(static_cast<size_t>(found - directions_.begin()));
        }
        const size_t s_count = sims_.size();
        distinct_.assign(n_ * n_, 0);
        clear_.assign(n_ * n_ * s_count, 0);
        kept_.assign(n_ * n_ * s_count, 0.0);
        active_.assign(n_ * n_, 0);
        needs_change_.assign(n_, 0);
        for (size_t i = 0; i < n_; ++i) {
            for (size_t j = i + 1; j < n_; ++j) {
                if (ciede2000(origin_[i].normal, origin_[j].normal) < settings_.distinct) {
                    continue;
                }
                set(distinct_, i, j, 1);
                bool pair_needs_change = false;
                for (size_t s = 0; s < s_count; ++s) {
                    const double seen = ciede2000(seen_as_bytes[i][s], seen_as_bytes[j][s]);
                    const bool seen_clear = seen >= settings_.weak;
                    clear_[(i * n_ + j) * s_count + s] = seen_clear;
                    clear_[(j * n_ + i) * s_count + s] = seen_clear;
                    kept_[(i * n_ + j) * s_count + s] = kept_[(j * n_ + i) * s_count + s] =
                        std::min(seen, settings_.weak + kKeptMargin);
                    pair_needs_change = pair_needs_change || !seen_clear;
                }
                if (pair_needs_change) {
                    needs_change_[i] = needs_change_[j] = 1;
                }
                if (pair_needs_change && (limit_[i] > 0.0 || limit_[j] > 0.0)) {
                    set(active_, i, j, 1);
                }
            }
        }
        settled_.resize(n_);
        for (size_t k = 0; k < n_; ++k) {
            settled_[k] = allowed(k, current_[k]) ? 1 : 0;
        }
    }

    bool anything_to_do() const { return std::find(active_.begin(), active_.end(), 1) != active_.end(); }

    // The pairs separated one at a time, then coordinate descent on the
    // energy, one colour at a time in palette order, until a whole sweep
    // moves nothing.
    void run() {
        separate_pairs();
        std::vector<double> step(n_, kFirstStep);
        for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
            bool moved = false;
            for (size_t i = 0; i < n_; ++i) {
                if (limit_[i] > 0.0 && has_active_pair(i)) {
                    moved = improve(i, step[i]) || moved;
                }
            }
            if (!moved) {
                break;
            }
        }
        rescue_confused();
    }

    // Last, each pair still confused for a simulation gets the cheapest
    // allowed move out of the confused band, by a margin, that the descent
    // may have passed over for the weak pairs' sake; it is kept only when
    // its two keys are then in fewer confused pairs.
    void rescue_confused() {
        const double usual = target_;
        target_ = settings_.weak / 2.0 + kRescueMargin;
        for (size_t i = 0; i < n_; ++i) {
            for (size_t j = i + 1; j < n_; ++j) {
                if (!pair(active_, i, j) || confused_for(i, j) == 0) {
                    continue;
                }
                const size_t before = confused_pairs_of(i) + confused_pairs_of(j);
                const Placed was_i = current_[i];
                const Placed was_j = current_[j];
                const std::array<uint8_t, 2> was_settled{settled_[i], settled_[j]};
                if (separate(i, j) && confused_pairs_of(i) + confused_pairs_of(j) >= before) {
                    current_[i] = was_i;
                    current_[j] = was_j;
                    settled_[i] = was_settled[0];
                    settled_[j] = was_settled[1];
                    forget_tried(i);
                    forget_tried(j);
                }
            }
        }
        target_ = usual;
    }
    // The simulations for which pair i, j is confused where the keys are.
    size_t confused_for(size_t i, size_t j) const {
        size_t count = 0;
        for (size_t s = 0; s < sims_.size(); ++s) {
            count += ciede2000(current_[i].seen[s], current_[j].seen[s]) < settings_.weak / 2.0;
        }
        return count;
    }
    size_t confused_pairs_of(size_t i) const {
        size_t count = 0;
        for (size_t j = 0; j < n_; ++j) {
            if (pair(active_, i, j)) {
                count += confused_for(i, j);
            }
        }
        return count;
    }

    // Passes over the pairs, each separated on its own; a pair that found no
    // move is tried again only once one of its colours has moved since.
    void separate_pairs() {
        tried_.resize(n_);
        tried_slot_.assign(n_ * directions_.size() * kPairSteps * 2, kUntried);
        std::vector<size_t> moves_of(n_, 0);
        std::vector<size_t> failed_at(n_ * n_, std::numeric_limits<size_t>::max());
        for (int pass = 0; pass < kPairPasses; ++pass) {
            bool moved = false;
            for (size_t i = 0; i < n_; ++i) {
                for (size_t j = i + 1; j < n_; ++j) {
                    if (!pair(active_, i, j) || failed_at[i * n_ + j] == moves_of[i] + moves_of[j]) {
                        continue;
                    }
                    if (separate(i, j)) {
                        ++moves_of[i];
                        ++moves_of[j];
                        moved = true;
                    } else {
                        failed_at[i * n_ + j] = moves_of[i] + moves_of[j];
                    }
                }
            }
            if (!moved) {
                break;
            }
        }
    }

    Vec origin(size_t i) const { return origin_[i].at; }
    // Whether key i is in a distinct pair some simulation sees confused or
    // weak: the others are to be left where they are.
    bool needs_change(size_t i) const { return needs_change_[i] != 0; }
    // Whether pair i, j was clear for simulation s before any move.
    bool clear(size_t i, size_t j, size_t s) const {
        return pair(distinct_, i, j) && clear_[(i * n_ + j) * sims_.size() + s] != 0;
    }
    // For such a pair, the least simulated difference the moves may leave.
    double least_kept(size_t i, size_t j, size_t s) const { return kept_[(i * n_ + j) * sims_.size() + s]; }
    // How much lighter a key that was lighter than another by was stays.
    double lightness_margin(double was) const { return std::min(std::abs(was), kLightnessMargin) * lightness_kept_; }
    Vec position(size_t i) const { return current_[i].at; }

private:
    void set(std::vector<uint8_t> &matrix, size_t i, size_t j, uint8_t value) const {
        matrix[i * n_ + j] = value;
        matrix[j * n_ + i] = value;
    }
    bool pair(const std::vector<uint8_t> &matrix, size_t i, size_t j) const { return matrix[i * n_ + j] != 0; }

    bool has_active_pair(size_t i) const {
        for (size_t j = 0; j < n_; ++j) {
            if (pair(active_, i, j)) {
                return true;
            }
        }
        return false;
    }

    // The colour at u, brought into sRGB.
    Placed place(const Vec &u) const {
        const LinearRgb linear = clipped(linear_of(expanded(u)));
        Placed p;
        p.normal = lab_of(linear);
        p.at = compressed(p.normal);
        for (size_t s = 0; s < sims_.size(); ++s) {
            p.seen[s] = lab_of(clipped(sims_[s].simulate(linear)));
            p.seen_at[s] = compressed(p.seen[s]);
        }
        return p;
    }

    // The terms of the energy that involve colour i at p.
    double energy(size_t i, const Placed &p) const {
        double sum = kSpring * norm_squared(p.at - origin_[i].at);
        for (size_t j = 0; j < n_; ++j) {
            if (!pair(active_, i, j)) {
                continue;
            }
            for (size_t s = 0; s < sims_.size(); ++s) {
                if (surely_apart(p.seen_at[s], current_[j].seen_at[s], target_) ||
                    ciede2000_range(p.seen[s], current_[j].seen[s]).surely_at_least(target_)) {
                    continue;
                }
                const double shortfall = target_ - ciede2000(p.seen[s], current_[j].seen[s]);
                if (shortfall > 0.0) {
                    sum += shortfall * shortfall;
                }
            }
        }
        return sum;
    }

    // The lightness colour i may take while the others stay: lighter by the
    // margin than those it was lighter than, darker than the others.
    std::pair<double, double> lightness_bounds(size_t i) const {
        double lowest = 0.0;
        double highest = 100.0;
        for (size_t j = 0; j < n_; ++j) {
            const double was = origin_[i].normal.L - origin_[j].normal.L;
            if (std::abs(was) < kLightnessStep) {
                continue;
            }
            const double margin = lightness_margin(was);
            if (j != i && was > 0.0) {
                lowest = std::max(lowest, current_[j].normal.L + margin);
            } else if (j != i && was < 0.0) {
                highest = std::min(highest, current_[j].normal.L - margin);
            }
        }
        return {lowest, highest};
    }

    // Whether colour i at p breaks a rule against colour j: the cheap
    // rules, then those that take CIEDE2000.
    bool breaks_cheap_rule(size_t i, const Placed &p, const Vec &move_i, size_t j) const {
        const double was = origin_[i].normal.L - origin_[j].normal.L;
        const double now = p.normal.L - current_[j].normal.L;
        const double margin = lightness_margin(was);
        if (std::abs(was) >= kLightnessStep && ((was > 0.0 && now < margin) || (was < 0.0 && now > -margin))) {
            return true;
        }
        // Moves that differ much over a short distance could not be
        // carried by a smooth field.
        const Vec move_j = current_[j].at - origin_[j].at;
        return norm_squared(move_i - move_j) > kKeyStretch * kKeyStretch * norm_squared(origin_[i].at - origin_[j].at);
    }
    bool breaks_difference_rule(size_t i, const Placed &p, size_t j) const {
        if (!pair(distinct_, i, j)) {
            return false;
        }
        if (!surely_apart(p.at, current_[j].at, settings_.distinct) &&
            !at_least(p.normal, current_[j].normal, settings_.distinct)) {
            return true;
        }
        for (size_t s = 0; s < sims_.size(); ++s) {
            if (clear_[(i * n_ + j) * sims_.size() + s] != 0 && !stays_clear(i, p, j, s)) {
                return true;
            }
        }
        return false;
    }

    // The rules against the colour that last stopped colour i go first,
    // since the moves tried one after another are much alike; then the
    // cheap rules for every other key, then the rest.
    bool allowed(size_t i, const Placed &p) const {
        const Vec move_i = p.at - origin_[i].at;
        if (norm(move_i) > limit_[i] + 1e-9) {
            return false;
        }
        const size_t last = last_stopped_by_[i];
        if (last < n_ && (breaks_cheap_rule(i, p, move_i, last) || breaks_difference_rule(i, p, last))) {
            return false;
        }
        for (size_t j = 0; j < n_; ++j) {
            if (j != i && breaks_cheap_rule(i, p, move_i, j)) {
                last_stopped_by_[i] = j;
                return false;
            }
        }
        for (size_t j = 0; j < n_; ++j) {
            if (j != i && breaks_difference_rule(i, p, j)) {
                last_stopped_by_[i] = j;
                return false;
            }
        }
        return true;
    }

    // Whether clear pair i, j, with colour i at p, keeps the difference it
    // may come to for simulation s.  A pair that was clear by less than
    // kKeptMargin is judged as the palette is seen, on bytes, once it comes
    // close: rounding alone could make it weak.
    bool stays_clear(size_t i, const Placed &p, size_t j, size_t s) const {
        const double roomy = settings_.weak + kKeptMargin;
        if (surely_apart(p.seen_at[s], current_[j].seen_at[s], roomy) || at_least(p.seen[s], current_[j].seen[s], roomy)) {
            return true;
        }
        const double kept = kept_[(i * n_ + j) * sims_.size() + s];
        if (kept >= roomy) {
            return false;
        }
        const auto seen_as_bytes = [&](const Placed &q) {
            return lab_of(decode(sims_[s].simulate(encode(clipped(linear_of(q.normal))))));
        };
        return at_least(seen_as_bytes(p), seen_as_bytes(current_[j]), kept);
    }

    // The least simulated difference of pair i, j, over the simulations that
    // found it confused or weak (the others are held by allowed()).
    // Capped at the target; once it is surely below floor, any value below
    // floor.
    double shortest_seen(size_t i, const Placed &p, size_t j, const Placed &q, double floor = 0.0) const {
        double shortest = target_;
        for (size_t s = 0; s < sims_.size() && shortest >= floor; ++s) {
            if (clear_[(i * n_ + j) * sims_.size() + s] != 0 || surely_apart(p.seen_at[s], q.seen_at[s], target_)) {
                continue;
            }
            const Ciede2000Range range = ciede2000_range(p.seen[s], q.seen[s]);
            if (range.surely_below(floor)) {
                return -1.0;
            }
            if (!range.surely_at_least(target_)) {
                shortest = std::min(shortest, ciede2000(p.seen[s], q.seen[s]));
            }
        }
        return shortest;
    }

    // Moves colour i, colour j or both (in opposite directions) along the
    // directions the viewers still see, each as little as takes the pair
    // to the target, and keeps the cheapest allowed move; failing that, the
    // allowed move that separates the pair most.  False when no allowed
    // move improves the pair.
    bool separate(size_t i, size_t j) {
        const double now = shortest_seen(i, current_[i], j, current_[j]);
        if (now >= target_) {
            return false;
        }
        const auto moved = [&](size_t k, const Placed &p) { return norm(p.at - origin_[k].at); };
        const double spent = moved(i, current_[i]) + moved(j, current_[j]);
        const Placed was_i = current_[i];
        const Placed was_j = current_[j];
        // Whether both may take the places given, each against the other.
        // A settled key that stays needs no check: its one rule that
        // changes, against the key that moves, is checked from the other
        // side.
        const auto both_allowed = [&](const Placed &p, const Placed &q) {
            current_[j] = q;
            const bool ok_i = (&p == &was_i && settled_[i] != 0) || allowed(i, p);
            current_[j] = was_j;
            if (!ok_i) {
                return false;
            }
            current_[i] = p;
            const bool ok_j = (&q == &was_j && settled_[j] != 0) || allowed(j, q);
            current_[i] = was_i;
            return ok_j;
        };
        double best_cost = std::numeric_limits<double>::infinity();
        double best_seen = now + kLeastGain;
        bool reached = false;
        Placed best_i = was_i;
        Placed best_j = was_j;
        // Every direction and kind of move is tried at each length in turn,
        // shortest first, so that once one reaches the target the longer
        // lengths of the others are never tried.  A move stops at the first
        // length that reaches the target or costs more than the best.
        struct Trial {
            size_t direction;
            double share_i;
            double share_j;
        };
        std::vector<Trial> trials;
        struct Partial {
            double seen;
            const Placed *p;
            const Placed *q;
        };
        std::vector<Partial> partial;
        for (size_t d = 0; d < directions_.size(); ++d) {
            for (int kind = 0; kind < 3; ++kind) {
                const double share_i = kind == 1 ? 0.0 : (kind == 2 ? 0.5 : 1.0);
                const double share_j = kind == 0 ? 0.0 : (kind == 2 ? 0.5 : 1.0);
                if ((share_i == 0.0 || limit_[i] > 0.0) && (share_j == 0.0 || limit_[j] > 0.0)) {
                    trials.push_back({d, share_i, share_j});
                }
            }
        }
        double step = kPairFirstStep;
        for (size_t k = 0; k < kPairSteps && !trials.empty(); ++k) {
            size_t kept = 0;
            for (const Trial &trial : trials) {
                const bool half = trial.share_i == 0.5;
                const Placed &p = trial.share_i > 0.0 ? tried(i, trial.direction, k, half, trial.share_i * step) : was_i;
                const Placed &q =
                    trial.share_j > 0.0 ? tried(j, opposite_[trial.direction], k, half, trial.share_j * step) : was_j;
                const double cost = moved(i, p) + moved(j, q) - spent;
                if ((reached && cost >= best_cost) || moved(i, p) > limit_[i] || moved(j, q) > limit_[j]) {
                    continue;
                }
                // Worth knowing only if it reaches the target or, until some
                // move does, passes the best so far.
                const double seen = shortest_seen(i, p, j, q, reached ? target_ : best_seen);
                if (seen >= target_) {
                    if (both_allowed(p, q)) {
                        reached = true;
                        best_cost = cost;
                        best_i = p;
                        best_j = q;
                    }
                    continue;
                }
                if (!reached && seen > best_seen) {
                    partial.push_back({seen, &p, &q});
                }
                trials[kept++] = trial;
            }
            trials.resize(kept);
            step *= kPairStepGrowth;
        }
        // Failing the target, the allowed move that separates the pair most.
        if (!reached) {
            std::sort(partial.begin(), partial.end(),
                      [](const Partial &x, const Partial &y) { return x.seen > y.seen; });
            const auto move = std::find_if(partial.begin(), partial.end(),
                                           [&](const Partial &m) { return both_allowed(*m.p, *m.q); });
            if (move != partial.end()) {
                best_seen = move->seen;
                best_i = *move->p;
                best_j = *move->q;
            }
        }
        if (!reached && best_seen <= now + kLeastGain) {
            return false;
        }
        if (best_i.at.x != was_i.at.x || best_i.at.y != was_i.at.y || best_i.at.z != was_i.at.z) {
            settle(i, best_i);
        }
        if (best_j.at.x != was_j.at.x || best_j.at.y != was_j.at.y || best_j.at.z != was_j.at.z) {
            settle(j, best_j);
        }
        return true;
    }

    // Colour k placed at length along direction d from where it is, the
    // step-th (or, if half, half the step-th) length of the pair moves:
    // kept until k moves, since the pairs of one colour try the same moves.
    // Only the places tried are stored, in room reserved for all of a key's,
    // so that the references handed out hold until it moves.
    const Placed &tried(size_t k, size_t d, size_t step, bool half, double length) {
        const size_t per_key = directions_.size() * kPairSteps * 2;
        uint32_t &index = tried_slot_[k * per_key + (d * kPairSteps + step) * 2 + (half ? 1 : 0)];
        std::vector<Placed> &places = tried_[k];
        if (index == kUntried) {
            places.reserve(per_key);
            index = static_cast<uint32_t>(places.size());
            places.push_back(place(current_[k].at + length * directions_[d]));
        }
        return places[index];
    }
    // Key k moves to a place allowed() passed against every key.
    void settle(size_t k, const Placed &p) {
        current_[k] = p;
        settled_[k] = 1;
        forget_tried(k);
    }
    void forget_tried(size_t k) {
        const size_t per_key = directions_.size() * kPairSteps * 2;
        std::fill(tried_slot_.begin() + static_cast<std::ptrdiff_t>(k * per_key),
                  tried_slot_.begin() + static_cast<std::ptrdiff_t>((k + 1) * per_key), kUntried);
        tried_[k].clear();
    }

    // One descent step for colour i along the numerical gradient, halved
    // until it is allowed and lowers the energy; false when none is.
    bool improve(size_t i, double &step) {
        const Placed &here = current_[i];
        const double e0 = energy(i, here);
        const std::array<Vec, 3> axes{Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}};
        Vec gradient;
        std::array<double, 3> parts{};
        for (size_t d = 0; d < 3; ++d) {
            parts[d] = (energy(i, place(here.at + kGradientStep * axes[d])) - e0) / kGradientStep;
        }
        gradient = {parts[0], parts[1], parts[2]};
        const double length = norm(gradient);
        if (!(length > 0.0)) {
            return false;
        }
        // Against a lightness bound, the descent goes along it.
        const auto [lowest, highest] = lightness_bounds(i);
        Vec direction = (-1.0 / length) * gradient;
        if ((direction.x < 0.0 && here.at.x - lowest < kGradientStep) ||
            (direction.x > 0.0 && highest - here.at.x < kGradientStep)) {
            direction.x = 0.0;
            const double across = norm(direction);
            if (!(across > 0.0)) {
                return false;
            }
            direction = (1.0 / across) * direction;
        }
        while (step >= kShortestStep) {
            Vec to = here.at + step * direction;
            const Vec move = to - origin_[i].at;
            const double cap = limit_[i];
            if (norm(move) > cap) {
                to = origin_[i].at + (cap / norm(move)) * move;
            }
            to.x = std::clamp(to.x, lowest, std::max(lowest, highest));
            const Placed candidate = place(to);
            if (energy(i, candidate) < e0 - 1e-9 && allowed(i, candidate)) {
                settle(i, candidate);
                step = std::min(step * 1.5, kLongestStep);
                return true;
            }
            step /= 2.0;
        }
        step = kFirstStep;
        return false;
    }

    size_t n_;
    std::span<const Simulator> sims_;
    // Unit directions (compressed space) for the pair moves, the index of
    // each one's opposite, and the places tried along them (see tried()).
    std::vector<Vec> directions_;
    std::vector<size_t> opposite_;
    // For each key, the places tried; for each slot, its place's index
    // there or kUntried.
    static constexpr uint32_t kUntried = std::numeric_limits<uint32_t>::max();
    std::vector<std::vector<Placed>> tried_;
    std::vector<uint32_t> tried_slot_;
    const AdaptSettings &settings_;
    double target_;
    // The share of a lightness difference (up to kLightnessMargin) kept.
    double lightness_kept_;
    // How far each key may move.
    std::vector<double> limit_;
    std::vector<Placed> origin_;
    std::vector<Placed> current_;
    // n x n: distinct in normal vision; in a pair some simulation finds
    // confused or weak (and either key may move); for each key, whether it
    // is in a pair so found; n x n x simulations: clear for that simulation.
    std::vector<uint8_t> distinct_;
    std::vector<uint8_t> active_;
    std::vector<uint8_t> needs_change_;
    std::vector<uint8_t> clear_;
    // For a clear pair, the least it may come to.
    std::vector<double> kept_;
    // For each colour, the one whose rules last stopped a move of it (n_
    // for none yet); only a hint for allowed().
    mutable std::vector<size_t> last_stopped_by_;
    // For each key, whether its place keeps every rule against every other
    // key.  The rules are symmetric, so a key once settled stays so while
    // the others make allowed moves.  A key starts unsettled when its
    // original colour already breaks a rule as judged (on bytes, say) and
    // settles on its first allowed move.
    std::vector<uint8_t> settled_;
};

// Calls body(begin, end) on contiguous parts of [0, count): on up to
// threads threads (0: one per core), no more than kMostThreads, when there
// are kLeastPerThread items for each, else on this one.  A part whose
// thread cannot be started is done here too.  The parts must be
// independent, so the result is the same however many threads run.
template <class Body>
void in_parts(size_t count, size_t threads, const Body &body) {
    const size_t allowed = threads != 0 ? threads : std::max(1U, std::thread::hardware_concurrency());
    const size_t parts = std::max<size_t>(1, std::min({allowed, kMostThreads, count / kLeastPerThread}));
    std::vector<std::thread> team;
    team.reserve(parts - 1);
    std::vector<size_t> left;
    for (size_t part = 1; part < parts; ++part) {
        try {
            team.emplace_back([&body, begin = count * part / parts, end = count * (part + 1) / parts] { body(begin, end); });
        } catch (const std::system_error &) {
            left.push_back(part);
        }
    }
    body(size_t{0}, count / parts);
    for (const size_t part : left) {
        body(count * part / parts, count * (part + 1) / parts);
    }
    for (std::thread &thread : team) {
        thread.join();
    }
}

// ---- Step 2: the field ---------------------------------------------------

struct Bump {
    Vec centre;
    Vec move;
    double radius = 0;
    double weight = 0;
    // A moving key's bump, rather than an anchor.
    bool moving = false;
};

struct Field {
    std::vector<Bump> bumps;

    // The normalised sum of the bumps at u (compressed space).
    Vec at(const Vec &u) const {
        Vec sum;
        double weights = 0.0;
        for (const Bump &bump : bumps) {
            const double r2 = norm_squared(u - bump.centre) / (bump.radius * bump.radius);
            if (r2 >= 1.0) {
                continue;
            }
            const double t = 1.0 - r2;
            const double w = bump.weight * t * t * t;
            sum = sum + w * bump.move;
            weights += w;
        }
        return weights > 1.0 ? (1.0 / weights) * sum : sum;
    }

    // How much each moving bump adds to the rate of change of the field at
    // u, capped to limit: zero for the bumps that do not reach u and for the
    // anchors.  Where the cap holds, the bumps share its slope by their
    // part in the field.
    std::vector<double> parts_of_change(const Vec &u, double limit) const {
        std::vector<double> part(bumps.size(), 0.0);
        double weights = 0.0;
        for (const Bump &bump : bumps) {
            const double r2 = norm_squared(u - bump.centre) / (bump.radius * bump.radius);
            if (r2 < 1.0) {
                weights += bump.weight * (1.0 - r2) * (1.0 - r2) * (1.0 - r2);
            }
        }
        const Vec here = at(u);
        const double cap_slope = norm(here) > limit ? kConeSlope / limit : 0.0;
        const double normaliser = std::max(1.0, weights);
        for (size_t b = 0; b < bumps.size(); ++b) {
            const Bump &bump = bumps[b];
            const double r2 = norm_squared(u - bump.centre) / (bump.radius * bump.radius);
            if (!bump.moving || r2 >= 1.0) {
                continue;
            }
            const double t = 1.0 - r2;
            const double w = bump.weight * t * t * t;
            const double slope = 6.0 * bump.weight * t * t * norm(u - bump.centre) / (bump.radius * bump.radius);
            const Vec relative = weights > 1.0 ? bump.move - here : bump.move;
            part[b] = (slope * norm(relative) + cap_slope * w * norm(bump.move)) / normaliser;
        }
        return part;
    }
};

// The grid colours of a table, in the forms the baking needs.
struct Grid {
    size_t size = 0;
    std::vector<Lab> lab;
    std::vector<Vec> at;
    // How far the field may move each.
    std::vector<double> limit;
    // CIEDE2000's form there in sRGB (see srgb_form()).
    std::vector<StoredSymmetric> form;
    // Along each point's edges towards greater r, g, b and all three (see
    // stretches()): the squared compressed distance, zero for edges off the
    // grid, and the CIEDE2000 difference once edge_difference() has worked
    // it out (zero until then).
    std::array<size_t, 4> edge_stride{};
    std::vector<double> edge_squared;
    mutable std::vector<std::atomic<double>> edge;
    // The points the field may move, by cubes of side kCellSide in the
    // compressed space: those of cell c are cell_points[cell_first[c]] up
    // to cell_first[c + 1], in grid order.
    static constexpr double kCellSide = 4.0;
    static constexpr std::array<double, 3> kCellOrigin{-1.0, -48.0, -48.0};
    static constexpr std::array<size_t, 3> kCells{27, 24, 24};
    std::vector<uint32_t> cell_first;
    std::vector<uint32_t> cell_points;

    // The cell holding coordinate v along axis, clamped to the cells.
    static size_t cell_along(double v, size_t axis) {
        const double at = std::floor((v - kCellOrigin[axis]) / kCellSide);
        return static_cast<size_t>(std::clamp(at, 0.0, static_cast<double>(kCells[axis] - 1)));
    }
    static size_t cell_of(Vec u) {
        return cell_along(u.x, 0) + kCells[0] * (cell_along(u.y, 1) + kCells[1] * cell_along(u.z, 2));
    }

    Grid(size_t n, size_t threads) : size(n) {
        const size_t count = n * n * n;
        lab.resize(count);
        at.resize(count);
        limit.resize(count);
        form.resize(count);
        std::vector<double> levels(n);
        for (size_t v = 0; v < n; ++v) {
            levels[v] = srgb_to_linear(static_cast<double>(v) * (1.0 / static_cast<double>(n - 1)));
        }
        in_parts(count, threads, [&](size_t begin, size_t end) {
            for (size_t index = begin; index < end; ++index) {
                const size_t r = index % n;
                const size_t g = (index / n) % n;
                const size_t b = index / (n * n);
                lab[index] = lab_of({levels[r], levels[g], levels[b]});
                at[index] = compressed(lab[index]);
                limit[index] = move_limit(lab[index]);
                const double steps = static_cast<double>(n - 1);
                form[index] = stored(srgb_form(
                    {static_cast<double>(r) / steps, static_cast<double>(g) / steps, static_cast<double>(b) / steps},
                    lab[index]));
            }
        });
        hold_near_greys();
        cell_first.assign(kCells[0] * kCells[1] * kCells[2] + 1, 0);
        for (size_t index = 0; index < count; ++index) {
            if (limit[index] > 0.0) {
                ++cell_first[cell_of(at[index]) + 1];
            }
        }
        for (size_t c = 1; c < cell_first.size(); ++c) {
            cell_first[c] += cell_first[c - 1];
        }
        cell_points.resize(cell_first.back());
        std::vector<uint32_t> filled(cell_first.begin(), cell_first.end() - 1);
        for (size_t index = 0; index < count; ++index) {
            if (limit[index] > 0.0) {
                cell_points[filled[cell_of(at[index])]++] = static_cast<uint32_t>(index);
            }
        }
        edge_stride = {1, n, n * n, 1 + n + n * n};
        edge_squared.assign(4 * count, 0.0);
        edge = std::vector<std::atomic<double>>(4 * count);
        for (size_t index = 0; index < count; ++index) {
            const size_t r = index % n;
            const size_t g = (index / n) % n;
            const size_t b = index / (n * n);
            const std::array<bool, 4> inside{r + 1 < n, g + 1 < n, b + 1 < n, r + 1 < n && g + 1 < n && b + 1 < n};
            for (size_t e = 0; e < 4; ++e) {
                if (inside[e]) {
                    edge_squared[index * 4 + e] = norm_squared(at[index + edge_stride[e]] - at[index]);
                }
            }
        }
    }

    // Fixes the corners of every cell that holds a near-grey, so that the
    // interpolation leaves them exact however coarse the grid.  A colour of
    // chroma up to kNearGreyChroma lies within half a byte, along each
    // channel, of a byte colour of chroma up to kNearGreyChroma + 1 (near
    // the greys, chroma changes by at most 1.84 over a byte along all three
    // channels); those have channels within 16 of each other, so within
    // kNearGreySpread.  The cells within half a byte of each are held.
    void hold_near_greys() {
        static constexpr int kNearGreySpread = 20;
        std::array<double, 256> linear{};
        for (size_t v = 0; v < linear.size(); ++v) {
            linear[v] = srgb_to_linear(static_cast<double>(v) / 255.0);
        }
        const auto level = [&linear](int byte) { return linear.at(static_cast<size_t>(byte)); };
        const auto cell = [this](double byte) {
            const double scaled = std::clamp(byte, 0.0, 255.0) * static_cast<double>(size - 1) / 255.0;
            return std::min(static_cast<size_t>(scaled), size - 2);
        };
        std::vector<uint8_t> held((size - 1) * (size - 1) * (size - 1), 0);
        for (int r = 0; r < 256; ++r) {
            for (int g = std::max(0, r - kNearGreySpread); g <= std::min(255, r + kNearGreySpread); ++g) {
                for (int b = std::max(0, r - kNearGreySpread); b <= std::min(255, r + kNearGreySpread); ++b) {
                    if (chroma(lab_of({level(r), level(g), level(b)})) > kNearGreyChroma + 1.0) {
                        continue;
                    }
                    for (size_t z = cell(b - 0.5); z <= cell(b + 0.5); ++z) {
                        for (size_t y = cell(g - 0.5); y <= cell(g + 0.5); ++y) {
                            for (size_t x = cell(r - 0.5); x <= cell(r + 0.5); ++x) {
                                held[x + (size - 1) * (y + (size - 1) * z)] = 1;
                            }
                        }
                    }
                }
            }
        }
        for (size_t z = 0; z + 1 < size; ++z) {
            for (size_t y = 0; y + 1 < size; ++y) {
                for (size_t x = 0; x + 1 < size; ++x) {
                    if (held[x + (size - 1) * (y + (size - 1) * z)] == 0) {
                        continue;
                    }
                    for (size_t d = 0; d < 8; ++d) {
                        limit[x + (d & 1) + size * (y + ((d >> 1) & 1) + size * (z + (d >> 2)))] = 0.0;
                    }
                }
            }
        }
    }

    // The CIEDE2000 difference along edge e of point index (on the grid),
    // worked out when first asked for, since an adaptation measures few of
    // them.  Threads that race to one store the same value.
    double edge_difference(size_t index, size_t e) const {
        std::atomic<double> &known = edge[index * 4 + e];
        double difference = known.load(std::memory_order_relaxed);
        if (difference == 0.0) {
            difference = ciede2000(lab[index], lab[index + edge_stride[e]]);
            known.store(difference, std::memory_order_relaxed);
        }
        return difference;
    }
};

// The grid of the size asked, made on up to threads threads: the default
// size's is made once and shared, any other each time.
std::shared_ptr<const Grid> grid_of(size_t n, size_t threads) {
    if (n == AdaptSettings{}.table_size) {
        static const std::shared_ptr<const Grid> usual = std::make_shared<const Grid>(n, threads);
        return usual;
    }
    return std::make_shared<const Grid>(n, threads);
}

// The bumps' weights at the grid points they reach: fixed once the bumps
// are placed, since only their moves change after.
struct Reach {
    // Grid points the field may move that some bump reaches, and for
    // each, from first[p] to first[p + 1], the bumps in order and their
    // weights; total is the sum of a point's weights.
    std::vector<uint32_t> points;
    std::vector<uint32_t> first{0};
    std::vector<uint32_t> bumps;
    std::vector<double> weights;
    std::vector<double> total;
    // Each grid point's place in points, or -1.
    std::vector<int32_t> point_of;

    // Each bump visits once the cells its ball overlaps; its touches are
    // then put in place by grid point, bump by bump, so each point's bumps
    // come in order.
    Reach(const Field &field, const Grid &grid) : point_of(grid.at.size(), 0) {
        struct Touch {
            uint32_t index;
            uint32_t bump;
            double weight;
        };
        std::vector<Touch> touches;
        // Room for each point the field may move to be touched once, which
        // most fields do not pass.
        touches.reserve(grid.cell_points.size());
        for (size_t b = 0; b < field.bumps.size(); ++b) {
            const Bump &bump = field.bumps[b];
            const double radius_squared = bump.radius * bump.radius;
            const std::array<double, 3> centre{bump.centre.x, bump.centre.y, bump.centre.z};
            // The squared distance from the centre to each cell's span along
            // each axis (the end cells reach out without bound), less a
            // margin for the rounding that placed points in cells.
            std::array<size_t, 3> lowest{};
            std::array<size_t, 3> highest{};
            std::array<std::array<double, std::max({Grid::kCells[0], Grid::kCells[1], Grid::kCells[2]})>, 3> gap{};
            for (size_t axis = 0; axis < 3; ++axis) {
                lowest[axis] = Grid::cell_along(centre[axis] - bump.radius, axis);
                highest[axis] = Grid::cell_along(centre[axis] + bump.radius, axis);
                for (size_t c = lowest[axis]; c <= highest[axis]; ++c) {
                    const double from = c == 0 ? -std::numeric_limits<double>::infinity()
                                               : Grid::kCellOrigin[axis] + Grid::kCellSide * static_cast<double>(c);
                    const double to = c + 1 == Grid::kCells[axis]
                                          ? std::numeric_limits<double>::infinity()
                                          : Grid::kCellOrigin[axis] + Grid::kCellSide * static_cast<double>(c + 1);
                    const double apart = std::max({0.0, from - centre[axis] - 1e-9, centre[axis] - to - 1e-9});
                    gap[axis][c] = apart * apart;
                }
            }
            for (size_t cz = lowest[2]; cz <= highest[2]; ++cz) {
                for (size_t cy = lowest[1]; cy <= highest[1]; ++cy) {
                    const double gap_yz = gap[2][cz] + gap[1][cy];
                    if (gap_yz >= radius_squared) {
                        continue;
                    }
                    for (size_t cx = lowest[0]; cx <= highest[0]; ++cx) {
                        if (gap_yz + gap[0][cx] >= radius_squared) {
                            continue;
                        }
                        const size_t cell = cx + Grid::kCells[0] * (cy + Grid::kCells[1] * cz);
                        for (uint32_t e = grid.cell_first[cell]; e < grid.cell_first[cell + 1]; ++e) {
                            const uint32_t index = grid.cell_points[e];
                            const double r2 = norm_squared(grid.at[index] - bump.centre) / radius_squared;
                            if (r2 < 1.0) {
                                const double t = 1.0 - r2;
                                touches.push_back({index, static_cast<uint32_t>(b), bump.weight * t * t * t});
                            }
                        }
                    }
                }
            }
        }
        // point_of counts each point's touches, then numbers the points.
        for (const Touch &touch : touches) {
            ++point_of[touch.index];
        }
        points.reserve(touches.size());
        first.reserve(touches.size() + 1);
        for (size_t index = 0; index < point_of.size(); ++index) {
            if (point_of[index] == 0) {
                point_of[index] = -1;
                continue;
            }
            first.push_back(first.back() + static_cast<uint32_t>(point_of[index]));
            point_of[index] = static_cast<int32_t>(points.size());
            points.push_back(static_cast<uint32_t>(index));
        }
        bumps.resize(touches.size());
        weights.resize(touches.size());
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (const Touch &touch : touches) {
            const uint32_t slot = next[static_cast<size_t>(point_of[touch.index])]++;
            bumps[slot] = touch.bump;
            weights[slot] = touch.weight;
        }
        total.resize(points.size());
        for (size_t p = 0; p < points.size(); ++p) {
            double sum = 0.0;
            for (uint32_t e = first[p]; e < first[p + 1]; ++e) {
                sum += weights[e];
            }
            total[p] = sum;
        }
    }

    // The field at the p-th reached point, as Field::at gives it.
    Vec move(const Field &field, size_t p) const {
        Vec sum;
        for (uint32_t e = first[p]; e < first[p + 1]; ++e) {
            sum = sum + weights[e] * field.bumps[bumps[e]].move;
        }
        return total[p] > 1.0 ? (1.0 / total[p]) * sum : sum;
    }
};

// The table's colours at the reached points, in CIELAB and compressed, and
// the field's move at each when last baked.
struct Baked {
    std::vector<Lab> lab;
    std::vector<Vec> at;
    std::vector<Vec> move;
    // CIEDE2000's form at the table's colour (see srgb_form()), and whether
    // the point was baked since it was worked out.
    std::vector<StoredSymmetric> form;
    std::vector<uint8_t> form_stale;
    // The cells where inside_stretches() last found a stretch.
    std::vector<uint32_t> stretched_cells;

    Baked(const Grid &grid, const Reach &reach) : move(reach.points.size()), form_stale(reach.points.size(), 0) {
        lab.reserve(reach.points.size());
        at.reserve(reach.points.size());
        form.reserve(reach.points.size());
        for (uint32_t index : reach.points) {
            lab.push_back(grid.lab[index]);
            at.push_back(grid.at[index]);
            form.push_back(grid.form[index]);
        }
    }
};

// Samples the field into the table at the p-th point it reaches, if its
// move changed by more than kBakeTolerance since it was last.
void bake_point(const Field &field, const Grid &grid, const Reach &reach, size_t p, ColorMap &map, Baked &baked) {
    const Vec move = reach.move(field, p);
    if (norm_squared(move - baked.move[p]) < kBakeTolerance * kBakeTolerance) {
        return;
    }
    baked.move[p] = move;
    baked.form_stale[p] = 1;
    const size_t index = reach.points[p];
    const Vec to = grid.at[index] + capped(move, grid.limit[index]);
    const Lab lab = expanded(to);
    const LinearRgb unclipped = linear_of(lab);
    const LinearRgb linear = clipped(unclipped);
    const std::array<double, 3> out{srgb_encoded(linear.r), srgb_encoded(linear.g), srgb_encoded(linear.b)};
    if (linear.r == unclipped.r && linear.g == unclipped.g && linear.b == unclipped.b) {
        baked.lab[p] = lab;
        baked.at[p] = to;
    } else {
        baked.lab[p] = lab_of(linear);
        baked.at[p] = compressed(baked.lab[p]);
    }
    std::span<float> table = map.table();
    for (size_t c = 0; c < 3; ++c) {
        table[index * 3 + c] = static_cast<float>(out[c]);
    }
}

// Samples the field into the table at the points it reaches (the others
// keep the identity).
void bake(const Field &field, const Grid &grid, const Reach &reach, size_t threads, ColorMap &map, Baked &baked) {
    in_parts(reach.points.size(), threads, [&](size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p) {
            bake_point(field, grid, reach, p, map, baked);
        }
    });
}

// Which tetrahedron of a cube cell holds a point, by the order of its
// fractions along x, y and z: the cell is cut into six along its grey
// diagonal.  Indexed by (fx >= fy) << 2 | (fy >= fz) << 1 | (fx >= fz); each
// entry lists the axes from the largest fraction to the smallest (0 x,
// 1 y, 2 z).  Codes 1 and 6 cannot occur.
constexpr std::array<std::array<uint8_t, 3>, 8> kTetrahedra = {{
    {2, 1, 0}, {0, 1, 2}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {0, 2, 1}, {0, 1, 2}, {0, 1, 2},
}};

// Tetrahedral interpolation in the cell at corner (the offset of its first
// entry) with fractions f along the axes whose offsets are step: the
// corners (0,0,0) and (1,1,1) and the two between them on the path that
// follows the fractions from largest to smallest, weighted linearly.  No
// branches, since the cases follow the pixels' colours and mispredict.
[[gnu::always_inline]] inline std::array<float, 3> interpolate(const float *table, size_t corner,
                                                               const std::array<float, 3> &f,
                                                               const std::array<size_t, 3> &step) {
    const auto &order = kTetrahedra[(f[0] >= f[1] ? 4U : 0U) | (f[1] >= f[2] ? 2U : 0U) | (f[0] >= f[2] ? 1U : 0U)];
    const float *c000 = table + corner;
    const float *first = c000 + step[order[0]];
    const float *second = first + step[order[1]];
    const float *c111 = c000 + step[0] + step[1] + step[2];
    const float w0 = f[order[0]];
    const float w1 = f[order[1]];
    const float w2 = f[order[2]];
    std::array<float, 3> out{};
    for (size_t c = 0; c < 3; ++c) {
        out[c] = c000[c] + w0 * (first[c] - c000[c]) + w1 * (second[c] - first[c]) + w2 * (c111[c] - second[c]);
    }
    return out;
}

// A grid point where the table may stretch CIEDE2000 differences past
// kMaxStretch, along a grid edge of the tetrahedra (the three axes and the
// grey diagonal) or inside a tetrahedron it is a corner of, and the largest
// such factor there.
struct Stretch {
    size_t index;
    double factor;
    // The most it may be.
    double most = kMaxStretch;
};

// Those points, in grid order; only edges with a reached end can stretch.
std::vector<Stretch> stretches(const Grid &grid, const Reach &reach, const Baked &baked, size_t threads) {
    const size_t n = grid.size;
    const std::array<size_t, 4> strides{1, n, n * n, 1 + n + n * n};
    // The factor by which the table stretches an edge, or 0 where it
    // surely stays within kMaxStretch.
    const auto measure = [&](size_t from, size_t e) {
        const size_t to = from + strides[e];
        const int32_t p_from = reach.point_of[from];
        const int32_t p_to = reach.point_of[to];
        const Vec moved_from = p_from < 0 ? Vec{} : baked.at[static_cast<size_t>(p_from)] - grid.at[from];
        const Vec moved_to = p_to < 0 ? Vec{} : baked.at[static_cast<size_t>(p_to)] - grid.at[to];
        // Too little change between the ends to stretch much: the compressed
        // distance grows by at most a quarter.
        const Vec after = (grid.at[to] + moved_to) - (grid.at[from] + moved_from);
        if (norm_squared(after) <= kUnmeasuredStretch * kUnmeasuredStretch * grid.edge_squared[from * 4 + e]) {
            return 0.0;
        }
        const Lab &lab_from = p_from < 0 ? grid.lab[from] : baked.lab[static_cast<size_t>(p_from)];
        const Lab &lab_to = p_to < 0 ? grid.lab[to] : baked.lab[static_cast<size_t>(p_to)];
        const double before = grid.edge_difference(from, e);
        // Only a stretch past kMaxStretch counts.
        const double most = kMaxStretch * before / (1.0 + 1e-9);
        if (ciede2000_squared_ceiling(lab_from, lab_to) <= most * most || ciede2000_range(lab_from, lab_to).surely_below(most)) {
            return 0.0;
        }
        return before > 0.0 ? ciede2000(lab_from, lab_to) / before : 1.0;
    };
    // Each edge once: from its lower end, or from this end when the lower
    // one is not reached.  The parts measure their points' edges apart,
    // then each end keeps its largest.
    const auto lower_end = [&](size_t index, size_t edge) {
        return edge < 4 ? index : index - strides[edge - 4];
    };
    const auto counts = [&](size_t index, size_t edge) {
        if (edge < 4) {
            return grid.edge_squared[index * 4 + edge] > 0.0;
        }
        const size_t e = edge - 4;
        return index >= strides[e] && reach.point_of[index - strides[e]] < 0 &&
               grid.edge_squared[(index - strides[e]) * 4 + e] > 0.0;
    };
    std::vector<Stretch> found;
    std::mutex found_lock;
    in_parts(reach.points.size(), threads, [&](size_t begin, size_t end) {
        std::vector<Stretch> mine;
        for (size_t p = begin; p < end; ++p) {
            const size_t index = reach.points[p];
            for (size_t edge = 0; edge < 8; ++edge) {
                if (!counts(index, edge)) {
                    continue;
                }
                const size_t from = lower_end(index, edge);
                if (const double factor = measure(from, edge % 4); factor > 0.0) {
                    mine.push_back({from, factor});
                    mine.push_back({from + strides[edge % 4], factor});
                }
            }
        }
        const std::lock_guard<std::mutex> hold(found_lock);
        found.insert(found.end(), mine.begin(), mine.end());
    });
    // By point, the largest first, whatever order the parts came in.
    std::sort(found.begin(), found.end(), [](const Stretch &x, const Stretch &y) {
        return x.index != y.index ? x.index < y.index : x.factor > y.factor;
    });
    const auto same_point = [](const Stretch &x, const Stretch &y) { return x.index == y.index; };
    found.erase(std::unique(found.begin(), found.end(), same_point), found.end());
    return found;
}

// The same for small differences inside the cells.  Inside a cell the
// table is affine on each of its six tetrahedra, and where CIEDE2000 bends
// (as in the saturated blues) it can stretch small differences across one
// more than along any edge.
std::vector<Stretch> inside_stretches(const Grid &grid, const Reach &reach, Baked &baked, const ColorMap &map,
                                      size_t threads) {
    const size_t n = grid.size;
    const std::array<size_t, 3> strides{1, n, n * n};
    const std::span<const float> table = map.table();
    // The forms of the points baked again since the last call.  A cell
    // none of whose corners was is as it was then: only those cells, and
    // the ones found stretched then, are measured.
    std::vector<uint8_t> rebaked(reach.points.size(), 0);
    in_parts(reach.points.size(), threads, [&](size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p) {
            if (baked.form_stale[p] != 0) {
                const size_t index = reach.points[p];
                baked.form[p] = stored(srgb_form({table[index * 3], table[index * 3 + 1], table[index * 3 + 2]}, baked.lab[p]));
                baked.form_stale[p] = 0;
                rebaked[p] = 1;
            }
        }
    });
    const size_t sides = n - 1;
    std::vector<uint8_t> stale(sides * sides * sides, 0);
    for (const uint32_t cell : baked.stretched_cells) {
        stale[cell] = 1;
    }
    for (size_t p = 0; p < reach.points.size(); ++p) {
        if (rebaked[p] == 0) {
            continue;
        }
        const size_t index = reach.points[p];
        const std::array<size_t, 3> at{index % n, (index / n) % n, index / (n * n)};
        for (size_t d = 0; d < 8; ++d) {
            const std::array<size_t, 3> offset{d & 1, (d >> 1) & 1, d >> 2};
            if (at[0] >= offset[0] && at[1] >= offset[1] && at[2] >= offset[2] && at[0] - offset[0] < sides &&
                at[1] - offset[1] < sides && at[2] - offset[2] < sides) {
                stale[(at[0] - offset[0]) + sides * ((at[1] - offset[1]) + sides * (at[2] - offset[2]))] = 1;
            }
        }
    }
    std::vector<uint32_t> to_measure;
    for (size_t cell = 0; cell < stale.size(); ++cell) {
        if (stale[cell] != 0) {
            to_measure.push_back(static_cast<uint32_t>(cell));
        }
    }
    const auto after_at = [&](size_t index) -> const StoredSymmetric & {
        const int32_t p = reach.point_of[index];
        return p < 0 ? grid.form[index] : baked.form[static_cast<size_t>(p)];
    };
    const double steps = static_cast<double>(n - 1);
    const auto lab_at = [](const std::array<double, 3> &v) {
        return lab_of({srgb_to_linear(std::clamp(v[0], 0.0, 1.0)), srgb_to_linear(std::clamp(v[1], 0.0, 1.0)),
                       srgb_to_linear(std::clamp(v[2], 0.0, 1.0))});
    };
    // The stretch of the tetrahedron from corner along the axes in order
    // past kMostInsideStretch, or 0.  The most it stretches small
    // differences is estimated from CIEDE2000's forms at its corners, before
    // and after; where that comes within kInsideEstimate of the limit, a
    // pair CIEDE2000 1 apart about its centre, along the direction the
    // estimate stretches most, is taken through the table and measured.
    const double estimate_limit = kInsideEstimate * kInsideEstimate * kMostInsideStretch * kMostInsideStretch;
    const auto measure_inside = [&](size_t corner, const std::array<size_t, 3> &order) {
        std::array<size_t, 4> path{corner, 0, 0, 0};
        for (size_t k = 0; k < 3; ++k) {
            path[k + 1] = path[k] + strides[order[k]];
        }
        if (std::none_of(path.begin(), path.end(), [&](size_t v) {
                const int32_t p = reach.point_of[v];
                return p >= 0 && norm_squared(baked.move[static_cast<size_t>(p)]) > 0.0;
            })) {
            return 0.0;
        }
        // The table's slope, row by output channel, column by input.
        Matrix3 slope{};
        for (size_t k = 0; k < 3; ++k) {
            for (size_t c = 0; c < 3; ++c) {
                slope[c][order[k]] = steps * static_cast<double>(table[path[k + 1] * 3 + c] - table[path[k] * 3 + c]);
            }
        }
        const std::array<size_t, 3> on_grid{corner % n, (corner / n) % n, corner / (n * n)};
        const std::array<double, 3> at{static_cast<double>(on_grid[0]), static_cast<double>(on_grid[1]),
                                       static_cast<double>(on_grid[2])};
        std::array<double, 3> centre{};
        for (size_t k = 0; k < 3; ++k) {
            centre[order[k]] = (at[order[k]] + 0.75 - 0.25 * static_cast<double>(k)) / steps;
        }
        // Through the table as it is applied, into the next tetrahedra if
        // the pair reaches them.
        const auto mapped = [&](const std::array<double, 3> &v) {
            std::array<size_t, 3> cell{};
            std::array<float, 3> fraction{};
            for (size_t c = 0; c < 3; ++c) {
                const double place = std::clamp(v[c], 0.0, 1.0) * steps;
                cell[c] = std::min(static_cast<size_t>(place), n - 2);
                fraction[c] = static_cast<float>(place - static_cast<double>(cell[c]));
            }
            const std::array<float, 3> out = interpolate(table.data(), 3 * (cell[0] + n * (cell[1] + n * cell[2])), fraction,
                                                         {3, 3 * n, 3 * n * n});
            return std::array<double, 3>{out[0], out[1], out[2]};
        };
        // The forms at the centre: the corners' mean, but where the forms of
        // the corners differ much (near black, or on a coarse table's wide
        // cells) the mean is a poor guess, and they are worked out there.
        Symmetric before{};
        Symmetric after{};
        for (const size_t v : path) {
            for (size_t e = 0; e < 6; ++e) {
                before[e] += 0.25 * grid.form[v][e];
                after[e] += 0.25 * after_at(v)[e];
            }
        }
        const auto uneven = [&](const auto &form_at, const Symmetric &mean) {
            const double mean_trace = mean[0] + mean[3] + mean[5];
            return std::any_of(path.begin(), path.end(), [&](size_t v) {
                const StoredSymmetric &f = form_at(v);
                return std::abs(f[0] + f[3] + f[5] - mean_trace) > kUnevenForms * mean_trace;
            });
        };
        if (uneven([&](size_t v) -> const StoredSymmetric & { return grid.form[v]; }, before) || uneven(after_at, after)) {
            const std::array<double, 3> out = mapped(centre);
            before = srgb_form(centre, lab_at(centre));
            after = srgb_form(out, lab_at(out));
        }
        // The form after, taken back through the slope.
        const Symmetric through = pulled_back(slope, after);
        // The largest ratio is at most the trace of before^-1 through, the
        // sum of all three; most tetrahedra are settled by it.
        const double c00 = before[3] * before[5] - before[4] * before[4];
        const double c01 = before[2] * before[4] - before[1] * before[5];
        const double c02 = before[1] * before[4] - before[2] * before[3];
        const double c11 = before[0] * before[5] - before[2] * before[2];
        const double c12 = before[1] * before[2] - before[0] * before[4];
        const double c22 = before[0] * before[3] - before[1] * before[1];
        const double determinant = before[0] * c00 + before[1] * c01 + before[2] * c02;
        const double trace = (c00 * through[0] + c11 * through[3] + c22 * through[5] +
                              2.0 * (c01 * through[1] + c02 * through[2] + c12 * through[4])) /
                             determinant;
        if (determinant > 0.0 && trace <= estimate_limit) {
            return 0.0;
        }
        const auto [ratio, direction] = largest_ratio(through, before);
        if (ratio <= estimate_limit) {
            return 0.0;
        }
        const double length = direction[0] * direction[0] * before[0] + direction[1] * direction[1] * before[3] +
                              direction[2] * direction[2] * before[5] +
                              2.0 * (direction[0] * direction[1] * before[1] + direction[0] * direction[2] * before[2] +
                                     direction[1] * direction[2] * before[4]);
        if (!(length > 0.0)) {
            return 0.0;
        }
        // Half the step that CIEDE2000 1 is, by the form, then by the pair.
        double half = 0.5 / std::sqrt(length);
        double apart = 0.0;
        std::array<double, 3> from{};
        std::array<double, 3> to{};
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                half /= apart;
            }
            for (size_t c = 0; c < 3; ++c) {
                from[c] = centre[c] - half * direction[c];
                to[c] = centre[c] + half * direction[c];
            }
            apart = ciede2000(lab_at(from), lab_at(to));
            if (!(apart > 0.0)) {
                return 0.0;
            }
        }
        const double factor = ciede2000(lab_at(mapped(from)), lab_at(mapped(to))) / apart;
        return factor > kMostInsideStretch ? factor : 0.0;
    };
    constexpr std::array<std::array<size_t, 3>, 6> kOrders{{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    std::vector<Stretch> found;
    std::vector<uint32_t> stretched_cells;
    std::mutex found_lock;
    in_parts(to_measure.size(), threads, [&](size_t begin, size_t end) {
        std::vector<Stretch> mine;
        std::vector<uint32_t> my_cells;
        for (size_t m = begin; m < end; ++m) {
            const size_t cell = to_measure[m];
            const size_t corner = cell % sides + n * ((cell / sides) % sides) + n * n * (cell / (sides * sides));
            bool stretched = false;
            for (const std::array<size_t, 3> &order : kOrders) {
                if (const double factor = measure_inside(corner, order); factor > 0.0) {
                    stretched = true;
                    size_t v = corner;
                    mine.push_back({v, factor, kMostInsideStretch});
                    for (size_t k = 0; k < 3; ++k) {
                        v += strides[order[k]];
                        mine.push_back({v, factor, kMostInsideStretch});
                    }
                }
            }
            if (stretched) {
                my_cells.push_back(static_cast<uint32_t>(cell));
            }
        }
        const std::lock_guard<std::mutex> hold(found_lock);
        found.insert(found.end(), mine.begin(), mine.end());
        stretched_cells.insert(stretched_cells.end(), my_cells.begin(), my_cells.end());
    });
    baked.stretched_cells = std::move(stretched_cells);
    std::sort(found.begin(), found.end(), [](const Stretch &x, const Stretch &y) {
        return x.index != y.index ? x.index < y.index : x.factor > y.factor;
    });
    const auto same_point = [](const Stretch &x, const Stretch &y) { return x.index == y.index; };
    found.erase(std::unique(found.begin(), found.end(), same_point), found.end());
    return found;
}

double bump_radius(const Vec &move) { return std::clamp(kSpread * norm(move), kMinRadius, kMaxRadius); }

template <class Sample>
Sample load(const uint8_t *at) {
    Sample value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class Sample>
void store(uint8_t *at, Sample value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

// ---- Step 3: the table -----------------------------------------------------

ColorMap::ColorMap(size_t size) : size_(std::clamp<size_t>(size, 2, 129)) {
    const float scale = 1.0F / static_cast<float>(size_ - 1);
    std::vector<float> values(size_);
    for (size_t v = 0; v < size_; ++v) {
        values[v] = static_cast<float>(v) * scale;
    }
    table_.resize(size_ * size_ * size_ * 3);
    float *entry = table_.data();
    for (size_t b = 0; b < size_; ++b) {
        for (size_t g = 0; g < size_; ++g) {
            for (size_t r = 0; r < size_; ++r, entry += 3) {
                entry[0] = values[r];
                entry[1] = values[g];
                entry[2] = values[b];
            }
        }
    }
}

namespace {

template <class Sample, unsigned kMax>
Sample quantised(float v) {
    return static_cast<Sample>(std::floor(std::clamp(v, 0.0F, 1.0F) * static_cast<float>(kMax) + 0.5F));
}

}  // namespace

Rgb8 ColorMap::apply(Rgb8 color) const {
    uint8_t pixel[3] = {color.r, color.g, color.b};
    apply_row(pixel, 1, PixelLayout::rgb8);
    return {pixel[0], pixel[1], pixel[2]};
}

void ColorMap::apply_row(uint8_t *row, size_t width, PixelLayout layout) const {
    const size_t bytes = pixel_bytes(layout);
    const float *entries = table_.data();
    const std::array<size_t, 3> step = {3, 3 * size_, 3 * size_ * size_};
    const float steps = static_cast<float>(size_ - 1);
    // A sample's cell along an axis and its fraction within it; the last
    // grid point belongs to the last cell.
    const auto place = [this](float t, size_t &cell) {
        cell = std::min(static_cast<size_t>(t), size_ - 2);
        return t - static_cast<float>(cell);
    };
    if (!is_16_bit(layout)) {
        // 8-bit samples take their cells and fractions from one table.
        std::array<uint16_t, 256> cells{};
        std::array<float, 256> fractions{};
        for (size_t v = 0; v < 256; ++v) {
            size_t cell = 0;
            fractions[v] = place(static_cast<float>(v) * steps / 255.0F, cell);
            cells[v] = static_cast<uint16_t>(cell);
        }
        // Charts and flat areas repeat a colour from pixel to pixel.
        std::array<uint8_t, 3> last_in{};
        std::array<uint8_t, 3> last_out{};
        bool have_last = false;
        for (uint8_t *pixel = row, *end = row + width * bytes; pixel != end; pixel += bytes) {
            const std::array<uint8_t, 3> in = {pixel[0], pixel[1], pixel[2]};
            if (!have_last || in != last_in) {
                const size_t corner = cells[in[0]] * step[0] + cells[in[1]] * step[1] + cells[in[2]] * step[2];
                const std::array<float, 3> out =
                    interpolate(entries, corner, {fractions[in[0]], fractions[in[1]], fractions[in[2]]}, step);
                for (size_t c = 0; c < 3; ++c) {
                    last_out[c] = quantised<uint8_t, 255>(out[c]);
                }
                last_in = in;
                have_last = true;
            }
            std::copy(last_out.begin(), last_out.end(), pixel);
        }
        return;
    }
    const float scale = steps / 65535.0F;
    for (uint8_t *pixel = row, *end = row + width * bytes; pixel != end; pixel += bytes) {
        std::array<size_t, 3> cell{};
        std::array<float, 3> fraction{};
        for (size_t c = 0; c < 3; ++c) {
            fraction[c] = place(static_cast<float>(load<uint16_t>(pixel + 2 * c)) * scale, cell[c]);
        }
        const std::array<float, 3> out =
            interpolate(entries, cell[0] * step[0] + cell[1] * step[1] + cell[2] * step[2], fraction, step);
        for (size_t c = 0; c < 3; ++c) {
            store(pixel + 2 * c, quantised<uint16_t, 65535>(out[c]));
        }
    }
}

std::string ColorMap::cube(std::string_view title) const {
    std::string text;
    if (!title.empty()) {
        text.append("TITLE \"").append(title).append("\"\n");
    }
    text.append("LUT_3D_SIZE ").append(std::to_string(size_)).append("\n");
    text.append("DOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n");
    char line[64];
    for (size_t index = 0; index < table_.size(); index += 3) {
        const int written = std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", static_cast<double>(table_[index]),
                                          static_cast<double>(table_[index + 1]),
                                          static_cast<double>(table_[index + 2]));
        text.append(line, static_cast<size_t>(written));
    }
    return text;
}

namespace {

// The reached points at the corners of the table cells that hold colors: all
// that looking the colours up in the table reads, as apply_row() finds the
// cells.
std::vector<size_t> points_around(std::span<const Rgb8> colors, const Reach &reach, size_t size) {
    const float steps = static_cast<float>(size - 1);
    const auto cell = [&](uint8_t v) {
        return std::min(static_cast<size_t>(static_cast<float>(v) * steps / 255.0F), size - 2);
    };
    std::vector<size_t> out;
    for (Rgb8 color : colors) {
        const size_t corner = cell(color.r) + size * (cell(color.g) + size * cell(color.b));
        for (size_t d = 0; d < 8; ++d) {
            const size_t index = corner + (d & 1) + ((d >> 1) & 1) * size + (d >> 2) * size * size;
            if (reach.point_of[index] >= 0) {
                out.push_back(static_cast<size_t>(reach.point_of[index]));
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

Adaptation adapt(std::span<const Rgb8> palette, std::span<const Viewer> viewers, const AdaptSettings &settings) {
    Adaptation result{ColorMap(settings.table_size), {}};
    std::vector<Rgb8> keys;
    for (Rgb8 color : palette) {
        if (std::find(keys.begin(), keys.end(), color) == keys.end()) {
            keys.push_back(color);
        }
    }
    // Each viewer once, at both severities.
    std::vector<Simulator> simulations;
    for (Viewer viewer : kViewers) {
        if (std::find(viewers.begin(), viewers.end(), viewer) == viewers.end()) {
            continue;
        }
        simulations.emplace_back(viewer, settings.model, settings.severity);
        if (settings.also_severity != settings.severity) {
            simulations.emplace_back(viewer, settings.model, settings.also_severity);
        }
    }

    std::vector<Lab> key_labs(keys.size());
    std::transform(keys.begin(), keys.end(), key_labs.begin(), [](Rgb8 key) { return lab_of(decode(key)); });
    // The optimised moves carried into map.
    const auto carry = [&](const KeyOptimiser &optimiser, ColorMap &map, std::vector<Vec> &carried) {

        // The field's bumps: each moving key with the move that takes it to
        // its optimised place; the others anchor.
        std::vector<Vec> wanted(keys.size());
        std::vector<double> cone(keys.size());
        Field field;
        std::vector<size_t> bump_of(keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            cone[k] = move_limit(key_labs[k]);
            wanted[k] = optimiser.position(k) - optimiser.origin(k);
        }
        const auto moving = [&](size_t k) { return norm(wanted[k]) > 1e-6 && cone[k] > 0.0; };
        for (size_t k = 0; k < keys.size(); ++k) {
            bump_of[k] = field.bumps.size();
            if (moving(k)) {
                // Short of the keys that stay, so that their anchors need not
                // pull back much.
                double radius = bump_radius(wanted[k]);
                for (size_t other = 0; other < keys.size(); ++other) {
                    if (!moving(other)) {
                        const double apart = norm(optimiser.origin(other) - optimiser.origin(k));
                        radius = std::min(radius, std::max(kMinRadius, kAnchorGap * apart));
                    }
                }
                field.bumps.push_back({optimiser.origin(k), wanted[k], radius, 1.0, true});
            } else {
                field.bumps.push_back({optimiser.origin(k), {}, kAnchorRadius, kAnchorWeight, false});
            }
        }
        // The field blends neighbouring bumps: refine the moves until it
        // reaches each wanted move, none at the anchors (Jacobi iteration of
        // a linear system).
        const auto refine = [&](auto &&reached) {
            for (size_t k = 0; k < keys.size(); ++k) {
                if (cone[k] > 0.0) {
                    Bump &bump = field.bumps[bump_of[k]];
                    bump.move = bump.move + (wanted[k] - reached(k));
                }
            }
        };
        for (int round = 0; round < kRefinements; ++round) {
            std::vector<Vec> reached(keys.size());
            for (size_t k = 0; k < keys.size(); ++k) {
                reached[k] = field.at(optimiser.origin(k));
            }
            refine([&](size_t k) { return reached[k]; });
        }
        // Shrinks bump b's move by factor[b]: each key then aims at its own
        // bump's share of its move and the bumps are refined to it, so that
        // a key whose bump was not shrunk keeps its move though a
        // neighbour's shrank, and the anchored keys stay.
        const auto shrink = [&](const std::vector<double> &factor) {
            for (size_t k = 0; k < keys.size(); ++k) {
                Bump &bump = field.bumps[bump_of[k]];
                bump.move = factor[bump_of[k]] * bump.move;
                wanted[k] = factor[bump_of[k]] * wanted[k];
            }
            for (int round = 0; round < kRefinements; ++round) {
                std::vector<Vec> reached(keys.size());
                for (size_t k = 0; k < keys.size(); ++k) {
                    reached[k] = field.at(optimiser.origin(k));
                }
                refine([&](size_t k) { return reached[k]; });
            }
        };

        const std::shared_ptr<const Grid> shared_grid = grid_of(map.size(), settings.threads);
        const Grid &grid = *shared_grid;
        const Reach reach(field, grid);
        Baked baked(grid, reach);
        const auto key_reached = [&](size_t k) {
            return compressed(lab_of(decode(map.apply(keys[k])))) - optimiser.origin(k);
        };
        // Until the stretches are measured, only the table around the keys
        // is needed.
        const std::vector<size_t> around_keys = points_around(keys, reach, grid.size);
        const auto bake_around_keys = [&] {
            for (size_t p : around_keys) {
                bake_point(field, grid, reach, p, map, baked);
            }
        };
        // The bumps refined until the table, not only the field, takes each
        // key where it is wanted.
        const auto refine_through_table = [&] {
            for (int round = 0; round < kTableRefinements; ++round) {
                bake_around_keys();
                std::vector<Vec> reached(keys.size());
                for (size_t k = 0; k < keys.size(); ++k) {
                    reached[k] = key_reached(k);
                }
                refine([&](size_t k) { return reached[k]; });
            }
            bake_around_keys();
        };
        refine_through_table();
        // At each grid point stretched too far, shrink the moving bumps that
        // make the field change there: the one that adds most by the
        // excess, the others in proportion to their part; up to kShrinks
        // times, the table baked after each.
        struct Shrinking {
            bool shrunk = false;
            // A stretch left past kMaxStretch.
            bool left = false;
        };
        const auto shrink_stretches = [&] {
            Shrinking out;
            for (int round = 0;; ++round) {
                bake(field, grid, reach, settings.threads, map, baked);
                bool stretched = false;
                bool shrunk = false;
                std::vector<double> factor(field.bumps.size(), 1.0);
                // The cells' insides once their edges keep within the limit.
                std::vector<Stretch> found = stretches(grid, reach, baked, settings.threads);
                if (std::none_of(found.begin(), found.end(), [](const Stretch &s) { return s.factor > s.most; })) {
                    found = inside_stretches(grid, reach, baked, map, settings.threads);
                }
                for (const Stretch &stretch : found) {
                    if (stretch.factor <= stretch.most) {
                        continue;
                    }
                    stretched = true;
                    const size_t index = stretch.index;
                    const double wanted_factor = 0.9 * (stretch.most - 1.0) / (stretch.factor - 1.0);
                    const std::vector<double> part = field.parts_of_change(grid.at[index], grid.limit[index]);
                    const double most = *std::max_element(part.begin(), part.end());
                    if (!(most > 0.0)) {
                        continue;
                    }
                    for (size_t b = 0; b < field.bumps.size(); ++b) {
                        if (part[b] > 0.0) {
                            factor[b] = std::min(factor[b], 1.0 - (1.0 - wanted_factor) * part[b] / most);
                            shrunk = true;
                        }
                    }
                }
                if (!shrunk || round == kShrinks) {
                    out.left = stretched;
                    return out;
                }
                shrink(factor);
                out.shrunk = true;
            }
        };
        // The identity: what is sure to keep every promise.
        const auto drop_all_moves = [&] {
            for (size_t k = 0; k < keys.size(); ++k) {
                field.bumps[bump_of[k]].move = {};
                wanted[k] = {};
            }
            bake(field, grid, reach, settings.threads, map, baked);
        };
        shrink_stretches();
        for (size_t k = 0; k < keys.size(); ++k) {
            carried[k] = key_reached(k);
        }
        // Through the table and rounded to bytes, a pair clear for a
        // simulation must stay clear, two keys' lightness order must hold,
        // and a key that needs no change must stay within kLeftAlone of
        // itself: for each such promise broken, the moving bump reaching it
        // whose shrinking mends it most is shrunk, and the table is baked
        // again.  A shrink can set the anchors against the promise, so after
        // kRepairs rounds the moving bumps reaching one still broken are
        // dropped and pin their keys, one round at a time, until none is
        // broken; each round drops at least one, so the rounds end, and a
        // promise no moving bump reaches that is broken still leaves the
        // table the identity.
        const size_t lightness_check = simulations.size();
        const auto repair = [&] {
            for (int round = 0;; ++round) {
                const bool last_resort = round >= kRepairs;
                std::vector<Lab> normal;
                std::vector<std::vector<Lab>> seen(simulations.size());
                for (Rgb8 key : keys) {
                    normal.push_back(lab_of(decode(map.apply(key))));
                    for (size_t s = 0; s < simulations.size(); ++s) {
                        seen[s].push_back(lab_of(decode(simulations[s].simulate(map.apply(key)))));
                    }
                }
                std::vector<double> factor(field.bumps.size(), 1.0);
                bool shrunk = false;
                bool unmendable = false;
                // Mends a promise about the key colours ends (one key, or the
                // two of a pair), broken by now (below zero); margin_of gives
                // how far it is from broken when those keys take the colours
                // given.
                const auto mend = [&](std::span<const Rgb8> ends, double now, const auto &margin_of) {
                    // The moving bump reaching the table around the ends whose
                    // shrinking mends the promise most there; failing that, all
                    // of them.
                    const std::vector<size_t> around = points_around(ends, reach, grid.size);
                    const auto margin_now = [&] {
                        for (size_t p : around) {
                            bake_point(field, grid, reach, p, map, baked);
                        }
                        std::array<Rgb8, 2> to{};
                        std::transform(ends.begin(), ends.end(), to.begin(), [&](Rgb8 end) { return map.apply(end); });
                        return margin_of(std::span<const Rgb8>(to.data(), ends.size()));
                    };
                    std::vector<size_t> reaching;
                    for (size_t p : around) {
                        for (uint32_t e = reach.first[p]; e < reach.first[p + 1]; ++e) {
                            if (field.bumps[reach.bumps[e]].moving) {
                                reaching.push_back(reach.bumps[e]);
                            }
                        }
                    }
                    std::sort(reaching.begin(), reaching.end());
                    reaching.erase(std::unique(reaching.begin(), reaching.end()), reaching.end());
                    if (last_resort) {
                        // A dropped bump pins its key where it was, as an anchor
                        // does; a promise that no moving bump reaches any more
                        // cannot be mended so.
                        for (size_t b : reaching) {
                            factor[b] = 0.0;
                            field.bumps[b].moving = false;
                        }
                        shrunk = shrunk || !reaching.empty();
                        unmendable = unmendable || reaching.empty();
                        return;
                    }
                    double best_gain = 0.0;
                    size_t best = field.bumps.size();
                    for (size_t b : reaching) {
                        Bump &bump = field.bumps[b];
                        const Vec was = bump.move;
                        bump.move = kRepairShrink * was;
                        const double gain = margin_now() - now;
                        bump.move = was;
                        if (gain > best_gain) {
                            best_gain = gain;
                            best = b;
                        }
                    }
                    margin_now();
                    if (best < field.bumps.size()) {
                        // As much as mends the promise, judged linearly from the
                        // trial, with room to spare.
                        const double share = std::clamp(kRepairSpare * -now / best_gain, kLeastRepair, 1.0);
                        factor[best] = std::min(factor[best], 1.0 - (1.0 - kRepairShrink) * share);
                    } else {
                        for (size_t b : reaching) {
                            factor[b] = std::min(factor[b], kRepairShrink);
                        }
                    }
                    shrunk = shrunk || !reaching.empty();
                };
                for (size_t i = 0; i < keys.size(); ++i) {
                    for (size_t j = i + 1; j < keys.size(); ++j) {
                        const double was_lighter = key_labs[i].L - key_labs[j].L;
                        // How far the pair is from broken by check c (a
                        // simulation, or lightness_check), from the colours
                        // the keys take: broken below zero.
                        const auto margin = [&](size_t c, const Lab &normal_i, const Lab &normal_j, const Lab &seen_i,
                                                const Lab &seen_j) {
                            if (c == lightness_check) {
                                const double kept = optimiser.lightness_margin(was_lighter) / 2.0;
                                return (was_lighter > 0.0 ? 1.0 : -1.0) * (normal_i.L - normal_j.L) - kept;
                            }
                            const double least = std::min(optimiser.least_kept(i, j, c), settings.weak + kRepairMargin);
                            return ciede2000(seen_i, seen_j) - least;
                        };
                        for (size_t c = 0; c <= simulations.size(); ++c) {
                            const bool checked = c == lightness_check ? std::abs(was_lighter) >= kLightnessStep
                                                                      : optimiser.clear(i, j, c);
                            if (!checked) {
                                continue;
                            }
                            const size_t s = c == lightness_check ? 0 : c;
                            const double now = margin(c, normal[i], normal[j], seen[s][i], seen[s][j]);
                            if (now >= 0.0) {
                                continue;
                            }
                            const std::array<Rgb8, 2> ends{keys[i], keys[j]};
                            mend(ends, now, [&](std::span<const Rgb8> to) {
                                return margin(c, lab_of(decode(to[0])), lab_of(decode(to[1])),
                                              lab_of(decode(simulations[s].simulate(to[0]))),
                                              lab_of(decode(simulations[s].simulate(to[1]))));
                            });
                        }
                    }
                }
                for (size_t k = 0; k < keys.size(); ++k) {
                    const auto left = [&](std::span<const Rgb8> to) {
                        return kLeftAlone - ciede2000(key_labs[k], lab_of(decode(to[0])));
                    };
                    const double now = kLeftAlone - ciede2000(key_labs[k], normal[k]);
                    if (!optimiser.needs_change(k) && now < 0.0) {
                        mend(std::span<const Rgb8>(&keys[k], 1), now, left);
                    }
                }
                if (unmendable && !shrunk) {
                    // What the table's interpolation leaves near pinned keys can
                    // still break a promise by a hair: then nothing moves.
                    drop_all_moves();
                    return;
                }
                if (!shrunk) {
                    break;
                }
                shrink(factor);
                refine_through_table();
            }
            bake(field, grid, reach, settings.threads, map, baked);
        };
        // The repairs' shrinks re-aim the other bumps, which can stretch the
        // table again: then the stretches are shrunk and the repairs run
        // again, up to kSettles times.  A stretch that no shrink reaches, or
        // a shrink after the last repairs, leaves the identity.
        for (int settle = 1;; ++settle) {
            repair();
            const Shrinking shrinking = shrink_stretches();

            if (!shrinking.shrunk && !shrinking.left) {
                break;
            }
            if (!shrinking.shrunk || settle == kSettles) {
                drop_all_moves();
                break;
            }
        }
    };
    // The table may carry a key less far than the optimiser moved it (a
    // bump shrunk for stretch or for a clear pair), and a pair the optimiser
    // separated may then fall back.  When a key so cut short is in a pair
    // left below weak, the keys are optimised again, each such key allowed
    // no further than the table took it, and the better map is kept: fewer
    // pairs confused, then less shortfall below weak.
    std::vector<double> limits(keys.size());
    std::transform(key_labs.begin(), key_labs.end(), limits.begin(), move_limit);
    // A map's pairs below weak as the palette is seen, and which keys are
    // in one.
    struct Score {
        size_t confused = 0;
        double shortfall = 0.0;
        std::vector<uint8_t> weak_key;
        bool operator<(const Score &other) const {
            return confused != other.confused ? confused < other.confused : shortfall < other.shortfall;
        }
    };
    const auto score = [&](const ColorMap &map) {
        Score out;
        out.weak_key.assign(keys.size(), 0);
        std::vector<std::vector<Lab>> seen(simulations.size());
        for (const Rgb8 key : keys) {
            for (size_t s = 0; s < simulations.size(); ++s) {
                seen[s].push_back(lab_of(decode(simulations[s].simulate(map.apply(key)))));
            }
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            for (size_t j = i + 1; j < keys.size(); ++j) {
                if (ciede2000(key_labs[i], key_labs[j]) < settings.distinct) {
                    continue;
                }
                for (size_t s = 0; s < simulations.size(); ++s) {
                    const double shortfall = settings.weak - ciede2000(seen[s][i], seen[s][j]);
                    if (shortfall > 0.0) {
                        out.confused += shortfall > settings.weak / 2.0;
                        out.shortfall += shortfall * shortfall;
                        out.weak_key[i] = out.weak_key[j] = 1;
                    }
                }
            }
        }
        return out;
    };
    Score best;
    const std::vector<double> first_limits = limits;
    for (int attempt = 0; attempt <= kAttempts; ++attempt) {
        // The last try lets keys come closer in lightness, which is often
        // what blocks the last moves; only when pairs are left confused,
        // and for palettes small enough that a third run costs little.
        const bool last_try = attempt == kAttempts;
        if (last_try) {
            if (best.confused == 0 || keys.size() > kLastTryMostKeys) {
                break;
            }
            limits = first_limits;
        }
        KeyOptimiser optimiser(keys, limits, simulations, settings, last_try ? kLightnessKeptLast : kLightnessKept);
        if (simulations.empty() || !optimiser.anything_to_do()) {
            break;
        }
        optimiser.run();
        ColorMap map(settings.table_size);
        std::vector<Vec> carried(keys.size());
        carry(optimiser, map, carried);
        Score scored = score(map);
        bool cut_short = false;
        for (size_t k = 0; k < keys.size(); ++k) {
            const Vec wanted = optimiser.position(k) - optimiser.origin(k);
            if (scored.weak_key[k] != 0 && norm(wanted - carried[k]) > kCutShort) {
                limits[k] = std::min(limits[k], norm(carried[k]));
                cut_short = true;
            }
        }
        if (attempt == 0 || scored < best) {
            best = std::move(scored);
            result.map = std::move(map);
        }
        if (!cut_short && !last_try) {
            attempt = kAttempts - 1;
        }
    }
    for (Rgb8 color : palette) {
        result.colors.push_back(result.map.apply(color));
    }
    return result;
}

}  // namespace tintwarden::sim
