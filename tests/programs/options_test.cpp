// The command line: what parses into which options, and every usage error
// with its message, its hint and exit status 2.
#include <gtest/gtest.h>

#include "options.h"
#include "runner.h"

namespace {

using tintwarden::cli::Command;
using tintwarden::cli::Options;
using tintwarden::cli::parse_options;

Options parsed(std::vector<std::string_view> args) {
    const auto result = parse_options(args);
    EXPECT_EQ(result.error, "");
    return result.options;
}

TEST(Options, MayStandAnywhere) {
    const Options before = parsed({"--strip", "-j2", "image", "--level=3", "hue-shift-negative", "-o", "out",
                                   "a.png", "--strength", "0.25", "b.png", "--max-pixels=99"});
    EXPECT_EQ(before.command, Command::image);
    EXPECT_EQ(before.filter, 8U);
    EXPECT_TRUE(before.strip);
    EXPECT_EQ(before.jobs, 2U);
    EXPECT_EQ(before.level, 3);
    EXPECT_EQ(before.output_dir, "out");
    EXPECT_EQ(before.strength, 0.25);
    EXPECT_EQ(before.max_pixels, 99U);
    EXPECT_EQ(before.operands, (std::vector<std::string>{"a.png", "b.png"}));

    const Options defaults = parsed({"image", "0", "-", "-"});
    EXPECT_EQ(defaults.operands, std::vector<std::string>{"-"});
    EXPECT_EQ(defaults.output, "-");
    EXPECT_EQ(defaults.strength, 1.0);
    EXPECT_EQ(defaults.jobs, 0U);
    EXPECT_EQ(defaults.max_pixels, uint64_t{1} << 28);
    EXPECT_EQ(defaults.level, 2);
    EXPECT_FALSE(defaults.strip);
}

TEST(Options, DoubleDashEndsThem) {
    const Options options = parsed({"image", "1", "--", "-in.png", "--out.png"});
    EXPECT_EQ(options.operands, std::vector<std::string>{"-in.png"});
    EXPECT_EQ(options.output, "--out.png");
}

TEST(Options, HelpNeedsNoOtherArguments) {
    EXPECT_TRUE(parsed({"image", "--help"}).help);
    EXPECT_EQ(parsed({"-h", "color"}).command, Command::color);
    EXPECT_TRUE(parsed({"--version"}).version);
}

struct UsageCase {
    std::vector<std::string> args;
    std::string message;
    std::string hint;  // the command in "Try 'tintwarden ... --help'"
};

void PrintTo(const UsageCase &c, std::ostream *out) { *out << c.message; }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitTwoWithAHint) {
    const UsageCase &row = GetParam();
    const Outcome run = run_in_process(row.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string command = row.hint.empty() ? "tintwarden" : "tintwarden " + row.hint;
    EXPECT_EQ(run.err, "tintwarden: " + row.message + "\nTry '" + command + " --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    ::testing::Values(
        UsageCase{{}, "no command given", ""}, UsageCase{{"paint"}, "unknown command 'paint'", ""},
        UsageCase{{"--colour", "filters"}, "unknown option '--colour'", ""},
        UsageCase{{"color", "-x"}, "unknown option '-x'", "color"},
        UsageCase{{"filters", "extra"}, "'filters' takes no arguments", "filters"},
        UsageCase{{"color"}, "'color' needs a filter", "color"},
        UsageCase{{"color", "desaturate-purple", "#fff"},
                  "unknown filter 'desaturate-purple' (see 'tintwarden filters')", "color"},
        UsageCase{{"color", "9"}, "unknown filter '9' (see 'tintwarden filters')", "color"},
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
        UsageCase{{"sample"}, "'sample' takes one argument, the output file", "sample"}));

}  // namespace
