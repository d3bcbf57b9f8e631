/*
 * Turns what the command line names into the palette to be scored: colours given directly or in a
 * file, a PNG image, or the built-in sample. Image rows pass from PngReader through RowExpander
 * and, where needed, an sRGB converter into RowSink, which feeds the palette builder and, if
 * pictures are wanted, a downscaler. read_score_input picks the source; score_input then hands the
 * palette to sim::score_filters, along with the library's filters, which LibraryFilters wraps as
 * functions. A Timings object passed along the way collects the time of each phase.
 */
#include "score_input.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <memory>
#include <new>

#include <tintwarden/sim/difference.h>

#include "color_list.h"
#include "filter_names.h"
#include "image_rows.h"
#include "png_file.h"
#include "sample_image.h"
#include "srgb_input.h"

namespace tintwarden::cli {

namespace {

// Indexed by the value of a Phase when the timing line is printed, so the names must stand in the
// order of the enumerators.
constexpr std::array<std::string_view, kPhases> kPhaseNames{"decode", "convert", "palette",  "downscale", "score",
                                                             "pictures", "simulate", "encode", "page",      "write"};

void tell(const Console &console, const std::string &name, const std::string &reason) {
    (void)fprintf(console.err, "tintwarden: %s: %s\n", name.c_str(), reason.c_str());
}

// Feeds rows to the palette and, when asked, to the picture.
class RowSink {
public:
    // downscaler_ stays empty unless pictures are wanted, and the other methods test it instead of
    // a flag. timings is kept by reference, so it must outlive the sink.
    RowSink(uint32_t width, uint32_t height, sim::PixelLayout layout, bool pictures, Timings &timings)
        : width_(width), layout_(layout), timings_(timings) {
        if (pictures) {
            downscaler_.emplace(width, height, layout, kPictureSide);
        }
    }

    // row must hold width_ pixels in layout_. The palette and the downscaler see the same row,
    // each timed as its own phase.
    void add_row(const uint8_t *row) {
        timings_.time(Phase::palette, [&] { palette_.add_row(row, width_, layout_); });
        if (downscaler_) {
            timings_.time(Phase::downscale, [&] { downscaler_->add_row(row); });
        }
    }

    void finish(ScoreInput &input) {
        input.palette = palette_.palette();
        if (downscaler_) {
            // Braces evaluate their values from left to right, so the size and layout are read
            // before the pixels are taken.
            input.picture = Picture{downscaler_->width(), downscaler_->height(), downscaler_->layout(),
                                    downscaler_->take_pixels()};
        }
    }

private:
    uint32_t width_;
    sim::PixelLayout layout_;
    Timings &timings_;
    sim::PaletteBuilder palette_;
    std::optional<Downscaler> downscaler_;
};

bool read_image(const std::string &path, const Options &options, const Console &console, bool pictures,
                Timings &timings, ScoreInput &input) {
    const std::string name = path == "-" ? "standard input" : path;
    FILE *owned = nullptr;
    if (path != "-") {
        owned = fopen(path.c_str(), "rb");
        if (owned == nullptr) {
            tell(console, name, strerror(errno));
            return false;
        }
    }
    // owned is null for standard input, and unique_ptr does not call its deleter on null, so
    // console.in stays open, while a file opened here is closed on every return.
    const std::unique_ptr<FILE, int (*)(FILE *)> closer(owned, fclose);
    PngReader reader(owned != nullptr ? owned : console.in, {options.max_pixels, ChunkPolicy::colours_only});
    if (!timings.time(Phase::decode, [&] { return reader.read_header(); })) {
        tell(console, name, reader.error());
        return false;
    }
    if (!reader.dropped_chunks().empty()) {
        tell(console, name, "warning: chunks left out: " + reader.dropped_chunks());
    }
    PngImage image = reader.image();
    input.is_image = true;
    input.width = image.width;
    input.height = image.height;

    // Colours the chunks say are not sRGB are made sRGB before anything
    // else sees them: a palette's entries at once, other rows one by one.
    // Grey images are never converted.
    const bool palette = image.color_type == PngColorType::palette;
    // Stays empty when the rows need no conversion.
    std::optional<sim::SrgbConverter> converter;
    if (image.color_type == PngColorType::rgb || image.color_type == PngColorType::rgb_alpha || palette) {
        // Palette entries are three bytes each, however the rows are stored, so their converter is
        // made for rgb8. For other images it must match the layout of the expanded rows.
        SrgbInput srgb = timings.time(
            Phase::convert, [&] { return srgb_input(image, palette ? sim::PixelLayout::rgb8 : expanded_layout(image)); });
        if (!srgb.error.empty()) {
            tell(console, name, srgb.error);
            return false;
        }
        if (!srgb.warning.empty()) {
            tell(console, name, "warning: " + srgb.warning);
        }
        converter = std::move(srgb.converter);
        if (converter && palette) {
            // The entries are converted in place as if they were one row: 768 bytes are 256
            // pixels.
            converter->convert_row(image.palette.data(), image.palette.size() / 3);
            // Without the reset, rows expanded from the converted palette would be converted a
            // second time in take.
            converter.reset();
        }
    }

    // Made only after the palette has been converted, so that it expands indices to sRGB colours.
    RowExpander expander(image);
    RowSink sink(image.width, image.height, expander.layout(), pictures, timings);
    const auto take = [&](uint8_t *row) {
        uint8_t *expanded = timings.time(Phase::decode, [&] { return expander.expand(row); });
        if (converter) {
            timings.time(Phase::convert, [&] { converter->convert_row(expanded, image.width); });
        }
        sink.add_row(expanded);
    };
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t *row = timings.time(Phase::decode, [&] { return reader.next_row(); });
        if (row == nullptr) {
            tell(console, name, reader.error());
            return false;
        }
        take(row);
    }
    // A failure after the last row still rejects the image, and input.palette is then never
    // filled.
    if (!timings.time(Phase::decode, [&] { return reader.read_end(); })) {
        tell(console, name, reader.error());
        return false;
    }
    sink.finish(input);
    return true;
}

// Takes the same path through RowSink as a PNG, but the rows are computed as rgb8, three bytes a
// pixel, so there is nothing to decode or convert and no way to fail.
void read_sample(bool pictures, Timings &timings, ScoreInput &input) {
    input.is_image = true;
    input.width = kSampleWidth;
    input.height = kSampleHeight;
    RowSink sink(kSampleWidth, kSampleHeight, sim::PixelLayout::rgb8, pictures, timings);
    std::vector<uint8_t> row(size_t{3} * kSampleWidth);
    for (uint32_t y = 0; y < kSampleHeight; ++y) {
        sample_row(y, row.data());
        sink.add_row(row.data());
    }
    sink.finish(input);
}

// A file of colours, any number a line.
bool read_color_file(const std::string &path, const Console &console, std::vector<sim::Rgb8> &colors) {
    const std::string name = path == "-" ? "standard input" : path;
    FILE *owned = nullptr;
    if (path != "-") {
        owned = fopen(path.c_str(), "r");
        if (owned == nullptr) {
            tell(console, name, strerror(errno));
            return false;
        }
    }
    const std::unique_ptr<FILE, int (*)(FILE *)> closer(owned, fclose);
    FILE *file = owned != nullptr ? owned : console.in;
    // getline allocates this buffer, enlarges it for longer lines and reuses it, so the one free
    // after the loop covers good and bad input alike.
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    bool good = true;
    // good is tested first, so nothing more is read after a bad line. Lines are numbered from 1
    // for the message.
    for (size_t number = 1; good && (length = getline(&line, &capacity, file)) >= 0; ++number) {
        std::string error;
        if (!add_color_words(std::string_view(line, static_cast<size_t>(length)), colors, error)) {
            tell(console, name, "line " + std::to_string(number) + ": " + error);
            good = false;
        }
    }
    free(line);
    // getline returns -1 both at the end of the file and on a read error; ferror tells the two
    // apart.
    if (good && ferror(file) != 0) {
        tell(console, name, strerror(errno));
        return false;
    }
    return good;
}

std::string joined(const std::vector<std::string> &texts) {
    std::string out;
    for (const std::string &text : texts) {
        out += out.empty() ? "" : " ";
        out += text;
    }
    return out;
}

}  // namespace

Timings::Timings() {
    const char *setting = getenv("TINTWARDEN_TIMING");
    // Unset, empty and exactly 0 leave timing off; any other text, even 00, turns it on.
    enabled_ = setting != nullptr && *setting != '\0' && strcmp(setting, "0") != 0;
}

void Timings::print(FILE *err) const {
    if (!enabled_) {
        return;
    }
    // "name 1.234 s" for a phase that took any time, else "".
    const auto figure = [this](Phase phase) {
        const auto p = static_cast<size_t>(phase);
        const int64_t nanoseconds = nanoseconds_[p].load();
        std::array<char, 64> text{};
        (void)snprintf(text.data(), text.size(), "%.*s %.3f s", static_cast<int>(kPhaseNames[p].size()),
                       kPhaseNames[p].data(), static_cast<double>(nanoseconds) / 1e9);
        // Decided by the nanoseconds, not the rounded text: a phase of 0.2 ms is listed as 0.000
        // s, one that took no time is left out.
        return nanoseconds > 0 ? std::string(text.data()) : std::string();
    };
    const auto listed = [&figure](std::initializer_list<Phase> phases) {
        std::string list;
        for (const Phase phase : phases) {
            const std::string text = figure(phase);
            // An empty figure adds no comma: decode at 0.012 s, no convert and palette at 0.003 s
            // give "decode 0.012 s, palette 0.003 s".
            list += list.empty() || text.empty() ? text : ", " + text;
        }
        return list;
    };
    std::string line = listed({Phase::decode, Phase::convert, Phase::palette, Phase::downscale, Phase::score,
                               Phase::pictures});
    // Kept apart from the others, since a sum over threads can exceed the time that really passed.
    const std::string threaded = listed({Phase::simulate, Phase::encode});
    if (!threaded.empty()) {
        line += " (summed over threads: " + threaded + ")";
    }
    const std::string last = listed({Phase::page, Phase::write});
    line += line.empty() || last.empty() ? last : ", " + last;
    (void)fprintf(err, "tintwarden: timing: %s\n", line.c_str());
}

// Colours take precedence over an image, and a file of colours over lists; the sample is used when
// nothing is named. Colours never yield a picture, even if pictures is true. When the result is
// empty, the reason has already been printed.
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
            input.name = joined(options.color_lists);
            for (const std::string &list : options.color_lists) {
                // Checked as the command line was read.
                (void)add_color_words(list, colors, error);
            }
        }
        if (!check_color_count(colors, error)) {
            tell(console, options.colors_file == "-" ? "standard input" : input.name, error);
            return std::nullopt;
        }
        input.palette = sim::palette_of(colors);
        return input;
    }
    if (options.operands.empty()) {
        input.name = kSampleName;
        read_sample(pictures, timings, input);
        return input;
    }
    input.name = options.operands[0];
    if (!read_image(options.operands[0], options, console, pictures, timings, input)) {
        return std::nullopt;
    }
    return input;
}

// All or nothing: if one handle cannot be made, the result is empty and those made so far are
// released with made.
std::optional<LibraryFilters> LibraryFilters::create() {
    LibraryFilters made;
    for (const FilterName &filter : kFilterNames) {
        Handle owned = make_handle(filter.code);
        if (!owned) {
            return std::nullopt;
        }
        // Taken before the move, after which owned no longer holds the handle. The function below
        // keeps this bare pointer, so it may be called only while the handle in handles_ lives.
        const tintwarden_context *context = owned.get();
        made.handles_.push_back(std::move(owned));
        made.names_.emplace_back(filter.name);
        made.filters_.push_back({std::string(filter.name), filter.code, [context](sim::Rgb8 color) {
                                     // tintwarden_filter changes the record in place, and the new
                                     // colour is read back from it.
                                     tintwarden_color record{0, color.r, color.g, color.b, 0};
                                     (void)tintwarden_filter(context, &record);
                                     return sim::Rgb8{static_cast<uint8_t>(record.red),
                                                      static_cast<uint8_t>(record.green),
                                                      static_cast<uint8_t>(record.blue)};
                                 }});
    }
    return made;
}

// Copies the four settings the options control; any other field keeps its default from
// ScoreSettings.
sim::ScoreSettings score_settings(const Options &options) {
    sim::ScoreSettings settings;
    settings.model = options.model;
    settings.severity = options.severity;
    settings.distinct = options.distinct;
    settings.confused = options.confused;
    return settings;
}

// score is assigned only on success, so a false return leaves it as it was. Its filter results
// follow the order of filters.filters(), which the printing code relies on.
bool score_input(const ScoreInput &input, const LibraryFilters &filters, const Options &options,
                 const Console &console, sim::Score &score) {
    const std::optional<sim::ColorDifference> difference = sim::ColorDifference::create();
    if (!difference) {
        (void)fprintf(console.err, "tintwarden: out of memory\n");
        return false;
    }
    score = sim::score_filters(*difference, input.palette, filters.filters(), score_settings(options));
    return true;
}

}  // namespace tintwarden::cli
