// score and check as the command computes them: the options read by the
// command's own parser, the input read by its own reader (an image file or
// listed colours) or, for a numpy array, the pixels counted by the same
// palette builder with the same settings, and the whole score handed to
// Python as nested dicts with the keys of score --json.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pybind11/stl.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/palette.h>
#include <tintwarden/sim/score.h>

#include "bindings.h"
#include "cli/options.h"
#include "cli/timings.h"
#include "cli/workers.h"
#include "scoring/library_filters.h"
#include "scoring/palette_counter.h"
#include "scoring/score_input.h"
#include "scoring/scoring.h"
#include "text/format.h"

namespace py = pybind11;

namespace tintwarden::python {

namespace {

// What the command printed on its error stream, without the final newline.
std::string message_of(MemoryStream &err) {
    // Newlines are stripped from the end only, so a message of several lines keeps its inner
    // breaks. Testing empty() before back() makes an empty or all-newline text come out as an
    // empty string.
    std::string text = err.take();
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// Any channel count but 4 is taken as three channels, so the caller has to pass an array of 3 or
// 4. Four channels of 16-bit samples give rgba16, three of 8-bit give rgb8.
sim::PixelLayout layout_of(const PixelArray &pixels) {
    const bool alpha = pixels.channels == 4;
    return pixels.sixteen_bit ? (alpha ? sim::PixelLayout::rgba16 : sim::PixelLayout::rgb16)
                              : (alpha ? sim::PixelLayout::rgba8 : sim::PixelLayout::rgb8);
}

// The significant colours of pixels, as read_score_input finds an image's.
cli::ScoreInput pixel_input(const py::object &image, const cli::Options &options) {
    // Read while the GIL is still held, since it takes a Python object; the counting below needs
    // just the plain pointer and sizes.
    const PixelArray pixels = pixel_array(image, "image", false);
    cli::ScoreInput input;
    input.name = "array";
    input.is_image = true;
    // The narrowed sizes are carried in the result, while the loop below counts with the full
    // width and height.
    input.width = static_cast<uint32_t>(pixels.width);
    input.height = static_cast<uint32_t>(pixels.height);
    const std::optional<sim::ColorDifference> difference = sim::ColorDifference::create();
    // create() is empty only when memory ran out; pybind11 turns bad_alloc into Python's
    // MemoryError.
    if (!difference) {
        throw std::bad_alloc();
    }
    sim::PaletteSettings settings;
    // The other settings keep their defaults, such as a merge radius of 5 and at most 64 colours.
    settings.min_share = options.min_share;
    // Stays in force until the function returns, so no Python object may be touched below. Locals
    // are destroyed in reverse order: the counter goes while the GIL is still released, and pixels
    // only after it has been taken again.
    py::gil_scoped_release unlocked;
    cli::PaletteCounter counter(pixels.width, layout_of(pixels), cli::core_count());
    // Rows are taken as tightly packed, with no padding between them: at 640 pixels of 4 bytes a
    // row is 2560 bytes, and row 2 starts at byte 5120.
    const size_t row_bytes = pixels.width * pixels.pixel_bytes();
    // Rows go in from top to bottom, because telling an anti-aliasing blend depends on a pixel's
    // neighbours above and below.
    for (size_t y = 0; y < pixels.height; ++y) {
        counter.add_row(pixels.data + y * row_bytes);
    }
    input.palette = counter.finish().significant_colors(*difference, settings);
    return input;
}

// An empty value becomes None, so Python can tell "no number" from 0. Both branches are wrapped as
// py::object because the conditional needs one common type.
py::object optional_number(const std::optional<double> &value) {
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// The part shared by library filters, the reference and the adaptation. Cost and merged are left
// to the callers, as library filters list them once and the other two list them per viewer.
py::dict filter_gain(const sim::FilterScore &score) {
    py::dict gain;
    gain["gain"] = optional_number(score.gain);
    gain["anomalous_gain"] = optional_number(score.anomalous_gain);
    gain["improved"] = score.improved;
    gain["worsened"] = score.worsened;
    return gain;
}

py::dict pair_after(const sim::PairAfter &after) {
    py::dict result;
    result["band"] = std::string(sim::name(after.band));
    result["simulated"] = after.simulated_delta_e;
    return result;
}

py::dict pair_of(const sim::WeakPair &pair, const cli::LibraryFilters &filters) {
    py::dict result;
    result["a"] = cli::hex(pair.first_color);
    result["b"] = cli::hex(pair.second_color);
    result["normal"] = pair.normal_delta_e;
    result["simulated"] = pair.simulated_delta_e;
    result["band"] = std::string(sim::name(pair.band));
    py::list resolved_by;
    // resolved_by holds indices, not names, so filters must be the set the score was computed
    // with, in the same order.
    for (const size_t f : pair.resolved_by) {
        resolved_by.append(filters.names()[f]);
    }
    result["resolved_by"] = resolved_by;
    py::dict after;
    // Entry f of after belongs to filter f, by the same numbering as resolved_by.
    for (size_t f = 0; f < pair.after.size(); ++f) {
        after[py::str(filters.names()[f])] = pair_after(pair.after[f]);
    }
    // The reference has no index among the filters, so it is added under its own name beside them.
    after[py::str(std::string(cli::kReferenceName))] = pair_after(pair.after_daltonization);
    result["after"] = after;
    return result;
}

py::dict adaptation_dict(const cli::ScoreInput &input, const cli::AdaptationScore &adaptation) {
    py::dict viewers;
    for (const sim::Viewer viewer : sim::kViewers) {
        // The viewer's enum value is the index into each per-viewer array of the adaptation.
        const auto v = static_cast<size_t>(viewer);
        const sim::FilterScore &adapted = adaptation.scores[v];
        py::dict entry = filter_gain(adapted);
        entry["cost"] = adapted.cost;
        entry["merged"] = adapted.merged;
        entry["recommended"] = adaptation.recommended[v];
        entry["reason"] = adaptation.reason[v];
        py::list colors;
        // colors[v] runs parallel to the palette, so input has to be the one that was scored, with
        // its order unchanged.
        for (size_t c = 0; c < input.palette.size(); ++c) {
            py::dict moved;
            moved["before"] = cli::hex(input.palette[c].color);
            moved["after"] = cli::hex(adaptation.colors[v][c]);
            colors.append(moved);
        }
        entry["colors"] = colors;
        viewers[py::str(std::string(sim::name(viewer)))] = entry;
    }
    py::dict result;
    result["name"] = std::string(cli::kAdaptationName);
    result["viewers"] = viewers;
    return result;
}

py::dict score_dict(const cli::ScoreInput &input, const sim::Score &score, const cli::LibraryFilters &filters,
                    const cli::AdaptationScore &adaptation, const cli::Options &options) {
    // Worked out again from options rather than taken from the score, so the settings reported
    // match the result only if options is what score_palette was given.
    const sim::ScoreSettings settings = cli::score_settings(options);
    py::dict result;
    result["input"] = input.name;
    result["model"] = std::string(sim::name(settings.model));
    result["severity"] = settings.severity;
    result["anomalous_severity"] = settings.anomalous_severity;
    result["distinct"] = settings.distinct;
    result["confused"] = settings.confused;
    result["weak"] = settings.weak;
    result["min_share"] = options.min_share;
    result["min_gain"] = settings.min_gain;
    result["max_cost"] = settings.max_cost;
    py::list colors;
    for (const sim::PaletteColor &color : input.palette) {
        py::dict entry;
        entry["color"] = cli::hex(color.color);
        // None for a listed colour, which covers no pixels of an image.
        entry["share"] = optional_number(color.share);
        colors.append(entry);
    }
    result["colors"] = colors;
    result["distinct_pairs"] = score.distinct_pairs;
    py::list filter_list;
    // One index f serves the names, the filters and each viewer's scores, which therefore have to
    // share one order.
    for (size_t f = 0; f < filters.names().size(); ++f) {
        // A filter's cost and merged pairs are the same for every viewer.
        const sim::FilterScore &common = score.viewers[0].filters[f];
        py::dict entry;
        entry["name"] = filters.names()[f];
        entry["code"] = filters.filters()[f].code;
        entry["cost"] = common.cost;
        entry["merged"] = common.merged;
        py::dict viewers;
        for (const sim::ViewerScore &viewer : score.viewers) {
            viewers[py::str(std::string(sim::name(viewer.viewer)))] = filter_gain(viewer.filters[f]);
        }
        entry["viewers"] = viewers;
        filter_list.append(entry);
    }
    result["filters"] = filter_list;
    py::dict reference_viewers;
    py::dict viewers;
    for (const sim::ViewerScore &viewer : score.viewers) {
        const py::str name(std::string(sim::name(viewer.viewer)));
        // Unlike a library filter, the reference has a cost and merged pairs of its own for each
        // viewer, so they go in here.
        py::dict reference = filter_gain(viewer.daltonization);
        reference["cost"] = viewer.daltonization.cost;
        reference["merged"] = viewer.daltonization.merged;
        reference_viewers[name] = reference;

        py::dict recommendation;
        // The recommendation is an optional index; without one the filter is None, and the reason
        // is still given.
        recommendation["filter"] = viewer.recommendation.filter
                                       ? py::object(py::str(filters.names()[*viewer.recommendation.filter]))
                                       : py::object(py::none());
        recommendation["reason"] = viewer.recommendation.reason;
        py::dict entry;
        entry["recommendation"] = recommendation;
        entry["confused_pairs"] = viewer.confused_pairs;
        entry["weak_pairs"] = viewer.weak_pairs;
        py::list pairs;
        for (const sim::WeakPair &pair : viewer.pairs) {
            pairs.append(pair_of(pair, filters));
        }
        entry["pairs"] = pairs;
        viewers[name] = entry;
    }
    py::dict reference;
    reference["name"] = std::string(cli::kReferenceName);
    reference["viewers"] = reference_viewers;
    result["reference"] = reference;
    result["adaptation"] = adaptation_dict(input, adaptation);
    result["viewers"] = viewers;
    return result;
}

// (score as a dict, the command's warnings) for the score command's
// arguments args and, unless None, pixels in place of its input.
std::pair<py::dict, std::string> score(const std::vector<std::string> &args, const py::object &pixels) {
    // The parser gets the command name first, then the arguments: args of {"--json"} become
    // {"score", "--json"}. The views point into args, which outlives them.
    std::vector<std::string_view> views{"score"};
    views.insert(views.end(), args.begin(), args.end());
    const cli::ParsedOptions parsed = cli::parse_options(views);
    if (!parsed.error.empty()) {
        throw py::value_error(parsed.error);
    }
    const cli::Options &options = parsed.options;
    std::optional<cli::ScoreInput> input;
    std::string warnings;
    // With pixels given, no input named in args is read and warnings stays empty.
    if (!pixels.is_none()) {
        input = pixel_input(pixels, options);
    } else {
        // Stands in for standard input, so a read from it ends at once instead of waiting on the
        // interpreter's own.
        const File nothing(fopen("/dev/null", "r"));
        MemoryStream out;
        // Declared outside the block below, because its text is read after the GIL has been taken
        // again.
        MemoryStream err;
        cli::Timings timings;
        {
            py::gil_scoped_release unlocked;
            input = cli::read_score_input(options, cli::Console{nothing.get(), out.file(), err.file()}, false, timings);
        }
        // The same text serves twice: as the exception's message when reading failed, otherwise as
        // the warnings returned.
        warnings = message_of(err);
        if (!input) {
            throw py::value_error(warnings);
        }
    }
    const std::optional<cli::LibraryFilters> filters = cli::LibraryFilters::create();
    if (!filters) {
        throw std::bad_alloc();
    }
    sim::Score scored;
    cli::AdaptationScore adaptation;
    bool scored_well = false;
    {
        py::gil_scoped_release unlocked;
        // Scoring gets the process's own streams, so anything it prints there does not join the
        // warnings. The adaptation has to be filled here, as score_dict reads it for each viewer.
        scored_well = cli::score_palette(*input, *filters, options, cli::Console{stdin, stdout, stderr}, scored, &adaptation);
    }
    if (!scored_well) {
        throw std::bad_alloc();
    }
    // The dicts are built only now, with the GIL held again.
    return {score_dict(*input, scored, *filters, adaptation, options), warnings};
}

}  // namespace

void add_scoring_functions(py::module_ &module) {
    // pixels has no default, so a Python caller scoring the input named in args passes None
    // explicitly.
    module.def("score", &score, py::arg("args"), py::arg("pixels"),
               "Scores as 'tintwarden score ARGS' does, or on pixels in place of its input; returns (the "
               "score with the keys of score --json, the command's warnings).");
}

}  // namespace tintwarden::python
