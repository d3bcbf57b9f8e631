// Every command and every option, declared once: what the command line
// accepts, which commands an option applies to, and its line of --help.
#ifndef TINTWARDEN_CLI_OPTION_TABLE_H
#define TINTWARDEN_CLI_OPTION_TABLE_H

#include <array>
#include <string_view>
#include <utility>

#include "cli/options.h"

namespace tintwarden::cli {

// Describes the command line as data that both the parser and the help text read, so that the two
// agree on names, values and where an option applies. Each entry of kOptions ties a Flag, which
// apply_option switches on to store the value, to a mask with one bit for each command. The parser
// uses the mask to choose between options sharing a letter and to refuse an option the command
// does not have; the help uses it to choose what to list. A new option needs an enumerator here,
// an entry in kOptions with its array size raised, and a case in apply_option.
enum class Flag {
    help, version, json, strip, strength, jobs, threads, max_pixels, level, format, quality, output_dir, model, severity,
    colors, colors_file, distinct, confused, weak, min_share, min_gain, max_cost, fail_on, fix, output, cube, cube_size
};

// The enumerator's value is the bit's position, so it must stay below the number of bits in
// unsigned. Command::none gets a bit too, which lets find_short be asked for a letter before any
// command is known.
constexpr unsigned bit(Command command) { return 1U << static_cast<unsigned>(command); }
// All bits, including those no command uses. The help compares masks with exactly this value, so
// an option that named every command one by one would be accepted everywhere but listed under each
// command instead of in the overview.
inline constexpr unsigned kEveryCommand = ~0U;
// The commands that take -o DIR. sample writes an image too but has a single output, so options
// that suit it add its bit separately, as --level and --threads do.
inline constexpr unsigned kImageCommands = bit(Command::image) | bit(Command::simulate) | bit(Command::adapt);
// This is more than a shorthand for the table: take_operands sends the commands in this mask to
// take_score_input, so adding one here also changes how its arguments are read.
inline constexpr unsigned kScoreCommands = bit(Command::score) | bit(Command::check) | bit(Command::report);

// The views refer to string literals and the table is constant, so pointers to its entries, as
// find_long and find_short return them, stay valid for the whole run.
struct OptionDefinition {
    Flag flag;
    std::string_view long_name;
    char short_name;  // 0: none
    // What --help calls its value; "" when it takes none.
    std::string_view value_name;
    // An option outside its commands is still read and stored; parse_options refuses it
    // afterwards, once the command is certain.
    unsigned commands;  // where it applies
    std::string_view help;

    // An option that takes a value must therefore have a name for it: with an empty one the parser
    // would treat it as a plain switch and leave its value behind as an argument.
    constexpr bool takes_value() const { return !value_name.empty(); }
};

// In the order --help lists them.  The options of every command (--help,
// --version) are listed only in the overview.
inline constexpr std::array<OptionDefinition, 27> kOptions = {{
    // Shares its letter with --output-dir: which one -o is depends on the
    // command.
    {Flag::output, "output", 'o', "PAGE", bit(Command::report),
     "write the page to PAGE (default tintwarden-report.html; '-' writes standard output), whole or not at all"},
    {Flag::output_dir, "output-dir", 'o', "DIR", kImageCommands, "write each output to DIR under its input's name"},
    {Flag::json, "json", 0, "", bit(Command::color) | bit(Command::score) | bit(Command::adapt),
     "JSON instead of text: color prints one object a line (input, result, red, green, blue, status), score one "
     "document, adapt --colors the palette before and after"},
    {Flag::colors, "colors", 0, "LIST", kScoreCommands | bit(Command::adapt),
     "the colours to score or adapt instead of an image, as 'tintwarden color' reads them ('#e69f00,#56b4e9,...'), 0 to 255"},
    {Flag::colors_file, "colors-file", 0, "FILE", kScoreCommands | bit(Command::adapt),
     "the colours from a file, any number a line ('-' reads standard input)"},
    {Flag::model, "model", 0, "M", bit(Command::simulate) | bit(Command::adapt) | kScoreCommands,
     "machado (default): Machado, Oliveira & Fernandes 2009; brettel: Vienot 1999 (protan, deutan), Brettel 1997 "
     "(tritan)"},
    {Flag::severity, "severity", 0, "S", bit(Command::simulate) | bit(Command::adapt) | kScoreCommands,
     "0 (normal vision) to 1 (the default, no such cones)"},
    {Flag::distinct, "distinct", 0, "D", kScoreCommands,
     "a pair is distinct from CIEDE2000 D in normal vision (default 10)"},
    {Flag::confused, "confused", 0, "C", kScoreCommands, "confused below C as simulated for a viewer (default 5)"},
    {Flag::weak, "weak", 0, "W", kScoreCommands, "weak from C and below W, clear from W on (default 10)"},
    {Flag::min_share, "min-share", 0, "S", kScoreCommands | bit(Command::adapt),
     "an image's colour counts when it covers at least S of the pixels: a fraction (0.002) or a percentage (0.2%, "
     "the default)"},
    {Flag::min_gain, "min-gain", 0, "G", kScoreCommands,
     "recommend a filter only with a gain of at least G, at the severity and at 0.6: a fraction or a percentage "
     "(default 50%)"},
    {Flag::max_cost, "max-cost", 0, "D", kScoreCommands,
     "nor when it moves the colours by more than CIEDE2000 D on average (default 15; 10 is clearly another colour, "
     "25 another hue)"},
    {Flag::fail_on, "fail-on", 0, "BAND", bit(Command::check),
     "exit 3 when a pair is confused (the default), or with 'weak' when one is weak or confused"},
    {Flag::fix, "fix", 0, "", bit(Command::check),
     "after the pairs, print the palette adapted for protan, deutan and tritan viewers at once, to paste in place of "
     "the original"},
    {Flag::jobs, "jobs", 'j', "N", kImageCommands, "do N files at once, at most --threads (default: as many as --threads)"},
    {Flag::threads, "threads", 0, "N", kImageCommands | bit(Command::sample) | bit(Command::report),
     "use N threads in all, shared by the files done at once; a file alone gets them all to write its PNG (default: "
     "one per core)"},
    {Flag::strength, "strength", 0, "S", bit(Command::image) | bit(Command::adapt), "mix the result with the original, 0 to 1 (default 1)"},
    {Flag::cube, "cube", 0, "FILE", bit(Command::adapt),
     "also write the colour map as an Adobe .cube 3D LUT (for ffmpeg's lut3d, mpv, OBS, G'MIC, Resolve), whole or "
     "not at all"},
    {Flag::cube_size, "cube-size", 0, "N", bit(Command::adapt),
     "the .cube's grid points along each axis, 2 to 129 (default 33)"},
    {Flag::strip, "strip", 0, "", kImageCommands,
     "keep only what says how to read the colours: a PNG file's sRGB, gAMA, cHRM, iCCP, sBIT and cICP chunks, a JPEG "
     "or WebP file's ICC profile"},
    {Flag::max_pixels, "max-pixels", 0, "N", kImageCommands | kScoreCommands,
     "refuse images of more than N pixels (default 268435456)"},
    {Flag::format, "format", 0, "F", kImageCommands,
     "write png, jpeg or webp, whatever the output's name (default: by its extension, .png, .jpg, .jpeg or .webp, "
     "else the input's format)"},
    {Flag::quality, "quality", 0, "Q", kImageCommands,
     "JPEG and lossy WebP quality, 1 to 100 (default 90); WebP is lossless from a PNG or lossless WebP input"},
    {Flag::level, "level", 0, "N", kImageCommands | bit(Command::sample), "PNG's zlib compression level, 0 to 9 (default 2)"},
    {Flag::help, "help", 'h', "", kEveryCommand, "show this help, or a command's: tintwarden COMMAND --help"},
    {Flag::version, "version", 0, "", kEveryCommand, "show the version"},
}};

// Read in both directions, by find_command and by command_name. Names match exactly, case
// included. Command::none has no entry, so it has the empty name. The array size must equal the
// number of entries, since spare places would be filled with empty names.
inline constexpr std::array<std::pair<std::string_view, Command>, 9> kCommandNames = {{
    {"filters", Command::filters},
    {"color", Command::color},
    {"image", Command::image},
    {"sample", Command::sample},
    {"simulate", Command::simulate},
    {"adapt", Command::adapt},
    {"score", Command::score},
    {"check", Command::check},
    {"report", Command::report},
}};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CLI_OPTION_TABLE_H
