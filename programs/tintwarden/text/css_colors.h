// The named colours of CSS (Color Module Level 4): "teal", "rebeccapurple".
#ifndef TINTWARDEN_CSS_COLORS_H
#define TINTWARDEN_CSS_COLORS_H

#include <stdint.h>

#include <optional>
#include <span>
#include <string_view>

namespace tintwarden::cli {

struct CssColor {
    std::string_view name;  // in lower case
    uint32_t rgb;           // 0xrrggbb
};

// Every named colour but transparent, sorted by name.
std::span<const CssColor> css_colors();

// The colour a name stands for, in any case ("Teal", "TEAL").
std::optional<uint32_t> find_css_color(std::string_view name);

// Whether word is "transparent" in any case: CSS's name for no colour.
bool is_css_transparent(std::string_view word);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CSS_COLORS_H
