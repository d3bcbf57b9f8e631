// What a cost (a mean CIEDE2000 between colours and their filtered colours)
// looks like to a person, in a word, and the scale the words come from.
#ifndef TINTWARDEN_TEXT_COST_SCALE_H
#define TINTWARDEN_TEXT_COST_SCALE_H

#include <array>
#include <string_view>

namespace tintwarden::cli {

struct CostStep {
    // The step holds costs from this on, up to the next step's.
    double from;
    std::string_view word;
    // What a difference of this size looks like.
    std::string_view meaning;
};

// About 2 is just noticeable side by side, 10 clearly another colour, 25
// and more another hue.
inline constexpr std::array<CostStep, 4> kCostScale{{
    {0, "slight", "hard to see even side by side"},
    {2, "noticeable", "just noticeable side by side"},
    {10, "another colour", "clearly another colour"},
    {25, "another hue", "a different hue"},
}};

// The word of the step that cost falls in: "noticeable".
std::string_view cost_word(double cost);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_TEXT_COST_SCALE_H
