/*
 * Decodes sRGB to linear light, takes it through XYZ to Lab and measures how far two Lab colours
 * lie apart; encode goes the other way, from linear light back to sRGB. delta_e runs the whole
 * chain from bytes. Every function depends on its arguments alone, so calls may come in any order.
 */
#include "oracle.h"

#include <cmath>
#include <numbers>

namespace oracle {

double decode(double v) { return v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double encode(double l) {
    // NaN would pass every comparison below and reach encode8, whose cast to a byte is undefined
    // for it.
    if (std::isnan(l) || l <= 0) {
        return 0;
    }
    if (l >= 1) {
        return 1;
    }
    return l < 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

double encode8_unrounded(double l) { return 255 * encode(l); }

// The clamp in encode keeps the cast within 0 to 255: 0.5 encodes to about 187.5 and rounds to
// 188.
uint8_t encode8(double l) { return static_cast<uint8_t>(std::round(encode8_unrounded(l))); }

namespace {

double degrees(double radians) { return radians * 180 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180; }

double f(double t) {
    constexpr double delta = 6.0 / 29.0;
    // Both branches give 6/29 at delta cubed, so the curve has no jump; f(0) = 4/29 makes L of
    // black 0.
    return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

}  // namespace

Lab lab(uint8_t r8, uint8_t g8, uint8_t b8) { return lab({r8 / 255.0, g8 / 255.0, b8 / 255.0}); }

Lab lab(const std::array<double, 3> &rgb) {
    const double r = decode(rgb[0]), g = decode(rgb[1]), b = decode(rgb[2]);
    const double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    // Row sums of the matrix, so that equal channels give ratios that agree and a and b of about
    // 0.
    const double xn = 0.4124 + 0.3576 + 0.1805, yn = 0.2126 + 0.7152 + 0.0722, zn = 0.0193 + 0.1192 + 0.9505;
    const double fx = f(x / xn), fy = f(y / yn), fz = f(z / zn);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double ciede2000(const Lab &x, const Lab &y) {
    const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
    const double c_mean7 = std::pow((c1 + c2) / 2, 7);
    const double g = 0.5 * (1 - std::sqrt(c_mean7 / (c_mean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
    const double cp1 = std::hypot(a1, x.b), cp2 = std::hypot(a2, y.b);
    const auto hue = [](double b, double a) {
        if (a == 0 && b == 0) {
            return 0.0;
        }
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);

    const double dl = y.L - x.L;
    const double dc = cp2 - cp1;
    double dh = 0;
    // A grey has no hue, so no hue difference counts. Otherwise the shorter way round is taken:
    // 350 to 10 is -340, then 20.
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        if (dh > 180) {
            dh -= 360;
        } else if (dh < -180) {
            dh += 360;
        }
    }
    const double d_big_h = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));

    const double l_mean = (x.L + y.L) / 2;
    const double cp_mean = (cp1 + cp2) / 2;
    // With a grey, whose hue is 0, the sum is already the other colour's hue.
    double h_mean = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(h1 - h2) <= 180) {
            h_mean = (h1 + h2) / 2;
        } else if (h1 + h2 < 360) {
            h_mean = (h1 + h2 + 360) / 2;
        } else {
            // 350 and 10 sum to 360 and average to 0, not 180.
            h_mean = (h1 + h2 - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * std::cos(radians(h_mean - 30)) + 0.24 * std::cos(radians(2 * h_mean)) +
                     0.32 * std::cos(radians(3 * h_mean + 6)) - 0.20 * std::cos(radians(4 * h_mean - 63));
    const double d_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double cp_mean7 = std::pow(cp_mean, 7);
    const double rc = 2 * std::sqrt(cp_mean7 / (cp_mean7 + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * (l_mean - 50) * (l_mean - 50) / std::sqrt(20 + (l_mean - 50) * (l_mean - 50));
    const double sc = 1 + 0.045 * cp_mean;
    const double sh = 1 + 0.015 * cp_mean * t;
    const double rt = -std::sin(radians(2 * d_theta)) * rc;
    const double tl = dl / sl, tc = dc / sc, th = d_big_h / sh;
    // rt lies between -1.74 and 0, too small for its product to outweigh the squares, so the
    // root's argument does not go negative.
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

double delta_e(const std::array<uint8_t, 3> &x, const std::array<uint8_t, 3> &y) {
    return ciede2000(lab(x[0], x[1], x[2]), lab(y[0], y[1], y[2]));
}

}  // namespace oracle
