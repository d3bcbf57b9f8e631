#include "options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <set>

#include "filter_names.h"

namespace tintwarden::cli {

namespace {

enum class Flag { help, version, json, strip, strength, jobs, max_pixels, level, output_dir };

constexpr unsigned bit(Command command) { return 1U << static_cast<unsigned>(command); }
constexpr unsigned kEveryCommand = ~0U;

struct OptionSpec {
    Flag flag;
    std::string_view long_name;
    char short_name;  // 0: none
    bool takes_value;
    unsigned commands;  // where it applies
};

constexpr std::array<OptionSpec, 9> kOptionSpecs = {{
    {Flag::help, "help", 'h', false, kEveryCommand},
    {Flag::version, "version", 0, false, kEveryCommand},
    {Flag::json, "json", 0, false, bit(Command::color)},
    {Flag::strip, "strip", 0, false, bit(Command::image)},
    {Flag::strength, "strength", 0, true, bit(Command::image)},
    {Flag::jobs, "jobs", 'j', true, bit(Command::image)},
    {Flag::max_pixels, "max-pixels", 0, true, bit(Command::image)},
    {Flag::level, "level", 0, true, bit(Command::image) | bit(Command::sample)},
    {Flag::output_dir, "output-dir", 'o', true, bit(Command::image)},
}};

constexpr std::array<std::pair<std::string_view, Command>, 4> kCommandNames = {{
    {"filters", Command::filters},
    {"color", Command::color},
    {"image", Command::image},
    {"sample", Command::sample},
}};

constexpr unsigned kMaxJobs = 1024;

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

std::optional<uint64_t> parse_count(std::string_view text, uint64_t low, uint64_t high) {
    uint64_t value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parse_strength(std::string_view text) {
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !(value >= 0.0 && value <= 1.0)) {
        return std::nullopt;
    }
    return value;
}

// Stores an option's value; returns what is wrong with it, or "".
std::string apply_option(const OptionSpec &spec, std::string_view value, Options &options) {
    switch (spec.flag) {
        case Flag::help: options.help = true; return "";
        case Flag::version: options.version = true; return "";
        case Flag::json: options.json = true; return "";
        case Flag::strip: options.strip = true; return "";
        case Flag::output_dir:
            if (value.empty()) {
                return "--output-dir needs a folder";
            }
            options.output_dir = value;
            return "";
        case Flag::strength:
            if (auto strength = parse_strength(value)) {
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
        case Flag::max_pixels:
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
    }
    return "";
}

const OptionSpec *find_long(std::string_view name) {
    const auto *found = std::ranges::find(kOptionSpecs, name, &OptionSpec::long_name);
    return found != kOptionSpecs.end() ? found : nullptr;
}

const OptionSpec *find_short(char name) {
    const auto *found = std::ranges::find(kOptionSpecs, name, &OptionSpec::short_name);
    return name != 0 && found != kOptionSpecs.end() ? found : nullptr;
}

// Checks the number of arguments for the command and files them away;
// returns what is wrong, or "".
std::string take_operands(std::span<const std::string_view> operands, Options &options) {
    const std::string name(command_name(options.command));
    if (options.command == Command::filters) {
        return operands.empty() ? "" : "'filters' takes no arguments";
    }
    if (options.command == Command::sample) {
        if (operands.size() != 1) {
            return "'sample' takes one argument, the output file";
        }
        options.output = operands[0];
        return "";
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
        options.operands.assign(operands.begin(), operands.end());
        return "";
    }
    if (options.output_dir.empty()) {
        if (operands.size() != 2) {
            return "'image' takes an input and an output file, or -o DIR and input files";
        }
        options.operands = {std::string(operands[0])};
        options.output = operands[1];
        return "";
    }
    if (operands.empty()) {
        return "'image' needs at least one input file";
    }
    std::set<std::filesystem::path> names;
    for (std::string_view input : operands) {
        const std::filesystem::path file = std::filesystem::path(input).filename();
        if (input == "-") {
            return "standard input needs an output file name; use 'image FILTER - OUT'";
        }
        if (file.empty() || file == "." || file == "..") {
            return in_quotes(input) + " names no file";
        }
        if (!names.insert(file).second) {
            return "two inputs named " + in_quotes(file.string()) + " would both be written to " +
                   in_quotes(options.output_dir);
        }
        options.operands.emplace_back(input);
    }
    return "";
}

Command find_command(std::string_view name) {
    const auto *const found = std::ranges::find_if(kCommandNames, [name](const auto &entry) { return entry.first == name; });
    return found != kCommandNames.end() ? found->second : Command::none;
}

}  // namespace

std::string_view command_name(Command command) {
    for (const auto &[name, value] : kCommandNames) {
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
    std::vector<const OptionSpec *> given;
    bool options_ended = false;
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
        const OptionSpec *spec = nullptr;
        std::optional<std::string_view> attached;
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            spec = find_long(arg.substr(2, equals == std::string_view::npos ? equals : equals - 2));
            if (equals != std::string_view::npos) {
                attached = arg.substr(equals + 1);
            }
        } else {
            spec = find_short(arg[1]);
            if (arg.size() > 2) {
                attached = arg.substr(2);
            }
        }
        if (spec == nullptr || (attached && !spec->takes_value && arg[1] != '-')) {
            parsed.error = "unknown option " + in_quotes(arg);
            return parsed;
        }
        std::string_view value;
        if (spec->takes_value) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                parsed.error = "option --" + std::string(spec->long_name) + " needs a value";
                return parsed;
            }
        } else if (attached) {
            parsed.error = "option --" + std::string(spec->long_name) + " takes no value";
            return parsed;
        }
        parsed.error = apply_option(*spec, value, options);
        if (!parsed.error.empty()) {
            return parsed;
        }
        given.push_back(spec);
    }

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
    const auto misplaced = std::ranges::find_if(
        given, [&options](const OptionSpec *spec) { return (spec->commands & bit(options.command)) == 0; });
    if (misplaced != given.end()) {
        parsed.error = "option --" + std::string((*misplaced)->long_name) + " does not apply to '" +
                       std::string(operands[0]) + "'";
        return parsed;
    }
    if (!options.help && !options.version) {
        parsed.error = take_operands(std::span(operands).subspan(1), options);
    }
    return parsed;
}

std::string_view help_text(Command command) {
    switch (command) {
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
    }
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
           "\n"
           "A FILTER is a name from 'tintwarden filters' or its code, 0 to 8.\n"
           "Options may stand anywhere; '--' ends them.\n"
           "\n"
           "  -h, --help    show this help, or a command's: tintwarden COMMAND --help\n"
           "  --version     show the version\n";
}

}  // namespace tintwarden::cli
