// CIEDE2000 (kL = kC = kH = 1) evaluated directly from Sharma, Wu & Dalal's
// (2005) formulas, inline, for loops that compare many colours: the values
// of delta_e2000() at a fraction of its cost.
#ifndef TINTWARDEN_SIM_CIEDE2000_H
#define TINTWARDEN_SIM_CIEDE2000_H

#include <tintwarden/sim/difference.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace tintwarden::sim {

namespace ciede2000_parts {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kDegree = kPi / 180.0;
inline constexpr double k25To7 = 6103515625.0;

inline double seventh(double v) {
    const double v2 = v * v;
    return v2 * v2 * v2 * v;
}

// a' of both colours and their chroma C' from a' and b.
struct Primed {
    double a1;
    double a2;
    double cp1;
    double cp2;
};

inline Primed primed(const Lab &x, const Lab &y) {
    const double mean_c7 = seventh(0.5 * (std::sqrt(x.a * x.a + x.b * x.b) + std::sqrt(y.a * y.a + y.b * y.b)));
    const double g = 0.5 * (1.0 - std::sqrt(mean_c7 / (mean_c7 + k25To7)));
    const double a1 = (1.0 + g) * x.a;
    const double a2 = (1.0 + g) * y.a;
    return {a1, a2, std::sqrt(a1 * a1 + x.b * x.b), std::sqrt(a2 * a2 + y.b * y.b)};
}

// SL, SC and SH from the colours, their C' and the cosine c1 and sine s1 of
// the mean hue (for T).
struct Weights {
    double sl;
    double sc;
    double sh;
};

inline Weights weights(const Lab &x, const Lab &y, double cp1, double cp2, double c1, double s1) {
    const double c2 = 2.0 * c1 * c1 - 1.0;
    const double s2 = 2.0 * s1 * c1;
    const double c3 = c1 * (4.0 * c1 * c1 - 3.0);
    const double s3 = s1 * (3.0 - 4.0 * s1 * s1);
    const double c4 = 2.0 * c2 * c2 - 1.0;
    const double s4 = 2.0 * s2 * c2;
    const double t = 1.0 - 0.17 * (c1 * std::cos(30.0 * kDegree) + s1 * std::sin(30.0 * kDegree)) + 0.24 * c2 +
                     0.32 * (c3 * std::cos(6.0 * kDegree) - s3 * std::sin(6.0 * kDegree)) -
                     0.20 * (c4 * std::cos(63.0 * kDegree) + s4 * std::sin(63.0 * kDegree));
    const double mean_l = 0.5 * (x.L + y.L);
    const double mean_cp = 0.5 * (cp1 + cp2);
    const double l50 = (mean_l - 50.0) * (mean_l - 50.0);
    return {1.0 + 0.015 * l50 / std::sqrt(20.0 + l50), 1.0 + 0.045 * mean_cp, 1.0 + 0.015 * mean_cp * t};
}

}  // namespace ciede2000_parts

// The seventh powers and the multiples of the mean hue in T are taken by
// products and angle-sum identities rather than pow() and cos().
inline double ciede2000(const Lab &x, const Lab &y) {
    using namespace ciede2000_parts;
    const auto [a1, a2, cp1, cp2] = primed(x, y);
    const auto hue = [](double b, double a) {
        if (a == 0.0 && b == 0.0) {
            return 0.0;
        }
        const double h = std::atan2(b, a);
        return h < 0.0 ? h + 2.0 * kPi : h;
    };
    const double hp1 = hue(x.b, a1);
    const double hp2 = hue(y.b, a2);

    double dh = 0.0;
    double mean_h = hp1 + hp2;
    if (cp1 * cp2 != 0.0) {
        dh = hp2 - hp1;
        if (dh > kPi) {
            dh -= 2.0 * kPi;
        } else if (dh < -kPi) {
            dh += 2.0 * kPi;
        }
        mean_h = 0.5 * (hp1 + hp2);
        if (std::abs(hp1 - hp2) > kPi) {
            mean_h += mean_h < kPi ? kPi : -kPi;
        }
    }
    const double dl = y.L - x.L;
    const double dc = cp2 - cp1;
    const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(0.5 * dh);

    const auto [sl, sc, sh] = weights(x, y, cp1, cp2, std::cos(mean_h), std::sin(mean_h));
    const double mean_cp = 0.5 * (cp1 + cp2);
    const double angle = (mean_h / kDegree - 275.0) / 25.0;
    const double d_theta = 30.0 * kDegree * std::exp(-angle * angle);
    const double mean_cp7 = seventh(mean_cp);
    const double rt = -std::sin(2.0 * d_theta) * 2.0 * std::sqrt(mean_cp7 / (mean_cp7 + k25To7));
    const double lt = dl / sl;
    const double ct = dc / sc;
    const double ht = dH / sh;
    return std::sqrt(lt * lt + ct * ct + ht * ht + rt * ct * ht);
}

// The quadratic form that CIEDE2000 is between x and colours very close to
// it: ciede2000(x, x + d)^2 is d' Q d to second order in d = (dL, da, db).
// Q is symmetric, given as its entries LL, La, Lb, aa, ab and bb.  Both
// colours of such a pair share one G, so da' = (1 + G) da; dC' and dH' are
// the changes along and across (a', b').
inline std::array<double, 6> ciede2000_form(const Lab &x) {
    using namespace ciede2000_parts;
    const double c7 = seventh(std::sqrt(x.a * x.a + x.b * x.b));
    const double scale_a = 1.0 + 0.5 * (1.0 - std::sqrt(c7 / (c7 + k25To7)));
    const double a1 = scale_a * x.a;
    const double cp1 = std::sqrt(a1 * a1 + x.b * x.b);
    const double c1 = cp1 > 0.0 ? a1 / cp1 : 1.0;
    const double s1 = cp1 > 0.0 ? x.b / cp1 : 0.0;
    const auto [sl, sc, sh] = weights(x, x, cp1, cp1, c1, s1);
    if (!(cp1 > 1e-9)) {
        return {1.0 / (sl * sl), 0.0, 0.0, scale_a * scale_a, 0.0, 1.0};
    }
    double h = std::atan2(x.b, a1);
    h = h < 0.0 ? h + 2.0 * kPi : h;
    const double angle = (h / kDegree - 275.0) / 25.0;
    const double d_theta = 30.0 * kDegree * std::exp(-angle * angle);
    const double cp7 = seventh(cp1);
    const double rt = -std::sin(2.0 * d_theta) * 2.0 * std::sqrt(cp7 / (cp7 + k25To7));
    // The chroma and hue terms per unit of da and db.
    const double ua = scale_a * c1 / sc;
    const double ub = s1 / sc;
    const double wa = -scale_a * s1 / sh;
    const double wb = c1 / sh;
    return {1.0 / (sl * sl),
            0.0,
            0.0,
            ua * ua + wa * wa + rt * ua * wa,
            ua * ub + wa * wb + 0.5 * rt * (ua * wb + wa * ub),
            ub * ub + wb * wb + rt * ub * wb};
}

// Bounds on ciede2000(x, y) for loops that need only know on which side of
// a value it falls.  It is at least its lightness term, |dL| / SL: the
// rotation term takes at most sin 60 times twice the product of the chroma
// and hue terms, which is less than the sum of their squares.  Its square is
// at most dL^2 + (1 + sin 60) (2.25 da^2 + db^2): every weight is at least
// 1, a' is at most 1.5 a, and the chroma and hue terms' squares add up to
// at most the squared distance in a', b.
inline double ciede2000_lightness_term(const Lab &x, const Lab &y) {
    const double mean_l = 0.5 * (x.L + y.L);
    const double l50 = (mean_l - 50.0) * (mean_l - 50.0);
    return std::abs(y.L - x.L) / (1.0 + 0.015 * l50 / std::sqrt(20.0 + l50));
}

inline double ciede2000_squared_ceiling(const Lab &x, const Lab &y) {
    const double dl = y.L - x.L;
    const double da = y.a - x.a;
    const double db = y.b - x.b;
    return dl * dl + 1.8661 * (2.25 * da * da + db * db);
}

// Bounds on ciede2000(x, y) that tell on which side of a value it falls
// wherever the rotation term's angle cannot tip it.  Every term is taken as ciede2000() takes
// it but for three: the hue difference comes from the cross and dot products
// of (a', b'), the mean hue's cosine and sine (for T) from the sum of their
// unit vectors, and |R_T| is bounded by R_C sin 60 degrees, or by R_C 2e-4
// more than 75 degrees of hue from 275, where exp(-9) makes it that small.
// So no trigonometric function is called.  At exactly opposite hues, where
// the mean hue is a matter of rounding, they tell nothing.
struct Ciede2000Range {
    // The squares of the bounds, widened far beyond rounding.
    double low_squared = 0.0;
    double high_squared = std::numeric_limits<double>::infinity();
    bool surely_at_least(double bound) const { return low_squared > bound * bound; }
    bool surely_below(double bound) const { return high_squared < bound * bound; }
};

inline Ciede2000Range ciede2000_range(const Lab &x, const Lab &y) {
    using namespace ciede2000_parts;
    const auto [a1, a2, cp1, cp2] = primed(x, y);
    // (2 sqrt(C1 C2) sin(dh / 2))^2 = 2 (C1 C2 - dot) = 2 cross^2 / (C1 C2 + dot).
    double dh_squared = 0.0;
    double c1 = 1.0;
    double s1 = 0.0;
    if (cp1 * cp2 != 0.0) {
        const double product = cp1 * cp2;
        const double cross = a1 * y.b - x.b * a2;
        const double dot = a1 * a2 + x.b * y.b;
        dh_squared = dot > 0.0 ? 2.0 * cross * cross / (product + dot) : 2.0 * (product - dot);
        const double sum_a = a1 / cp1 + a2 / cp2;
        const double sum_b = x.b / cp1 + y.b / cp2;
        const double length = std::sqrt(sum_a * sum_a + sum_b * sum_b);
        if ((cross == 0.0 && dot < 0.0) || !(length > 1e-6)) {
            return {};
        }
        c1 = sum_a / length;
        s1 = sum_b / length;
    } else if (cp1 + cp2 != 0.0) {
        c1 = (cp1 != 0.0 ? a1 : a2) / (cp1 + cp2);
        s1 = (cp1 != 0.0 ? x.b : y.b) / (cp1 + cp2);
    }
    const auto [sl, sc, sh] = weights(x, y, cp1, cp2, c1, s1);
    const double mean_cp = 0.5 * (cp1 + cp2);
    const double mean_cp7 = seventh(mean_cp);
    const double toward_blue = c1 * std::cos(275.0 * kDegree) + s1 * std::sin(275.0 * kDegree);
    const double rotation = 2.0 * std::sqrt(mean_cp7 / (mean_cp7 + k25To7)) *
                            (toward_blue < std::cos(75.0 * kDegree) ? 2e-4 : std::sin(60.0 * kDegree));
    const double lt = (y.L - x.L) / sl;
    const double ct = (cp2 - cp1) / sc;
    const double ht_squared = dh_squared / (sh * sh);
    const double base = lt * lt + ct * ct + ht_squared;
    const double slack = rotation * std::abs(ct) * std::sqrt(ht_squared);
    return {(base - slack) * (1.0 - 1e-9) - 1e-12, (base + slack) * (1.0 + 1e-9) + 1e-12};
}

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_CIEDE2000_H
