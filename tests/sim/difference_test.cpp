// CIELAB and CIEDE2000 through Little CMS: Sharma, Wu & Dalal's published
// pairs, and sRGB colours against the formulas for D65.
#include <gtest/gtest.h>
#include <tintwarden/sim/difference.h>

#include <cmath>
#include <random>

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
