// Colour lists to score, from --colors and from a file: colour words as
// split_color_words splits them, each an 8-bit colour.
#ifndef TINTWARDEN_TEXT_COLOR_LIST_H
#define TINTWARDEN_TEXT_COLOR_LIST_H

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

#include <tintwarden/sim/color.h>

namespace tintwarden::cli {

// Scoring compares every pair of colours, so a list may hold at most this
// many distinct colours (a few seconds' work).
inline constexpr size_t kMaxListedColors = 1024;

// Appends the colours of text; on the first word that is not a colour, or
// not one of 8 bits a channel, returns false and says why in error.
bool add_color_words(std::string_view text, std::vector<sim::Rgb8> &colors, std::string &error);

// Whether colors holds from 1 to kMaxListedColors distinct colours; if not,
// says why in error.
bool check_color_count(const std::vector<sim::Rgb8> &colors, std::string &error);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_TEXT_COLOR_LIST_H
