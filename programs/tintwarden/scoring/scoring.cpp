/*
 * Scores the library's filters on a palette. read_and_score runs the whole chain of reading the
 * input, creating the filters, scoring and printing the timings, and hands the middle part to
 * score_palette, which can also be called alone with input and filters already made. Each step
 * that fails prints its message and ends the chain with false.
 */
#include "scoring/scoring.h"

#include <stdio.h>

#include <tintwarden/sim/difference.h>

namespace tintwarden::cli {

sim::ScoreSettings score_settings(const Options &options) {
    sim::ScoreSettings settings;
    settings.model = options.model;
    settings.severity = options.severity;
    settings.distinct = options.distinct;
    settings.confused = options.confused;
    settings.weak = options.weak;
    settings.min_gain = options.min_gain;
    settings.max_cost = options.max_cost;
    return settings;
}

bool score_palette(const ScoreInput &input, const LibraryFilters &filters, const Options &options,
                   const Console &console, sim::Score &score, AdaptationScore *adaptation) {
    const std::optional<sim::ColorDifference> difference = sim::ColorDifference::create();
    if (!difference) {
        (void)fprintf(console.err, "tintwarden: out of memory\n");
        return false;
    }
    score = sim::score_filters(*difference, input.palette, filters.filters(), score_settings(options));
    // The adaptation is worked out from the finished score, so it has to come second; null skips
    // it.
    if (adaptation != nullptr) {
        *adaptation = score_adaptation(*difference, input.palette, score, options);
    }
    return true;
}

bool read_and_score(const Options &options, const Console &console, std::optional<ScoreInput> &input,
                    std::optional<LibraryFilters> &filters, sim::Score &score, AdaptationScore *adaptation) {
    Timings timings;
    // No pictures are asked for, so input.picture stays empty.
    input = read_score_input(options, console, false, timings);
    if (!input) {
        return false;
    }
    // The caller owns input and filters, and input stays filled even when a later step fails.
    filters = LibraryFilters::create();
    if (!filters) {
        (void)fprintf(console.err, "tintwarden: out of memory\n");
        return false;
    }
    if (!timings.time(Phase::score, [&] { return score_palette(*input, *filters, options, console, score, adaptation); })) {
        return false;
    }
    // Reached only when scoring succeeded, so a failed run prints no timings.
    timings.print(console.err);
    return true;
}

}  // namespace tintwarden::cli
