// The score of the library's filters on an input's palette, by the
// options.
#ifndef TINTWARDEN_SCORING_SCORING_H
#define TINTWARDEN_SCORING_SCORING_H

#include <optional>

#include <tintwarden/sim/score.h>

#include "cli/console.h"
#include "cli/options.h"
#include "scoring/adaptation.h"
#include "scoring/library_filters.h"
#include "scoring/score_input.h"

namespace tintwarden::cli {

sim::ScoreSettings score_settings(const Options &options);

// Scores filters and, unless adaptation is null, the adaptation on input's
// palette; false, with a message on console.err, only when memory ran out.
bool score_palette(const ScoreInput &input, const LibraryFilters &filters, const Options &options,
                   const Console &console, sim::Score &score, AdaptationScore *adaptation);

// Reads the input and scores it, for score and check; false when a
// message has been printed.
bool read_and_score(const Options &options, const Console &console, std::optional<ScoreInput> &input,
                    std::optional<LibraryFilters> &filters, sim::Score &score, AdaptationScore *adaptation);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_SCORING_SCORING_H
