/*
 * Scores how well colour filters restore the differences a colour-blind viewer loses in a palette,
 * and recommends one filter or says why none will do. Scorer prepares once what does not depend on
 * the viewer: the Lab colours, the pairs that normal vision tells apart, and the filtered
 * palettes. For each viewer it then simulates the palette before and after every recolouring,
 * sorts the pair distances into bands, and adds up the band weights as badness. The results go to
 * recommend, which narrows the filters test by test.
 */
#include <tintwarden/sim/score.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numeric>

namespace tintwarden::sim {

namespace {

// Indices into the palette, with first < second, and the pair's CIEDE2000 before any simulation or
// filter.
struct Pair {
    size_t first;
    size_t second;
    double normal_delta_e;
};

// Applies transform to each colour and keeps the order, so index i of the result still belongs to
// palette colour i. Pairs rely on that.
template <class Transform>
std::vector<Rgb8> each(std::span<const Rgb8> colors, Transform &&transform) {
    std::vector<Rgb8> out(colors.size());
    std::transform(colors.begin(), colors.end(), out.begin(), std::forward<Transform>(transform));
    return out;
}

// A gain as a whole percentage, never rounded up to a threshold it misses.
// A gain to one decimal, as the tables print it, but never rounded up to
// the limit it falls short of.
std::string percent(double gain, double limit) {
    double shown = std::round(gain * 1000) / 10;
    // With gain 0.4996 and limit 0.5, rounding shows 50.0 although the limit is missed; the floor
    // of 499.6 gives 49.9 instead.
    if (gain < limit && shown >= limit * 100) {
        shown = std::floor(gain * 1000) / 10;
    }
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f%%", shown);
    return text;
}

// %g drops trailing zeros and keeps six significant digits, so 50.0 prints as 50 and 0.6 as 0.6.
std::string number(double value) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The palette, its distinct pairs and the filtered palettes, each as CIELAB.
class Scorer {
public:
    Scorer(const ColorDifference &difference, std::span<const PaletteColor> palette, std::span<const Filter> filters,
           const ScoreSettings &settings)
        : difference_(difference), settings_(settings) {
        std::transform(palette.begin(), palette.end(), std::back_inserter(colors_),
                       [](const PaletteColor &entry) { return entry.color; });
        labs_ = labs(colors_);
        for (size_t i = 0; i < colors_.size(); ++i) {
            for (size_t j = i + 1; j < colors_.size(); ++j) {
                const double normal = delta_e2000(labs_[i], labs_[j]);
                // Only pairs that normal vision separates are scored; a pair already close in the
                // palette is not held against a viewer or a filter.
                if (normal >= settings_.distinct) {
                    distinct_.push_back({i, j, normal});
                }
            }
        }
        // The three vectors grow together, so one index f means the same filter in names_,
        // filtered_ and filtered_labs_. Each filter runs here once per colour, not again for each
        // viewer.
        for (const Filter &filter : filters) {
            names_.push_back(filter.name);
            filtered_.push_back(each(colors_, filter.apply));
            filtered_labs_.push_back(labs(filtered_.back()));
        }
    }

    size_t distinct_pairs() const { return distinct_.size(); }
    const std::vector<std::vector<Rgb8>> &filtered() const { return filtered_; }

    // Measures one viewer at two severities: the one asked for, which drives the bands and pairs,
    // and the anomalous one, which yields only a badness and a gain. Vectors indexed by p follow
    // distinct_.
    ViewerScore score_viewer(Viewer viewer) const {
        const Simulator asked(viewer, settings_.model, settings_.severity);
        const Simulator anomalous(viewer, settings_.model, settings_.anomalous_severity);
        ViewerScore result;
        result.viewer = viewer;

        const std::vector<double> seen = simulated_distances(asked, colors_);
        std::vector<Band> before(distinct_.size());
        std::transform(seen.begin(), seen.end(), before.begin(), [this](double d) { return band_of(d, settings_); });
        result.before = badness(before);
        const std::vector<Band> anomalous_before = bands(anomalous, colors_);
        result.anomalous_before = badness(anomalous_before);

        // The filters, then the daltonization reference.
        std::vector<std::vector<double>> after_distances;
        // Scores one recoloured palette against the original. Each call also appends its distances
        // to after_distances, so the calls must run in filter order with the daltonization last;
        // the pair listing below depends on it.
        const auto score_recolouring = [&](const std::vector<Rgb8> &recoloured, const std::vector<Lab> &recoloured_labs,
                                           const std::vector<Rgb8> &anomalous_recoloured) {
            FilterScore score;
            after_distances.push_back(simulated_distances(asked, recoloured));
            // The reference holds only until after_distances grows again, which does not happen
            // within one call.
            const std::vector<double> &after = after_distances.back();
            for (size_t p = 0; p < distinct_.size(); ++p) {
                const Band band = band_of(after[p], settings_);
                score.after += band_weight(band);
                // Comparing bands relies on Band running from confused through weak to clear, so
                // that greater means easier to tell apart.
                score.improved += band > before[p] ? 1 : 0;
                score.worsened += band < before[p] ? 1 : 0;
                const Pair &pair = distinct_[p];
                // Measured on the recoloured colours without simulation: counts the pairs that the
                // recolouring itself makes confusable to normal vision.
                score.merged +=
                    delta_e2000(recoloured_labs[pair.first], recoloured_labs[pair.second]) < settings_.confused ? 1 : 0;
            }
            double moved = 0;
            for (size_t i = 0; i < colors_.size(); ++i) {
                moved += delta_e2000(labs_[i], recoloured_labs[i]);
            }
            // The mean CIEDE2000 that a palette colour moves, as normal vision sees it. An empty
            // palette costs 0 instead of dividing by zero.
            score.cost = colors_.empty() ? 0 : moved / static_cast<double>(colors_.size());
            score.gain = gain(result.before, score.after);
            score.anomalous_after = badness(bands(anomalous, anomalous_recoloured));
            score.anomalous_gain = gain(result.anomalous_before, score.anomalous_after);
            return score;
        };
        for (size_t f = 0; f < filtered_.size(); ++f) {
            result.filters.push_back(score_recolouring(filtered_[f], filtered_labs_[f], filtered_[f]));
        }
        result.daltonized = each(colors_, [&asked](Rgb8 c) { return asked.daltonize(c); });
        // Daltonization depends on the simulator's severity, so the anomalous score needs a
        // recolouring of its own; a filter gives the same colours at both severities.
        result.daltonization = score_recolouring(result.daltonized, labs(result.daltonized),
                                                 each(colors_, [&anomalous](Rgb8 c) { return anomalous.daltonize(c); }));
        // The daltonization is not among the filters passed here: it serves as a reference and
        // cannot be recommended.
        result.recommendation = recommend(result.before, result.filters, names_, settings_);

        for (size_t p = 0; p < distinct_.size(); ++p) {
            // Pairs that were clear from the start are not listed, even if a filter makes them
            // worse; that shows only in the filter's worsened count.
            if (before[p] == Band::clear) {
                continue;
            }
            const Pair &pair = distinct_[p];
            WeakPair entry{pair.first, pair.second, colors_[pair.first], colors_[pair.second],
                           pair.normal_delta_e, seen[p], before[p], {}, {}, {}};
            (before[p] == Band::confused ? result.confused_pairs : result.weak_pairs) += 1;
            // Runs one past the filters, because the last row of after_distances is the
            // daltonization.
            for (size_t f = 0; f <= filtered_.size(); ++f) {
                const double d = after_distances[f][p];
                const PairAfter after{band_of(d, settings_), d};
                if (f == filtered_.size()) {
                    entry.after_daltonization = after;
                } else {
                    entry.after.push_back(after);
                    if (after.band == Band::clear) {
                        entry.resolved_by.push_back(f);
                    }
                }
            }
            result.pairs.push_back(std::move(entry));
        }
        // Worst band first, then the smallest distance. The palette indices settle ties, and no
        // two pairs share both, so the order is fully determined although std::sort is not stable.
        std::sort(result.pairs.begin(), result.pairs.end(), [](const WeakPair &x, const WeakPair &y) {
            if (x.band != y.band) {
                return x.band < y.band;
            }
            if (x.simulated_delta_e != y.simulated_delta_e) {
                return x.simulated_delta_e < y.simulated_delta_e;
            }
            return x.first != y.first ? x.first < y.first : x.second < y.second;
        });
        return result;
    }

private:
    std::vector<Lab> labs(const std::vector<Rgb8> &colors) const {
        std::vector<Lab> out(colors.size());
        std::transform(colors.begin(), colors.end(), out.begin(), [this](Rgb8 c) { return difference_.lab(c); });
        return out;
    }

    // Each distinct pair's CIEDE2000 once colors (the palette, or its
    // recolouring) are simulated.
    std::vector<double> simulated_distances(const Simulator &simulator, const std::vector<Rgb8> &colors) const {
        const std::vector<Lab> seen = labs(each(colors, [&simulator](Rgb8 c) { return simulator.simulate(c); }));
        std::vector<double> distances(distinct_.size());
        std::transform(distinct_.begin(), distinct_.end(), distances.begin(),
                       [&seen](const Pair &pair) { return delta_e2000(seen[pair.first], seen[pair.second]); });
        return distances;
    }

    std::vector<Band> bands(const Simulator &simulator, const std::vector<Rgb8> &colors) const {
        const std::vector<double> distances = simulated_distances(simulator, colors);
        std::vector<Band> out(distances.size());
        std::transform(distances.begin(), distances.end(), out.begin(), [this](double d) { return band_of(d, settings_); });
        return out;
    }

    // The sum of the band weights: one confused, one weak and one clear pair make 1.5.
    static double badness(const std::vector<Band> &bands) {
        return std::accumulate(bands.begin(), bands.end(), 0.0,
                               [](double sum, Band band) { return sum + band_weight(band); });
    }

    // The share of the badness removed: from 4 to 1.5 is 0.625. It is negative when the
    // recolouring adds badness, and absent when there was none to remove.
    static std::optional<double> gain(double before, double after) {
        if (before == 0) {
            return std::nullopt;
        }
        return (before - after) / before;
    }

    // Held by reference, so the ColorDifference must outlive the Scorer; the settings are copied.
    const ColorDifference &difference_;
    ScoreSettings settings_;
    std::vector<Rgb8> colors_;
    std::vector<Lab> labs_;
    std::vector<Pair> distinct_;
    std::vector<std::string> names_;
    std::vector<std::vector<Rgb8>> filtered_;
    std::vector<std::vector<Lab>> filtered_labs_;
};

}  // namespace

std::string_view name(Band band) {
    switch (band) {
        case Band::confused:
            return "confused";
        case Band::weak:
            return "weak";
        case Band::clear:
            return "clear";
    }
    return "";
}

// Two weak pairs weigh as much as one confused pair, so a filter that lifts a pair from confused
// to weak earns half of what clearing it would.
double band_weight(Band band) {
    switch (band) {
        case Band::confused:
            return 1.0;
        case Band::weak:
            return 0.5;
        case Band::clear:
            return 0.0;
    }
    return 0.0;
}

// Both limits belong to the better band: with confused = 5 and weak = 10, a distance of 5 is weak
// and one of 10 is clear.
Band band_of(double simulated_delta_e, const ScoreSettings &settings) {
    if (simulated_delta_e < settings.confused) {
        return Band::confused;
    }
    return simulated_delta_e < settings.weak ? Band::weak : Band::clear;
}

// Starts from the filters with a positive gain and applies the tests in a fixed order. A filter
// could fail several, so the order decides which verdict is given. The result's filter is set only
// when one is recommended.
Recommendation recommend(double before, std::span<const FilterScore> filters, std::span<const std::string> names,
                         const ScoreSettings &settings) {
    Recommendation result;
    if (before == 0) {
        result.verdict = Verdict::nothing_to_resolve;
        result.reason = "nothing is confused or weak";
        return result;
    }
    std::vector<size_t> left;
    for (size_t f = 0; f < filters.size(); ++f) {
        // Everything that stays in left has a gain, so the later tests may dereference it without
        // checking.
        if (filters[f].gain && *filters[f].gain > 0) {
            left.push_back(f);
        }
    }
    // Each test narrows the filters left; the first to leave none is the
    // verdict.
    const auto narrow = [&](auto &&keeps) {
        std::erase_if(left, [&](size_t f) { return !keeps(filters[f]); });
        return !left.empty();
    };
    // Needs left not to be empty. On equal gains max_element returns the first, which is the
    // filter with the lower index.
    const auto best_gain = [&] {
        return *std::max_element(left.begin(), left.end(),
                                 [&](size_t x, size_t y) { return *filters[x].gain < *filters[y].gain; });
    };
    // Indices beyond names are allowed and leave the name out, so the sentence still reads: "the
    // best filter resolves".
    const auto name_of = [&](size_t f) { return f < names.size() ? ", " + names[f] + "," : std::string(); };
    if (left.empty()) {
        result.verdict = Verdict::no_filter_helps;
        result.reason = "no filter helps";
        return result;
    }
    if (!narrow([](const FilterScore &s) { return s.merged == 0; })) {
        result.verdict = Verdict::every_helper_merges;
        result.reason = "every filter that helps merges a pair";
        return result;
    }
    if (!narrow([](const FilterScore &s) { return s.worsened == 0; })) {
        result.verdict = Verdict::every_helper_worsens;
        result.reason = "every filter that helps makes another pair worse";
        return result;
    }
    // Taken before the next test, because a failing narrow empties left and the reason still has
    // to quote this filter.
    const size_t best = best_gain();
    if (!narrow([&](const FilterScore &s) { return *s.gain >= settings.min_gain; })) {
        result.verdict = Verdict::gain_too_small;
        result.reason = "the best filter" + name_of(best) + " resolves " + percent(*filters[best].gain, settings.min_gain) +
                        " (" + number(settings.min_gain * 100) + "% needed)";
        return result;
    }
    const size_t best_asked = best_gain();
    if (!narrow([&](const FilterScore &s) {
            // No anomalous gain means that nothing was confused or weak at that severity; the
            // filter then passes only if it leaves it so.
            return s.anomalous_gain ? *s.anomalous_gain >= settings.min_gain : s.anomalous_after == 0;
        })) {
        result.verdict = Verdict::fails_when_anomalous;
        result.reason = "the best filter" + name_of(best_asked) + " helps at severity " + number(settings.severity) +
                        " but not at " + number(settings.anomalous_severity);
        return result;
    }
    const auto cheapest = [&] {
        return *std::min_element(left.begin(), left.end(),
                                 [&](size_t x, size_t y) { return filters[x].cost < filters[y].cost; });
    };
    // Found before the cost test for the same reason: if even this filter is too costly, left is
    // empty and the message needs its index.
    const size_t cheapest_left = cheapest();
    if (!narrow([&](const FilterScore &s) { return s.cost <= settings.max_cost; })) {
        char cost[32];
        (void)std::snprintf(cost, sizeof cost, "%.1f", filters[cheapest_left].cost);
        result.verdict = Verdict::too_costly;
        result.reason = "the least costly filter that helps" + name_of(cheapest_left) + " moves the colours by " + cost +
                        " on average, more than the " + number(settings.max_cost) + " allowed";
        return result;
    }
    // A filter that helps improves at least one pair.
    const auto cost_per_pair = [&](size_t f) { return filters[f].cost / static_cast<double>(filters[f].improved); };
    size_t chosen = left.front();
    for (const size_t f : left) {
        // The choice goes by cost per improved pair, not by gain: cost 6 for 3 pairs (2 each)
        // beats cost 3 for 1 pair. A tie keeps the earlier filter.
        if (cost_per_pair(f) < cost_per_pair(chosen)) {
            chosen = f;
        }
    }
    result.filter = chosen;
    result.verdict = Verdict::recommended;
    result.reason = "resolves " + percent(*filters[chosen].gain, 0);
    return result;
}

// One Scorer serves all viewers, so the palette is filtered once. Results are stored by the
// viewer's enum value, whatever the order of kViewers.
Score score_filters(const ColorDifference &difference, std::span<const PaletteColor> palette,
                    std::span<const Filter> filters, const ScoreSettings &settings) {
    const Scorer scorer(difference, palette, filters, settings);
    Score score;
    score.distinct_pairs = scorer.distinct_pairs();
    score.filtered = scorer.filtered();
    for (const Viewer viewer : kViewers) {
        score.viewers[static_cast<size_t>(viewer)] = scorer.score_viewer(viewer);
    }
    return score;
}

}  // namespace tintwarden::sim
