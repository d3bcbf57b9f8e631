// Rows of every PNG kind expanded to RGB or RGBA against the fixture's own
// samples, and the downscaler's block means in linear light.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <array>
#include <memory>
#include <vector>

#include <tintwarden/sim/srgb.h>

#include "formats.h"
#include "io/downscaler.h"
#include "io/row_expander.h"
#include "png_fixture.h"
#include "io/png_file.h"
#include "runner.h"

namespace {

using tintwarden::sim::PixelLayout;

// What pixel i of a fixture image is as RGBA on its own scale (0 to 255,
// or 0 to 65535 for 16-bit images).
std::array<uint16_t, 4> expected_pixel(const fixture::Image &image, size_t i) {
    // Samples are interleaved, so pixel i starts at i times the channel count: pixel 5 of an RGB
    // image starts at sample 15. Nothing here checks i, which must stay below width times height.
    const auto channels = static_cast<size_t>(image.channels());
    const uint16_t *sample = image.samples.data() + i * channels;
    // Depths below 8 are widened to 0 to 255, so opaque is 255 for them too, not the maximum of
    // their own depth.
    const uint16_t opaque = image.bit_depth == 16 ? 65535 : 255;
    switch (image.color_type) {
        case fixture::kPalette: {
            const size_t index = sample[0];
            // The alpha list may be shorter than the palette; entries past its end are opaque.
            // With make_input's {0, 128}, index 0 gives 0, index 1 gives 128 and index 2 gives
            // 255.
            const uint16_t alpha = index < image.palette_alpha.size() ? image.palette_alpha[index] : 255;
            return {image.palette[3 * index], image.palette[3 * index + 1], image.palette[3 * index + 2], alpha};
        }
        case fixture::kGrey: {
            // Below 8 bits the maximum is 1, 3 or 15, and each divides 255, so the integer
            // division is exact: a 4-bit 7 becomes 7 * 255 / 15 = 119.
            const auto max = static_cast<uint16_t>((1U << image.bit_depth) - 1);
            const uint16_t v = image.bit_depth >= 8 ? sample[0] : static_cast<uint16_t>(sample[0] * 255 / max);
            // Compares the stored sample rather than the widened v, because the transparent value
            // is on the image's own scale.
            const bool transparent = !image.transparent.empty() && sample[0] == image.transparent[0];
            return {v, v, v, transparent ? uint16_t{0} : opaque};
        }
        case fixture::kGreyAlpha: return {sample[0], sample[0], sample[0], sample[1]};
        case fixture::kRgb: {
            const bool transparent = !image.transparent.empty() && std::equal(sample, sample + 3, image.transparent.begin());
            return {sample[0], sample[1], sample[2], transparent ? uint16_t{0} : opaque};
        }
        default: return {sample[0], sample[1], sample[2], sample[3]};
    }
}

class ExpandedRows : public ::testing::TestWithParam<Format> {};

TEST_P(ExpandedRows, MatchTheSamplesOfEveryKind) {
    const fixture::Image image = make_input(GetParam());
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), image));
    // Declared before the reader that is given its raw pointer, so the reader is destroyed first
    // and the file closed after it.
    const std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(dir.path("in.png").c_str(), "rb"), fclose);
    ASSERT_TRUE(file);
    tintwarden::cli::PngReader reader(file.get(), {1U << 20, tintwarden::cli::ChunkPolicy::colours_only});
    ASSERT_TRUE(reader.read_header()) << reader.error();
    const tintwarden::cli::PngImage &read = reader.image();
    tintwarden::cli::RowExpander expander(read);

    const bool deep = image.bit_depth == 16;
    // Transparency of either sort, a tRNS colour or palette alphas, also makes four channels:
    // grey4_trns must come out as rgba8, while grey1 comes out as rgb8.
    const bool alpha = image.color_type == fixture::kRgba || image.color_type == fixture::kGreyAlpha ||
                       !image.transparent.empty() || !image.palette_alpha.empty();
    const PixelLayout layout = deep ? (alpha ? PixelLayout::rgba16 : PixelLayout::rgb16)
                                    : (alpha ? PixelLayout::rgba8 : PixelLayout::rgb8);
    ASSERT_EQ(expander.layout(), layout);
    ASSERT_EQ(tintwarden::cli::expanded_layout(read), layout);

    const size_t channels = alpha ? 4 : 3;
    // The fixture stores its samples top to bottom, so comparing row y with sample y * width + x
    // also requires interlaced files to be read back as whole rows in order.
    for (size_t y = 0; y < image.height; ++y) {
        uint8_t *row = reader.next_row();
        ASSERT_NE(row, nullptr) << reader.error();
        const uint8_t *expanded = expander.expand(row);
        for (size_t x = 0; x < image.width; ++x) {
            const std::array<uint16_t, 4> want = expected_pixel(image, y * image.width + x);
            for (size_t c = 0; c < channels; ++c) {
                uint16_t got = 0;
                if (deep) {
                    // Deep samples are two bytes each in the machine's own byte order. Channel 1
                    // of pixel 3 in rgba16 is at byte (3 * 4 + 1) * 2 = 26; memcpy reads it
                    // without assuming alignment.
                    memcpy(&got, expanded + (x * channels + c) * 2, 2);
                } else {
                    got = expanded[x * channels + c];
                }
                ASSERT_EQ(got, want[c]) << "pixel " << x << ", " << y << " channel " << c;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExpandedRows, ::testing::ValuesIn(kFormats),
                         [](const auto &test) { return std::string(test.param.name); });

// The image is built by hand, with two palette entries and no alpha, so three pixels expand to 9
// bytes. Index 7 would start at byte 21 of a 6-byte palette and must give black instead of reading
// there.
TEST(ExpandedRows, PaletteIndicesPastThePaletteAreBlack) {
    tintwarden::cli::PngImage image;
    image.width = 3;
    image.height = 1;
    image.color_type = tintwarden::cli::PngColorType::palette;
    image.palette = {10, 20, 30, 40, 50, 60};
    tintwarden::cli::RowExpander expander(image);
    std::array<uint8_t, 3> row{1, 0, 7};
    const uint8_t *expanded = expander.expand(row.data());
    EXPECT_EQ(std::vector<uint8_t>(expanded, expanded + 9), (std::vector<uint8_t>{40, 50, 60, 10, 20, 30, 0, 0, 0}));
}

double linear(uint8_t v) { return tintwarden::sim::decode8(v); }

TEST(Downscaler, AveragesBlocksInLinearLightWeightedByAlpha) {
    // 5 x 4 RGBA into at most 2 a side: blocks of 3 x 3, the right and
    // bottom ones cut short.
    tintwarden::cli::Downscaler downscaler(5, 4, PixelLayout::rgba8, 2);
    // With blocks of 3, a width of 5 splits into 3 and 2 and a height of 4 into 3 and 1, so both
    // sides come to 2.
    ASSERT_EQ(downscaler.width(), 2U);
    ASSERT_EQ(downscaler.height(), 2U);
    ASSERT_EQ(downscaler.layout(), PixelLayout::rgba8);
    std::array<std::array<uint8_t, 20>, 4> rows{};
    // Pixels depend on x alone, so the four rows are equal and a bottom block of one row must
    // average to the same as a top block of three.
    for (auto &row : rows) {
        for (size_t x = 0; x < 5; ++x) {
            // Opaque white, but for red at x 0 and a transparent green
            // at x 1 (which must not tint the mean).
            const std::array<uint8_t, 4> pixel = x == 0 ? std::array<uint8_t, 4>{255, 0, 0, 255}
                                                 : x == 1 ? std::array<uint8_t, 4>{0, 255, 0, 0}
                                                          : std::array<uint8_t, 4>{255, 255, 255, 255};
            memcpy(row.data() + 4 * x, pixel.data(), 4);
        }
    }
    for (const auto &row : rows) {
        downscaler.add_row(row.data());
    }
    const std::vector<uint8_t> &out = downscaler.pixels();
    ASSERT_EQ(out.size(), 16U);
    // Block 0: a column each of red, transparent green and white: red
    // full, green and blue half of the opaque weight, in linear light.
    EXPECT_EQ(out[0], 255);
    // Of the 6 opaque pixels in the block 3 are white, hence 0.5. Averaging the encoded bytes
    // instead would give about 128, where linear light gives about 188.
    EXPECT_EQ(out[1], tintwarden::sim::encode8(0.5 * linear(255)));
    EXPECT_EQ(out[2], out[1]);
    // Alpha is a plain mean over the 9 pixels, transparent ones included: 255 * 6 / 9 = 170.
    EXPECT_EQ(out[3], 170);  // 6 of 9 opaque
    // Block 1: 2 x 3 of white.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.begin() + 8), (std::vector<uint8_t>{255, 255, 255, 255}));
    // The bottom row of blocks: one input row, the same pattern.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.end()), std::vector<uint8_t>(out.begin(), out.begin() + 8));
}

TEST(Downscaler, KeepsSmallImagesAndTakesSixteenBitsToEight) {
    // A limit of 512 is above both sides, so blocks are single pixels and what is left to see is
    // the change of depth.
    tintwarden::cli::Downscaler downscaler(2, 1, PixelLayout::rgb16, 512);
    ASSERT_EQ(downscaler.width(), 2U);
    ASSERT_EQ(downscaler.height(), 1U);
    ASSERT_EQ(downscaler.layout(), PixelLayout::rgb8);
    // An 8-bit v is 257 * v in 16 bits, so 32896 is 128. The value 257 * 100 + 128 = 25828 lies
    // just under the midpoint 25828.5 between 100 and 101 and stays 100.
    const std::array<uint16_t, 6> row{0, 32896, 65535, 257 * 100, 257 * 100 + 128, 1};
    downscaler.add_row(reinterpret_cast<const uint8_t *>(row.data()));
    EXPECT_EQ(downscaler.pixels(), (std::vector<uint8_t>{0, 128, 255, 100, 100, 0}));
}

}  // namespace
