// The input of score, check and report: an image, the built-in sample or a
// list of colours, read into a palette.
#ifndef TINTWARDEN_SCORING_SCORE_INPUT_H
#define TINTWARDEN_SCORING_SCORE_INPUT_H

#include <stdint.h>

#include <stdio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tintwarden/sim/conversion.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/palette.h>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/timings.h"
#include "io/downscaler.h"
#include "io/png_file.h"
#include "io/png_rows.h"
#include "io/row_expander.h"

namespace tintwarden::cli {

// The report's pictures are at most this many pixels on a side.
inline constexpr uint32_t kPictureSide = 1024;

// The name the report gives its default input, the built-in sample.
inline constexpr std::string_view kSampleName = "sample";

struct ScoreInput {
    // As given: the image's file name ("-" for standard input), "sample",
    // the --colors lists joined by spaces, or the --colors-file name.
    std::string name;
    bool is_image = false;
    uint32_t width = 0;
    uint32_t height = 0;
    // The image's significant colours, or the listed colours (distinct, in
    // the order first given).
    std::vector<sim::PaletteColor> palette;
    // With pictures asked for and an image read.
    std::optional<Picture> picture;
};

// Reads the input that options name; with pictures, also makes the
// picture of an image.  On failure, says why on console.err and returns
// nothing.
std::optional<ScoreInput> read_score_input(const Options &options, const Console &console, bool pictures,
                                           Timings &timings);

class RowSink;

// The significant colours of an image, by options' min_share, and with
// pictures its picture, from its rows as the reader delivers them.
class ImageColors {
public:
    // Check error() before adding rows.  The pixels are counted on up to
    // threads threads.  Warnings go to warn.
    ImageColors(PngImage image, const Options &options, bool pictures, size_t threads, Timings &timings,
                const std::function<void(const std::string &)> &warn);
    ~ImageColors();
    ImageColors(const ImageColors &) = delete;
    ImageColors &operator=(const ImageColors &) = delete;

    // Why the image's colours cannot be read, "" when they can.
    const std::string &error() const { return error_; }
    // Takes the next row, which it may change; returns the time it took.
    std::chrono::steady_clock::duration add_row(uint8_t *row);
    // Puts the palette (and the picture) into input.
    void finish(const sim::ColorDifference &difference, ScoreInput &input);

private:
    uint32_t width_;
    sim::PaletteSettings settings_;
    Timings &timings_;
    std::string error_;
    std::optional<sim::SrgbConverter> converter_;
    std::optional<RowExpander> expander_;
    std::unique_ptr<RowSink> sink_;
};

// Reads the image at path (standard_input for "-") into input: its size,
// its significant colours and, with pictures, its picture.  Warnings go to
// warn; returns why the image could not be read, or "".  Rows read ahead
// leave the decoding time untold.
std::string read_image_colors(const std::string &path, FILE *standard_input, const Options &options, bool pictures,
                              Reading reading, const sim::ColorDifference &difference, Timings &timings, ScoreInput &input,
                              const std::function<void(const std::string &)> &warn);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_SCORING_SCORE_INPUT_H
