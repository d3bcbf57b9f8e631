#include <tintwarden/sim/score.h>

#include <algorithm>

namespace tintwarden::sim {

namespace {

struct Pair {
    size_t first;
    size_t second;
    double weight;
    double normal_delta_e;
};

std::vector<Lab> labs_of(const ColorDifference &difference, const std::vector<Rgb8> &colors) {
    std::vector<Lab> labs(colors.size());
    std::transform(colors.begin(), colors.end(), labs.begin(), [&difference](Rgb8 color) { return difference.lab(color); });
    return labs;
}

template <class Transform>
std::vector<Rgb8> each(const std::vector<Rgb8> &colors, Transform &&transform) {
    std::vector<Rgb8> out(colors.size());
    std::transform(colors.begin(), colors.end(), out.begin(), std::forward<Transform>(transform));
    return out;
}

// What a recolouring does, seen by one viewer and by normal vision.
struct Recoloured {
    std::vector<Lab> normal;     // the recoloured colours
    std::vector<Lab> simulated;  // the recoloured colours as the viewer sees them
};

class Scorer {
public:
    Scorer(const ColorDifference &difference, std::span<const PaletteColor> palette, const ScoreSettings &settings)
        : difference_(difference), settings_(settings) {
        for (const PaletteColor &entry : palette) {
            colors_.push_back(entry.color);
            weights_.push_back(entry.weight);
        }
        labs_ = labs_of(difference_, colors_);
        for (size_t i = 0; i < colors_.size(); ++i) {
            for (size_t j = i + 1; j < colors_.size(); ++j) {
                const double normal = delta_e2000(labs_[i], labs_[j]);
                if (normal >= settings_.distinct) {
                    distinct_.push_back({i, j, weights_[i] * weights_[j], normal});
                }
            }
        }
    }

    const std::vector<Rgb8> &colors() const { return colors_; }
    size_t distinct_pairs() const { return distinct_.size(); }

    std::vector<Lab> labs(const std::vector<Rgb8> &colors) const { return labs_of(difference_, colors); }

    bool confused(const std::vector<Lab> &labs, const Pair &pair) const {
        return delta_e2000(labs[pair.first], labs[pair.second]) < settings_.confused;
    }

    // The score of a recolouring but for its gain.
    FilterScore score(const Recoloured &recoloured) const {
        FilterScore score;
        double moved = 0;
        double total = 0;
        for (size_t i = 0; i < colors_.size(); ++i) {
            moved += weights_[i] * delta_e2000(labs_[i], recoloured.normal[i]);
            total += weights_[i];
        }
        score.cost = total > 0 ? moved / total : 0;
        for (const Pair &pair : distinct_) {
            if (confused(recoloured.normal, pair)) {
                ++score.merged;
            }
            if (confused(recoloured.simulated, pair)) {
                score.after += pair.weight;
            }
        }
        return score;
    }

    ViewerScore score_viewer(Viewer viewer, std::span<const Filter> filters,
                             const std::vector<std::vector<Rgb8>> &filtered,
                             const std::vector<std::vector<Lab>> &filtered_labs) const {
        const Simulator simulator(viewer, settings_.model, settings_.severity);
        const auto simulate = [&simulator](Rgb8 color) { return simulator.simulate(color); };
        ViewerScore result;
        result.viewer = viewer;

        const std::vector<Lab> seen = labs(each(colors_, simulate));
        std::vector<const Pair *> confused_pairs;
        for (const Pair &pair : distinct_) {
            if (confused(seen, pair)) {
                confused_pairs.push_back(&pair);
                result.before += pair.weight;
            }
        }
        const auto with_gain = [&result](FilterScore score) {
            score.gain = result.before > 0 ? (result.before - score.after) / result.before : 0.0;
            return score;
        };

        std::vector<Recoloured> recoloured;
        for (size_t f = 0; f < filters.size(); ++f) {
            recoloured.push_back({filtered_labs[f], labs(each(filtered[f], simulate))});
            result.filters.push_back(with_gain(score(recoloured.back())));
        }
        const std::vector<Rgb8> daltonized = each(colors_, [&simulator](Rgb8 color) { return simulator.daltonize(color); });
        const Recoloured daltonization{labs(daltonized), labs(each(daltonized, simulate))};
        result.daltonization = with_gain(score(daltonization));

        result.recommended = recommend(result.filters);

        for (const Pair *pair : confused_pairs) {
            ConfusedPair entry;
            entry.first = pair->first;
            entry.second = pair->second;
            entry.first_color = colors_[pair->first];
            entry.second_color = colors_[pair->second];
            entry.normal_delta_e = pair->normal_delta_e;
            entry.simulated_delta_e = delta_e2000(seen[pair->first], seen[pair->second]);
            entry.weight = pair->weight;
            for (size_t f = 0; f < filters.size(); ++f) {
                if (!confused(recoloured[f].simulated, *pair)) {
                    entry.separated_by.push_back(filters[f].name);
                }
            }
            entry.separated_by_daltonization = !confused(daltonization.simulated, *pair);
            result.confused.push_back(std::move(entry));
        }
        std::sort(result.confused.begin(), result.confused.end(), [](const ConfusedPair &x, const ConfusedPair &y) {
            if (x.weight != y.weight) {
                return x.weight > y.weight;
            }
            if (x.simulated_delta_e != y.simulated_delta_e) {
                return x.simulated_delta_e < y.simulated_delta_e;
            }
            return x.first != y.first ? x.first < y.first : x.second < y.second;
        });
        return result;
    }

private:
    const ColorDifference &difference_;
    ScoreSettings settings_;
    std::vector<Rgb8> colors_;
    std::vector<double> weights_;
    std::vector<Lab> labs_;
    std::vector<Pair> distinct_;
};

}  // namespace

std::optional<size_t> recommend(std::span<const FilterScore> filters) {
    std::optional<size_t> best;
    for (size_t f = 0; f < filters.size(); ++f) {
        const FilterScore &candidate = filters[f];
        if (candidate.merged != 0 || !(candidate.gain > 0)) {
            continue;
        }
        if (!best || candidate.gain > filters[*best].gain ||
            (candidate.gain == filters[*best].gain && candidate.cost < filters[*best].cost)) {
            best = f;
        }
    }
    return best;
}

Score score_filters(const ColorDifference &difference, std::span<const PaletteColor> palette,
                    std::span<const Filter> filters, const ScoreSettings &settings) {
    const Scorer scorer(difference, palette, settings);
    std::vector<std::vector<Rgb8>> filtered;
    std::vector<std::vector<Lab>> filtered_labs;
    for (const Filter &filter : filters) {
        filtered.push_back(each(scorer.colors(), filter.apply));
        filtered_labs.push_back(scorer.labs(filtered.back()));
    }
    Score score;
    score.distinct_pairs = scorer.distinct_pairs();
    for (const Viewer viewer : kViewers) {
        score.viewers[static_cast<size_t>(viewer)] = scorer.score_viewer(viewer, filters, filtered, filtered_labs);
    }
    return score;
}

}  // namespace tintwarden::sim
