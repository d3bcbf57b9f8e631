/*
 * Adapts a palette separately for each viewer, then wraps each resulting colour map as a one-entry
 * filter list so that it is scored the way the filters are. The adaptations run as parallel jobs,
 * and scoring follows viewer by viewer. The filters' score must be computed beforehand, since each
 * adaptation is judged against its before values and recommendations.
 */
#include "scoring/adaptation.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "cli/workers.h"
#include "scoring/scoring.h"
#include "text/format.h"

namespace tintwarden::cli {

sim::AdaptSettings adapt_settings(const Options &options) {
    sim::AdaptSettings settings;
    settings.model = options.model;
    settings.severity = options.severity;
    // Comes from the default ScoreSettings; no option is read for it.
    settings.also_severity = sim::ScoreSettings{}.anomalous_severity;
    settings.distinct = options.distinct;
    settings.weak = options.weak;
    settings.table_size = options.cube_size;
    settings.threads = options.threads != 0 ? options.threads : core_count();
    return settings;
}

std::vector<sim::Rgb8> palette_colors(std::span<const sim::PaletteColor> palette) {
    std::vector<sim::Rgb8> colors(palette.size());
    std::ranges::transform(palette, colors.begin(), &sim::PaletteColor::color);
    return colors;
}

AdaptationScore score_adaptation(const sim::ColorDifference &difference, std::span<const sim::PaletteColor> palette,
                                 const sim::Score &filters, const Options &options) {
    const std::vector<sim::Rgb8> colors = palette_colors(palette);
    // The three viewers' adaptations at once, sharing the threads.
    sim::AdaptSettings settings = adapt_settings(options);
    const ThreadShare share = share_threads(settings.threads, 0, sim::kViewers.size());
    settings.threads = share.threads_each;
    std::array<std::optional<sim::Adaptation>, 3> adaptations;
    run_on_workers(sim::kViewers.size(), share.jobs_at_once, [&](size_t v) {
        const sim::Viewer viewer = sim::kViewers[v];
        // Each job writes only its own viewer's slot, so no lock is needed; the loop below
        // dereferences every slot and relies on all of them being filled.
        adaptations[static_cast<size_t>(viewer)] = sim::adapt(colors, {&viewer, 1}, settings);
    });
    const sim::ScoreSettings score_settings_used = score_settings(options);
    AdaptationScore result;
    for (const sim::Viewer viewer : sim::kViewers) {
        const auto v = static_cast<size_t>(viewer);
        // Shared so that copies of the lambda point at one map instead of duplicating it.
        const auto map = std::make_shared<const sim::ColorMap>(adaptations[v]->map);
        const std::vector<sim::Filter> filter = {
            {std::string(kAdaptationName), 0, [map](sim::Rgb8 color) { return map->apply(color); }}};
        const sim::Score scored = sim::score_filters(difference, palette, filter, score_settings_used);
        result.colors[v] = adaptations[v]->colors;
        result.scores[v] = scored.viewers[v].filters[0];
        const std::vector<std::string> name = {std::string(kAdaptationName)};
        const sim::ViewerScore &by_filters = filters.viewers[v];
        // Judged as the only candidate: with no filter chosen it failed on its own, and the reason
        // stored here stands.
        const sim::Recommendation alone =
            sim::recommend(by_filters.before, {&result.scores[v], 1}, name, score_settings_used);
        result.reason[v] = alone.reason;
        if (!alone.filter) {
            continue;
        }
        const std::optional<size_t> rival = by_filters.recommendation.filter;
        if (!rival) {
            result.recommended[v] = true;
            continue;
        }
        const sim::FilterScore &filter_score = by_filters.filters[*rival];
        // A missing gain counts as 0. Equal gain is enough, but the cost must be strictly lower:
        // with gains of 5 and 5, costs of 2 against 3 recommend the adaptation, while 3 against 3
        // keep the filter and replace the reason.
        result.recommended[v] = result.scores[v].gain.value_or(0) >= filter_score.gain.value_or(0) &&
                                result.scores[v].cost < filter_score.cost;
        if (!result.recommended[v]) {
            result.reason[v] = "the filter recommended does as well at no greater cost";
        }
    }
    return result;
}

std::string palette_moves(std::span<const sim::Rgb8> before, std::span<const sim::Rgb8> after,
                          const sim::ColorDifference &difference) {
    std::string text;
    // after needs at least as many colours as before, in the same order; an empty before gives an
    // empty string.
    for (size_t c = 0; c < before.size(); ++c) {
        text += hex(before[c]) + " -> " + hex(after[c]) + "  ΔE " + fixed(difference.delta_e(before[c], after[c]), 1) +
                "\n";
    }
    return text;
}

}  // namespace tintwarden::cli
