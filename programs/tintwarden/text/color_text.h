// Colours written as text: one word at a time, and a line of them as copied
// from a palette.
#ifndef TINTWARDEN_TEXT_COLOR_TEXT_H
#define TINTWARDEN_TEXT_COLOR_TEXT_H

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tintwarden::cli {

struct Rgb {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

// Reads one colour: #rrggbb, #rgb, rrggbb, rgb(r, g, b) (commas or spaces
// inside) or r,g,b (spaces allowed around the commas), the decimal values
// from 0 to 65535 each, or a CSS colour name in any case.
std::optional<Rgb> parse_color(std::string_view word);

// Why parse_color refuses word, for a message: "'W' is not a colour".
std::string not_a_color(std::string_view word);

// Splits a line into colour words.  Words are separated by spaces, tabs and
// commas, except that rgb(...) runs to its closing parenthesis, and decimal
// numbers of up to five digits joined by commas are taken three at a time
// as one r,g,b word; a run that stops short of three stays one word (which
// is then not a colour).  A bare word of six hexadecimal digits is always
// rrggbb, so "123456,654321" is two colours.
std::vector<std::string_view> split_color_words(std::string_view line);

// #rrggbb when every channel is at most 255, else r,g,b in decimal.
std::string format_color(const Rgb &color);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_TEXT_COLOR_TEXT_H
