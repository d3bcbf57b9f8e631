#include "local_forms.h"

#include "adapt_space.h"
#include "ciede2000.h"

#include <algorithm>
#include <cmath>

namespace tintwarden::sim::adapting {

namespace {

Matrix3 full(const Symmetric &s) { return {{{s[0], s[1], s[2]}, {s[1], s[3], s[4]}, {s[2], s[4], s[5]}}}; }

}  // namespace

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

}  // namespace tintwarden::sim::adapting
