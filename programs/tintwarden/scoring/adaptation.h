// sim's adaptation scored like a filter: for each viewer, the palette
// adapted for that viewer alone, and whether it beats every filter.
#ifndef TINTWARDEN_SCORING_ADAPTATION_H
#define TINTWARDEN_SCORING_ADAPTATION_H

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/palette.h>
#include <tintwarden/sim/score.h>

#include "cli/options.h"

namespace tintwarden::cli {

// What the tables and the JSON call the adaptation.
inline constexpr std::string_view kAdaptationName = "adapt";

struct AdaptationScore {
    // Indexed by Viewer: the palette adapted for that viewer, in palette
    // order, and its score for that viewer.
    std::array<std::vector<sim::Rgb8>, 3> colors;
    std::array<sim::FilterScore, 3> scores;
    // Recommended for the viewer in place of any filter: it passes the
    // rules a filter must (gain of at least min_gain at both severities,
    // nothing merged or worsened, cost at most max_cost), and either no
    // filter is recommended or its gain is at least the recommended
    // filter's at a lower cost.  reason says so, or why not.
    std::array<bool, 3> recommended{};
    std::array<std::string, 3> reason;
};

sim::AdaptSettings adapt_settings(const Options &options);

// The colours of a palette, in order.
std::vector<sim::Rgb8> palette_colors(std::span<const sim::PaletteColor> palette);

// Adapts palette for each viewer (at once, sharing the threads options
// allow) and scores each adaptation for its viewer, beside the filters'
// score.
AdaptationScore score_adaptation(const sim::ColorDifference &difference, std::span<const sim::PaletteColor> palette,
                                 const sim::Score &filters, const Options &options);

// One line a colour: "#ef4444 -> #e73d3c  ΔE 2.4", the CIEDE2000 moved.
std::string palette_moves(std::span<const sim::Rgb8> before, std::span<const sim::Rgb8> after,
                          const sim::ColorDifference &difference);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_SCORING_ADAPTATION_H
