/*
 * Turns the input the options name into a ScoreInput. Listed colours are parsed, counted and made
 * into a palette directly, while an image or the built-in sample passes row by row through a
 * RowSink, which counts colours and, when asked, shrinks the picture. For an image, ImageColors
 * stands in front of the sink: it expands each row, converts it to sRGB where needed and passes it
 * on. The sink's finish comes once, after the last row, and writes palette and picture into the
 * ScoreInput. One Timings object is shared by reference all the way down, so it has to outlive
 * these objects.
 */
#include "scoring/score_input.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>

#include "cli/workers.h"
#include "io/input_file.h"
#include "io/image_file.h"
#include "io/png_rows.h"
#include "io/row_expander.h"
#include "io/sample_image.h"
#include "io/srgb_input.h"
#include "scoring/palette_counter.h"
#include "text/color_list.h"
#include "text/format.h"
#include "text/terminal_text.h"

namespace tintwarden::cli {

// Feeds rows to the palette and, when asked, to the picture.
class RowSink {
public:
    RowSink(uint32_t width, uint32_t height, sim::PixelLayout layout, bool pictures, size_t threads, Timings &timings)
        : timings_(timings), palette_(width, layout, threads) {
        if (pictures) {
            downscaler_.emplace(width, height, layout, kPictureSide);
        }
    }

    void add_row(const uint8_t *row) {
        // Each consumer is timed under its own phase, and both read the same unchanged row.
        timings_.time(Phase::palette, [&] { palette_.add_row(row); });
        if (downscaler_) {
            timings_.time(Phase::downscale, [&] { downscaler_->add_row(row); });
        }
    }

    void finish(const sim::ColorDifference &difference, const sim::PaletteSettings &settings, ScoreInput &input) {
        input.palette = palette_.finish().significant_colors(difference, settings);
        if (downscaler_) {
            // Braced initialisers run left to right, so the size and layout are read before the
            // pixels are taken out.
            input.picture = Picture{downscaler_->width(), downscaler_->height(), downscaler_->layout(),
                                    downscaler_->take_pixels()};
        }
    }

private:
    Timings &timings_;
    PaletteCounter palette_;
    std::optional<Downscaler> downscaler_;
};

namespace {

void tell(const Console &console, const std::string &name, const std::string &reason) {
    print_failure(console.err, name, reason);
}

sim::PaletteSettings palette_settings(const Options &options) {
    // Settings other than min_share keep the defaults of PaletteSettings.
    sim::PaletteSettings settings;
    settings.min_share = options.min_share;
    return settings;
}

}  // namespace

// On an error the constructor returns early with expander_ and sink_ still empty, and add_row and
// finish use both without a check. That is why error() must be looked at first.
ImageColors::ImageColors(PngImage image, const Options &options, bool pictures, size_t threads, Timings &timings,
                         const std::function<void(const std::string &)> &warn)
    : width_(image.width), settings_(palette_settings(options)), timings_(timings) {
    // Colours the chunks say are not sRGB are made sRGB before anything
    // else sees them: a palette's entries at once, other rows one by one.
    // Grey images are never converted.
    const bool palette = image.color_type == PngColorType::palette;
    if (image.color_type == PngColorType::rgb || image.color_type == PngColorType::rgb_alpha || palette) {
        // Palette entries are converted as three-byte colours. Other rows are converted after
        // expansion, so their converter needs the expanded layout.
        SrgbInput srgb = timings.time(
            Phase::convert, [&] { return srgb_input(image, palette ? sim::PixelLayout::rgb8 : expanded_layout(image)); });
        if (!srgb.error.empty()) {
            error_ = std::move(srgb.error);
            return;
        }
        if (!srgb.warning.empty()) {
            warn(srgb.warning);
        }
        converter_ = std::move(srgb.converter);
        if (converter_ && palette) {
            // The whole palette is treated as one row of pixels: 768 bytes are 256 colours. The
            // converter is then dropped, or add_row would convert the already converted colours a
            // second time.
            converter_->convert_row(image.palette.data(), image.palette.size() / 3);
            converter_.reset();
        }
    }
    // Built after the palette has been converted, so that the expander is given the sRGB entries.
    // Its layout is the one the sink must count and shrink by.
    expander_.emplace(image);
    sink_ = std::make_unique<RowSink>(image.width, image.height, expander_->layout(), pictures, threads, timings);
}

// Defined here, where RowSink is complete: the header only declares it, and unique_ptr needs the
// full type to delete it.
ImageColors::~ImageColors() = default;

std::chrono::steady_clock::duration ImageColors::add_row(uint8_t *row) {
    uint8_t *expanded = expander_->expand(row);
    // The clock starts after the expansion, so the returned time covers converting, counting and
    // shrinking but not expanding.
    const auto expanded_at = std::chrono::steady_clock::now();
    if (converter_) {
        timings_.time(Phase::convert, [&] { converter_->convert_row(expanded, width_); });
    }
    sink_->add_row(expanded);
    return std::chrono::steady_clock::now() - expanded_at;
}

void ImageColors::finish(const sim::ColorDifference &difference, ScoreInput &input) {
    timings_.time(Phase::palette, [&] { sink_->finish(difference, settings_, input); });
}

// Works in stages, each returning its message on failure: open the file, read the header, prepare
// ImageColors, read the rows, finish. The size is stored in input before any row is decoded, so
// after a failure input may be partly filled and should be dropped, as read_score_input does.
std::string read_image_colors(const std::string &path, FILE *standard_input, const Options &options, bool pictures,
                              Reading reading, const sim::ColorDifference &difference, Timings &timings, ScoreInput &input,
                              const std::function<void(const std::string &)> &warn) {
    InputFile file(path, standard_input);
    if (!file.open("rb")) {
        return file.error();
    }
    const OpenedReader opened = open_image_reader(file.file(), {options.max_pixels, ChunkPolicy::colours_only});
    // This refers into opened, which must therefore live until the last row is read.
    ImageReader &reader = *opened.reader;
    if (!timings.time(Phase::decode, [&] { return reader.read_header(); })) {
        return reader.error();
    }
    if (!reader.dropped_chunks().empty()) {
        warn("chunks left out: " + reader.dropped_chunks());
    }
    input.is_image = true;
    input.width = reader.image().width;
    input.height = reader.image().height;
    // The threads in all: one of them reads ahead when asked to.
    const size_t threads = options.threads != 0 ? options.threads : core_count();
    // With rows read ahead, 8 threads leave 7 for counting; a single thread still leaves 1, not 0.
    ImageColors colors(reader.image(), options, pictures,
                       reading == Reading::ahead ? std::max<size_t>(1, threads - 1) : threads, timings, warn);
    if (!colors.error().empty()) {
        return colors.error();
    }
    // Decoding is the time the rows take to read, less what is done with
    // them once read; expanding them counts as decoding too.
    std::chrono::steady_clock::duration taking{};
    // If the loop runs for 100 ms and add_row reports 60 ms in total, 40 ms go to decoding.
    // Without the subtraction, the converting and counting would be told twice, since they are
    // timed under their own phases as well.
    const auto started = std::chrono::steady_clock::now();
    const RowsRead read = read_png_rows(reader, reading, [&](uint8_t *row) {
        taking += colors.add_row(row);
        return true;
    });
    timings.add(Phase::decode, std::chrono::steady_clock::now() - started - taking);
    // A failure part way leaves before finish, so a partly read image never yields a palette.
    if (read != RowsRead::done) {
        return reader.error();
    }
    colors.finish(difference, input);
    return "";
}

namespace {

void read_sample(const Options &options, bool pictures, const sim::ColorDifference &difference, Timings &timings,
                 ScoreInput &input) {
    input.is_image = true;
    input.width = kSampleWidth;
    input.height = kSampleHeight;
    // The sample's rows are already rgb8, so they go to the sink without ImageColors, and are
    // counted on one thread.
    RowSink sink(kSampleWidth, kSampleHeight, sim::PixelLayout::rgb8, pictures, 1, timings);
    std::vector<uint8_t> row(size_t{3} * kSampleWidth);
    for (uint32_t y = 0; y < kSampleHeight; ++y) {
        sample_row(y, row.data());
        sink.add_row(row.data());
    }
    timings.time(Phase::palette, [&] { sink.finish(difference, palette_settings(options), input); });
}

// A file of colours, any number a line.
bool read_color_file(const std::string &path, const Console &console, std::vector<sim::Rgb8> &colors) {
    InputFile input(path, console.in);
    if (!input.open("r")) {
        tell(console, input.name(), input.error());
        return false;
    }
    FILE *file = input.file();
    // getline allocates this buffer and grows it as needed. It is reused for each line and freed
    // once after the loop, also when a bad line ended it.
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    bool good = true;
    // good is tested before getline, so nothing more is read after a bad line. Numbers start at 1,
    // for the message.
    for (size_t number = 1; good && (length = getline(&line, &capacity, file)) >= 0; ++number) {
        std::string error;
        // The view keeps the line's newline, which split_color_words treats as a separator.
        if (!add_color_words(std::string_view(line, static_cast<size_t>(length)), colors, error)) {
            tell(console, input.name(), "line " + std::to_string(number) + ": " + error);
            good = false;
        }
    }
    free(line);
    // getline returns -1 both at the end of the file and on a read error; ferror tells them apart.
    if (good && ferror(file) != 0) {
        tell(console, input.name(), strerror(errno));
        return false;
    }
    return good;
}

}  // namespace

// The first source present wins: the colours file, then the colour lists, then the first operand,
// then the sample. Colours given as text leave is_image false and the size 0, and get no picture
// even when pictures are asked for.
std::optional<ScoreInput> read_score_input(const Options &options, const Console &console, bool pictures,
                                           Timings &timings) {
    ScoreInput input;
    if (!options.color_lists.empty() || !options.colors_file.empty()) {
        std::vector<sim::Rgb8> colors;
        std::string error;
        if (!options.colors_file.empty()) {
            input.name = options.colors_file;
            if (!read_color_file(options.colors_file, console, colors)) {
                return std::nullopt;
            }
        } else {
            input.name = joined(options.color_lists, " ");
            for (const std::string &list : options.color_lists) {
                // Checked as the command line was read.
                (void)add_color_words(list, colors, error);
            }
        }
        // Catches an empty list as well as one with too many distinct colours, before a palette is
        // made from it.
        if (!check_color_count(colors, error)) {
            tell(console, options.colors_file.empty() ? input.name : input_name(options.colors_file), error);
            return std::nullopt;
        }
        input.palette = sim::palette_of(colors);
        return input;
    }
    // Needed only to pick an image's significant colours, so the colour lists return before it is
    // made.
    const std::optional<sim::ColorDifference> difference = sim::ColorDifference::create();
    if (!difference) {
        (void)fprintf(console.err, "tintwarden: out of memory\n");
        return std::nullopt;
    }
    if (options.operands.empty()) {
        input.name = kSampleName;
        read_sample(options, pictures, *difference, timings, input);
        return input;
    }
    input.name = options.operands[0];
    // Messages use this form of the name, while input.name keeps the operand as it was given.
    const std::string name = input_name(input.name);
    // Rows are read in turn so that the decoding time can be told. A warning is printed and
    // reading goes on; only a returned message ends it.
    const std::string error = read_image_colors(
        input.name, console.in, options, pictures, Reading::in_turn, *difference, timings, input,
        [&](const std::string &warning) { tell(console, name, "warning: " + warning); });
    if (!error.empty()) {
        tell(console, name, error);
        return std::nullopt;
    }
    return input;
}

}  // namespace tintwarden::cli
