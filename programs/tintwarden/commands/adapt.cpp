// tintwarden adapt: an image or a palette recoloured for one viewer or all
// three by sim's adaptation, a colour map computed for its own colours.  An
// image's rows are read for its significant colours, then mapped: from
// memory when they fit, else read again.  Colours the chunks say are not
// sRGB are converted to sRGB first, and the output then says sRGB.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/difference.h>

#include "commands/commands.h"
#include "io/image_pipeline.h"
#include "io/input_file.h"
#include "io/output_file.h"
#include "io/png_pixels.h"
#include "io/recolor.h"
#include "io/srgb_transform.h"
#include "io/standard_stream.h"
#include "scoring/adaptation.h"
#include "scoring/score_input.h"
#include "text/format.h"
#include "text/json.h"
#include "text/terminal_text.h"

namespace tintwarden::cli {

namespace {

// The adaptation for the significant colours of input, on up to threads
// threads.
sim::Adaptation adapt_palette(const Options &options, const ScoreInput &input, size_t threads) {
    sim::AdaptSettings settings = adapt_settings(options);
    settings.threads = threads;
    return sim::adapt(palette_colors(input.palette), options.viewers, settings);
}

// Maps pixels of one layout and mixes them with the original at a
// strength below 1; on any number of threads at once.
class MixedMap {
public:
    MixedMap(const sim::ColorMap &map, sim::PixelLayout layout, double strength)
        : map_(map), layout_(layout), strength_(strength) {}

    void apply(uint8_t *pixels, size_t width) const {
        if (strength_ >= 1.0) {
            map_.apply_row(pixels, width, layout_);
            return;
        }
        const std::vector<uint8_t> original(pixels, pixels + width * sim::pixel_bytes(layout_));
        map_.apply_row(pixels, width, layout_);
        mix_with_original(pixels, original.data(), original.size(), sim::is_16_bit(layout_), strength_);
    }

private:
    const sim::ColorMap &map_;
    sim::PixelLayout layout_;
    double strength_;
};

class AdaptTransform final : public SrgbPixelTransform {
public:
    // kept, when asked, is given the map.
    AdaptTransform(const Options &options, std::optional<sim::ColorMap> *kept) : options_(options), kept_(kept) {}

    bool look(const PngImage &image, FirstLook &rows) override {
        if (image.color_type != PngColorType::palette && !delivered_rgb_layout(image) && kept_ == nullptr) {
            // Grey: the map keeps greys, so the image and its chunks stay
            // as they are.
            return true;
        }
        const std::optional<sim::ColorDifference> difference = sim::ColorDifference::create();
        if (!difference) {
            return fail("out of memory");
        }
        Timings timings;
        // Its warnings are left to begin.
        // One of the file's threads reads it ahead when it has more than one.
        ImageColors colors(image, options_, false, std::max<size_t>(1, rows.threads() - 1), timings,
                           [](const std::string &) {});
        if (!colors.error().empty()) {
            return fail(colors.error());
        }
        if (rows.read([&colors](uint8_t *row) {
                (void)colors.add_row(row);
                return true;
            }) != RowsRead::done) {
            return fail(rows.error());
        }
        ScoreInput input;
        colors.finish(*difference, input);
        adaptation_ = adapt_palette(options_, input, rows.threads());
        if (kept_ != nullptr) {
            kept_->emplace(adaptation_->map);
        }
        return true;
    }

private:
    void change(uint8_t *pixels, size_t count, sim::PixelLayout layout) const override {
        MixedMap(adaptation_->map, layout, options_.strength).apply(pixels, count);
    }

    const Options &options_;
    std::optional<sim::ColorMap> *kept_;
    std::optional<sim::Adaptation> adaptation_;
};

// Standard input copied to a file without a name, so that an image too
// large to hold can be read again; memory stays bounded however large the
// image.
class BufferedInput {
public:
    BufferedInput() = default;
    ~BufferedInput() {
        if (file_ != nullptr) {
            (void)fclose(file_);
        }
    }
    BufferedInput(const BufferedInput &) = delete;
    BufferedInput &operator=(const BufferedInput &) = delete;

    // "" or why not.
    std::string copy(FILE *input) {
        const char *folder = getenv("TMPDIR");
        std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                           "/tintwarden-input-XXXXXX";
        const int descriptor = mkstemp(path.data());
        if (descriptor < 0) {
            return std::string("cannot buffer standard input: ") + strerror(errno);
        }
        (void)unlink(path.c_str());
        file_ = fdopen(descriptor, "w+b");
        if (file_ == nullptr) {
            (void)close(descriptor);
            return std::string("cannot buffer standard input: ") + strerror(errno);
        }
        std::vector<char> block(size_t{1} << 16);
        size_t got = 0;
        while ((got = fread(block.data(), 1, block.size(), input)) > 0) {
            if (fwrite(block.data(), 1, got, file_) != got) {
                return std::string("cannot buffer standard input: ") + strerror(errno);
            }
        }
        if (ferror(input) != 0) {
            return strerror(errno);
        }
        if (fflush(file_) != 0 || fseek(file_, 0, SEEK_SET) != 0) {
            return std::string("cannot buffer standard input: ") + strerror(errno);
        }
        return "";
    }

    FILE *file() const { return file_; }

private:
    FILE *file_ = nullptr;
};

// The .cube output, opened before any input is read so that a place it
// cannot go fails first, and written whole once the map is known.
class CubeFile {
public:
    CubeFile(const Options &options, const Console &console)
        : output_(options.cube, console.out), err_(console.err), wanted_(!options.cube.empty()) {}

    // False, with the failure told, when it cannot be written.
    bool open() {
        if (wanted_ && !output_.open()) {
            print_failure(err_, output_.name(), output_.error());
            return false;
        }
        return true;
    }

    bool write(const sim::ColorMap &map) {
        if (!wanted_) {
            return true;
        }
        const std::string text = map.cube("tintwarden adapt");
        if (fwrite(text.data(), 1, text.size(), output_.file()) != text.size()) {
            print_failure(err_, output_.name(), write_failure(errno));
            return false;
        }
        if (!output_.commit()) {
            print_failure(err_, output_.name(), output_.error());
            return false;
        }
        return true;
    }

private:
    OutputFile output_;
    FILE *err_;
    bool wanted_;
};

std::string viewers_name(const Options &options) {
    return options.viewers.size() == 1 ? std::string(sim::name(options.viewers[0])) : "all";
}

ExitStatus adapt_colors(const Options &options, const Console &console) {
    Timings timings;
    const std::optional<ScoreInput> input = read_score_input(options, console, false, timings);
    if (!input) {
        return ExitStatus::failure;
    }
    const std::optional<sim::ColorDifference> difference = sim::ColorDifference::create();
    if (!difference) {
        (void)fprintf(console.err, "tintwarden: out of memory\n");
        return ExitStatus::failure;
    }
    CubeFile cube(options, console);
    if (!cube.open()) {
        return ExitStatus::failure;
    }
    const std::vector<sim::Rgb8> before = palette_colors(input->palette);
    const sim::Adaptation adaptation = sim::adapt(before, options.viewers, adapt_settings(options));
    if (!cube.write(adaptation.map)) {
        return ExitStatus::failure;
    }
    std::vector<sim::Rgb8> after = adaptation.colors;
    if (options.strength < 1.0) {
        for (size_t c = 0; c < after.size(); ++c) {
            std::array<uint8_t, 3> mixed = {after[c].r, after[c].g, after[c].b};
            const std::array<uint8_t, 3> original = {before[c].r, before[c].g, before[c].b};
            mix_with_original(mixed.data(), original.data(), mixed.size(), false, options.strength);
            after[c] = sim::Rgb8{mixed[0], mixed[1], mixed[2]};
        }
    }
    std::string text;
    if (options.json) {
        text = "{\"viewer\": " + json_string(viewers_name(options)) + ", \"model\": " +
               json_string(sim::name(options.model)) + ", \"severity\": " + json_setting(options.severity) +
               ", \"colors\": [";
        for (size_t c = 0; c < before.size(); ++c) {
            text += std::string(c == 0 ? "\n" : ",\n") + "  {\"before\": " + json_string(hex(before[c])) +
                    ", \"after\": " + json_string(hex(after[c])) + ", \"delta_e\": " +
                    fixed(difference->delta_e(before[c], after[c]), 2) + "}";
        }
        text += "\n]}\n";
    } else {
        text = palette_moves(before, after, *difference);
    }
    (void)fwrite(text.data(), 1, text.size(), console.out);
    return ExitStatus::success;
}

}  // namespace

ExitStatus run_adapt(const Options &options, const Console &console) {
    if (!options.color_lists.empty() || !options.colors_file.empty()) {
        return adapt_colors(options, console);
    }
    CubeFile cube(options, console);
    if (!cube.open()) {
        return ExitStatus::failure;
    }
    if (options.output.empty() && options.output_dir.empty()) {
        // --cube with a lone input: only the map.
        const std::optional<sim::ColorDifference> difference = sim::ColorDifference::create();
        if (!difference) {
            (void)fprintf(console.err, "tintwarden: out of memory\n");
            return ExitStatus::failure;
        }
        Timings timings;
        ScoreInput input;
        if (const std::string error = read_image_colors(options.operands[0], console.in, options, false, Reading::ahead,
                                                        *difference, timings, input, [](const std::string &) {});
            !error.empty()) {
            print_failure(console.err, input_name(options.operands[0]), error);
            return ExitStatus::failure;
        }
        const sim::Adaptation adaptation = adapt_palette(options, input, adapt_settings(options).threads);
        return cube.write(adaptation.map) ? ExitStatus::success : ExitStatus::failure;
    }
    BufferedInput buffered;
    Console reading = console;
    if (options.operands.size() == 1 && is_standard_stream(options.operands[0])) {
        if (const std::string error = buffered.copy(console.in); !error.empty()) {
            print_failure(console.err, input_name("-"), error);
            return ExitStatus::failure;
        }
        reading.in = buffered.file();
    }
    std::optional<sim::ColorMap> map;
    std::optional<sim::ColorMap> *kept = options.cube.empty() ? nullptr : &map;
    const ExitStatus status =
        run_image_pipeline(options, reading, [&options, kept](const std::string &) -> std::unique_ptr<PixelTransform> {
            return std::make_unique<AdaptTransform>(options, kept);
        });
    if (status != ExitStatus::success || !map) {
        return status;
    }
    return cube.write(*map) ? ExitStatus::success : ExitStatus::failure;
}

}  // namespace tintwarden::cli
