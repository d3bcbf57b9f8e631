// How much a recolouring filter helps each kind of viewer tell a palette's
// colours apart, what it costs, and which filter to recommend, if any.
//
// The pairs scored are the unordered pairs of palette colours that normal
// vision finds distinct (CIEDE2000 at least ScoreSettings::distinct).  A
// viewer sees each in one of three bands, by the CIEDE2000 between the two
// colours as simulated for that viewer.  A viewer's badness is the sum over
// those pairs of their bands' weights (band_weight); a filter's is the same
// sum once both colours of every pair have been through the filter, so a
// pair that it makes weak or confused counts against it.
#ifndef TINTWARDEN_SIM_SCORE_H
#define TINTWARDEN_SIM_SCORE_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// Worst first, so that a lower band is worse.
enum class Band : uint8_t { confused, weak, clear };

// "confused", "weak", "clear".
std::string_view name(Band band);

// A band's weight in a badness: confused 1, weak 1/2 (told apart, but only
// with effort: it counts half), clear 0.
double band_weight(Band band);

struct ScoreSettings {
    Model model = Model::machado;
    double severity = 1.0;
    // Distinct in normal vision from distinct on; for a viewer, confused
    // below confused, weak below weak, clear from weak on.
    double distinct = 10.0;
    double confused = 5.0;
    double weak = 10.0;
    // A filter is recommended only when its gain is at least min_gain, at
    // severity and again at anomalous_severity: most viewers with a
    // red-green deficiency are anomalous trichromats who see at partial
    // severity, and a filter must help them too.
    double min_gain = 0.5;
    double anomalous_severity = 0.6;
    // Nor when it moves the colours by more than max_cost CIEDE2000 on
    // average in normal vision: past about 10 a colour is clearly another,
    // from about 25 another hue, and a palette repainted that far no longer
    // says what its colours said.
    double max_cost = 15.0;
};

// The band of a pair whose colours, as simulated, are simulated_delta_e
// apart.
Band band_of(double simulated_delta_e, const ScoreSettings &settings);

// One filter (or the daltonization reference) for one viewer.
struct FilterScore {
    // The viewer's badness after the filter.
    double after = 0;
    // (before - after) / before: 1 when every confused or weak pair ends
    // clear, below 0 when the filter does more harm than good; empty when
    // before is 0 (nothing is confused or weak).
    std::optional<double> gain;
    // The distinct pairs whose band for this viewer the filter makes
    // better, and worse.
    size_t improved = 0;
    size_t worsened = 0;
    // The distinct pairs that normal vision confuses after the filter
    // (CIEDE2000 below confused).
    size_t merged = 0;
    // The mean CIEDE2000 between each colour and its filtered colour: how
    // far the filter moves the palette in normal vision.  About 2 is just
    // noticeable side by side, 10 clearly another colour, 25 and more
    // another hue.
    double cost = 0;
    // after and gain again for the viewer at ScoreSettings::anomalous_severity.
    double anomalous_after = 0;
    std::optional<double> anomalous_gain;
};

// Why a viewer has the recommendation it has, in the order they are
// judged: the first that applies is the verdict.
enum class Verdict : uint8_t {
    recommended,
    // Nothing is confused or weak.
    nothing_to_resolve,
    // No filter has a gain above 0.
    no_filter_helps,
    // Every filter that helps merges a pair for normal vision.
    every_helper_merges,
    // Every filter that helps and merges nothing makes another pair worse.
    every_helper_worsens,
    // Of those left, the best gain is below min_gain.
    gain_too_small,
    // Of those left, none keeps min_gain at the anomalous severity.
    fails_when_anomalous,
    // Of those left, every one moves the colours by more than max_cost.
    too_costly,
};

struct Recommendation {
    // An index into the filters, or none.
    std::optional<size_t> filter;
    Verdict verdict = Verdict::nothing_to_resolve;
    // In words, for a person: "resolves 83% of what was confused or weak"
    // or why nothing is recommended, such as "every filter that helps
    // merges a pair" or "the best filter resolves 12%".
    std::string reason;
};

// A pair as a viewer sees it after one filter.
struct PairAfter {
    Band band = Band::clear;
    double simulated_delta_e = 0;
};

// A distinct pair that a viewer finds confused or weak.
struct WeakPair {
    // Indices in the palette, first < second, and their colours.
    size_t first = 0;
    size_t second = 0;
    Rgb8 first_color;
    Rgb8 second_color;
    double normal_delta_e = 0;
    double simulated_delta_e = 0;
    Band band = Band::confused;
    // One for each filter, in the order given, and the daltonization
    // reference's.
    std::vector<PairAfter> after;
    PairAfter after_daltonization;
    // The filters after which the pair is clear for this viewer.
    std::vector<size_t> resolved_by;
};

struct ViewerScore {
    Viewer viewer = Viewer::protan;
    // The viewer's badness at the severity asked and at the anomalous
    // severity.
    double before = 0;
    double anomalous_before = 0;
    size_t confused_pairs = 0;
    size_t weak_pairs = 0;
    // One for each filter, in the order given.
    std::vector<FilterScore> filters;
    // Fidaner 2005's daltonization for this viewer (at each severity its
    // own), scored like a filter as a reference; never recommended.
    FilterScore daltonization;
    std::vector<Rgb8> daltonized;
    Recommendation recommendation;
    // The confused pairs, then the weak ones, each the lowest simulated
    // CIEDE2000 first, then in palette order.
    std::vector<WeakPair> pairs;
};

struct Score {
    size_t distinct_pairs = 0;
    // The palette's colours after each filter, in the order given.
    std::vector<std::vector<Rgb8>> filtered;
    // Indexed by Viewer.
    std::array<ViewerScore, 3> viewers;
};

// The recommendation for a viewer of badness before among scores: of the
// filters that help (gain above 0), merge nothing, make no pair worse, and
// keep a gain of at least min_gain at the severity asked and at the
// anomalous severity (or, where nothing is confused or weak at that
// severity, leave it so), the lowest cost per improved pair, then the
// first.
Recommendation recommend(double before, std::span<const FilterScore> filters, std::span<const std::string> names,
                         const ScoreSettings &settings);

// Scores every filter for every viewer, simulating each with the settings'
// model, at the severity asked and at the anomalous severity.  The work
// grows with the square of the palette: about 50 ms for 64 colours and
// nine filters.
Score score_filters(const ColorDifference &difference, std::span<const PaletteColor> palette,
                    std::span<const Filter> filters, const ScoreSettings &settings);

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_SCORE_H
