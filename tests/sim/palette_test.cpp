// Significant colours: charts drawn with anti-aliasing give back exactly
// the colours drawn, a photo-like image loses its specks, bins of 5 bits
// and their means, transparent pixels, 16-bit rows, and bounded memory.
#include <gtest/gtest.h>
#include <tintwarden/sim/palette.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "allocations.h"
#include "canvas.h"
#include "oracle.h"

namespace {

using namespace tintwarden::sim;
using canvas::Canvas;
using canvas::Point;

double oracle_delta_e(Rgb8 x, Rgb8 y) { return oracle::delta_e({x.r, x.g, x.b}, {y.r, y.g, y.b}); }

std::string hex(Rgb8 c) {
    char text[8];
    (void)snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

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

// Nothing merged, nothing left out: each bin is a colour, up to 64.
constexpr PaletteSettings kEveryBin{0.0, 0.0, 0.0, 64};

// A quarter of the default share: blends with enough pixels to count,
// but for their being blends.
constexpr PaletteSettings kQuarterShare{5.0, 0.0005, 3.0, 64};
constexpr PaletteSettings kQuarterShareBlendsKept{5.0, 0.0005, 0.0, 64};

class Palettes : public ::testing::Test {
protected:
    std::vector<PaletteColor> colors_of(const Canvas &image, const PaletteSettings &settings = {}) const {
        PaletteBuilder builder;
        for (int y = 0; y < image.height(); ++y) {
            builder.add_row(image.row(y).data(), static_cast<size_t>(image.width()), PixelLayout::rgb8);
        }
        return builder.significant_colors(difference, settings);
    }

    std::vector<PaletteColor> colors_of_row(const std::vector<uint8_t> &row, PixelLayout layout,
                                            const PaletteSettings &settings = kEveryBin) const {
        PaletteBuilder builder;
        builder.add_row(row.data(), row.size() / pixel_bytes(layout), layout);
        return builder.significant_colors(difference, settings);
    }

    // Every colour found lies within CIEDE2000 2 of exactly one colour
    // drawn, and every colour drawn is found once.
    static void expect_drawn_colors(const std::vector<PaletteColor> &found, const std::vector<Rgb8> &drawn) {
        std::string listing;
        for (const PaletteColor &c : found) {
            listing += " " + hex(c.color) + " (" + std::to_string(*c.share * 100) + "%)";
        }
        std::vector<int> times_found(drawn.size(), 0);
        for (const PaletteColor &c : found) {
            size_t matches = 0;
            for (size_t d = 0; d < drawn.size(); ++d) {
                if (oracle_delta_e(c.color, drawn[d]) <= 2.0) {
                    ++times_found[d];
                    ++matches;
                }
            }
            EXPECT_EQ(matches, 1U) << hex(c.color) << " among" << listing;
        }
        for (size_t d = 0; d < drawn.size(); ++d) {
            EXPECT_EQ(times_found[d], 1) << hex(drawn[d]) << " among" << listing;
        }
    }

    void expect_blends_left_out(const Canvas &chart, const std::vector<Rgb8> &drawn) const {
        expect_drawn_colors(colors_of(chart, kQuarterShare), drawn);
        EXPECT_GE(colors_of(chart, kQuarterShareBlendsKept).size(), drawn.size() + 2);
    }

    const ColorDifference difference = *ColorDifference::create();
};

constexpr Rgb8 kBackground{250, 250, 250};
constexpr Rgb8 kGrid{221, 221, 221};
constexpr Rgb8 kText{51, 51, 51};
constexpr Rgb8 kSeries[] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44}, {214, 39, 40}};

// Axes, a title and tick labels of glyph-sized blocks at fractional
// places, so that their edges blend, over a crisp grid.
Canvas chart_frame(int width, int height, bool vertical_grid) {
    Canvas chart(width, height, kBackground);
    for (int y = 40; y < height - 30; y += 40) {
        chart.fill_pixels(50, y, width - 10, y + 1, kGrid);
    }
    for (int x = 50; vertical_grid && x < width - 10; x += 60) {
        chart.fill_pixels(x, 20, x + 1, height - 30, kGrid);
    }
    chart.fill_rectangle(48.5, 20, 50.5, height - 28.5, kText);
    chart.fill_rectangle(48.5, height - 30.5, width - 10, height - 28.5, kText);
    for (int glyph = 0; glyph < 14; ++glyph) {
        chart.fill_rectangle(140.3 + glyph * 9.1, 4.6, 146.8 + glyph * 9.1, 15.2, kText);
    }
    for (int label = 0; 72 + label * 60 < width; ++label) {
        const double x = 52.7 + label * 60;
        chart.fill_rectangle(x, height - 22.4, x + 16.3, height - 14.1, kText);
    }
    return chart;
}

TEST_F(Palettes, AnAntiAliasedLineChartGivesTheColoursDrawnAndNoBlend) {
    Canvas chart = chart_frame(480, 320, true);
    for (int s = 0; s < 4; ++s) {
        std::vector<Point> line;
        for (int step = 0; step <= 12; ++step) {
            const double x = 52 + step * 34.5;
            line.push_back({x, 60 + 45.0 * s + 30 * std::sin(step * 0.9 + s * 1.7)});
        }
        chart.stroke(line, 3.0, kSeries[static_cast<size_t>(s)]);
    }
    std::vector<Rgb8> drawn{kBackground, kGrid, kText};
    drawn.insert(drawn.end(), std::begin(kSeries), std::end(kSeries));
    const std::vector<PaletteColor> found = colors_of(chart);
    expect_drawn_colors(found, drawn);
    expect_blends_left_out(chart, drawn);
    // Nothing merged or blended is lost from the background's share; all
    // that is left out is blends and crossings.
    EXPECT_EQ(hex(found[0].color), hex(kBackground));
    const double total = std::accumulate(found.begin(), found.end(), 0.0,
                                         [](double sum, const PaletteColor &c) { return sum + *c.share; });
    EXPECT_GT(total, 0.9);
    EXPECT_LT(total, 1.0);
}

// The grid's grey lies on the segment from the background to the text,
// which covers more: it is kept as its pixels are no transitions.
TEST_F(Palettes, AnAntiAliasedBarChartGivesTheColoursDrawnAndNoBlend) {
    Canvas chart = chart_frame(480, 320, false);
    for (int label = 0; label < 3; ++label) {
        chart.fill_rectangle(60.4 + label * 120, 24.3, 100.9 + label * 120, 33.6, kText);
    }
    for (int group = 0; group < 6; ++group) {
        for (int s = 0; s < 3; ++s) {
            const double x0 = 62.35 + group * 68.7 + s * 19.4;
            chart.fill_rectangle(x0, 110.6 + 23.3 * ((group * 3 + s) % 7), x0 + 15.5, 290, kSeries[static_cast<size_t>(s)]);
        }
    }
    std::vector<Rgb8> drawn{kBackground, kGrid, kText};
    drawn.insert(drawn.end(), std::begin(kSeries), std::begin(kSeries) + 3);
    const std::vector<PaletteColor> found = colors_of(chart);
    expect_drawn_colors(found, drawn);
    expect_blends_left_out(chart, drawn);
    const auto pixels_near = [&](Rgb8 color) {
        const auto near = std::find_if(found.begin(), found.end(),
                                       [&](const PaletteColor &c) { return oracle_delta_e(c.color, color) <= 2.0; });
        return near == found.end() ? 0 : near->pixels;
    };
    EXPECT_LT(pixels_near(kGrid), pixels_near(kText));
}

// A photo-like image: smooth gradients with a little noise, and specks of
// colours found nowhere else, 4 to 9 pixels each, that no longer count.
TEST_F(Palettes, SpecksOfAPhotoDoNotCount) {
    Canvas photo(320, 240, {});
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(13);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            const auto noisy = [&](double v) {
                return static_cast<uint8_t>(std::clamp(v + static_cast<int>(random() % 7) - 3.0, 0.0, 255.0));
            };
            photo.at(x, y) = {noisy(60 + 120.0 * x / photo.width()), noisy(110 + 60.0 * y / photo.height()),
                              noisy(170 - 100.0 * x / photo.width())};
        }
    }
    const Rgb8 specks[] = {{255, 0, 255}, {255, 255, 0}, {0, 0, 0}, {255, 0, 0}};
    for (int i = 0; i < 12; ++i) {
        const int side = 2 + i % 2;
        photo.fill_pixels(20 + i * 24, 30 + i * 15, 20 + i * 24 + side, 30 + i * 15 + side, specks[i % 4]);
    }
    const std::vector<PaletteColor> found = colors_of(photo);
    ASSERT_FALSE(found.empty());
    for (const PaletteColor &c : found) {
        EXPECT_GE(*c.share, 0.002) << hex(c.color);
        for (const Rgb8 speck : specks) {
            EXPECT_GT(oracle_delta_e(c.color, speck), 10) << hex(c.color);
        }
    }
    // Every speck is a colour of its own when nothing is left out.
    const std::vector<PaletteColor> all = colors_of(photo, {5.0, 0.0, 3.0, 4096});
    for (const Rgb8 speck : specks) {
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const PaletteColor &c) { return c.color == speck; }))
            << hex(speck);
    }
}

TEST_F(Palettes, BinsHoldFiveBitsAChannelAndStandForTheirMean) {
    // Bin (1, 2, 3): (10, 20, 30) three times and (13, 21, 31) once, mean
    // (10.75, 20.25, 30.25).  Bin (30, 0, 0): 240 and 241, mean 240.5,
    // halves up.  (10, 20, 32) differs from the first only in blue's top
    // bits.
    const std::vector<uint8_t> row = rgb8_row({{10, 20, 30}, {240, 0, 0}, {10, 20, 30}, {13, 21, 31}, {10, 20, 32},
                                               {241, 1, 7}, {10, 20, 30}});
    const std::vector<PaletteColor> found = colors_of_row(row, PixelLayout::rgb8);
    ASSERT_EQ(found.size(), 3U);
    const PaletteColor expected[] = {{{11, 20, 30}, 4.0 / 7, 4}, {{241, 1, 4}, 2.0 / 7, 2}, {{10, 20, 32}, 1.0 / 7, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hex(found[i].color), hex(expected[i].color)) << i;
        EXPECT_DOUBLE_EQ(*found[i].share, *expected[i].share) << i;
        EXPECT_EQ(found[i].pixels, expected[i].pixels) << i;
    }
}

// Merging keeps the most frequent colour and adds the pixels of those
// within the radius; the share is then what decides.
TEST_F(Palettes, NearIdenticalColoursMergeAndRareOnesAreLeftOut) {
    // 60 of a blue, 30 of a blue 2.7 from it, 8 of a red and 2 of a
    // green, in that order: none of them lies between two others.
    std::vector<Rgb8> colors;
    colors.insert(colors.end(), 60, {40, 80, 200});
    colors.insert(colors.end(), 30, {40, 88, 200});
    colors.insert(colors.end(), 8, {200, 30, 30});
    colors.insert(colors.end(), 2, {30, 200, 30});
    ASSERT_NEAR(oracle_delta_e({40, 80, 200}, {40, 88, 200}), 2.7, 0.1);
    const std::vector<uint8_t> row = rgb8_row(colors);
    const std::vector<PaletteColor> found = colors_of_row(row, PixelLayout::rgb8, {5.0, 0.05, 3.0, 64});
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(hex(found[0].color), "#2850c8");
    EXPECT_EQ(found[0].pixels, 90U);
    EXPECT_DOUBLE_EQ(*found[0].share, 0.9);
    EXPECT_EQ(hex(found[1].color), "#c81e1e");
    EXPECT_EQ(colors_of_row(row, PixelLayout::rgb8, {5.0, 0.01, 3.0, 64}).size(), 3U);
    EXPECT_EQ(colors_of_row(row, PixelLayout::rgb8, {1.0, 0.0, 3.0, 64}).size(), 4U);
    EXPECT_EQ(colors_of_row(row, PixelLayout::rgb8, {1.0, 0.0, 3.0, 2}).size(), 2U);
}

TEST_F(Palettes, TransparentPixelsAreNotCounted) {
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
        const std::vector<PaletteColor> found = builder.significant_colors(difference);
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(hex(found[0].color), "#00c800");
        EXPECT_EQ(*found[0].share, 1.0);
    }
    const std::vector<uint8_t> clear = rgba_row({{1, 2, 3, 0}, {4, 5, 6, 0}}, false);
    EXPECT_TRUE(colors_of_row(clear, PixelLayout::rgba8).empty());
    EXPECT_TRUE(PaletteBuilder().significant_colors(difference).empty());
}

TEST_F(Palettes, SixteenBitRowsGiveTheColoursOfTheirEightBitValues) {
    const Canvas photo = [] {
        Canvas made(64, 48, {});
        // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
        std::mt19937 random(64);
        for (int y = 0; y < made.height(); ++y) {
            for (int x = 0; x < made.width(); ++x) {
                made.at(x, y) = {uint8_t(x * 3 + int(random() % 5)), uint8_t(y * 4), uint8_t(random() % 96 + 80)};
            }
        }
        return made;
    }();
    PaletteBuilder eight, sixteen;
    const auto width = static_cast<size_t>(photo.width());
    for (int y = 0; y < photo.height(); ++y) {
        const std::vector<uint8_t> row = photo.row(y);
        std::vector<uint8_t> wide(row.size() * 2);
        for (size_t i = 0; i < row.size(); ++i) {
            const uint16_t v = static_cast<uint16_t>(row[i] * 257);
            std::memcpy(&wide[i * 2], &v, 2);
        }
        eight.add_row(row.data(), width, PixelLayout::rgb8);
        sixteen.add_row(wide.data(), width, PixelLayout::rgb16);
    }
    for (const PaletteSettings &settings : {PaletteSettings{}, kEveryBin}) {
        const std::vector<PaletteColor> x = eight.significant_colors(difference, settings);
        const std::vector<PaletteColor> y = sixteen.significant_colors(difference, settings);
        ASSERT_EQ(x.size(), y.size());
        ASSERT_GT(x.size(), 1U);
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(hex(x[i].color), hex(y[i].color));
            EXPECT_EQ(x[i].pixels, y[i].pixels);
        }
    }
}

// A 16-bit bin's mean is taken at 16 bits: 25600 and 25857 are 100 and
// 101 at 8 bits, whose mean 100.5 would round to 101, but their own mean
// 25728.5 is 100.1.
TEST_F(Palettes, SixteenBitMeansAreTakenAtSixteenBits) {
    const std::vector<uint8_t> row = rgba_row({{25600, 0, 0, 65535}, {25857, 0, 0, 65535}}, true);
    const std::vector<PaletteColor> found = colors_of_row(row, PixelLayout::rgba16);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(hex(found[0].color), "#640000");
}

// Bands of rows counted apart, each with the rows next to it, on builders
// of their own and merged, count as one builder taking every row: pixels,
// sums and the transitions across band edges, for any split, at 8 and 16
// bits, with transparent pixels among them.
TEST_F(Palettes, BandsCountedApartAndMergedCountAsTheWholeImage) {
    constexpr size_t kWidth = 37;
    constexpr size_t kHeight = 29;
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(29);
    // A noisy ramp, so that most bins hold transitions and others.
    std::vector<std::vector<std::array<uint16_t, 4>>> pixels(kHeight);
    for (size_t y = 0; y < kHeight; ++y) {
        for (size_t x = 0; x < kWidth; ++x) {
            const auto noisy = [&](size_t v) { return static_cast<uint16_t>(std::min<size_t>(255, v + random() % 12)); };
            const uint16_t alpha = random() % 23 == 0 ? 0 : 255;
            pixels[y].push_back({noisy(x * 6), noisy(y * 8), noisy((x + y) * 3), alpha});
        }
    }
    // Nothing merged or left out; blends judged loosely, so that a
    // colour's transitions decide whether it is kept.
    const PaletteSettings every_bin{0.0, 0.0, 1000.0, 100000};
    for (const bool sixteen : {false, true}) {
        const PixelLayout layout = sixteen ? PixelLayout::rgba16 : PixelLayout::rgba8;
        std::vector<std::vector<uint8_t>> rows;
        for (const auto &row : pixels) {
            std::vector<std::array<uint16_t, 4>> scaled = row;
            for (auto &p : scaled) {
                for (size_t c = 0; c < 4; ++c) {
                    p[c] = static_cast<uint16_t>(sixteen ? p[c] * 257 : p[c]);
                }
            }
            rows.push_back(rgba_row(scaled, sixteen));
        }
        PaletteBuilder whole;
        for (const auto &row : rows) {
            whole.add_row(row.data(), kWidth, layout);
        }
        const std::vector<PaletteColor> expected = whole.significant_colors(difference, every_bin);
        // The loose blend test drops colours: the transitions count.
        ASSERT_LT(expected.size(), whole.significant_colors(difference, {0.0, 0.0, 0.0, 100000}).size());
        for (int split = 0; split < 20; ++split) {
            // Bands of 1 to 6 rows, and once the whole image in one.
            std::vector<size_t> starts{0};
            while (split != 0 && starts.back() < kHeight) {
                starts.push_back(std::min(kHeight, starts.back() + 1 + random() % 6));
            }
            if (split == 0) {
                starts.push_back(kHeight);
            }
            std::vector<PaletteBuilder> parts(3);
            for (size_t band = 0; band + 1 < starts.size(); ++band) {
                std::vector<const uint8_t *> band_rows;
                for (size_t y = starts[band]; y < starts[band + 1]; ++y) {
                    band_rows.push_back(rows[y].data());
                }
                const uint8_t *above = starts[band] > 0 ? rows[starts[band] - 1].data() : nullptr;
                const uint8_t *below = starts[band + 1] < kHeight ? rows[starts[band + 1]].data() : nullptr;
                parts[random() % parts.size()].add_band(above, band_rows, below, kWidth, layout);
            }
            parts[0].merge(parts[1]);
            parts[0].merge(parts[2]);
            EXPECT_EQ(parts[0].counted(), whole.counted());
            for (const PaletteSettings &settings : {PaletteSettings{}, every_bin}) {
                const std::vector<PaletteColor> found = parts[0].significant_colors(difference, settings);
                const std::vector<PaletteColor> wanted = whole.significant_colors(difference, settings);
                ASSERT_EQ(found.size(), wanted.size()) << "split " << split;
                for (size_t i = 0; i < found.size(); ++i) {
                    EXPECT_EQ(hex(found[i].color), hex(wanted[i].color)) << "split " << split;
                    EXPECT_EQ(found[i].pixels, wanted[i].pixels) << "split " << split;
                }
            }
        }
    }
}

// Rows of one width allocate nothing once three have been seen, however
// many more come.
TEST_F(Palettes, TheBuilderDoesNotGrowWithTheImage) {
    constexpr size_t kWidth = 1000;
    std::vector<uint8_t> row(kWidth * 4);
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(5);
    PaletteBuilder builder;
    for (int y = 0; y < 3; ++y) {
        builder.add_row(row.data(), kWidth, PixelLayout::rgba8);
    }
    const size_t before = allocations::count();
    for (int y = 0; y < 2000; ++y) {
        std::generate(row.begin(), row.end(), [&] { return static_cast<uint8_t>(random()); });
        builder.add_row(row.data(), kWidth, PixelLayout::rgba8);
    }
    EXPECT_EQ(allocations::count(), before);
    EXPECT_GT(builder.counted(), 1900U * kWidth);
}

TEST_F(Palettes, ListedColoursCountOnceEachInTheirFirstOrder) {
    const std::vector<Rgb8> listed{{9, 9, 9}, {200, 0, 0}, {9, 9, 9}, {9, 9, 10}, {9, 9, 9}};
    const std::vector<PaletteColor> palette = palette_of(listed);
    ASSERT_EQ(palette.size(), 3U);
    const Rgb8 colors[] = {{9, 9, 9}, {200, 0, 0}, {9, 9, 10}};
    const uint64_t times[] = {3, 1, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(palette[i].color, colors[i]);
        EXPECT_EQ(palette[i].pixels, times[i]);
        EXPECT_FALSE(palette[i].share);
    }
    EXPECT_TRUE(palette_of({}).empty());
}

}  // namespace
