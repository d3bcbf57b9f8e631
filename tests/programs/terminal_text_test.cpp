// Untrusted text made safe for a terminal: the escapes on a table of
// hostile and harmless bytes, and over every string of up to two bytes
// (and many longer ones) that the rendering holds no control, keeps valid
// UTF-8 and can be read back to the very bytes it came from.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <random>

#include "text/terminal_text.h"

namespace {

using tintwarden::cli::terminal_safe;

struct RenderCase {
    std::string text;
    std::string shown;
};

void PrintTo(const RenderCase &c, std::ostream *out) { *out << c.shown; }

class TerminalSafe : public ::testing::TestWithParam<RenderCase> {};

TEST_P(TerminalSafe, Renders) {
    const RenderCase &row = GetParam();
    EXPECT_EQ(terminal_safe(row.text), row.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalSafe,
    ::testing::Values(RenderCase{"plain name.png", "plain name.png"}, RenderCase{"", ""},
                      RenderCase{"\x1b]0;owned\a\x1b[2J.png", "\\x1b]0;owned\\x07\\x1b[2J.png"},
                      RenderCase{"tab\tnew\nline\r", "tab\\x09new\\x0aline\\x0d"},
                      RenderCase{std::string("nul\0", 4), "nul\\x00"}, RenderCase{"del\x7f", "del\\x7f"},
                      // A backslash is escaped, so that text that looks like
                      // an escape is told apart from one.
                      RenderCase{"a\\x1b", "a\\\\x1b"},
                      // C1 controls as UTF-8 (NEL, CSI, the end of the
                      // range), and just past them a printable no-break space.
                      RenderCase{"\xc2\x85\xc2\x9b\xc2\x9f\xc2\xa0", "\\u0085\\u009b\\u009f\xc2\xa0"},
                      // A raw C1 byte is not UTF-8, which 8-bit terminals
                      // take for a control.
                      RenderCase{"\x9b" "2J", "\\x9b2J"},
                      RenderCase{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8 \xe4\xb8\xad", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8 \xe4\xb8\xad"},
                      // Overlong, surrogate, above U+10FFFF, cut short, lone
                      // continuation: every byte of each shown.
                      RenderCase{"\xc0\xaf", "\\xc0\\xaf"}, RenderCase{"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
                      RenderCase{"\xed\xa0\x80", "\\xed\\xa0\\x80"}, RenderCase{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                      RenderCase{"\xe2\x82", "\\xe2\\x82"}, RenderCase{"\xe2\x82x", "\\xe2\\x82x"},
                      RenderCase{"\x80", "\\x80"}, RenderCase{"\xff\xfe", "\\xff\\xfe"}));

int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// Undoes the rendering; an independent reading of what it promises.
std::string read_back(const std::string &shown) {
    std::string text;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            text += shown[i];
        } else if (shown[i + 1] == '\\') {
            text += '\\';
            i += 1;
        } else if (shown[i + 1] == 'x') {
            text += static_cast<char>(hex_digit(shown[i + 2]) * 16 + hex_digit(shown[i + 3]));
            i += 3;
        } else {  // \u00NN, a C1 control
            text += '\xc2';
            text += static_cast<char>(hex_digit(shown[i + 4]) * 16 + hex_digit(shown[i + 5]));
            i += 5;
        }
    }
    return text;
}

// Whether iconv reads text as UTF-8 through to its end.
bool valid_utf8(const std::string &text) {
    iconv_t to_utf32 = iconv_open("UTF-32LE", "UTF-8");
    std::string input = text;
    std::vector<char> output(4 * text.size() + 4);
    char *in = input.data();
    char *out = output.data();
    size_t in_left = input.size();
    size_t out_left = output.size();
    const size_t result = iconv(to_utf32, &in, &in_left, &out, &out_left);
    iconv_close(to_utf32);
    return result != static_cast<size_t>(-1) && in_left == 0;
}

void expect_safe_and_faithful(const std::string &text) {
    const std::string shown = terminal_safe(text);
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        ASSERT_FALSE(byte < 0x20 || byte == 0x7f) << testing::PrintToString(text);
        ASSERT_FALSE(byte == 0xc2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xa0)
            << testing::PrintToString(text);
    }
    ASSERT_TRUE(valid_utf8(shown)) << testing::PrintToString(text);
    ASSERT_EQ(read_back(shown), text);
}

TEST(TerminalSafe, EveryShortStringIsShownSafelyAndReadsBack) {
    for (int first = 0; first < 256; ++first) {
        expect_safe_and_faithful(std::string(1, static_cast<char>(first)));
        for (int second = 0; second < 256; ++second) {
            expect_safe_and_faithful({static_cast<char>(first), static_cast<char>(second)});
        }
    }
}

TEST(TerminalSafe, LongerStringsAreShownSafelyAndReadBack) {
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same strings every run.
    std::mt19937 random(15);
    // Bytes drawn mostly from those that start and continue UTF-8, so that
    // many strings hold well-formed sequences among broken ones.
    const std::string alphabet = "a\\\x1b\x7f\x80\x85\x9b\xa0\xbf\xc2\xc3\xe0\xe2\xed\xef\xf0\xf4\xf5\xff";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(3, 8);
    for (int n = 0; n < 200000; ++n) {
        std::string text(length(random), ' ');
        std::ranges::generate(text, [&] { return alphabet[pick(random)]; });
        expect_safe_and_faithful(text);
    }
}

}  // namespace
