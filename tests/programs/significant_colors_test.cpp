// What score finds in rendered images: anti-aliased charts give the colours
// drawn and no blend, a photo's specks do not count.  The pictures are drawn
// in code with the palette tests' rasteriser and read back as PNG files.
#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <string>
#include <vector>

#include <tintwarden/sim/difference.h>

#include "../sim/canvas.h"
#include "json_value.h"
#include "png_fixture.h"
#include "runner.h"

namespace {

using canvas::Canvas;
using canvas::Point;
using tintwarden::sim::Rgb8;

constexpr Rgb8 kBackground{250, 250, 250};
constexpr Rgb8 kGrid{221, 221, 221};
constexpr Rgb8 kText{51, 51, 51};
constexpr Rgb8 kSeries[] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44}, {214, 39, 40}};

fixture::Image image_of(const Canvas &picture) {
    fixture::Image image;
    image.width = static_cast<uint32_t>(picture.width());
    image.height = static_cast<uint32_t>(picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        for (const uint8_t sample : picture.row(y)) {
            image.samples.push_back(sample);
        }
    }
    return image;
}

Rgb8 color_of(const std::string &hex) {
    const auto channel = [&](size_t at) { return static_cast<uint8_t>(strtol(hex.substr(at, 2).c_str(), nullptr, 16)); };
    return {channel(1), channel(3), channel(5)};
}

// The significant colours that score --json gives for the picture.
JsonValue colors_scored(const Canvas &picture) {
    const TempDir dir;
    EXPECT_TRUE(fixture::write_png(dir.path("picture.png"), image_of(picture)));
    const Outcome run = run_in_process({"score", "--json", dir.path("picture.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string error;
    const std::optional<JsonValue> document = parse_json(run.out, error);
    EXPECT_TRUE(document) << error;
    return document ? (*document)["colors"] : JsonValue{};
}

// Each drawn colour within CIEDE2000 2 of exactly one colour found, and
// nothing else found: no blend, no anti-aliased edge.
void expect_drawn(const JsonValue &found, const std::vector<Rgb8> &drawn) {
    const tintwarden::sim::ColorDifference difference = *tintwarden::sim::ColorDifference::create();
    std::string listing;
    for (const JsonValue &color : found.items) {
        listing += " " + color["color"].string;
    }
    ASSERT_EQ(found.items.size(), drawn.size()) << listing;
    for (const Rgb8 color : drawn) {
        size_t near = 0;
        for (const JsonValue &entry : found.items) {
            near += difference.delta_e(color_of(entry["color"].string), color) <= 2.0 ? 1 : 0;
            EXPECT_GE(entry["share"].number, 0.002);
        }
        EXPECT_EQ(near, 1U) << int(color.r) << "," << int(color.g) << "," << int(color.b) << " among" << listing;
    }
}

// Axes, a title and tick labels at fractional places, so that their edges
// blend, over a crisp grid.
Canvas chart_frame(bool vertical_grid) {
    Canvas chart(480, 320, kBackground);
    for (int y = 40; y < 290; y += 40) {
        chart.fill_pixels(50, y, 470, y + 1, kGrid);
    }
    for (int x = 50; vertical_grid && x < 470; x += 60) {
        chart.fill_pixels(x, 20, x + 1, 290, kGrid);
    }
    chart.fill_rectangle(48.5, 20, 50.5, 291.5, kText);
    chart.fill_rectangle(48.5, 289.5, 470, 291.5, kText);
    for (int glyph = 0; glyph < 14; ++glyph) {
        chart.fill_rectangle(140.3 + glyph * 9.1, 4.6, 146.8 + glyph * 9.1, 15.2, kText);
    }
    for (int label = 0; 72 + label * 60 < 480; ++label) {
        chart.fill_rectangle(52.7 + label * 60, 297.6, 69 + label * 60, 305.9, kText);
    }
    return chart;
}

TEST(SignificantColors, AnAntiAliasedLineChartGivesItsSeriesGridTextAndBackground) {
    Canvas chart = chart_frame(true);
    for (int s = 0; s < 4; ++s) {
        std::vector<Point> line;
        for (int step = 0; step <= 12; ++step) {
            line.push_back({52 + step * 34.5, 60 + 45.0 * s + 30 * std::sin(step * 0.9 + s * 1.7)});
        }
        chart.stroke(line, 3.0, kSeries[s]);
    }
    const JsonValue found = colors_scored(chart);
    expect_drawn(found, {kBackground, kGrid, kText, kSeries[0], kSeries[1], kSeries[2], kSeries[3]});
    // The background covers the most, and comes first.
    EXPECT_EQ(found[0]["color"].string, "#fafafa");
}

TEST(SignificantColors, AnAntiAliasedBarChartGivesItsSeriesGridTextAndBackground) {
    Canvas chart = chart_frame(false);
    for (int group = 0; group < 6; ++group) {
        for (int s = 0; s < 3; ++s) {
            const double x0 = 62.35 + group * 68.7 + s * 19.4;
            chart.fill_rectangle(x0, 110.6 + 23.3 * ((group * 3 + s) % 7), x0 + 15.5, 290, kSeries[s]);
        }
    }
    expect_drawn(colors_scored(chart), {kBackground, kGrid, kText, kSeries[0], kSeries[1], kSeries[2]});
}

// Smooth gradients with a little noise, and specks of colours found nowhere
// else, 4 to 9 pixels each: once they were pairs that check failed on.
TEST(SignificantColors, APhotosSpecksNoLongerCount) {
    Canvas photo(320, 240, {});
    std::mt19937 random(13);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same values every run
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            const auto noisy = [&](double v) {
                return static_cast<uint8_t>(std::clamp(v + static_cast<int>(random() % 7) - 3.0, 0.0, 255.0));
            };
            photo.at(x, y) = {noisy(60 + 120.0 * x / 320), noisy(110 + 60.0 * y / 240), noisy(170 - 100.0 * x / 320)};
        }
    }
    const std::vector<Rgb8> specks = {{255, 0, 255}, {255, 255, 0}, {0, 0, 0}, {255, 0, 0}};
    for (int i = 0; i < 12; ++i) {
        const int side = 2 + i % 2;
        photo.fill_pixels(20 + i * 24, 30 + i * 15, 20 + i * 24 + side, 30 + i * 15 + side, specks[static_cast<size_t>(i % 4)]);
    }
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("photo.png"), image_of(photo)));
    const tintwarden::sim::ColorDifference difference = *tintwarden::sim::ColorDifference::create();
    for (const char *min_share : {"0.2%", "0.002"}) {
        const Outcome run = run_in_process({"score", "--json", "--min-share", min_share, dir.path("photo.png")});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string error;
        const std::optional<JsonValue> document = parse_json(run.out, error);
        ASSERT_TRUE(document) << error;
        EXPECT_EQ((*document)["min_share"].number, 0.002);
        ASSERT_FALSE((*document)["colors"].items.empty());
        for (const JsonValue &color : (*document)["colors"].items) {
            for (const Rgb8 speck : specks) {
                EXPECT_GT(difference.delta_e(color_of(color["color"].string), speck), 10) << color["color"].string;
            }
        }
    }
    // Nor does check list a pair of a speck's.
    const Outcome checked = run_in_process({"check", dir.path("photo.png")});
    for (const char *speck : {"#ff00ff", "#ffff00", "#000000", "#ff0000"}) {
        EXPECT_EQ(checked.out.find(speck), std::string::npos) << speck;
    }
}

}  // namespace
