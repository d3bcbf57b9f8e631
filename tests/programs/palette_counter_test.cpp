// Pixels counted on threads, in bands, count as one builder taking every
// row: images of many bands, of one row a band and of a single band, on one
// to eight threads.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/palette.h>

#include "scoring/palette_counter.h"

namespace {

using tintwarden::cli::PaletteCounter;
using tintwarden::sim::PaletteBuilder;
using tintwarden::sim::PaletteColor;
using tintwarden::sim::PaletteSettings;
using tintwarden::sim::PixelLayout;

struct Shape {
    size_t width;
    size_t height;
    PixelLayout layout;
};

TEST(PaletteCounter, CountsOnThreadsAsOneBuilderDoes) {
    const std::optional<tintwarden::sim::ColorDifference> difference = tintwarden::sim::ColorDifference::create();
    ASSERT_TRUE(difference);
    // Nothing merged or left out, blends judged loosely: the pixels and the
    // transitions of every bin show.
    const PaletteSettings every_bin{0.0, 0.0, 1000.0, 100000};
    // Bands of 65 rows, the last one short; of one row each; one band.
    for (const Shape shape : {Shape{1000, 300, PixelLayout::rgba8}, Shape{40000, 7, PixelLayout::rgba16},
                              Shape{5, 3, PixelLayout::rgb8}}) {
        // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
        std::mt19937 random(7);
        const size_t row_bytes = shape.width * tintwarden::sim::pixel_bytes(shape.layout);
        std::vector<std::vector<uint8_t>> rows(shape.height, std::vector<uint8_t>(row_bytes));
        for (size_t y = 0; y < shape.height; ++y) {
            // A noisy ramp: most bins hold transitions and others.
            for (size_t i = 0; i < row_bytes; ++i) {
                rows[y][i] = static_cast<uint8_t>((i / 7 + y * 3) % 256 + random() % 9);
            }
        }
        PaletteBuilder whole;
        for (const std::vector<uint8_t> &row : rows) {
            whole.add_row(row.data(), shape.width, shape.layout);
        }
        const std::vector<PaletteColor> wanted = whole.significant_colors(*difference, every_bin);
        for (const size_t threads : {size_t{1}, size_t{2}, size_t{3}, size_t{8}}) {
            PaletteCounter counter(shape.width, shape.layout, threads);
            for (const std::vector<uint8_t> &row : rows) {
                counter.add_row(row.data());
            }
            const PaletteBuilder &counted = counter.finish();
            EXPECT_EQ(counted.counted(), whole.counted());
            const std::vector<PaletteColor> found = counted.significant_colors(*difference, every_bin);
            ASSERT_EQ(found.size(), wanted.size()) << shape.width << " x " << shape.height << ", " << threads;
            for (size_t i = 0; i < found.size(); ++i) {
                ASSERT_EQ(found[i].color, wanted[i].color) << shape.width << " x " << shape.height << ", " << threads;
                ASSERT_EQ(found[i].pixels, wanted[i].pixels);
            }
        }
    }
}

// A counter dropped halfway, as on a read error, stops its threads.
TEST(PaletteCounter, DroppedUnfinishedStopsItsThreads) {
    constexpr size_t kWidth = 1000;
    const std::vector<uint8_t> row(kWidth * 4, 200);
    for (int attempt = 0; attempt < 20; ++attempt) {
        PaletteCounter counter(kWidth, PixelLayout::rgba8, 4);
        for (int y = 0; y < 400; ++y) {
            counter.add_row(row.data());
        }
    }
}

}  // namespace
