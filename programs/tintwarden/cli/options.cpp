/*
 * Reads a command line into Options, going over the arguments twice. command_of first finds the
 * command, since the meaning of -o depends on it and it may come after the option; parse_options
 * then stores each option through apply_option and sets the other arguments aside. Only after that
 * does it check that the options fit the command and let take_operands hand the arguments to the
 * reader for that command, because these checks need all options known. Helpers report by
 * returning a message, empty when all is well, and the first message ends the parsing.
 */
#include "cli/options.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <set>
#include <tuple>

#include "cli/option_table.h"
#include "io/standard_stream.h"
#include "text/color_list.h"
#include "text/filter_names.h"
#include "text/filter_spelling.h"

namespace tintwarden::cli {

namespace {

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// Lower case and with the dot, as format_for_name compares them. GIF, TIFF and BMP are listed
// although they cannot be written, so that an output named after one is refused; an extension
// missing from the table passes without complaint.
constexpr std::array<std::pair<std::string_view, ImageFormat>, 8> kFormatExtensions = {{
    {".png", ImageFormat::png},
    {".jpg", ImageFormat::jpeg},
    {".jpeg", ImageFormat::jpeg},
    {".webp", ImageFormat::webp},
    {".gif", ImageFormat::gif},
    {".tif", ImageFormat::tiff},
    {".tiff", ImageFormat::tiff},
    {".bmp", ImageFormat::bmp},
}};

// For messages only. The return after the switch covers a value outside the enumerators.
std::string_view format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::png: return "PNG";
        case ImageFormat::jpeg: return "JPEG";
        case ImageFormat::webp: return "WebP";
        case ImageFormat::gif: return "GIF";
        case ImageFormat::tiff: return "TIFF";
        case ImageFormat::bmp: return "BMP";
    }
    return "PNG";
}

// The same three formats --format accepts; a further one has to be added in both places and in the
// message of check_output_format.
bool writable(ImageFormat format) {
    return format == ImageFormat::png || format == ImageFormat::jpeg || format == ImageFormat::webp;
}

// What is wrong with writing an image to output, by the format its name
// asks for; "" for nothing.  --format outranks the name.
std::string check_output_format(const std::string &output, const Options &options) {
    const std::optional<ImageFormat> format = format_for_name(output);
    // So 'out.gif' is refused, 'out.gif' with --format png is accepted, and 'out' or '-' is
    // accepted because neither name asks for a format.
    if (options.format || !format || writable(*format)) {
        return "";
    }
    return in_quotes(output) + " names a " + std::string(format_name(*format)) +
           " file, but tintwarden writes PNG, JPEG and WebP files; name the output .png, .jpg or .webp, or give --format";
}

// sample writes PNG alone.
std::string check_png_output(const std::string &output) {
    const std::optional<ImageFormat> format = format_for_name(output);
    // Unlike check_output_format this looks at no --format, which does not apply to sample. A name
    // without a known extension is accepted.
    if (!format || *format == ImageFormat::png) {
        return "";
    }
    return in_quotes(output) + " names a " + std::string(format_name(*format)) +
           " file, but sample writes PNG only; name the output .png";
}

// The whole of text as a number of type Number that the range accepts.
template <class Number, class InRange>
std::optional<Number> parse_number(std::string_view text, const InRange &in_range) {
    Number value{};
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no leading spaces, takes no plus sign and ignores the locale. Comparing
    // stop with end refuses trailing text such as '5x'; an empty text and a number too large for
    // the type come back as errors.
    if (error != std::errc() || stop != end || !in_range(value)) {
        return std::nullopt;
    }
    return value;
}

// Both bounds are included. Callers narrow the result to int or unsigned, so their upper bound has
// to fit that type. A minus sign is refused, as from_chars does not read one for an unsigned type.
std::optional<uint64_t> parse_count(std::string_view text, uint64_t low, uint64_t high) {
    return parse_number<uint64_t>(text, [=](uint64_t value) { return value >= low && value <= high; });
}

// A number from 0 to 1.
std::optional<double> parse_fraction(std::string_view text) {
    // Written as what is accepted rather than what is refused: from_chars can read 'nan', for
    // which both comparisons are false, so it is turned down.
    return parse_number<double>(text, [](double value) { return value >= 0.0 && value <= 1.0; });
}

// A colour difference: a finite number above 0.
std::optional<double> parse_difference(std::string_view text) {
    // The upper bound also keeps out 'inf', which from_chars reads as a number.
    return parse_number<double>(text, [](double value) { return value > 0.0 && value <= 1000.0; });
}

// A share from 0 to 1, as a fraction (0.25) or a percentage (25%).
std::optional<double> parse_share(std::string_view text) {
    // The sign decides the scale, not the size of the number: '0.2%' becomes 0.002, '1' is the
    // whole and '1%' a hundredth, while '25' without the sign is out of range. A lone '%' leaves
    // an empty text, which is no number.
    const bool percentage = !text.empty() && text.back() == '%';
    const std::optional<double> value = parse_number<double>(
        percentage ? text.substr(0, text.size() - 1) : text,
        [percentage](double v) { return v >= 0.0 && v <= (percentage ? 100.0 : 1.0); });
    if (!value) {
        return std::nullopt;
    }
    return percentage ? *value / 100.0 : *value;
}

// Stores an option's value; returns what is wrong with it, or "".
std::string apply_option(const OptionDefinition &option, std::string_view value, Options &options) {
    // An option given twice keeps its last value, except --colors, which collects. Only the value
    // itself is judged here; how it fits with other options waits until all are read, since they
    // may come in any order.
    switch (option.flag) {
        case Flag::help: options.help = true; return "";
        case Flag::version: options.version = true; return "";
        case Flag::json: options.json = true; return "";
        case Flag::strip: options.strip = true; return "";
        case Flag::fix: options.fix = true; return "";
        case Flag::output_dir:
            // '--output-dir=' gives an empty value. An empty output_dir means elsewhere that the
            // option was not given, so storing it would silently choose the other form of the
            // command. The same reason holds for --colors-file, --output and --cube below.
            if (value.empty()) {
                return "--output-dir needs a folder";
            }
            options.output_dir = value;
            return "";
        case Flag::strength:
            if (auto strength = parse_fraction(value)) {
                options.strength = *strength;
                return "";
            }
            return "--strength takes a number from 0 to 1, not " + in_quotes(value);
        case Flag::jobs:
            if (auto jobs = parse_count(value, 1, kMaxJobs)) {
                options.jobs = static_cast<unsigned>(*jobs);
                return "";
            }
            return "--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not " + in_quotes(value);
        case Flag::threads:
            if (auto threads = parse_count(value, 1, kMaxJobs)) {
                options.threads = static_cast<unsigned>(*threads);
                return "";
            }
            return "--threads takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not " + in_quotes(value);
        // The type is the only upper limit here: a number beyond 64 bits fails in from_chars and
        // gets the same message as 0.
        case Flag::max_pixels:
            if (auto pixels = parse_count(value, 1, UINT64_MAX)) {
                options.max_pixels = *pixels;
                return "";
            }
            return "--max-pixels takes a whole number above 0, not " + in_quotes(value);
        case Flag::format:
            // The names are matched exactly, so 'jpg' is refused here although it works as an
            // extension.
            if (value == "png" || value == "jpeg" || value == "webp") {
                options.format = value == "png" ? ImageFormat::png : value == "jpeg" ? ImageFormat::jpeg : ImageFormat::webp;
                return "";
            }
            return "--format takes png, jpeg or webp, not " + in_quotes(value);
        case Flag::quality:
            if (auto quality = parse_count(value, 1, 100)) {
                options.quality = static_cast<int>(*quality);
                return "";
            }
            return "--quality takes a whole number from 1 to 100, not " + in_quotes(value);
        case Flag::level:
            if (auto level = parse_count(value, 0, 9)) {
                options.level = static_cast<int>(*level);
                return "";
            }
            return "--level takes a whole number from 0 to 9, not " + in_quotes(value);
        case Flag::model:
            if (auto model = sim::parse_model(value)) {
                options.model = *model;
                return "";
            }
            return "--model takes machado or brettel, not " + in_quotes(value);
        case Flag::severity:
            if (auto severity = parse_fraction(value)) {
                options.severity = *severity;
                return "";
            }
            return "--severity takes a number from 0 to 1, not " + in_quotes(value);
        // Kept as text and added to any earlier lists; check_color_lists reads the words later.
        case Flag::colors: options.color_lists.emplace_back(value); return "";
        case Flag::colors_file:
            if (value.empty()) {
                return "--colors-file needs a file name";
            }
            options.colors_file = value;
            return "";
        case Flag::distinct:
        case Flag::confused:
        case Flag::weak:
        case Flag::max_cost:
            // The four options share a range and a message, and the conditional below picks the
            // field to store into. --max-cost is what remains at its end, so another option added
            // to these cases needs its own branch, or it would overwrite max_cost.
            if (auto difference = parse_difference(value)) {
                (option.flag == Flag::distinct   ? options.distinct
                 : option.flag == Flag::confused ? options.confused
                 : option.flag == Flag::weak     ? options.weak
                                                 : options.max_cost) = *difference;
                return "";
            }
            return "--" + std::string(option.long_name) + " takes a number above 0 and at most 1000, not " +
                   in_quotes(value);
        case Flag::min_share:
        case Flag::min_gain:
            // '--min-gain 50%' and '--min-gain 0.5' store the same 0.5. As above, the last branch
            // takes whatever is not --min-share.
            if (auto share = parse_share(value)) {
                (option.flag == Flag::min_share ? options.min_share : options.min_gain) = *share;
                return "";
            }
            return "--" + std::string(option.long_name) + " takes a fraction from 0 to 1 or a percentage from 0% to " +
                   "100%, not " + in_quotes(value);
        case Flag::fail_on:
            if (value == "confused" || value == "weak") {
                options.fail_on = value == "weak" ? sim::Band::weak : sim::Band::confused;
                return "";
            }
            return "--fail-on takes confused or weak, not " + in_quotes(value);
        case Flag::output:
            if (value.empty()) {
                return "--output needs a file name";
            }
            options.output = value;
            return "";
        case Flag::cube:
            if (value.empty()) {
                return "--cube needs a file name";
            }
            options.cube = value;
            return "";
        case Flag::cube_size:
            if (auto size = parse_count(value, 2, 129)) {
                options.cube_size = static_cast<unsigned>(*size);
                return "";
            }
            return "--cube-size takes a whole number from 2 to 129, not " + in_quotes(value);
    }
    return "";
}

// The whole name has to match; abbreviations are not recognised. Returns null for an unknown name.
const OptionDefinition *find_long(std::string_view name) {
    const auto *found = std::ranges::find(kOptions, name, &OptionDefinition::long_name);
    return found != kOptions.end() ? found : nullptr;
}

// The option of that letter for the command: of two that share a letter,
// the one that applies to it, else the first.
const OptionDefinition *find_short(char name, Command command) {
    const OptionDefinition *first = nullptr;
    for (const OptionDefinition &option : kOptions) {
        // Options without a letter hold 0 as their short name, so a NUL character must not be
        // looked up or it would match the first of them.
        if (name == 0 || option.short_name != name) {
            continue;
        }
        // For report, 'o' finds --output, and for image --output-dir. For check neither applies,
        // so the first in the table, --output, is returned and parse_options then says that it
        // does not apply, instead of calling the letter unknown.
        if ((option.commands & bit(command)) != 0) {
            return &option;
        }
        first = first != nullptr ? first : &option;
    }
    return first;
}

// What is wrong with the --colors lists, or "".
std::string check_color_lists(const Options &options) {
    // All lists are read into one vector so that the count is checked over their total. The
    // colours are dropped on return: this only finds errors before any work starts, and options
    // keeps the text.
    std::vector<sim::Rgb8> colors;
    std::string error;
    const auto bad = std::ranges::find_if(options.color_lists, [&](const std::string &list) {
        return !add_color_words(list, colors, error);
    });
    // The order matters: the count is looked at only when each list could be read, so error holds
    // the message of the step that failed.
    if (bad != options.color_lists.end() || (!options.color_lists.empty() && !check_color_count(colors, error))) {
        return "--colors: " + error;
    }
    return "";
}

// The input of score, check and report: at most one image, or colours.
std::string take_score_input(std::span<const std::string_view> operands, Options &options) {
    const std::string name(command_name(options.command));
    const bool listed = !options.color_lists.empty() || !options.colors_file.empty();
    if (!options.color_lists.empty() && !options.colors_file.empty()) {
        return "--colors and --colors-file cannot both be given";
    }
    // A colour source takes the place of the image, so with one even a single file name is too
    // many.
    if (operands.size() > 1 || (listed && !operands.empty())) {
        return "'" + name + "' takes one input: an image, --colors or --colors-file";
    }
    // score and report go on with no operand at all, while check has to be given something to
    // judge.
    if (!listed && operands.empty() && options.command == Command::check) {
        return "'" + name + "' needs an image, --colors or --colors-file";
    }
    // Runs on the final values, so a default left in place counts too: '--weak 4' with confused at
    // 5 is refused as '--confused 5 is above --weak 4'. Equal limits pass.
    for (const auto &[low, low_name, high, high_name] :
         {std::tuple(options.confused, "confused", options.distinct, "distinct"),
          std::tuple(options.confused, "confused", options.weak, "weak")}) {
        if (low > high) {
            // %g prints at most six significant digits, so the longest message, with two
            // exponents, stays below 64 characters.
            std::array<char, 64> message{};
            (void)snprintf(message.data(), message.size(), "--%s %g is above --%s %g", low_name, low, high_name, high);
            return message.data();
        }
    }
    if (std::string error = check_color_lists(options); !error.empty()) {
        return error;
    }
    options.operands.assign(operands.begin(), operands.end());
    // Filled in here because an empty output means that -o was not given; from this point on
    // report has a name to write to.
    if (options.command == Command::report && options.output.empty()) {
        options.output = kDefaultReportName;
    }
    return "";
}

// The files of image and simulate after their first argument (named
// first_argument in messages): IN OUT, or with -o DIR the inputs.
std::string take_files(std::span<const std::string_view> operands, std::string_view first_argument,
                       Options &options) {
    const std::string name(command_name(options.command));
    // An empty output_dir means no -o DIR. In the folder form below, options.output stays empty
    // and each output name follows from its input.
    if (options.output_dir.empty()) {
        if (operands.size() != 2) {
            return "'" + name + "' takes an input and an output file, or -o DIR and input files";
        }
        options.operands = {std::string(operands[0])};
        options.output = operands[1];
        return check_output_format(options.output, options);
    }
    if (operands.empty()) {
        return "'" + name + "' needs at least one input file";
    }
    // Holds the bare file names seen so far. Folders are dropped on output, so 'a/x.png' and
    // 'b/x.png' would both become x.png in DIR and one would overwrite the other.
    std::set<std::filesystem::path> names;
    for (std::string_view input : operands) {
        const std::filesystem::path file = std::filesystem::path(input).filename();
        // Standard input has no file name from which to form one in the folder, so the message
        // suggests the form with an explicit output.
        if (is_standard_stream(input)) {
            return "standard input needs an output file name; use '" + name + " " + std::string(first_argument) +
                   " - OUT'";
        }
        // 'photos/' has an empty file name, and '.' and '..' are folders; joined to DIR none of
        // them gives a file to write.
        if (file.empty() || file == "." || file == "..") {
            return in_quotes(input) + " names no file";
        }
        if (!names.insert(file).second) {
            return "two inputs named " + in_quotes(file.string()) + " would both be written to " +
                   in_quotes(options.output_dir);
        }
        // An output keeps its input's name, so a GIF input would ask for a GIF output. With -o
        // DIR, 'a.gif' is therefore refused unless --format says what to write.
        if (std::string error = check_output_format(output_in_folder(options.output_dir, input), options); !error.empty()) {
            return error;
        }
        options.operands.emplace_back(input);
    }
    return "";
}

// adapt VIEWER, then IN OUT, -o DIR and inputs, IN alone with --cube, or
// nothing with --colors or --colors-file.
std::string take_adapt_operands(std::span<const std::string_view> operands, Options &options) {
    if (operands.empty()) {
        return "'adapt' needs a viewer: protan, deutan, tritan or all";
    }
    // Stands for all the known viewers at once; a single name gives a list of one, so later code
    // has one form to deal with.
    if (operands[0] == "all") {
        options.viewers.assign(sim::kViewers.begin(), sim::kViewers.end());
    } else if (const std::optional<sim::Viewer> viewer = sim::parse_viewer(operands[0])) {
        options.viewers = {*viewer};
    } else {
        return "unknown viewer " + in_quotes(operands[0]) + " (protan, deutan, tritan or all)";
    }
    // Drops the viewer, so that what remains is counted as files.
    operands = operands.subspan(1);
    const bool listed = !options.color_lists.empty() || !options.colors_file.empty();
    if (listed) {
        if (!options.color_lists.empty() && !options.colors_file.empty()) {
            return "--colors and --colors-file cannot both be given";
        }
        if (!operands.empty() || !options.output_dir.empty()) {
            return "'adapt' with --colors or --colors-file takes no image";
        }
        // Leaves options.output empty, which is how writes_image_to_a_terminal tells this text
        // output from an image.
        return check_color_lists(options);
    }
    // Has to come before take_files, which would refuse a single argument without -o DIR. The
    // empty output again means that no image is written.
    if (!options.cube.empty() && options.output_dir.empty() && operands.size() == 1) {
        options.operands = {std::string(operands[0])};
        return "";
    }
    if (std::string error = take_files(operands, "VIEWER", options); !error.empty()) {
        return error;
    }
    // Can happen only with -o DIR, as the other form has one input. The map is computed for one
    // image's colours, so several inputs would compete for the one FILE.
    if (!options.cube.empty() && options.operands.size() > 1) {
        return "--cube takes the map of one input, not " + std::to_string(options.operands.size());
    }
    // The two files would run together in one stream and neither could be read back.
    if (is_standard_stream(options.cube) && is_standard_stream(options.output)) {
        return "the image and --cube cannot both go to standard output";
    }
    return "";
}

// Checks the number of arguments for the command and files them away;
// returns what is wrong, or "".
std::string take_operands(std::span<const std::string_view> operands, Options &options) {
    // The branches below return for each command until color and image are left. Those two share
    // the filter as their first argument, which is why it is read last and without naming them.
    const std::string name(command_name(options.command));
    if (options.command == Command::filters) {
        return operands.empty() ? "" : "'filters' takes no arguments";
    }
    if (options.command == Command::sample) {
        if (operands.size() != 1) {
            return "'sample' takes one argument, the output file";
        }
        options.output = operands[0];
        return check_png_output(options.output);
    }
    // A test on the mask rather than on three names, so this follows kScoreCommands when it
    // changes.
    if ((bit(options.command) & kScoreCommands) != 0) {
        return take_score_input(operands, options);
    }
    if (options.command == Command::adapt) {
        return take_adapt_operands(operands, options);
    }
    if (options.command == Command::simulate) {
        if (operands.empty()) {
            return "'simulate' needs a type: protan, deutan or tritan";
        }
        const std::optional<sim::Viewer> viewer = sim::parse_viewer(operands[0]);
        if (!viewer) {
            return "unknown type " + in_quotes(operands[0]) + " (protan, deutan or tritan)";
        }
        options.viewer = *viewer;
        return take_files(operands.subspan(1), "TYPE", options);
    }
    if (operands.empty()) {
        return "'" + name + "' needs a filter";
    }
    const std::optional<uint32_t> filter = parse_filter(operands[0]);
    if (!filter) {
        // There may be no name close enough, and then the message only points to the list of
        // filters.
        const std::optional<std::string_view> meant = nearest_filter_name(operands[0]);
        return "unknown filter " + in_quotes(operands[0]) + (meant ? "; did you mean " + in_quotes(*meant) + "?" : "") +
               " (tintwarden filters lists them)";
    }
    options.filter = *filter;
    operands = operands.subspan(1);
    // No colours is fine here: the command then reads them from standard input, so the number is
    // not checked.
    if (options.command == Command::color) {
        options.operands.assign(operands.begin(), operands.end());
        return "";
    }
    return take_files(operands, "FILTER", options);
}

Command find_command(std::string_view name) {
    // An unknown name and a missing one both give Command::none; parse_options tells them apart by
    // whether there are operands.
    const auto *const found = std::ranges::find_if(kCommandNames, [name](const auto &entry) { return entry.first == name; });
    return found != kCommandNames.end() ? found->second : Command::none;
}

// The command named on a command line: its first argument that is neither
// an option nor an option's value.  Options that share a letter all take a
// value or all take none, so which one a letter is does not matter here.
Command command_of(std::span<const std::string_view> args) {
    // For '-o page.html report', -o takes a value, so page.html is skipped and report is found.
    // Without the skip, page.html would be taken for the command. Unknown options are passed over
    // as if they had no value, since parse_options reports them itself.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            return i + 1 < args.size() ? find_command(args[i + 1]) : Command::none;
        }
        // A lone '-' names a standard stream, so it is an argument and not an option.
        if (arg.size() < 2 || arg[0] != '-') {
            return find_command(arg);
        }
        const bool long_option = arg[1] == '-';
        const size_t equals = arg.find('=');
        // The name lies between the two dashes and any '='. In '--level=5' the sign is at index 7,
        // so 5 characters are taken; npos is passed on unchanged and means up to the end.
        const OptionDefinition *option = long_option ? find_long(arg.substr(2, equals == std::string_view::npos ? equals : equals - 2))
                                             : find_short(arg[1], Command::none);
        // The value is already in this argument in '--jobs=4' and '-j4'; in '-j 4' and '--jobs 4'
        // it is in the next one, which has to be skipped.
        const bool attached = long_option ? equals != std::string_view::npos : arg.size() > 2;
        if (option != nullptr && option->takes_value() && !attached) {
            ++i;
        }
    }
    return Command::none;
}

}  // namespace

std::optional<ImageFormat> format_for_name(std::string_view path) {
    // Looks at the last part of the path only. A name such as '.png' counts as having no
    // extension, so it asks for no format.
    std::string extension = std::filesystem::path(path).extension().string();
    // Changes ASCII letters by hand, whatever the locale, so 'photo.PNG' is found as .png.
    std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    const auto *const found =
        std::ranges::find_if(kFormatExtensions, [&](const auto &entry) { return entry.first == extension; });
    if (found == kFormatExtensions.end()) {
        return std::nullopt;
    }
    return found->second;
}

// 'out' and 'a/b.png' give b.png inside out. The input needs a file name of its own, which
// take_files makes sure of before calling this.
std::string output_in_folder(std::string_view folder, std::string_view input) {
    return (std::filesystem::path(folder) / std::filesystem::path(input).filename()).string();
}

std::string_view command_name(Command command) {
    for (const auto &[name, value] : kCommandNames) {
        // Command::none is not in the table, so it yields the empty name below; callers that put
        // the name into a message need a real command.
        if (value == command) {
            return name;
        }
    }
    return "";
}

ParsedOptions parse_options(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    Options &options = parsed.options;
    std::vector<std::string_view> operands;
    // The options in the order given, kept until the command is known for certain, as they may
    // stand before it.
    std::vector<const OptionDefinition *> given;
    bool options_ended = false;
    // Used only to choose between options that share a letter. options.command is set separately
    // below, when the walk reaches the name.
    const Command command = command_of(args);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // After '--' even '-x' is an argument, which is how a file with such a name can be given.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            // Known as soon as it is read, so that an error in a later
            // option can point to the command's own help.
            if (operands.empty()) {
                options.command = find_command(arg);
            }
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const OptionDefinition *option = nullptr;
        // Optional, so that '--output=' with an empty value differs from '--output' with none: the
        // first reaches apply_option as empty, the second takes the next argument.
        std::optional<std::string_view> attached;
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            option = find_long(arg.substr(2, equals == std::string_view::npos ? equals : equals - 2));
            if (equals != std::string_view::npos) {
                attached = arg.substr(equals + 1);
            }
        } else {
            // Everything after the letter is the value, so '-j4' gives '4', but '-j=4' gives '=4',
            // which is not a number.
            option = find_short(arg[1], command);
            if (arg.size() > 2) {
                attached = arg.substr(2);
            }
        }
        // Letters cannot be run together: -h takes no value, so '-hx' is unknown as a whole. A
        // long option in the same position, '--json=1', is a known name and gets its own message
        // further down.
        if (option == nullptr || (attached && !option->takes_value() && arg[1] != '-')) {
            parsed.error = "unknown option " + in_quotes(arg);
            return parsed;
        }
        std::string_view value;
        if (option->takes_value()) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, so '-o -' works, and
                // '--strength -1' is reported as a bad strength instead of an unknown option.
                value = args[++i];
            } else {
                parsed.error = "option --" + std::string(option->long_name) + " needs a value";
                return parsed;
            }
        } else if (attached) {
            parsed.error = "option --" + std::string(option->long_name) + " takes no value";
            return parsed;
        }
        parsed.error = apply_option(*option, value, options);
        // options goes back with what was stored so far, including the command if it was already
        // read, which the caller uses for its hint.
        if (!parsed.error.empty()) {
            return parsed;
        }
        given.push_back(option);
    }

    // Without a command, --help and --version are still complete requests, and --help then shows
    // the overview.
    if (operands.empty()) {
        if (!options.help && !options.version) {
            parsed.error = "no command given";
        }
        return parsed;
    }
    if (options.command == Command::none) {
        parsed.error = "unknown command " + in_quotes(operands[0]);
        return parsed;
    }
    // Checked before the operands, so an option that does not belong is named rather than causing
    // a puzzling message about the number of files. --help and --version have every bit set and
    // pass for any command.
    const auto misplaced = std::ranges::find_if(
        given, [&options](const OptionDefinition *option) { return (option->commands & bit(options.command)) == 0; });
    if (misplaced != given.end()) {
        parsed.error = "option --" + std::string((*misplaced)->long_name) + " does not apply to '" +
                       std::string(operands[0]) + "'";
        return parsed;
    }
    // With --help or --version the command does not run, so 'tintwarden image --help' must not
    // fail for lack of a filter. The first operand is the command's name and is left out.
    if (!options.help && !options.version) {
        parsed.error = take_operands(std::span(operands).subspan(1), options);
    }
    return parsed;
}

}  // namespace tintwarden::cli
