// Palettes: bins of 4 bits a channel, their means and weights, transparent
// pixels, 16-bit rows, the 64 most frequent bins and the order of ties.
#include <gtest/gtest.h>
#include <tintwarden/sim/palette.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace tintwarden::sim;

std::vector<uint8_t> rgb8_row(const std::vector<Rgb8> &colors) {
    std::vector<uint8_t> row;
    for (const Rgb8 c : colors) {
        row.insert(row.end(), {c.r, c.g, c.b});
    }
    return row;
}

std::vector<uint8_t> rgba_row(const std::vector<std::array<uint16_t, 4>> &pixels, bool sixteen) {
    std::vector<uint8_t> row;
    for (const auto &p : pixels) {
        for (const uint16_t v : p) {
            if (sixteen) {
                uint8_t bytes[2];
                std::memcpy(bytes, &v, 2);
                row.insert(row.end(), bytes, bytes + 2);
            } else {
                row.push_back(static_cast<uint8_t>(v));
            }
        }
    }
    return row;
}

std::vector<PaletteColor> palette_of_row(const std::vector<uint8_t> &row, PixelLayout layout) {
    PaletteBuilder builder;
    builder.add_row(row.data(), row.size() / pixel_bytes(layout), layout);
    return builder.palette();
}

void expect_palette(const std::vector<PaletteColor> &palette, const std::vector<PaletteColor> &expected) {
    ASSERT_EQ(palette.size(), expected.size());
    for (size_t i = 0; i < palette.size(); ++i) {
        EXPECT_EQ(palette[i].color, expected[i].color) << i << ": " << int{palette[i].color.r} << ","
                                                       << int{palette[i].color.g} << "," << int{palette[i].color.b};
        EXPECT_DOUBLE_EQ(palette[i].weight, expected[i].weight) << i;
        EXPECT_EQ(palette[i].pixels, expected[i].pixels) << i;
    }
}

TEST(Palette, BinsByTopBitsAndTakesEachBinsMean) {
    // Bin (0, 1, 1): (10, 20, 30) three times and (13, 21, 31) once, mean
    // (10.75, 20.25, 30.25).  Bin (15, 0, 0): 240 and 241, mean 240.5, halves
    // up.  One pixel of bin (0, 1, 2) differs from the first only in blue's
    // top bits.
    const std::vector<uint8_t> row = rgb8_row({{10, 20, 30}, {240, 0, 0}, {10, 20, 30}, {13, 21, 31}, {10, 20, 32},
                                               {241, 1, 15}, {10, 20, 30}});
    expect_palette(palette_of_row(row, PixelLayout::rgb8), {{{11, 20, 30}, 4.0 / 7, 4},
                                                            {{241, 1, 8}, 2.0 / 7, 2},
                                                            {{10, 20, 32}, 1.0 / 7, 1}});
}

TEST(Palette, TransparentPixelsAreNotCounted) {
    for (const bool sixteen : {false, true}) {
        const uint16_t opaque = sixteen ? 65535 : 255;
        const uint16_t scale = sixteen ? 257 : 1;
        const std::vector<uint8_t> row = rgba_row({{uint16_t(200 * scale), 0, 0, 0},
                                                   {0, uint16_t(200 * scale), 0, 1},
                                                   {0, uint16_t(200 * scale), 0, opaque},
                                                   {0, 0, uint16_t(200 * scale), 0}},
                                                  sixteen);
        PaletteBuilder builder;
        builder.add_row(row.data(), 4, sixteen ? PixelLayout::rgba16 : PixelLayout::rgba8);
        EXPECT_EQ(builder.counted(), 2U);
        expect_palette(builder.palette(), {{{0, 200, 0}, 1.0, 2}});
    }
    const std::vector<uint8_t> clear = rgba_row({{1, 2, 3, 0}, {4, 5, 6, 0}}, false);
    EXPECT_TRUE(palette_of_row(clear, PixelLayout::rgba8).empty());
    EXPECT_TRUE(PaletteBuilder().palette().empty());
}

TEST(Palette, SixteenBitRowsGiveTheEightBitPaletteOfTheirValues) {
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(64);
    std::vector<uint8_t> eight(size_t{3} * 5000);
    std::generate(eight.begin(), eight.end(), [&] { return static_cast<uint8_t>(random() % 96 + 80); });  // about 100 bins
    std::vector<uint8_t> sixteen(eight.size() * 2);
    for (size_t i = 0; i < eight.size(); ++i) {
        const uint16_t v = static_cast<uint16_t>(eight[i] * 257);
        std::memcpy(&sixteen[i * 2], &v, 2);
    }
    expect_palette(palette_of_row(sixteen, PixelLayout::rgb16), palette_of_row(eight, PixelLayout::rgb8));
}

// A 16-bit bin's mean is taken at 16 bits: 25600 and 25857 are 100 and
// 101 at 8 bits, whose mean 100.5 would round to 101, but their own mean
// 25728.5 is 100.1.
TEST(Palette, SixteenBitMeansAreTakenAtSixteenBits) {
    const std::vector<uint8_t> row = rgba_row({{25600, 0, 0, 65535}, {25857, 0, 0, 65535}}, true);
    expect_palette(palette_of_row(row, PixelLayout::rgba16), {{{100, 0, 0}, 1.0, 2}});
}

TEST(Palette, KeepsTheSixtyFourMostFrequentBinsWeighedOverAllPixels) {
    // Bin i of 100 holds i + 1 pixels: bins 99 down to 36 are kept.
    std::vector<Rgb8> colors;
    for (unsigned bin = 0; bin < 100; ++bin) {
        const Rgb8 c{uint8_t((bin % 16) * 16 + 5), uint8_t((bin / 16) * 16 + 5), 77};
        colors.insert(colors.end(), bin + 1, c);
    }
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::shuffle(colors.begin(), colors.end(), std::mt19937(7));
    const std::vector<uint8_t> row = rgb8_row(colors);
    PaletteBuilder builder;
    // In rows of 13 pixels and a remainder: counting streams.
    for (size_t x = 0; x < colors.size(); x += 13) {
        builder.add_row(row.data() + x * 3, std::min<size_t>(13, colors.size() - x), PixelLayout::rgb8);
    }
    const std::vector<PaletteColor> palette = builder.palette();
    ASSERT_EQ(palette.size(), kPaletteSize);
    const double total = 100.0 * 101 / 2;
    double weights = 0;
    for (size_t i = 0; i < palette.size(); ++i) {
        const unsigned bin = 99 - static_cast<unsigned>(i);
        EXPECT_EQ(palette[i].color, (Rgb8{uint8_t((bin % 16) * 16 + 5), uint8_t((bin / 16) * 16 + 5), 77})) << i;
        EXPECT_EQ(palette[i].pixels, bin + 1U);
        EXPECT_DOUBLE_EQ(palette[i].weight, (bin + 1) / total);
        weights += palette[i].weight;
    }
    EXPECT_LT(weights, 1.0);
    EXPECT_EQ(builder.palette(3).size(), 3U);
}

TEST(Palette, EqualCountsComeInBinOrderWhateverThePixelOrder) {
    const std::vector<Rgb8> colors{{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {0, 0, 5}, {0, 250, 0}, {250, 0, 0}};
    std::vector<Rgb8> reversed(colors.rbegin(), colors.rend());
    const std::vector<PaletteColor> expected{{{0, 250, 0}, 2.0 / 6, 2},
                                             {{250, 0, 0}, 2.0 / 6, 2},
                                             {{0, 0, 5}, 1.0 / 6, 1},
                                             {{0, 0, 250}, 1.0 / 6, 1}};
    expect_palette(palette_of_row(rgb8_row(colors), PixelLayout::rgb8), expected);
    expect_palette(palette_of_row(rgb8_row(reversed), PixelLayout::rgb8), expected);
}

TEST(Palette, ListedColoursWeighOneEachInTheirFirstOrder) {
    const std::vector<Rgb8> listed{{9, 9, 9}, {200, 0, 0}, {9, 9, 9}, {9, 9, 10}, {9, 9, 9}};
    expect_palette(palette_of(listed), {{{9, 9, 9}, 1.0, 3}, {{200, 0, 0}, 1.0, 1}, {{9, 9, 10}, 1.0, 1}});
    EXPECT_TRUE(palette_of({}).empty());
}

}  // namespace
