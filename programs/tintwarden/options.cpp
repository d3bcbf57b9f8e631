/*
 * Turns command-line arguments into an Options value, or into one line of text saying what is
 * wrong, and holds the help pages. parse_options first asks command_of which command is meant,
 * because the letter -o depends on it, then walks the arguments once: apply_option stores option
 * values and the remaining words gather as operands. Only after that walk are the options checked
 * against the command and the operands handed to take_operands, which passes on to take_files or
 * take_score_input. Errors travel up as strings, with "" for none, and the first one found ends
 * the parse. The tables kOptions and kCommandNames drive the lookups, so a new option or command
 * starts there.
 */
#include "options.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <set>

#include "color_list.h"
#include "filter_names.h"

namespace tintwarden::cli {

namespace {

// Names the case of apply_option that stores the option. A new enumerator needs a case there and a
// row in kOptions.
enum class Flag {
    help, version, json, strip, strength, jobs, max_pixels, level, output_dir, model, severity,
    colors, colors_file, distinct, confused, output
};

// A command as a one-bit mask, so that a set of commands fits in one unsigned. The values of
// Command must stay below the number of bits in unsigned, Command::none included, since command_of
// passes it to find_short, which shifts by it.
constexpr unsigned bit(Command command) { return 1U << static_cast<unsigned>(command); }
// Has the bit of Command::none set too, so help and version also match while no command is known.
constexpr unsigned kEveryCommand = ~0U;

struct OptionDefinition {
    Flag flag;
    // Without the leading dashes.
    std::string_view long_name;
    char short_name;  // 0: none
    // The value is either attached (--level=3, -j4) or the next argument. command_of relies on
    // this to step over values while it looks for the command.
    bool takes_value;
    // Read twice: by find_short to settle a shared letter, and by parse_options, after the whole
    // line is read, to refuse an option the command does not have.
    unsigned commands;  // where it applies
};

constexpr unsigned kImageCommands = bit(Command::image) | bit(Command::simulate);
// Also used by take_operands to send these three commands to take_score_input.
constexpr unsigned kScoreCommands = bit(Command::score) | bit(Command::check) | bit(Command::report);

// Long names must be unique, since find_long takes the first match. Order matters for a shared
// letter: find_short falls back on the earlier row when neither applies. The size must equal the
// number of rows, because spare rows would be zeroed and their empty name would match an argument
// such as --=x.
constexpr std::array<OptionDefinition, 16> kOptions = {{
    {Flag::help, "help", 'h', false, kEveryCommand},
    {Flag::version, "version", 0, false, kEveryCommand},
    {Flag::json, "json", 0, false, bit(Command::color) | bit(Command::score)},
    {Flag::strip, "strip", 0, false, kImageCommands},
    {Flag::strength, "strength", 0, true, bit(Command::image)},
    {Flag::jobs, "jobs", 'j', true, kImageCommands},
    {Flag::max_pixels, "max-pixels", 0, true, kImageCommands | kScoreCommands},
    {Flag::level, "level", 0, true, kImageCommands | bit(Command::sample)},
    {Flag::output_dir, "output-dir", 'o', true, kImageCommands},
    {Flag::model, "model", 0, true, bit(Command::simulate) | kScoreCommands},
    {Flag::severity, "severity", 0, true, bit(Command::simulate) | kScoreCommands},
    {Flag::colors, "colors", 0, true, kScoreCommands},
    {Flag::colors_file, "colors-file", 0, true, kScoreCommands},
    {Flag::distinct, "distinct", 0, true, kScoreCommands},
    {Flag::confused, "confused", 0, true, kScoreCommands},
    // Shares its letter with --output-dir: which one -o is depends on the
    // command.
    {Flag::output, "output", 'o', true, bit(Command::report)},
}};

// Read in both directions: find_command goes from name to command, command_name back.
// Command::none has no row, which is what makes it mean "not found".
constexpr std::array<std::pair<std::string_view, Command>, 8> kCommandNames = {{
    {"filters", Command::filters},
    {"color", Command::color},
    {"image", Command::image},
    {"sample", Command::sample},
    {"simulate", Command::simulate},
    {"score", Command::score},
    {"check", Command::check},
    {"report", Command::report},
}};

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// Keys are lower case and include the dot, because format_for_name lowers the extension, dot and
// all, before it compares.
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

std::string_view format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::png: return "PNG";
        case ImageFormat::jpeg: return "JPEG";
        case ImageFormat::webp: return "WebP";
        case ImageFormat::gif: return "GIF";
        case ImageFormat::tiff: return "TIFF";
        case ImageFormat::bmp: return "BMP";
    }
    // Reached only by a value that is no enumerator. The switch has no default, so compilers can
    // still warn when a new format is left out.
    return "PNG";
}

// What is wrong with writing an image to output, by the format its name
// asks for; "" for nothing.
std::string check_output_format(const std::string &output) {
    // An extension missing from the table, or none at all, counts as PNG: 'out' and 'out.dat'
    // pass, while 'out.JPG' is refused.
    const ImageFormat format = format_for_name(output);
    if (output == "-" || format == ImageFormat::png) {
        return "";
    }
    return in_quotes(output) + " names a " + std::string(format_name(format)) +
           " file, but tintwarden writes PNG only; name the output .png";
}

// The whole of text as a number of type Number that the range accepts.
template <class Number, class InRange>
std::optional<Number> parse_number(std::string_view text, const InRange &in_range) {
    Number value{};
    const char *end = text.data() + text.size();
    // from_chars ignores the locale and accepts neither leading spaces nor a plus sign. Empty text
    // and a value too large for Number both come back as an error.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Comparing stop with end is what refuses trailing text: "4x" reads as 4 but stops one
    // character early. The range is tested last, on a number that was read in full.
    if (error != std::errc() || stop != end || !in_range(value)) {
        return std::nullopt;
    }
    return value;
}

// Both bounds are included. A minus sign is refused by from_chars itself, since the type is
// unsigned, so "-1" cannot wrap round to a huge count.
std::optional<uint64_t> parse_count(std::string_view text, uint64_t low, uint64_t high) {
    return parse_number<uint64_t>(text, [=](uint64_t value) { return value >= low && value <= high; });
}

// A number from 0 to 1.
std::optional<double> parse_fraction(std::string_view text) {
    // from_chars also reads "nan" and "inf". Both fail here: comparisons with NaN are false, and
    // infinity is above 1. Written the other way round, as a test for being outside the range, NaN
    // would get through.
    return parse_number<double>(text, [](double value) { return value >= 0.0 && value <= 1.0; });
}

// A colour difference: a finite number above 0.
std::optional<double> parse_difference(std::string_view text) {
    // The upper bound is what keeps infinity out; NaN fails both comparisons.
    return parse_number<double>(text, [](double value) { return value > 0.0 && value <= 1000.0; });
}

// Stores an option's value; returns what is wrong with it, or "".
std::string apply_option(const OptionDefinition &option, std::string_view value, Options &options) {
    // A repeated option overwrites its field, so the last one given wins; --colors is the
    // exception and gathers its lists. A refused value leaves the field as it was. The command is
    // not consulted, as an option may stand before it.
    switch (option.flag) {
        case Flag::help: options.help = true; return "";
        case Flag::version: options.version = true; return "";
        case Flag::json: options.json = true; return "";
        case Flag::strip: options.strip = true; return "";
        case Flag::output_dir:
            // take_files reads an empty output_dir as "no -o given", so --output-dir= has to be
            // refused here or it would silently select the IN OUT form.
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
                // The range check comes before the narrowing; kMaxJobs has to fit in an unsigned
                // for this to hold.
                options.jobs = static_cast<unsigned>(*jobs);
                return "";
            }
            return "--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not " + in_quotes(value);
        case Flag::max_pixels:
            // The upper bound lets through whatever uint64_t can hold, so what is refused is 0,
            // text that is no whole number, and a number that overflows.
            if (auto pixels = parse_count(value, 1, UINT64_MAX)) {
                options.max_pixels = *pixels;
                return "";
            }
            return "--max-pixels takes a whole number above 0, not " + in_quotes(value);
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
        // Kept as text until take_score_input has the whole command line. An empty value is stored
        // as well, so --colors= still counts as an input having been given.
        case Flag::colors: options.color_lists.emplace_back(value); return "";
        case Flag::colors_file:
            // An empty colors_file means "not given" to take_score_input.
            if (value.empty()) {
                return "--colors-file needs a file name";
            }
            options.colors_file = value;
            return "";
        case Flag::distinct:
        case Flag::confused:
            // Each limit is checked alone here. Whether confused exceeds distinct can be judged
            // only when both are final, so take_score_input does that.
            if (auto difference = parse_difference(value)) {
                (option.flag == Flag::distinct ? options.distinct : options.confused) = *difference;
                return "";
            }
            return "--" + std::string(option.long_name) + " takes a number above 0 and at most 1000, not " +
                   in_quotes(value);
        case Flag::output:
            // An empty output means "not given", which take_score_input replaces with the default
            // report name.
            if (value.empty()) {
                return "--output needs a file name";
            }
            options.output = value;
            return "";
    }
    return "";
}

// Matches the full name only: --str does not find --strip or --strength. The result points into
// kOptions and stays valid for the whole run; it is null for an unknown name.
const OptionDefinition *find_long(std::string_view name) {
    const auto *found = std::ranges::find(kOptions, name, &OptionDefinition::long_name);
    return found != kOptions.end() ? found : nullptr;
}

// The option of that letter for the command: of two that share a letter,
// the one that applies to it, else the first.
const OptionDefinition *find_short(char name, Command command) {
    // The fallback lets a misplaced letter be reported precisely. For color -o x neither -o row
    // applies, so the --output-dir row comes back and parse_options can say that it does not apply
    // to 'color', rather than call it unknown.
    const OptionDefinition *first = nullptr;
    for (const OptionDefinition &option : kOptions) {
        // 0 marks a row without a letter, so a name of 0 must not match those rows.
        if (name == 0 || option.short_name != name) {
            continue;
        }
        // For report -o, the --output-dir row is passed over here and the later --output row is
        // returned.
        if ((option.commands & bit(command)) != 0) {
            return &option;
        }
        first = first != nullptr ? first : &option;
    }
    return first;
}

// The input of score, check and report: at most one image, or colours.
std::string take_score_input(std::span<const std::string_view> operands, Options &options) {
    const std::string name(command_name(options.command));
    // Tells whether a list was given, not whether it holds colours; what is in it is looked at
    // further down.
    const bool listed = !options.color_lists.empty() || !options.colors_file.empty();
    if (!options.color_lists.empty() && !options.colors_file.empty()) {
        return "--colors and --colors-file cannot both be given";
    }
    if (operands.size() > 1 || (listed && !operands.empty())) {
        return "'" + name + "' takes one input: an image, --colors or --colors-file";
    }
    // report may go without an input; its help promises the sample image in that case.
    if (!listed && operands.empty() && options.command != Command::report) {
        return "'" + name + "' needs an image, --colors or --colors-file";
    }
    // Compares the final values, defaults included. With the defaults stated in the help,
    // --distinct 3 alone is refused, because confused is still 5. Equal values pass.
    if (options.confused > options.distinct) {
        // Large enough: the fixed text takes 32 characters, and %g gives at most 12 for values in
        // the accepted range (as in 1.23457e-300), which makes 56 and the terminator.
        std::array<char, 64> message{};
        (void)snprintf(message.data(), message.size(), "--confused %g is above --distinct %g", options.confused,
                       options.distinct);
        return message.data();
    }
    // Filled only to find mistakes before any work starts, then dropped; options keeps the lists
    // as text.
    std::vector<sim::Rgb8> colors;
    std::string error;
    // Stops at the first list that fails, which leaves that list's message in error.
    const auto bad = std::ranges::find_if(options.color_lists, [&](const std::string &list) {
        return !add_color_words(list, colors, error);
    });
    // The count is checked once, after the last list, on the vector that all the lists were read
    // into. With no --colors it is skipped, since an empty vector is then no mistake.
    if (bad != options.color_lists.end() || (!options.color_lists.empty() && !check_color_count(colors, error))) {
        return "--colors: " + error;
    }
    options.operands.assign(operands.begin(), operands.end());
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
    // Without a folder there is exactly one input and one output, and only the output's name is
    // checked for its format.
    if (options.output_dir.empty()) {
        if (operands.size() != 2) {
            return "'" + name + "' takes an input and an output file, or -o DIR and input files";
        }
        options.operands = {std::string(operands[0])};
        options.output = operands[1];
        return check_output_format(options.output);
    }
    if (operands.empty()) {
        return "'" + name + "' needs at least one input file";
    }
    // Outputs in a folder keep just the last part of the input's path, so a/x.png and b/x.png
    // would both become DIR/x.png and one would replace the other. The set catches that before
    // anything is written.
    std::set<std::filesystem::path> names;
    for (std::string_view input : operands) {
        const std::filesystem::path file = std::filesystem::path(input).filename();
        // Tested before the name checks: '-' is a valid file name as far as path is concerned, and
        // would otherwise lead to an output called '-' inside the folder.
        if (input == "-") {
            return "standard input needs an output file name; use '" + name + " " + std::string(first_argument) +
                   " - OUT'";
        }
        // A path that ends in a slash has an empty last part. With '.' or '..' the output path
        // would be the folder itself or its parent.
        if (file.empty() || file == "." || file == "..") {
            return in_quotes(input) + " names no file";
        }
        if (!names.insert(file).second) {
            return "two inputs named " + in_quotes(file.string()) + " would both be written to " +
                   in_quotes(options.output_dir);
        }
        // The output takes over the input's name, so an input called photo.jpg is refused here
        // even though only the output's format is being checked. One bad name fails the whole
        // command line, not just that file.
        if (std::string error = check_output_format(output_in_folder(options.output_dir, input)); !error.empty()) {
            return error;
        }
        options.operands.emplace_back(input);
    }
    return "";
}

// Checks the number of arguments for the command and files them away;
// returns what is wrong, or "".
std::string take_operands(std::span<const std::string_view> operands, Options &options) {
    // The operands come without the command's name, and parse_options has already ruled out
    // Command::none. Each branch returns, so the code after the simulate branch is reached by
    // color and image alone.
    const std::string name(command_name(options.command));
    if (options.command == Command::filters) {
        return operands.empty() ? "" : "'filters' takes no arguments";
    }
    if (options.command == Command::sample) {
        if (operands.size() != 1) {
            return "'sample' takes one argument, the output file";
        }
        options.output = operands[0];
        return check_output_format(options.output);
    }
    if ((bit(options.command) & kScoreCommands) != 0) {
        return take_score_input(operands, options);
    }
    if (options.command == Command::simulate) {
        if (operands.empty()) {
            return "'simulate' needs a type: protan, deutan or tritan";
        }
        // Parsed before the files, so a wrong type is reported ahead of a wrong number of files.
        const std::optional<sim::Viewer> viewer = sim::parse_viewer(operands[0]);
        if (!viewer) {
            return "unknown type " + in_quotes(operands[0]) + " (protan, deutan or tritan)";
        }
        options.viewer = *viewer;
        // "TYPE" is the word the usage text has in this place; take_files puts it in its advice
        // about standard input.
        return take_files(operands.subspan(1), "TYPE", options);
    }
    if (operands.empty()) {
        return "'" + name + "' needs a filter";
    }
    const std::optional<uint32_t> filter = parse_filter(operands[0]);
    if (!filter) {
        return "unknown filter " + in_quotes(operands[0]) + " (see 'tintwarden filters')";
    }
    options.filter = *filter;
    operands = operands.subspan(1);
    if (options.command == Command::color) {
        // The colours stay unchecked text, and none at all is fine. The help promises that a bad
        // word is reported and skipped, so it must not fail the parse here.
        options.operands.assign(operands.begin(), operands.end());
        return "";
    }
    return take_files(operands, "FILTER", options);
}

// The match is exact and case-sensitive. Command::none stands for an unknown name, which
// parse_options turns into its error.
Command find_command(std::string_view name) {
    const auto *const found = std::ranges::find_if(kCommandNames, [name](const auto &entry) { return entry.first == name; });
    return found != kCommandNames.end() ? found->second : Command::none;
}

// The command named on a command line: its first argument that is neither
// an option nor an option's value.  Options that share a letter all take a
// value or all take none, so which one a letter is does not matter here.
Command command_of(std::span<const std::string_view> args) {
    // Has to split arguments the same way as the loop in parse_options, or -o would be resolved
    // for the wrong command. For -o page.html report x.png it steps over page.html as a value and
    // finds report, so that -o then means --output.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            // After '--' the next argument is the command even if it starts with a dash.
            return i + 1 < args.size() ? find_command(args[i + 1]) : Command::none;
        }
        // An empty argument and a lone '-' are operands, not options.
        if (arg.size() < 2 || arg[0] != '-') {
            return find_command(arg);
        }
        const bool long_option = arg[1] == '-';
        const size_t equals = arg.find('=');
        // For --level=3 the '=' is at index 7, so 7 - 2 = 5 characters are taken: "level". Without
        // '=' the length is npos, which takes the rest of the argument.
        const OptionDefinition *option = long_option ? find_long(arg.substr(2, equals == std::string_view::npos ? equals : equals - 2))
                                             : find_short(arg[1], Command::none);
        const bool attached = long_option ? equals != std::string_view::npos : arg.size() > 2;
        // An unknown option is stepped over alone. Whether that guess is right does not matter,
        // since parse_options stops at that option with an error.
        if (option != nullptr && option->takes_value && !attached) {
            ++i;
        }
    }
    return Command::none;
}

}  // namespace

// Judges by the name alone and never opens the file. An unknown or missing extension gives PNG, so
// callers cannot tell "is PNG" from "no idea".
ImageFormat format_for_name(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // Lowers ASCII letters only, whatever the locale, which is enough because the table's keys are
    // ASCII.
    std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    const auto *const found =
        std::ranges::find_if(kFormatExtensions, [&](const auto &entry) { return entry.first == extension; });
    return found != kFormatExtensions.end() ? found->second : ImageFormat::png;
}

// Drops the input's folders: "out" and "in/a.png" give "out/a.png". take_files builds the path
// with this function as well, so the name it checks is the one this rule yields.
std::string output_in_folder(std::string_view folder, std::string_view input) {
    return (std::filesystem::path(folder) / std::filesystem::path(input).filename()).string();
}

// Gives "" for Command::none. The view points to a string literal, so it never goes stale.
std::string_view command_name(Command command) {
    for (const auto &[name, value] : kCommandNames) {
        if (value == command) {
            return name;
        }
    }
    return "";
}

// On an error, options holds whatever was read before it, so look at error first. The command is
// filled in as early as possible, so an error after it can still lead to that command's help.
ParsedOptions parse_options(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    Options &options = parsed.options;
    std::vector<std::string_view> operands;
    // Kept in the order given, because an option may come before the command and can be checked
    // against it only after the loop.
    std::vector<const OptionDefinition *> given;
    bool options_ended = false;
    // Used only to choose between options that share a letter; options.command is set by the loop
    // itself.
    const Command command = command_of(args);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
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
        // An optional rather than an empty view, so that --output= (an empty value) differs from
        // --output (the value is the next argument).
        std::optional<std::string_view> attached;
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            option = find_long(arg.substr(2, equals == std::string_view::npos ? equals : equals - 2));
            if (equals != std::string_view::npos) {
                attached = arg.substr(equals + 1);
            }
        } else {
            option = find_short(arg[1], command);
            if (arg.size() > 2) {
                // Everything after the letter is the value, with no '=' removed: -j4 gives "4",
                // but -j=4 gives "=4", which is then refused as a number.
                attached = arg.substr(2);
            }
        }
        // Letters cannot be bundled: -hx is an unknown option, not -h and -x. A long option with
        // an unwanted value goes on to a more exact message below.
        if (option == nullptr || (attached && !option->takes_value && arg[1] != '-')) {
            parsed.error = "unknown option " + in_quotes(arg);
            return parsed;
        }
        std::string_view value;
        if (option->takes_value) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, which is what lets -o - name
                // standard output. Advancing i keeps the loop from reading it again as an operand.
                value = args[++i];
            } else {
                parsed.error = "option --" + std::string(option->long_name) + " needs a value";
                return parsed;
            }
        } else if (attached) {
            // Only the long form gets here, as in --json=1; a short one was turned away above.
            parsed.error = "option --" + std::string(option->long_name) + " takes no value";
            return parsed;
        }
        parsed.error = apply_option(*option, value, options);
        if (!parsed.error.empty()) {
            return parsed;
        }
        given.push_back(option);
    }

    // --help or --version alone is a complete command line. Returning here also skips the check
    // for misplaced options, as there is no command to check them against.
    if (operands.empty()) {
        if (!options.help && !options.version) {
            parsed.error = "no command given";
        }
        return parsed;
    }
    // Comes before the checks that depend on the command, and holds even with --help: a misspelt
    // command is reported rather than answered with the general help.
    if (options.command == Command::none) {
        parsed.error = "unknown command " + in_quotes(operands[0]);
        return parsed;
    }
    // Reports the first misplaced option in the order given. It runs with --help too, so color
    // --strip --help is an error, while help and version themselves pass for every command.
    const auto misplaced = std::ranges::find_if(
        given, [&options](const OptionDefinition *option) { return (option->commands & bit(options.command)) == 0; });
    if (misplaced != given.end()) {
        parsed.error = "option --" + std::string((*misplaced)->long_name) + " does not apply to '" +
                       std::string(operands[0]) + "'";
        return parsed;
    }
    // With --help the operands are left unchecked; otherwise image --help would fail for want of a
    // filter.
    if (!options.help && !options.version) {
        parsed.error = take_operands(std::span(operands).subspan(1), options);
    }
    return parsed;
}

// Defaults and limits are written out in these texts, not taken from the constants, so a change to
// one of them has to be repeated here. The result is a view of a literal and needs no freeing.
std::string_view help_text(Command command) {
    switch (command) {
        // Leaves the switch for the general help at the end.
        case Command::none: break;
        case Command::filters:
            return "Usage: tintwarden filters\n"
                   "Lists every filter: its code, its name and what it does, one a line,\n"
                   "tab-separated.  Wherever a filter is asked for, its name or its code works.\n";
        case Command::color:
            return "Usage: tintwarden color FILTER [COLOR...] [--json]\n"
                   "Recolours colours given as text.  A COLOR is #rrggbb, #rgb, rrggbb,\n"
                   "rgb(r, g, b) or r,g,b, the decimal values from 0 to 65535.  Without COLOR\n"
                   "arguments, colours are read from standard input, any number a line,\n"
                   "separated by spaces or commas (decimal values joined by commas are read\n"
                   "three at a time as r,g,b).\n"
                   "\n"
                   "Each colour gives a line: the colour as given, the result (#rrggbb, or\n"
                   "r,g,b when a channel is above 255) and 'applied' or 'unchanged',\n"
                   "tab-separated.  A word that is not a colour is reported and skipped, and\n"
                   "the exit status is then 1.\n"
                   "\n"
                   "  --json    one JSON object a line: input, result, red, green, blue, status\n";
        // The pixel limit shown, 268435456, is 16384 times 16384. The lines for -o, --max-pixels
        // and --level appear again under simulate and must be kept in step.
        case Command::image:
            return "Usage: tintwarden image FILTER IN.png OUT.png [OPTION...]\n"
                   "       tintwarden image FILTER -o DIR IN.png... [OPTION...]\n"
                   "Recolours PNG images of every colour type and bit depth.  Palette images\n"
                   "are recoloured through their palette, grey images and alpha are kept as\n"
                   "they are.  OUT may be IN; '-' reads standard input or writes standard\n"
                   "output.  An output is written whole or not at all.\n"
                   "\n"
                   "  -o, --output-dir DIR  write each output to DIR under its input's name\n"
                   "  -j, --jobs N          recolour N files at once (default: one per core)\n"
                   "  --strength S          mix the result with the original, 0 to 1 (default 1)\n"
                   "  --strip               keep only the chunks that say how to read the colours\n"
                   "                        (sRGB, gAMA, cHRM, iCCP, sBIT, cICP)\n"
                   "  --max-pixels N        refuse images of more than N pixels (default 268435456)\n"
                   "  --level N             zlib compression level, 0 to 9 (default 2)\n";
        case Command::sample:
            return "Usage: tintwarden sample OUT.png [--level N]\n"
                   "Writes a sample image to try the filters on: a chart of distinct colour\n"
                   "swatches above a sweep across the RGB cube.\n"
                   "\n"
                   "  --level N    zlib compression level, 0 to 9 (default 2)\n";
        case Command::simulate:
            return "Usage: tintwarden simulate TYPE IN.png OUT.png [OPTION...]\n"
                   "       tintwarden simulate TYPE -o DIR IN.png... [OPTION...]\n"
                   "Shows PNG images as a viewer with deficient colour vision sees them.  TYPE\n"
                   "is protan, deutan or tritan (or protanopia, deuteranopia, tritanopia): the\n"
                   "red, green or blue cones missing at severity 1, shifted below it.  Images of\n"
                   "every colour type and bit depth are read; palette images are simulated\n"
                   "through their palette, grey images and alpha are kept as they are.  An\n"
                   "image whose chunks say it is not sRGB (an ICC profile, or gAMA and cHRM\n"
                   "other than sRGB's) is converted to sRGB first and written marked as sRGB.\n"
                   "OUT may be IN; '-' reads standard input or writes standard output.  An\n"
                   "output is written whole or not at all.\n"
                   "\n"
                   "  --model M             machado (default): Machado, Oliveira & Fernandes 2009;\n"
                   "                        brettel: Vienot 1999 (protan, deutan), Brettel 1997\n"
                   "                        (tritan)\n"
                   "  --severity S          0 (normal vision) to 1 (the default, no such cones)\n"
                   "  -o, --output-dir DIR  write each output to DIR under its input's name\n"
                   "  -j, --jobs N          simulate N files at once (default: one per core)\n"
                   "  --strip               keep only the chunks that say how to read the colours\n"
                   "  --max-pixels N        refuse images of more than N pixels (default 268435456)\n"
                   "  --level N             zlib compression level, 0 to 9 (default 2)\n";
        // The lines from --colors to --max-pixels stand word for word under check and report as
        // well, since the three commands share those options; edit all three together.
        case Command::score:
            return "Usage: tintwarden score IN.png [OPTION...]\n"
                   "       tintwarden score --colors LIST | --colors-file FILE [OPTION...]\n"
                   "Scores every filter for protan, deutan and tritan viewers on the main colours\n"
                   "of a PNG image (its 64 most frequent, each channel cut to 4 bits; fully\n"
                   "transparent pixels left out) or on a list of colours.  A pair of colours is\n"
                   "confused when normal vision tells it apart but a viewer, as simulated, does\n"
                   "not.  A filter's gain is the share of those pairs (by how much of the image\n"
                   "they cover) that the viewer tells apart after it, below 0 when it confuses\n"
                   "more than it separates; its cost is how far it moves the colours (mean\n"
                   "CIEDE2000); merged counts the distinct pairs it makes alike in normal vision.\n"
                   "\n"
                   "Prints a table of the nine filters and the daltonization reference, the\n"
                   "filter recommended for each viewer (none when no filter helps without\n"
                   "merging) and each viewer's confused pairs, worst first.\n"
                   "\n"
                   "  --json              one JSON document instead of the table\n"
                   "  --colors LIST       the colours to score instead of an image, as 'tintwarden\n"
                   "                      color' reads them ('#e69f00,#56b4e9,...'), 0 to 255\n"
                   "  --colors-file FILE  the colours from a file, any number a line ('-' reads\n"
                   "                      standard input)\n"
                   "  --model M           machado (default) or brettel\n"
                   "  --severity S        0 (normal vision) to 1 (the default)\n"
                   "  --distinct D        a pair is distinct from CIEDE2000 D in normal vision\n"
                   "                      (default 10)\n"
                   "  --confused C        and confused below C as simulated (default 5)\n"
                   "  --max-pixels N      refuse images of more than N pixels (default 268435456)\n";
        case Command::check:
            return "Usage: tintwarden check IN.png [OPTION...]\n"
                   "       tintwarden check --colors LIST | --colors-file FILE [OPTION...]\n"
                   "Lists, for protan, deutan and tritan viewers, the pairs of colours of a PNG\n"
                   "image or a list that normal vision tells apart and the viewer confuses, as\n"
                   "'tintwarden score' finds them.  Exits with status 3 when any pair is\n"
                   "confused, 0 when none is.\n"
                   "\n"
                   "  --colors LIST       the colours to score instead of an image, as 'tintwarden\n"
                   "                      color' reads them ('#e69f00,#56b4e9,...'), 0 to 255\n"
                   "  --colors-file FILE  the colours from a file, any number a line ('-' reads\n"
                   "                      standard input)\n"
                   "  --model M           machado (default) or brettel\n"
                   "  --severity S        0 (normal vision) to 1 (the default)\n"
                   "  --distinct D        a pair is distinct from CIEDE2000 D in normal vision\n"
                   "                      (default 10)\n"
                   "  --confused C        and confused below C as simulated (default 5)\n"
                   "  --max-pixels N      refuse images of more than N pixels (default 268435456)\n";
        case Command::report:
            return "Usage: tintwarden report [IN.png | --colors LIST | --colors-file FILE]\n"
                   "                         [-o PAGE.html] [OPTION...]\n"
                   "Writes one HTML page that shows the input through every filter and the\n"
                   "daltonization reference, each as normal vision and as protan, deutan and\n"
                   "tritan viewers see it, with the scores of 'tintwarden score'.  Images are\n"
                   "shown at most 512 pixels on a side; colours as swatches.  Without an input,\n"
                   "the sample image of 'tintwarden sample'.  Prints the page's path and the\n"
                   "filter recommended for each viewer.\n"
                   "\n"
                   "  -o, --output PAGE   write the page to PAGE (default tintwarden-report.html;\n"
                   "                      '-' writes standard output), whole or not at all\n"
                   "  --colors LIST       the colours to score instead of an image, as 'tintwarden\n"
                   "                      color' reads them ('#e69f00,#56b4e9,...'), 0 to 255\n"
                   "  --colors-file FILE  the colours from a file, any number a line ('-' reads\n"
                   "                      standard input)\n"
                   "  --model M           machado (default) or brettel\n"
                   "  --severity S        0 (normal vision) to 1 (the default)\n"
                   "  --distinct D        a pair is distinct from CIEDE2000 D in normal vision\n"
                   "                      (default 10)\n"
                   "  --confused C        and confused below C as simulated (default 5)\n"
                   "  --max-pixels N      refuse images of more than N pixels (default 268435456)\n";
    }
    // Reached with Command::none, that is, when help is asked for without a command. Its command
    // list is typed by hand and has to follow kCommandNames.
    return "Usage: tintwarden COMMAND [ARGUMENT...] [OPTION...]\n"
           "Recolours colours so that they are easier to tell apart for viewers with\n"
           "deficient colour vision.\n"
           "\n"
           "Commands:\n"
           "  filters                        list the filters, their codes and effects\n"
           "  color FILTER [COLOR...]        recolour colours given as text\n"
           "  image FILTER IN.png OUT.png    recolour a PNG image\n"
           "  image FILTER -o DIR IN.png...  recolour PNG images into DIR\n"
           "  sample OUT.png                 write a sample image to try the filters on\n"
           "  simulate TYPE IN.png OUT.png   simulate deficient colour vision on a PNG image\n"
           "  score IN.png | --colors LIST   score the filters for each kind of viewer\n"
           "  check IN.png | --colors LIST   list the confused colours; status 3 if any\n"
           "  report [IN.png] [-o PAGE]      a page of every filter as each viewer sees it\n"
           "\n"
           "A FILTER is a name from 'tintwarden filters' or its code, 0 to 8.\n"
           "Options may stand anywhere; '--' ends them.\n"
           "\n"
           "  -h, --help    show this help, or a command's: tintwarden COMMAND --help\n"
           "  --version     show the version\n";
}

}  // namespace tintwarden::cli
