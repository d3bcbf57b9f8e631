// The sRGB transfer: the tables against the formulas, and encode8's
// table against the rounded formula at every step between two bytes.
#include <gtest/gtest.h>
#include <tintwarden/sim/srgb.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "oracle.h"

namespace {

using namespace tintwarden::sim;

TEST(Srgb, DecodeTablesMatchTheFormula) {
    for (unsigned v = 0; v < 256; ++v) {
        EXPECT_DOUBLE_EQ(decode8(static_cast<uint8_t>(v)), oracle::decode(v / 255.0)) << v;
    }
    for (unsigned v = 0; v < 65536; ++v) {
        ASSERT_DOUBLE_EQ(decode16(static_cast<uint16_t>(v)), oracle::decode(v / 65535.0)) << v;
    }
}

TEST(Srgb, EveryValueSurvivesDecodeAndEncode) {
    for (unsigned v = 0; v < 256; ++v) {
        EXPECT_EQ(encode8(decode8(static_cast<uint8_t>(v))), v);
    }
    for (unsigned v = 0; v < 65536; ++v) {
        ASSERT_EQ(encode16(decode16(static_cast<uint16_t>(v))), v);
    }
}

// The least double in [0, 1] that the oracle encodes to byte or more.
double oracle_step(unsigned byte) {
    uint64_t below = 0;
    uint64_t at_or_above = std::bit_cast<uint64_t>(1.0);
    while (at_or_above - below > 1) {
        const uint64_t middle = below + (at_or_above - below) / 2;
        (oracle::encode8(std::bit_cast<double>(middle)) >= byte ? at_or_above : below) = middle;
    }
    return std::bit_cast<double>(at_or_above);
}

// encode8 is a step function; it equals the formula everywhere when every
// step sits at the same double as the formula's.
TEST(Srgb, Encode8StepsWhereTheRoundedFormulaSteps) {
    for (unsigned byte = 1; byte < 256; ++byte) {
        const double step = oracle_step(byte);
        EXPECT_EQ(encode8(step), byte) << step;
        EXPECT_EQ(encode8(std::nextafter(step, 0.0)), byte - 1) << step;
    }
}

TEST(Srgb, Encode8MatchesTheFormulaOnBucketEdgesAndRandomValues) {
    for (unsigned i = 0; i <= 4096; ++i) {
        const double edge = i / 4096.0;
        for (const double l : {std::nextafter(edge, -1.0), edge, std::nextafter(edge, 2.0)}) {
            ASSERT_EQ(encode8(l), oracle::encode8(l)) << l;
        }
    }
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937_64 random(2005);
    std::uniform_real_distribution<double> around_unit(-0.1, 1.1);
    for (int i = 0; i < 1000000; ++i) {
        const double l = around_unit(random);
        ASSERT_EQ(encode8(l), oracle::encode8(l)) << l;
    }
}

TEST(Srgb, EncodeClampsOutOfRangeAndNotANumber) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double l;
        uint8_t byte;
        uint16_t sample;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {-inf, 0, 0},
        {-1e-300, 0, 0},
        {-0.0, 0, 0},
        {std::numeric_limits<double>::denorm_min(), 0, 0},
        {1.0, 255, 65535},
        {std::nextafter(1.0, 0.0), 255, 65535},
        {1.5, 255, 65535},
        {inf, 255, 65535},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encode8(c.l), c.byte) << c.l;
        EXPECT_EQ(encode16(c.l), c.sample) << c.l;
        EXPECT_EQ(encode(LinearRgb{c.l, c.l, c.l}), (Rgb8{c.byte, c.byte, c.byte})) << c.l;
    }
}

}  // namespace
