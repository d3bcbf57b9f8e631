// tintwarden color in-process: every way to write a colour, good and bad,
// from arguments and from palettes on standard input, and what it prints;
// and a hint when it waits for a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "cli/dispatch.h"
#include "runner.h"

namespace {

// Runs tintwarden color inside the test process, with each table row giving the arguments, the
// standard input and the exact text expected back. A good colour makes one line on standard
// output: the text as typed, the result and whether the filter changed it. A bad one makes a line
// on standard error, numbered by argument or by input line, and turns the status to 1 without
// stopping the rest. The terminal test calls run_command_line directly with streams of its own,
// since its standard input has to be a real terminal.
struct ColorCase {
    const char *what;
    // Starts with the filter, by name or code; the test puts "color" in front. With no colour
    // after the filter, the command reads standard input.
    std::vector<std::string> args;
    // Text for standard input, left empty in the rows that give their colours as arguments.
    std::string input;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const ColorCase &c, std::ostream *out) { *out << c.what; }

class Color : public ::testing::TestWithParam<ColorCase> {};

TEST_P(Color, Prints) {
    const ColorCase &row = GetParam();
    std::vector<std::string> args = {"color"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    // The two streams are compared separately, so the table fixes the order of lines within each
    // but not how they mix.
    const Outcome run = run_in_process(args, row.input);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.status, row.status);
}

// Results are printed in hexadecimal while all three values are at most 255, and in decimal
// otherwise: saturate-red turns 300,300,280 into 255,300,280, but saturate-blue turns 200,200,180
// into #c8c8ff. Values go up to 65535, so 65536 is refused. In a palette line three numbers in a
// row make a colour: 1,2,3,4,5,6 gives two, while 4,5,6,7 gives one and an error for the 7. An
// input line may end in a carriage return.
INSTANTIATE_TEST_SUITE_P(
    Table, Color,
    ::testing::Values(
        ColorCase{"every_form",
                  {"none", "#FF8000", "#abc", "abcdef", "rgb(10, 20, 30)", "RGB(1 2 3)", "7, 8, 9", "300,300,280",
                   "65535,0,0", "0,0,0"},
                  "",
                  "#FF8000\t#ff8000\tunchanged\n#abc\t#aabbcc\tunchanged\nabcdef\t#abcdef\tunchanged\n"
                  "rgb(10, 20, 30)\t#0a141e\tunchanged\nRGB(1 2 3)\t#010203\tunchanged\n7, 8, 9\t#070809\tunchanged\n"
                  "300,300,280\t300,300,280\tunchanged\n65535,0,0\t65535,0,0\tunchanged\n0,0,0\t#000000\tunchanged\n",
                  "", 0},
        ColorCase{"not_colours",
                  {"0", "#ff80", "#ff800g", "255,128", "65536,0,0", "orangey", "rgb(1,2)", "1234567", "#fff"},
                  "",
                  "#fff\t#ffffff\tunchanged\n",
                  "tintwarden: argument 1: '#ff80' is not a colour\n"
                  "tintwarden: argument 2: '#ff800g' is not a colour\n"
                  "tintwarden: argument 3: '255,128' is not a colour\n"
                  "tintwarden: argument 4: '65536,0,0' is not a colour\n"
                  "tintwarden: argument 5: 'orangey' is not a colour\n"
                  "tintwarden: argument 6: 'rgb(1,2)' is not a colour\n"
                  "tintwarden: argument 7: '1234567' is not a colour\n",
                  1},
        // An argument must hold a colour; a blank line of input need not.
        ColorCase{"empty_arguments", {"none", "", " , ", "#fff"}, "",
                  "#fff\t#ffffff\tunchanged\n",
                  "tintwarden: argument 1: '' is not a colour\n"
                  "tintwarden: argument 2: ' , ' is not a colour\n",
                  1},
        // Applied but identical counts as unchanged.
        ColorCase{"saturate_red", {"saturate-red", "#ff8000", "300,300,280", "#808080"}, "",
                  "#ff8000\t#ff8000\tunchanged\n300,300,280\t255,300,280\tapplied\n#808080\t#808080\tunchanged\n", "",
                  0},
        ColorCase{"by_code", {"4", "#ff8000"}, "", "#ff8000\t#008000\tapplied\n", "", 0},
        ColorCase{"saturate_blue", {"saturate-blue", "200,200,180"}, "", "200,200,180\t#c8c8ff\tapplied\n", "", 0},
        ColorCase{"hue_shift_keeps_greys", {"hue-shift-negative", "#102030", "#777777"}, "",
                  "#102030\t#203010\tapplied\n#777777\t#777777\tunchanged\n", "", 0},
        ColorCase{"palettes_from_standard_input",
                  {"none"},
                  "#ff0000, #00ff00,#0000ff\n"
                  "255, 128, 0 10,20,30\n"
                  "123456,654321\n"
                  "rgb(1, 2, 3), rgb(4,5,6)\n"
                  "\n"
                  "1,2,3,4,5,6\r\n"
                  "1,2 #000\n"
                  "4,5,6,7\n",
                  "#ff0000\t#ff0000\tunchanged\n#00ff00\t#00ff00\tunchanged\n#0000ff\t#0000ff\tunchanged\n"
                  "255, 128, 0\t#ff8000\tunchanged\n10,20,30\t#0a141e\tunchanged\n"
                  "123456\t#123456\tunchanged\n654321\t#654321\tunchanged\n"
                  "rgb(1, 2, 3)\t#010203\tunchanged\nrgb(4,5,6)\t#040506\tunchanged\n"
                  "1,2,3\t#010203\tunchanged\n4,5,6\t#040506\tunchanged\n"
                  "#000\t#000000\tunchanged\n"
                  "4,5,6\t#040506\tunchanged\n",
                  "tintwarden: line 7: '1,2' is not a colour\ntintwarden: line 8: '7' is not a colour\n", 1},
        ColorCase{"no_input", {"1"}, "", "", "", 0},
        // CSS colour names in any case, on the command line and in palettes;
        // transparent is refused for what it is.
        ColorCase{"css_names",
                  {"desaturate-red", "orange", "Teal", "REBECCAPURPLE", "grey", "transparent", "greyish"},
                  "",
                  "orange\t#00a500\tapplied\nTeal\t#008080\tunchanged\nREBECCAPURPLE\t#663399\tunchanged\n"
                  "grey\t#808080\tunchanged\n",
                  "tintwarden: argument 5: 'transparent' names no colour, only full transparency\n"
                  "tintwarden: argument 6: 'greyish' is not a colour\n",
                  1},
        ColorCase{"css_names_from_standard_input", {"none"}, "red, Navy,lightgoldenrodyellow\n#abc DarkSlateGray\n",
                  "red\t#ff0000\tunchanged\nNavy\t#000080\tunchanged\nlightgoldenrodyellow\t#fafad2\tunchanged\n"
                  "#abc\t#aabbcc\tunchanged\nDarkSlateGray\t#2f4f4f\tunchanged\n",
                  "", 0},
        ColorCase{"json",
                  {"desaturate-red", "--json", "255, 128, 0", "#0000ff"},
                  "",
                  "{\"input\": \"255, 128, 0\", \"result\": \"#008000\", \"red\": 0, \"green\": 128, \"blue\": 0, "
                  "\"status\": \"applied\"}\n"
                  "{\"input\": \"#0000ff\", \"result\": \"#0000ff\", \"red\": 0, \"green\": 0, \"blue\": 255, "
                  "\"status\": \"unchanged\"}\n",
                  "", 0}),
    [](const auto &test) { return std::string(test.param.what); });

// Returns all that was written to a stream the test still holds open; closing it stays with the
// caller. The flush and the rewind are needed between writing to the stream and reading it back.
std::string contents(FILE *file) {
    (void)fflush(file);
    rewind(file);
    std::string text;
    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c = 0; (c = fgetc(file)) != EOF;) {
        text += static_cast<char>(c);
    }
    return text;
}

// Standard input a terminal, a line typed and then Ctrl-D.
TEST(ColorOnATerminal, SaysWhatItWaitsFor) {
    int typist = -1;
    int terminal = -1;
    // Makes both ends of a pseudo-terminal: what is written to typist arrives at terminal as if
    // typed on a keyboard.
    ASSERT_EQ(openpty(&typist, &terminal, nullptr, nullptr, nullptr), 0);
    // The byte 4 is Ctrl-D. At the start of a line the terminal turns it into an end of file, so
    // it has to follow the newline.
    const std::string typed = "teal #fff\n\x04";
    // Typed before the command starts: the terminal keeps the line until it is read, so no second
    // thread is needed.
    ASSERT_EQ(write(typist, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // The stream takes over the descriptor, so closing in also closes terminal, and typist is the
    // one left to close by hand.
    FILE *in = fdopen(terminal, "r");
    FILE *out = tmpfile();
    FILE *err = tmpfile();
    const std::vector<std::string_view> args = {"color", "none"};
    const auto status = tintwarden::cli::run_command_line(args, {in, out, err});
    EXPECT_EQ(status, tintwarden::cli::ExitStatus::success);
    EXPECT_EQ(contents(out), "teal\t#008080\tunchanged\n#fff\t#ffffff\tunchanged\n");
    // The notice goes to standard error, so the colours on standard output stay fit for another
    // program to read.
    EXPECT_EQ(contents(err),
              "tintwarden: reading colours from standard input, one or more a line; end with Ctrl-D\n");
    (void)fclose(in);
    (void)fclose(out);
    (void)fclose(err);
    (void)close(typist);
}

}  // namespace
