// The command line: what parses into which options, and every usage error
// with its message, its hint and exit status 2.
#include <gtest/gtest.h>
#include <tintwarden.h>

#include "cli/options.h"
#include "text/filter_names.h"
#include "runner.h"

namespace {

using tintwarden::cli::Command;
using tintwarden::cli::Options;
using tintwarden::cli::parse_options;

// Parses arguments that are meant to be valid; the program name is not among them. The check on
// error is not fatal, so after an unexpected error the caller still gets the options and its own
// expectations run as well.
Options parsed(std::vector<std::string_view> args) {
    const auto result = parse_options(args);
    EXPECT_EQ(result.error, "");
    return result.options;
}

// Mixes options before the command, between command and filter, and among the operands. It also
// covers the ways to give a value: attached as in -j2, after an equals sign, or as the next
// argument.
TEST(Options, MayStandAnywhere) {
    const Options before = parsed({"--strip", "-j2", "image", "--level=3", "hue-shift-negative", "-o", "out",
                                   "a.png", "--strength", "0.25", "b.png", "--max-pixels=99"});
    EXPECT_EQ(before.command, Command::image);
    // The code that hue-shift-negative stands for; the option --level=3 between command and filter
    // must not be taken as the filter.
    EXPECT_EQ(before.filter, 8U);
    EXPECT_TRUE(before.strip);
    EXPECT_EQ(before.jobs, 2U);
    EXPECT_EQ(before.level, 3);
    EXPECT_EQ(before.output_dir, "out");
    // Exact comparison works here because 0.25 has an exact binary form.
    EXPECT_EQ(before.strength, 0.25);
    EXPECT_EQ(before.max_pixels, 99U);
    // With -o given, each operand is an input, so b.png stays in the list instead of becoming the
    // output.
    EXPECT_EQ(before.operands, (std::vector<std::string>{"a.png", "b.png"}));

    // Without -o the last operand is the output: the first dash ends up in operands and the second
    // in output. The filter is given by its number here, so 0 must count as a filter and not as a
    // missing one.
    const Options defaults = parsed({"image", "0", "-", "-"});
    EXPECT_EQ(defaults.operands, std::vector<std::string>{"-"});
    EXPECT_EQ(defaults.output, "-");
    EXPECT_EQ(defaults.strength, 1.0);
    // Zero stands for no -j given. A user cannot ask for it, as the usage table below expects -j 0
    // to be refused.
    EXPECT_EQ(defaults.jobs, 0U);
    // 268435456 pixels. The cast makes the shift 64 bits wide, to match the type it is compared
    // with.
    EXPECT_EQ(defaults.max_pixels, uint64_t{1} << 28);
    EXPECT_EQ(defaults.level, 2);
    EXPECT_FALSE(defaults.strip);
}

// Both file names start with a dash and would be read as options without the separator. After it
// they are plain operands, still split into input and output by position.
TEST(Options, DoubleDashEndsThem) {
    const Options options = parsed({"image", "1", "--", "-in.png", "--out.png"});
    EXPECT_EQ(options.operands, std::vector<std::string>{"-in.png"});
    EXPECT_EQ(options.output, "--out.png");
}

// Puts an option between the command and its type, so the type has to be found as the first
// operand rather than as the next argument. The shared image options must act here just as they do
// for image.
TEST(Options, SimulateTakesATypeAndTheImageOptions) {
    const Options options = parsed({"simulate", "--severity=0.25", "deuteranopia", "-o", "out", "a.png", "--model",
                                    "brettel", "-j2", "--strip", "--level", "4", "--max-pixels=99"});
    EXPECT_EQ(options.command, Command::simulate);
    // The long form deuteranopia selects the same viewer as the short name deutan.
    EXPECT_EQ(options.viewer, tintwarden::sim::Viewer::deutan);
    EXPECT_EQ(options.model, tintwarden::sim::Model::brettel);
    EXPECT_EQ(options.severity, 0.25);
    EXPECT_EQ(options.output_dir, "out");
    EXPECT_EQ(options.operands, std::vector<std::string>{"a.png"});
    EXPECT_EQ(options.jobs, 2U);
    EXPECT_TRUE(options.strip);
    EXPECT_EQ(options.level, 4);
    EXPECT_EQ(options.max_pixels, 99U);

    // Uses the short type name and leaves out each option, which pins the default model and full
    // severity.
    const Options defaults = parsed({"simulate", "tritan", "-", "-"});
    EXPECT_EQ(defaults.viewer, tintwarden::sim::Viewer::tritan);
    EXPECT_EQ(defaults.model, tintwarden::sim::Model::machado);
    EXPECT_EQ(defaults.severity, 1.0);
    EXPECT_EQ(defaults.operands, std::vector<std::string>{"-"});
    EXPECT_EQ(defaults.output, "-");
}

// Every filter by its name in any case and with _ for -, and by the names of
// the C header's macros, checked against the macros' values.
TEST(Options, FiltersByEverySpelling) {
// Pairs the name of a macro with its value: the # operator takes the argument as written, before
// expansion, while the second use expands to the number. Passing the name through another macro
// first would expand it too early and lose the spelling.
#define MACRO_NAME(macro) std::pair<std::string, uint32_t>(#macro, macro)
    // Both the DESSATURATE and the DESATURATE spellings are listed, so that each stays accepted
    // with the value of its own macro.
    std::vector<std::pair<std::string, uint32_t>> spellings = {
        MACRO_NAME(TINTWARDEN_FILTER_NONE),
        MACRO_NAME(TINTWARDEN_FILTER_SELECTIVE_SATURATE_RED),
        MACRO_NAME(TINTWARDEN_FILTER_SELECTIVE_SATURATE_GREEN),
        MACRO_NAME(TINTWARDEN_FILTER_SELECTIVE_SATURATE_BLUE),
        MACRO_NAME(TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_RED),
        MACRO_NAME(TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_GREEN),
        MACRO_NAME(TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_BLUE),
        MACRO_NAME(TINTWARDEN_FILTER_SELECTIVE_DESATURATE_RED),
        MACRO_NAME(TINTWARDEN_FILTER_SELECTIVE_DESATURATE_GREEN),
        MACRO_NAME(TINTWARDEN_FILTER_SELECTIVE_DESATURATE_BLUE),
        MACRO_NAME(TINTWARDEN_FILTER_HUE_SHIFT_POSITIVE),
        MACRO_NAME(TINTWARDEN_FILTER_HUE_SHIFT_NEGATIVE),
    };
#undef MACRO_NAME
    const std::string prefix = "TINTWARDEN_FILTER_";
    // The count is taken once, before the loop adds to the same vector. Reading size() each time
    // would reach the shortened names, and taking the 18-character prefix off "NONE" would throw
    // std::out_of_range.
    for (size_t i = 0, macros = spellings.size(); i < macros; ++i) {
        // Adds the name without its prefix, for example HUE_SHIFT_NEGATIVE, paired with the value
        // of the full macro.
        spellings.emplace_back(spellings[i].first.substr(prefix.size()), spellings[i].second);
    }
    // The double-s spelling must work in lower case too, not just as the macro writes it.
    spellings.emplace_back("selective_dessaturate_red", 4);
    // Adds three spellings per table entry, so a filter added to kFilterNames is covered here
    // without a change to the test: hue-shift-negative also gives HUE-SHIFT-NEGATIVE and
    // hue_shift_negative.
    for (const tintwarden::cli::FilterName &filter : tintwarden::cli::kFilterNames) {
        std::string upper(filter.name);
        std::string underscores(filter.name);
        // One index serves both copies, as they start from the same name and each replacement
        // keeps the length.
        for (size_t c = 0; c < upper.size(); ++c) {
            upper[c] = static_cast<char>(toupper(upper[c]));
            underscores[c] = underscores[c] == '-' ? '_' : underscores[c];
        }
        spellings.emplace_back(filter.name, filter.code);
        spellings.emplace_back(upper, filter.code);
        spellings.emplace_back(underscores, filter.code);
    }
    // These add mixed case, and dashes and underscores within one name, which the loop above does
    // not produce.
    spellings.emplace_back("Desaturate-Red", 4);
    spellings.emplace_back("desaturate_red", 4);
    spellings.emplace_back("Hue_Shift-Negative", 8);
    for (const auto &[spelling, code] : spellings) {
        // The color command is given one colour so that the filter is the one argument that
        // varies. The element type is spelled out because the list mixes literals with a
        // std::string.
        const auto result = parse_options(std::vector<std::string_view>{"color", spelling, "#fff"});
        // The spelling is streamed into the message because the loop would otherwise not show
        // which name failed.
        EXPECT_EQ(result.error, "") << spelling;
        EXPECT_EQ(result.options.filter, code) << spelling;
    }
}

// Help and version must lift the checks for missing arguments. Without them, a command with no
// filter, or a line with no command, is a usage error in the table below.
TEST(Options, HelpNeedsNoOtherArguments) {
    EXPECT_TRUE(parsed({"image", "--help"}).help);
    // The command is still recorded when -h comes first, so that help can be about that command.
    EXPECT_EQ(parsed({"-h", "color"}).command, Command::color);
    EXPECT_TRUE(parsed({"--version"}).version);
}

// One row of the table: the arguments without the program name, and the message without the
// "tintwarden: " prefix. An empty hint means the general help rather than that of a command.
struct UsageCase {
    std::vector<std::string> args;
    std::string message;
    std::string hint;  // the command in "Try 'tintwarden ... --help'"
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of UsageCase.
// Without it a failing row would be printed as raw bytes instead of by its message.
void PrintTo(const UsageCase &c, std::ostream *out) { *out << c.message; }

// Carries the parameter type and no state of its own; the rows come from the instantiation below.
class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// Runs the whole command line rather than parse_options alone, so the exit status and both output
// streams are covered too.
TEST_P(UsageErrors, ExitTwoWithAHint) {
    const UsageCase &row = GetParam();
    const Outcome run = run_in_process(row.args);
    EXPECT_EQ(run.status, 2);
    // The message belongs on standard error; anything on standard output could end up in the data
    // of a pipeline.
    EXPECT_EQ(run.out, "");
    const std::string command = row.hint.empty() ? "tintwarden" : "tintwarden " + row.hint;
    // Compares the complete error text, so an extra line or a changed line break fails as well.
    // For the hint "color" the last line reads: Try 'tintwarden color --help' for more
    // information.
    EXPECT_EQ(run.err, "tintwarden: " + row.message + "\nTry '" + command + " --help' for more information.\n");
}

// By default gtest names these tests by row index, so a row inserted in the middle renumbers those
// after it. The hint depends on how far parsing gets: an unknown option before the command gives
// the general hint, while an option that does not apply, as in --json image, names the command
// even when it comes first. Messages use the long option name, so a bare -o is reported as
// --output-dir for image and --output for report. Two inputs clash when their file names match:
// x/a.png and y/a.png would both become out/a.png.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    ::testing::Values(
        UsageCase{{}, "no command given", ""}, UsageCase{{"paint"}, "unknown command 'paint'", ""},
        UsageCase{{"--colour", "filters"}, "unknown option '--colour'", ""},
        UsageCase{{"color", "-x"}, "unknown option '-x'", "color"},
        UsageCase{{"filters", "extra"}, "'filters' takes no arguments", "filters"},
        UsageCase{{"color"}, "'color' needs a filter", "color"},
        UsageCase{{"color", "desaturate-purple", "#fff"},
                  "unknown filter 'desaturate-purple' (tintwarden filters lists them)", "color"},
        UsageCase{{"color", "9"}, "unknown filter '9' (tintwarden filters lists them)", "color"},
        // The nearest name is offered when only one filter is that near.
        UsageCase{{"color", "dessaturate-red"},
                  "unknown filter 'dessaturate-red'; did you mean 'desaturate-red'? (tintwarden filters lists them)",
                  "color"},
        UsageCase{{"image", "Desatruate_Green", "a", "b"},
                  "unknown filter 'Desatruate_Green'; did you mean 'desaturate-green'? (tintwarden filters lists "
                  "them)",
                  "image"},
        UsageCase{{"color", "saturate-bleu"},
                  "unknown filter 'saturate-bleu'; did you mean 'saturate-blue'? (tintwarden filters lists them)",
                  "color"},
        UsageCase{{"color", "hue-shift-p"},
                  "unknown filter 'hue-shift-p'; did you mean 'hue-shift-positive'? (tintwarden filters lists them)",
                  "color"},
        UsageCase{{"color", "SELECTIVE_DESATURATE_READ"},
                  "unknown filter 'SELECTIVE_DESATURATE_READ'; did you mean 'desaturate-red'? (tintwarden filters "
                  "lists them)",
                  "color"},
        // Two equally near, or a beginning of several: no guess.
        UsageCase{{"color", "esaturate-red"}, "unknown filter 'esaturate-red' (tintwarden filters lists them)",
                  "color"},
        UsageCase{{"color", "saturate"}, "unknown filter 'saturate' (tintwarden filters lists them)", "color"},
        UsageCase{{"color", "hue-shift"}, "unknown filter 'hue-shift' (tintwarden filters lists them)", "color"},
        UsageCase{{"color", ""}, "unknown filter '' (tintwarden filters lists them)", "color"},
        UsageCase{{"color", "1", "--strip"}, "option --strip does not apply to 'color'", "color"},
        UsageCase{{"--json", "image", "1", "a", "b"}, "option --json does not apply to 'image'", "image"},
        UsageCase{{"--json=yes", "color", "1"}, "option --json takes no value", ""},
        UsageCase{{"image", "1", "a.png"},
                  "'image' takes an input and an output file, or -o DIR and input files", "image"},
        UsageCase{{"image", "1", "a.png", "b.png", "c.png"},
                  "'image' takes an input and an output file, or -o DIR and input files", "image"},
        UsageCase{{"image", "1", "-o", "out"}, "'image' needs at least one input file", "image"},
        UsageCase{{"image", "1", "a.png", "-o"}, "option --output-dir needs a value", "image"},
        UsageCase{{"image", "1", "-o", "out", "-"},
                  "standard input needs an output file name; use 'image FILTER - OUT'", "image"},
        UsageCase{{"image", "1", "-o", "out", "x/a.png", "y/a.png"},
                  "two inputs named 'a.png' would both be written to 'out'", "image"},
        UsageCase{{"image", "1", "a", "b", "--strength", "1.5"},
                  "--strength takes a number from 0 to 1, not '1.5'", "image"},
        UsageCase{{"image", "1", "a", "b", "--strength=nan"}, "--strength takes a number from 0 to 1, not 'nan'",
                  "image"},
        UsageCase{{"image", "1", "a", "b", "-j", "0"}, "--jobs takes a whole number from 1 to 1024, not '0'", "image"},
        UsageCase{{"image", "1", "a", "b", "--max-pixels", "-5"},
                  "--max-pixels takes a whole number above 0, not '-5'", "image"},
        UsageCase{{"sample", "--level", "10", "s.png"}, "--level takes a whole number from 0 to 9, not '10'", "sample"},
        UsageCase{{"sample"}, "'sample' takes one argument, the output file", "sample"},
        UsageCase{{"simulate"}, "'simulate' needs a type: protan, deutan or tritan", "simulate"},
        UsageCase{{"simulate", "Protan", "a", "b"}, "unknown type 'Protan' (protan, deutan or tritan)", "simulate"},
        UsageCase{{"adapt"}, "'adapt' needs a viewer: protan, deutan, tritan or all", "adapt"},
        UsageCase{{"adapt", "every", "a", "b"}, "unknown viewer 'every' (protan, deutan, tritan or all)", "adapt"},
        UsageCase{{"adapt", "all", "a"}, "'adapt' takes an input and an output file, or -o DIR and input files", "adapt"},
        UsageCase{{"adapt", "deutan", "--colors", "#fff", "a.png"}, "'adapt' with --colors or --colors-file takes no image",
                  "adapt"},
        UsageCase{{"adapt", "deutan", "-o", ".", "a.png", "b/b.png", "--cube", "m.cube"},
                  "--cube takes the map of one input, not 2", "adapt"},
        UsageCase{{"adapt", "deutan", "a.png", "-", "--cube", "-"},
                  "the image and --cube cannot both go to standard output", "adapt"},
        UsageCase{{"adapt", "deutan", "a.png", "--cube", "m.cube", "--cube-size", "1"},
                  "--cube-size takes a whole number from 2 to 129, not '1'", "adapt"},
        UsageCase{{"simulate", "protan", "a.png"},
                  "'simulate' takes an input and an output file, or -o DIR and input files", "simulate"},
        UsageCase{{"simulate", "protan", "-o", "out", "-"},
                  "standard input needs an output file name; use 'simulate TYPE - OUT'", "simulate"},
        UsageCase{{"simulate", "protan", "a", "b", "--severity", "2"},
                  "--severity takes a number from 0 to 1, not '2'", "simulate"},
        UsageCase{{"simulate", "protan", "a", "b", "--model", "foo"}, "--model takes machado or brettel, not 'foo'",
                  "simulate"},
        UsageCase{{"simulate", "deutan", "a", "b", "--strength", "0.5"},
                  "option --strength does not apply to 'simulate'", "simulate"},
        UsageCase{{"image", "1", "a", "b", "--model", "brettel"}, "option --model does not apply to 'image'",
                  "image"},
        UsageCase{{"check"}, "'check' needs an image, --colors or --colors-file", "check"},
        UsageCase{{"check", "a.png", "b.png"}, "'check' takes one input: an image, --colors or --colors-file", "check"},
        UsageCase{{"report", "a.png", "--colors", "#fff"},
                  "'report' takes one input: an image, --colors or --colors-file", "report"},
        UsageCase{{"score", "--colors", "#fff", "--colors-file", "c.txt"},
                  "--colors and --colors-file cannot both be given", "score"},
        UsageCase{{"score", "--colors", "#fff tealish"}, "--colors: 'tealish' is not a colour", "score"},
        UsageCase{{"score", "--colors", "teal,Transparent"},
                  "--colors: 'Transparent' names no colour, only full transparency", "score"},
        UsageCase{{"check", "--colors=300,0,0"}, "--colors: '300,0,0' has a channel above 255", "check"},
        UsageCase{{"score", "--colors", ", "}, "--colors: no colours given", "score"},
        UsageCase{{"score", "--colors-file="}, "--colors-file needs a file name", "score"},
        UsageCase{{"check", "a.png", "--distinct", "0"}, "--distinct takes a number above 0 and at most 1000, not '0'",
                  "check"},
        UsageCase{{"check", "a.png", "--confused=inf"}, "--confused takes a number above 0 and at most 1000, not 'inf'",
                  "check"},
        UsageCase{{"score", "a.png", "--confused", "12"}, "--confused 12 is above --distinct 10", "score"},
        UsageCase{{"report", "--severity", "-0.5"}, "--severity takes a number from 0 to 1, not '-0.5'", "report"},
        UsageCase{{"check", "--json", "a.png"}, "option --json does not apply to 'check'", "check"},
        UsageCase{{"report", "-o"}, "option --output needs a value", "report"},
        UsageCase{{"report", "-o", ""}, "--output needs a file name", "report"},
        UsageCase{{"image", "1", "a", "b", "--output", "x"}, "option --output does not apply to 'image'", "image"},
        UsageCase{{"score", "a.png", "--strip"}, "option --strip does not apply to 'score'", "score"},
        UsageCase{{"simulate", "protan", "a.png", "b.bmp"},
                  "'b.bmp' names a BMP file, but tintwarden writes PNG, JPEG and WebP files; name the output .png, "
                  ".jpg or .webp, or give --format",
                  "simulate"},
        UsageCase{{"image", "1", "-o", "out", "a.png", "photos/b.gif"},
                  "'out/b.gif' names a GIF file, but tintwarden writes PNG, JPEG and WebP files; name the output "
                  ".png, .jpg or .webp, or give --format",
                  "image"},
        UsageCase{{"sample", "s.JPG"}, "'s.JPG' names a JPEG file, but sample writes PNG only; name the output .png",
                  "sample"},
        UsageCase{{"sample", "s.tiff"}, "'s.tiff' names a TIFF file, but sample writes PNG only; name the output .png",
                  "sample"},
        UsageCase{{"image", "1", "a.png", "b.png", "--format", "gif"}, "--format takes png, jpeg or webp, not 'gif'",
                  "image"},
        UsageCase{{"image", "1", "a.png", "b.jpg", "--quality", "0"},
                  "--quality takes a whole number from 1 to 100, not '0'", "image"},
        UsageCase{{"sample", "s.png", "--quality", "80"}, "option --quality does not apply to 'sample'", "sample"}));

// Covers the options that read a palette or an image for scoring, and how many inputs each command
// accepts.
TEST(Options, ScoringCommandsTakeOneInputAndReportAPage) {
    // The value 7.5 for --confused has to stay at or below --distinct; the table above expects 12
    // against the default 10 to be refused.
    const Options score = parsed({"--model", "brettel", "score", "--severity=0.5", "a.png", "--distinct", "20",
                                  "--confused=7.5", "--json", "--max-pixels", "99"});
    EXPECT_EQ(score.command, Command::score);
    EXPECT_EQ(score.operands, std::vector<std::string>{"a.png"});
    EXPECT_EQ(score.model, tintwarden::sim::Model::brettel);
    EXPECT_EQ(score.severity, 0.5);
    EXPECT_EQ(score.distinct, 20.0);
    EXPECT_EQ(score.confused, 7.5);
    EXPECT_TRUE(score.json);
    EXPECT_EQ(score.max_pixels, 99U);

    // A repeated --colors adds to the list in the order given instead of replacing the earlier
    // one. The entries are kept as typed, so "0,0,0" remains one string here.
    const Options check = parsed({"check", "--colors", "#fff", "--colors", "0,0,0"});
    EXPECT_EQ(check.color_lists, (std::vector<std::string>{"#fff", "0,0,0"}));
    EXPECT_TRUE(check.operands.empty());
    // The two default thresholds, with confused below distinct as the parser demands of given
    // values.
    EXPECT_EQ(check.distinct, 10.0);
    EXPECT_EQ(check.confused, 5.0);

    // With no input at all report is still valid, unlike check, for which the table expects an
    // error.
    const Options report = parsed({"report"});
    EXPECT_TRUE(report.operands.empty());
    EXPECT_EQ(report.output, "tintwarden-report.html");
    // A dash is accepted as the value of both file options, once as a separate argument and once
    // after an equals sign.
    EXPECT_EQ(parsed({"report", "--colors-file", "-", "--output=-"}).colors_file, "-");
}

// The meaning of -o is known once the command is, so when it comes first the parser has to find
// the command before it can settle the option.
TEST(Options, ShortOptionsSharingALetterFollowTheCommand) {
    // -o is report's --output and image's --output-dir, wherever it stands.
    const Options report = parsed({"-o", "page.html", "report", "a.png"});
    EXPECT_EQ(report.output, "page.html");
    // Guards against the value landing in both fields, or in the one that belongs to image.
    EXPECT_EQ(report.output_dir, "");
    EXPECT_EQ(parsed({"report", "-opage.html"}).output, "page.html");
    // Two option values, out and 3, stand before the command here, and neither may be mistaken for
    // it.
    const Options image = parsed({"-o", "out", "--level", "3", "image", "1", "a.png"});
    EXPECT_EQ(image.output_dir, "out");
    // A single operand is enough with -o and stays an input, where without it image would demand
    // an output file too.
    EXPECT_EQ(image.operands, std::vector<std::string>{"a.png"});
    // An option's value is not taken for the command.
    const Options named = parsed({"-o", "image", "report"});
    EXPECT_EQ(named.command, Command::report);
    EXPECT_EQ(named.output, "image");
}

}  // namespace
