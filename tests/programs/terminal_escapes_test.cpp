// A file name or a word that holds terminal control sequences (retitle the
// window, clear the screen) reaches neither standard output's text nor a
// message raw, through every command that prints one, in-process and as
// the binary.
#include <gtest/gtest.h>

#include <functional>

#include "png_fixture.h"
#include "runner.h"

namespace {

// OSC 0 sets the window title, ESC [2J clears the screen.
const std::string kHostile = "\x1b]0;owned\a\x1b[2J";
// The backslashes are doubled, so this is plain text: ESC shows as the four characters \x1b and
// BEL, written \a above, as \x07, while the printable bytes stay as they are.
const std::string kShown = "\\x1b]0;owned\\x07\\x1b[2J";

// What standard output and error begin with (other parts of the command
// word the reasons).
struct Expected {
    int status;
    // Both texts are prefixes, but an empty one is stricter: the test then wants that stream to be
    // wholly empty.
    std::string out;
    std::string err;
};

struct EscapeCase {
    const char *what;
    // The arguments and what they print, for a folder DIR that holds
    // kHostile + ".png", a small RGB image.
    std::function<std::vector<std::string>(const TempDir &)> args;
    // Both members are functions because the paths depend on a TempDir that is made while the test
    // runs, after this table is built.
    std::function<Expected(const TempDir &)> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EscapeCase; a failing case is then named by its label instead of a dump of its bytes.
void PrintTo(const EscapeCase &c, std::ostream *out) { *out << c.what; }

// The suffix decides what the hostile text names: with ".png" it is part of a file name, with
// "/missing/out.png" it is a directory, which the test never creates, so that writing there fails.
std::string hostile(const TempDir &dir, const std::string &suffix) { return dir.path(kHostile + suffix); }
std::string shown(const TempDir &dir, const std::string &suffix) { return dir.path(kShown + suffix); }

class TerminalEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TerminalEscapes, AreShownNotObeyed) {
    const EscapeCase &row = GetParam();
    for (const bool binary : {false, true}) {
        // Each pass has its own folder, so a report left by the in-process run is not there for
        // the binary's, and args and expected must both be asked with this same dir.
        const TempDir dir;
        ASSERT_TRUE(fixture::write_png(hostile(dir, ".png"), fixture::make_image(fixture::kRgb, 8, 4, 3)));
        const std::vector<std::string> args = row.args(dir);
        const Outcome run = binary ? run_binary(args) : run_in_process(args);
        const Expected expected = row.expected(dir);
        const std::string how = binary ? "binary" : "in-process";
        EXPECT_EQ(run.status, expected.status) << how;
        // rfind from position 0 can match nowhere but at the start, which makes this a prefix
        // test.
        EXPECT_EQ(run.out.rfind(expected.out, 0), 0U) << how << ": " << run.out;
        EXPECT_EQ(run.err.rfind(expected.err, 0), 0U) << how << ": " << run.err;
        // An empty prefix matches any text, so the two checks above would miss unexpected output;
        // comparing emptiness catches it.
        EXPECT_EQ(run.out.empty(), expected.out.empty()) << how << ": " << run.out;
        EXPECT_EQ(run.err.empty(), expected.err.empty()) << how << ": " << run.err;
        // Searches the whole of both streams, including what follows the matched prefixes, for a
        // raw ESC or BEL.
        EXPECT_EQ((run.out + run.err).find_first_of("\x1b\a"), std::string::npos) << how;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalEscapes,
    ::testing::Values(
        EscapeCase{"score_table",
                   [](const TempDir &dir) { return std::vector<std::string>{"score", hostile(dir, ".png")}; },
                   [](const TempDir &dir) { return Expected{0, "input: " + shown(dir, ".png") + " (4 x 3 pixels", ""}; }},
        EscapeCase{"report_path",
                   [](const TempDir &dir) {
                       return std::vector<std::string>{"report", hostile(dir, ".png"), "-o", hostile(dir, ".html")};
                   },
                   [](const TempDir &dir) { return Expected{0, "report: " + shown(dir, ".html") + "\n", ""}; }},
        EscapeCase{"image_input",
                   [](const TempDir &dir) {
                       return std::vector<std::string>{"image", "1", hostile(dir, "-gone.png"), dir.path("out.png")};
                   },
                   [](const TempDir &dir) {
                       return Expected{1, "", "tintwarden: " + shown(dir, "-gone.png") + ": No such file or directory\n"};
                   }},
        EscapeCase{"simulate_output",
                   [](const TempDir &dir) {
                       return std::vector<std::string>{"simulate", "protan", hostile(dir, ".png"),
                                                       hostile(dir, "/missing/out.png")};
                   },
                   [](const TempDir &dir) {
                       return Expected{1, "", "tintwarden: " + shown(dir, "/missing/out.png") +
                                                  ": "};
                   }},
        EscapeCase{"score_colors_file",
                   [](const TempDir &dir) {
                       return std::vector<std::string>{"check", "--colors-file", hostile(dir, ".txt")};
                   },
                   [](const TempDir &dir) {
                       return Expected{1, "", "tintwarden: " + shown(dir, ".txt") + ": No such file or directory\n"};
                   }},
        EscapeCase{"sample_output",
                   [](const TempDir &dir) { return std::vector<std::string>{"sample", hostile(dir, "/x/s.png")}; },
                   [](const TempDir &dir) {
                       return Expected{1, "", "tintwarden: " + shown(dir, "/x/s.png") +
                                                  ": "};
                   }},
        EscapeCase{"color_word",
                   [](const TempDir &) { return std::vector<std::string>{"color", "1", "#fff", kHostile}; },
                   [](const TempDir &) {
                       // The first colour is good and its line is still expected on standard
                       // output although the second fails, so this row fills both streams. The
                       // argument number counts the colours, not the "1" before them.
                       return Expected{1, "#fff\t#ffffff\tunchanged\n",
                                       "tintwarden: argument 2: '" + kShown + "' is not a colour\n"};
                   }},
        EscapeCase{"usage_error",
                   [](const TempDir &) { return std::vector<std::string>{"simulate", kHostile, "a.png", "b.png"}; },
                   [](const TempDir &) {
                       // A usage error expects status 2, where the failures above expect 1. The
                       // message is about the type, so a.png and b.png need not exist.
                       return Expected{2, "", "tintwarden: unknown type '" + kShown +
                                                  "' (protan, deutan or tritan)\n"
                                                  "Try 'tintwarden simulate --help' for more information.\n"};
                   }}));

}  // namespace
