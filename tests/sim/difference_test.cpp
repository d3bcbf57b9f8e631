// CIELAB and CIEDE2000 through Little CMS: Sharma, Wu & Dalal's published
// pairs, and sRGB colours against the formulas for D65.
#include <gtest/gtest.h>
#include <tintwarden/sim/difference.h>

#include <array>
#include <cmath>
#include <vector>
#include <random>

#include "ciede2000.h"
#include "oracle.h"
#include "sharma_2005.h"

namespace {

using namespace tintwarden::sim;

TEST(Difference, AgreesWithSharmaWuDalalToFourDecimals) {
    for (const sharma_2005::Pair &pair : sharma_2005::kPairs) {
        const Lab first{pair.lab1[0], pair.lab1[1], pair.lab1[2]};
        const Lab second{pair.lab2[0], pair.lab2[1], pair.lab2[2]};
        // Rounded to four decimals, as published; either order.
        EXPECT_NEAR(delta_e2000(first, second), pair.delta_e, 0.5e-4) << pair.lab1[0] << " " << pair.lab1[1];
        EXPECT_NEAR(delta_e2000(second, first), pair.delta_e, 0.5e-4) << pair.lab1[0] << " " << pair.lab1[1];
        // The oracle the sRGB pairs below are checked against, too.
        EXPECT_NEAR(oracle::ciede2000({pair.lab1[0], pair.lab1[1], pair.lab1[2]}, {pair.lab2[0], pair.lab2[1], pair.lab2[2]}),
                    pair.delta_e, 0.5e-4);
    }
}

// The inline CIEDE2000 the adaptation uses, against Little CMS's over the
// published pairs and random ones: near and far, greys, opposite hues.
TEST(Difference, InlineCiede2000AgreesWithLittleCms) {
    for (const sharma_2005::Pair &pair : sharma_2005::kPairs) {
        const Lab first{pair.lab1[0], pair.lab1[1], pair.lab1[2]};
        const Lab second{pair.lab2[0], pair.lab2[1], pair.lab2[2]};
        EXPECT_NEAR(ciede2000(first, second), delta_e2000(first, second), 1e-9);
    }
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(2000);
    std::uniform_real_distribution<double> lightness(0.0, 100.0);
    std::uniform_real_distribution<double> axis(-128.0, 128.0);
    std::uniform_real_distribution<double> nudge(-3.0, 3.0);
    for (int trial = 0; trial < 200000; ++trial) {
        Lab x{lightness(random), axis(random), axis(random)};
        Lab y{lightness(random), axis(random), axis(random)};
        if (trial % 3 == 0) {
            y = {x.L + nudge(random), x.a + nudge(random), x.b + nudge(random)};
        } else if (trial % 3 == 1) {
            // Nearly opposite hues, either side: the mean hue wraps.  (At
            // exactly opposite hues the formula jumps, and rounding picks
            // the side.)
            const double turn = trial % 2 == 0 ? 1e-3 : -1e-3;
            y = {y.L, -(x.a * std::cos(turn) - x.b * std::sin(turn)), -(x.a * std::sin(turn) + x.b * std::cos(turn))};
        }
        if (trial % 11 == 0) {
            x.a = x.b = 0.0;
        }
        ASSERT_NEAR(ciede2000(x, y), delta_e2000(x, y), 1e-9) << x.L << " " << x.a << " " << x.b << " / " << y.L << " "
                                                              << y.a << " " << y.b;
    }
}

// The same over a lattice of CIELAB, every pair of points on it within a
// few steps of each other and each against far points, so that every hue
// pair, grey, near grey and exact opposite is met with small and large
// differences alike.
TEST(Difference, InlineCiede2000AgreesWithLittleCmsOverALattice) {
    std::vector<Lab> lattice;
    for (int l = 0; l <= 8; ++l) {
        for (int a = -16; a <= 16; ++a) {
            for (int b = -16; b <= 16; ++b) {
                lattice.push_back({12.5 * l, 7.5 * a, 7.5 * b});
            }
        }
    }
    const std::array<Lab, 5> offsets{Lab{0.0, 0.0, 0.0}, Lab{0.0, 0.3, -0.2}, Lab{0.5, 1e-6, 0.0},
                                     Lab{-2.0, 4.0, 3.0}, Lab{1.0, -0.001, 0.001}};
    for (size_t i = 0; i < lattice.size(); ++i) {
        const Lab &x = lattice[i];
        for (const Lab &offset : offsets) {
            const Lab near{x.L + offset.L, x.a + offset.a, x.b + offset.b};
            ASSERT_NEAR(ciede2000(x, near), delta_e2000(x, near), 1e-9) << x.L << " " << x.a << " " << x.b;
            ASSERT_NEAR(ciede2000(near, x), delta_e2000(near, x), 1e-9) << x.L << " " << x.a << " " << x.b;
        }
        for (size_t j = i % 37; j < lattice.size(); j += 37) {
            const Lab &y = lattice[j];
            // At exactly opposite hues the mean hue jumps by half a turn,
            // and where the hues mirror each other about +a it jumps from
            // 0 to 360 degrees (which the rotation term tells apart): at
            // both, Little CMS's rounding of the two angles picks the side.
            // Only on the axes are the opposite angles exact.
            const bool opposite = x.a * y.b == x.b * y.a && x.a * y.a + x.b * y.b < 0.0;
            const bool mirrored = x.a > 0.0 && y.a > 0.0 && x.b != 0.0 && x.a * y.b == -x.b * y.a;
            if ((opposite && x.a != 0.0 && x.b != 0.0) || mirrored) {
                continue;
            }
            ASSERT_NEAR(ciede2000(x, y), delta_e2000(x, y), 1e-9)
                << x.L << " " << x.a << " " << x.b << " / " << y.L << " " << y.a << " " << y.b;
        }
    }
}

// The bounds that spare the adaptation CIEDE2000 where they settle a
// comparison, over random pairs near and far, greys, opposite hues and
// saturated blues (where the rotation term is largest): never on the wrong
// side of it, and the lower one met when only lightness differs.
TEST(Difference, Ciede2000BoundsHoldOnEitherSide) {
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(2005);
    std::uniform_real_distribution<double> lightness(0.0, 100.0);
    std::uniform_real_distribution<double> axis(-128.0, 128.0);
    std::uniform_real_distribution<double> nudge(-3.0, 3.0);
    std::uniform_real_distribution<double> blue_hue(235.0, 315.0);
    std::uniform_real_distribution<double> chroma(0.0, 120.0);
    const auto blue = [&] {
        const double h = blue_hue(random) * M_PI / 180.0;
        const double c = chroma(random);
        return Lab{lightness(random), c * std::cos(h), c * std::sin(h)};
    };
    int told = 0;
    int far = 0;
    for (int trial = 0; trial < 300000; ++trial) {
        Lab x{lightness(random), axis(random), axis(random)};
        Lab y{lightness(random), axis(random), axis(random)};
        switch (trial % 5) {
        case 0:
            y = {x.L + nudge(random), x.a + nudge(random), x.b + nudge(random)};
            break;
        case 1:
            y = {y.L, -x.a, -x.b};
            break;
        case 2:
            x = blue();
            y = blue();
            break;
        case 3:
            y = {y.L, x.a, x.b};
            ASSERT_NEAR(ciede2000_lightness_term(x, y), ciede2000(x, y), 1e-12);
            break;
        default:
            break;
        }
        if (trial % 7 == 0) {
            x.a = x.b = 0.0;
        }
        const double difference = ciede2000(x, y);
        // The side of a bound, told without the rotation angle: never the
        // wrong one, for bounds just either side of the difference and far
        // from it, and told for most of the far ones (not for all: for
        // saturated blues the rotation term leaves much room).
        for (const double bound : {difference * (1.0 - 1e-6), difference * (1.0 + 1e-6), 0.8 * difference, 1.25 * difference, 10.0}) {
            const Ciede2000Range range = ciede2000_range(x, y);
            ASSERT_FALSE(range.surely_at_least(bound) && difference < bound)
                << bound << ": " << x.L << " " << x.a << " " << x.b << " / " << y.L << " " << y.a << " " << y.b;
            ASSERT_FALSE(range.surely_below(bound) && difference >= bound)
                << bound << ": " << x.L << " " << x.a << " " << x.b << " / " << y.L << " " << y.a << " " << y.b;
            const bool told_side = range.surely_at_least(bound) || range.surely_below(bound);
            told += told_side && std::abs(bound - difference) > 0.1 * difference;
            far += std::abs(bound - difference) > 0.1 * difference;
        }
        ASSERT_LE(ciede2000_lightness_term(x, y), difference * (1.0 + 1e-12))
            << x.L << " " << x.a << " " << x.b << " / " << y.L << " " << y.a << " " << y.b;
        ASSERT_LE(difference * difference, ciede2000_squared_ceiling(x, y) * (1.0 + 1e-12))
            << x.L << " " << x.a << " " << x.b << " / " << y.L << " " << y.a << " " << y.b;
    }
    EXPECT_GT(told, 0.75 * far);
}

TEST(Difference, LocalFormAgreesWithTheOracleForSmallSteps) {
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(2000);
    std::uniform_real_distribution<double> lightness(1.0, 99.0);
    std::uniform_real_distribution<double> axis(-110.0, 110.0);
    std::uniform_real_distribution<double> step(-1e-4, 1e-4);
    for (int trial = 0; trial < 100000; ++trial) {
        Lab x{lightness(random), axis(random), axis(random)};
        // Greys, colours on the b axis (a = 0) and near-greys, where a'
        // scales a by 1.5.
        switch (trial % 4) {
        case 0:
            x.a = x.b = 0.0;
            break;
        case 1:
            x.a = 0.0;
            break;
        case 2:
            x.a *= 0.01;
            x.b *= 0.01;
            break;
        default:
            break;
        }
        const std::array<double, 6> q = ciede2000_form(x);
        const double dl = step(random), da = step(random), db = step(random);
        const double form = std::sqrt(q[0] * dl * dl + q[3] * da * da + q[5] * db * db +
                                      2.0 * (q[1] * dl * da + q[2] * dl * db + q[4] * da * db));
        const double exact = oracle::ciede2000({x.L, x.a, x.b}, {x.L + dl, x.a + da, x.b + db});
        ASSERT_NEAR(form, exact, 1e-4 * exact) << x.L << " " << x.a << " " << x.b;
    }
}

oracle::Lab oracle_lab(Rgb8 c) { return oracle::lab(c.r, c.g, c.b); }

// D65, not the D50 of the ICC connection space: for saturated colours the
// two differ by several units of a and b.
TEST(Difference, LabIsRelativeToD65) {
    const std::optional<ColorDifference> difference = ColorDifference::create();
    ASSERT_TRUE(difference);
    const Rgb8 colors[] = {{0, 0, 0}, {255, 255, 255}, {119, 119, 119}, {255, 0, 0}, {0, 255, 0},
                           {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {167, 102, 0}};
    for (const Rgb8 c : colors) {
        const Lab lab = difference->lab(c);
        const oracle::Lab expected = oracle_lab(c);
        EXPECT_NEAR(lab.L, expected.L, 0.05) << int{c.r} << "," << int{c.g} << "," << int{c.b};
        EXPECT_NEAR(lab.a, expected.a, 0.1) << int{c.r} << "," << int{c.g} << "," << int{c.b};
        EXPECT_NEAR(lab.b, expected.b, 0.1) << int{c.r} << "," << int{c.g} << "," << int{c.b};
    }
    const Lab white = difference->lab({255, 255, 255});
    EXPECT_NEAR(white.L, 100, 1e-3);
    EXPECT_NEAR(white.a, 0, 1e-3);
    EXPECT_NEAR(white.b, 0, 1e-3);
}

TEST(Difference, SrgbPairsAgreeWithTheFormulas) {
    const std::optional<ColorDifference> difference = ColorDifference::create();
    ASSERT_TRUE(difference);
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(30);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto any = [&] { return Rgb8{uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random))}; };
    for (int i = 0; i < 2000; ++i) {
        const Rgb8 x = any();
        // Near pairs as well as far ones.
        const Rgb8 y = i % 2 ? any() : Rgb8{uint8_t(x.r ^ 3), uint8_t(x.g ^ 1), x.b};
        EXPECT_NEAR(difference->delta_e(x, y), oracle::ciede2000(oracle_lab(x), oracle_lab(y)), 0.25)
            << int{x.r} << "," << int{x.g} << "," << int{x.b} << " and " << int{y.r} << "," << int{y.g} << "," << int{y.b};
        EXPECT_EQ(difference->delta_e(x, x), 0.0);
    }
}

}  // namespace
