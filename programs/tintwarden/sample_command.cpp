// tintwarden sample: an image made in code to try the filters on.
#include <string.h>

#include <array>
#include <vector>

#include "commands.h"
#include "output_file.h"
#include "png_file.h"
#include "sample_image.h"

namespace tintwarden::cli {

namespace {

constexpr uint32_t kWidth = kSampleWidth;
constexpr uint32_t kSwatchSide = 64;
constexpr uint32_t kSwatchRows = 4;
constexpr uint32_t kSwatchBorder = 3;
constexpr uint32_t kSweepHeight = 256;
static_assert(kSwatchRows * kSwatchSide + kSweepHeight == kSampleHeight);
constexpr uint32_t kSweepTileHeight = kSweepHeight / 2;
constexpr uint8_t kBorderGrey = 32;

// Eight a row: full and dark primaries and secondaries, colours that
// deficient vision tends to confuse, then greys and skin tones.
constexpr std::array<uint32_t, 32> kSwatches = {
    0xff0000, 0xff8000, 0xffff00, 0x80ff00, 0x00ff00, 0x00ffff, 0x0000ff, 0xff00ff,
    0x800000, 0x804000, 0x808000, 0x408000, 0x008000, 0x008080, 0x000080, 0x800080,
    0xd62728, 0x2ca02c, 0xff7f0e, 0xbcbd22, 0x9467bd, 0x1f77b4, 0xe377c2, 0x8c564b,
    0x000000, 0x404040, 0x808080, 0xc8c8b4, 0xffffff, 0xf4c2a0, 0xa0522d, 0x6495ed,
};

// The swatch chart: 8 x 4 squares, each framed in dark grey.
void swatch_row(uint32_t y, uint8_t *row) {
    const uint32_t in_swatch_y = y % kSwatchSide;
    const bool border_y = in_swatch_y < kSwatchBorder || in_swatch_y >= kSwatchSide - kSwatchBorder;
    for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t in_swatch_x = x % kSwatchSide;
        const bool border = border_y || in_swatch_x < kSwatchBorder || in_swatch_x >= kSwatchSide - kSwatchBorder;
        const uint32_t color = kSwatches[(y / kSwatchSide) * (kWidth / kSwatchSide) + x / kSwatchSide];
        uint8_t *pixel = row + 3 * static_cast<size_t>(x);
        pixel[0] = border ? kBorderGrey : static_cast<uint8_t>(color >> 16);
        pixel[1] = border ? kBorderGrey : static_cast<uint8_t>(color >> 8);
        pixel[2] = border ? kBorderGrey : static_cast<uint8_t>(color);
    }
}

// The sweep: 16 tiles, 8 across and 2 down, one a blue level from 0 to
// 255; across a tile red rises from 0 to 255, down it green.
void sweep_row(uint32_t y, uint8_t *row) {
    const uint32_t tile_row = y / kSweepTileHeight;
    const uint32_t in_tile_y = y % kSweepTileHeight;
    for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t tile = tile_row * (kWidth / kSwatchSide) + x / kSwatchSide;
        uint8_t *pixel = row + 3 * static_cast<size_t>(x);
        pixel[0] = static_cast<uint8_t>((x % kSwatchSide) * 255 / (kSwatchSide - 1));
        pixel[1] = static_cast<uint8_t>(in_tile_y * 255 / (kSweepTileHeight - 1));
        pixel[2] = static_cast<uint8_t>(tile * 17);
    }
}

bool write_sample(const OutputFile &output, const Options &options, std::string &error) {
    PngImage image;
    image.width = kWidth;
    image.height = kSampleHeight;
    image.bit_depth = 8;
    image.color_type = PngColorType::rgb;
    // The values are sRGB; rendering intent 0 (perceptual).
    image.chunks.push_back({{'s', 'R', 'G', 'B'}, {0}, ChunkPlace::before_palette});

    RowWriter writer(output.file(), options.level);
    if (!writer.begin(image)) {
        error = writer.error();
        return false;
    }
    std::vector<uint8_t> row(size_t{3} * kWidth);
    for (uint32_t y = 0; y < kSampleHeight; ++y) {
        sample_row(y, row.data());
        if (!writer.write_row(row.data())) {
            error = writer.error();
            return false;
        }
    }
    if (!writer.finish({})) {
        error = writer.error();
        return false;
    }
    return true;
}

}  // namespace

void sample_row(uint32_t y, uint8_t *row) {
    if (y < kSwatchRows * kSwatchSide) {
        swatch_row(y, row);
    } else {
        sweep_row(y - kSwatchRows * kSwatchSide, row);
    }
}

ExitStatus run_sample(const Options &options, const Console &console) {
    OutputFile output(options.output, console.out);
    // write_sample says why it failed; opening and committing leave it to
    // output.error().
    std::string error;
    if (!(output.open() && write_sample(output, options, error) && output.commit())) {
        (void)fprintf(console.err, "tintwarden: %s: %s\n", output.name().c_str(),
                      error.empty() ? output.error().c_str() : error.c_str());
        return ExitStatus::failure;
    }
    return ExitStatus::success;
}

}  // namespace tintwarden::cli
