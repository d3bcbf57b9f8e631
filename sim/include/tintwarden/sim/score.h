// How much a recolouring filter helps each kind of viewer tell a palette's
// colours apart, what it costs, and which filter to recommend.
#ifndef TINTWARDEN_SIM_SCORE_H
#define TINTWARDEN_SIM_SCORE_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "color.h"
#include "difference.h"
#include "palette.h"
#include "simulation.h"

namespace tintwarden::sim {

// A recolouring to score; apply must be set.
struct Filter {
    std::string name;
    uint32_t code = 0;
    std::function<Rgb8(Rgb8)> apply;
};

struct ScoreSettings {
    Model model = Model::machado;
    double severity = 1.0;
    // Two colours are distinct at a CIEDE2000 of at least distinct in
    // normal vision; a viewer confuses them below confused, between the
    // colours as simulated for that viewer.
    double distinct = 10.0;
    double confused = 5.0;
};

// Pairs are the unordered pairs of two palette colours; a pair weighs
// w_a * w_b.  The distinct pairs are those distinct in normal vision.
struct FilterScore {
    // The weight of the distinct pairs that the viewer confuses once both
    // colours have been through the filter.
    double after = 0;
    // (before - after) / before; 0 when before is 0, below 0 when the
    // filter confuses more than it separates.
    double gain = 0;
    // The weighted mean CIEDE2000 between each colour and its filtered
    // colour: how far the filter moves the palette in normal vision.
    double cost = 0;
    // The distinct pairs that normal vision confuses after the filter.
    size_t merged = 0;
};

struct ConfusedPair {
    // Indices in the palette, first < second, and their colours.
    size_t first = 0;
    size_t second = 0;
    Rgb8 first_color;
    Rgb8 second_color;
    double normal_delta_e = 0;
    double simulated_delta_e = 0;
    double weight = 0;
    // The filters after which the viewer no longer confuses the pair, in
    // the order given.
    std::vector<std::string> separated_by;
    bool separated_by_daltonization = false;
};

struct ViewerScore {
    Viewer viewer = Viewer::protan;
    // The weight of the distinct pairs this viewer confuses.
    double before = 0;
    // One for each filter, in the order given.
    std::vector<FilterScore> filters;
    // Fidaner 2005's daltonization for this viewer, scored like a filter as
    // a reference; never recommended.
    FilterScore daltonization;
    // recommend(filters): an index into filters, or none.
    std::optional<size_t> recommended;
    // The distinct pairs this viewer confuses, worst first: the heaviest
    // (the most of the image), then the lowest simulated difference, then
    // in palette order.
    std::vector<ConfusedPair> confused;
};

struct Score {
    size_t distinct_pairs = 0;
    // Indexed by Viewer.
    std::array<ViewerScore, 3> viewers;
};

// The filter to recommend among scores: of those that merge no pair, the
// highest gain, then the lower cost, then the first; none when that gain is
// not above 0.
std::optional<size_t> recommend(std::span<const FilterScore> filters);

// Scores every filter for every viewer, simulating each with the settings'
// model and severity.  The work grows with the square of the palette and
// is quick for the 64 colours of a PaletteBuilder.
Score score_filters(const ColorDifference &difference, std::span<const PaletteColor> palette,
                    std::span<const Filter> filters, const ScoreSettings &settings);

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_SCORE_H
