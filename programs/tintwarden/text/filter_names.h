// The filters as the command names them: code, name and what each does.
#ifndef TINTWARDEN_TEXT_FILTER_NAMES_H
#define TINTWARDEN_TEXT_FILTER_NAMES_H

#include <stdint.h>

#include <array>
#include <optional>
#include <string_view>

namespace tintwarden::cli {

struct FilterName {
    uint32_t code;
    std::string_view name;
    std::string_view summary;
};

inline constexpr std::array<FilterName, 9> kFilterNames = {{
    {0, "none", "leaves every colour as it is"},
    {1, "saturate-red", "sets red to full strength where red is a main channel of a qualifying colour"},
    {2, "saturate-green", "sets green to full strength where green is a main channel of a qualifying colour"},
    {3, "saturate-blue", "sets blue to full strength where blue is a main channel of a qualifying colour"},
    {4, "desaturate-red", "sets red to zero where red is a main channel of a qualifying colour"},
    {5, "desaturate-green", "sets green to zero where green is a main channel of a qualifying colour"},
    {6, "desaturate-blue", "sets blue to zero where blue is a main channel of a qualifying colour"},
    {7, "hue-shift-positive", "rotates the channels, (r, g, b) becoming (b, r, g); greys stay"},
    {8, "hue-shift-negative", "rotates the channels, (r, g, b) becoming (g, b, r); greys stay"},
}};

// The code of a filter given by name (as filter_of_spelling reads it) or by
// its code in decimal.
std::optional<uint32_t> parse_filter(std::string_view text);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_TEXT_FILTER_NAMES_H
