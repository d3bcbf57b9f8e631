// The CSS named colours: the whole table's shape, and a hand-checked part
// of it where CSS and X11 disagree or names differ by a letter.
// (css_colors_oracle.py checks every value against a second source.)
#include <gtest/gtest.h>

#include <set>

#include "text/css_colors.h"

namespace {

using tintwarden::cli::css_colors;
using tintwarden::cli::find_css_color;

// Walks the table from css_colors() to check its form, then looks names up through find_css_color,
// which gives an empty optional for an unknown one. The first test covers the shape of all entries
// and the names that must be refused; the second compares chosen values. Entries are stored in
// small letters, while lookups accept any case.
TEST(CssColors, EveryLevel4NameOnceInLowerCase) {
    std::set<std::string_view> names;
    for (const tintwarden::cli::CssColor &color : css_colors()) {
        // insert reports false in second when the name is already there, so a duplicate fails with
        // its own name shown.
        EXPECT_TRUE(names.insert(color.name).second) << color.name;
        EXPECT_EQ(color.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string_view::npos) << color.name;
        EXPECT_LE(color.rgb, 0xFFFFFFU) << color.name;
    }
    EXPECT_EQ(names.size(), 148U);
    EXPECT_FALSE(find_css_color("transparent"));
    EXPECT_FALSE(find_css_color("currentcolor"));
    EXPECT_FALSE(find_css_color(""));
    // A beginning of "red" and a longer word that starts with it: the lookup must match whole
    // names.
    EXPECT_FALSE(find_css_color("re"));
    EXPECT_FALSE(find_css_color("reds"));
}

TEST(CssColors, HandCheckedValuesInAnyCase) {
    const std::vector<std::pair<std::string_view, uint32_t>> checked = {
        {"black", 0x000000},         {"white", 0xffffff},        {"red", 0xff0000},
        {"green", 0x008000},         {"lime", 0x00ff00},         {"gray", 0x808080},
        {"Grey", 0x808080},          {"maroon", 0x800000},       {"purple", 0x800080},
        {"teal", 0x008080},          {"NAVY", 0x000080},         {"aqua", 0x00ffff},
        {"fuchsia", 0xff00ff},       {"rebeccapurple", 0x663399}, {"RebeccaPurple", 0x663399},
        {"darkgray", 0xa9a9a9},      {"darkgrey", 0xa9a9a9},     {"lightgoldenrodyellow", 0xfafad2},
        {"aliceblue", 0xf0f8ff},     {"yellowgreen", 0x9acd32},  {"mediumspringgreen", 0x00fa9a},
        {"orange", 0xffa500},        {"darkslategrey", 0x2f4f4f},
    };
    for (const auto &[name, rgb] : checked) {
        // An unknown name gives an empty optional, which differs from any value, black's 0
        // included.
        EXPECT_EQ(find_css_color(name), std::optional(rgb)) << name;
    }
}

}  // namespace
