// tintwarden check: the pairs of an input's colours that each kind of
// viewer confuses, and a status that says whether there are any.
#include "commands/commands.h"
#include "commands/confused_pairs.h"
#include "scoring/scoring.h"

namespace tintwarden::cli {

ExitStatus run_check(const Options &options, const Console &console) {
    std::optional<ScoreInput> input;
    std::optional<LibraryFilters> filters;
    sim::Score score;
    if (!read_and_score(options, console, input, filters, score)) {
        return ExitStatus::failure;
    }
    bool confused = false;
    for (const sim::ViewerScore &viewer : score.viewers) {
        print_pairs(console.out, viewer, viewer.confused.size());
        confused = confused || !viewer.confused.empty();
    }
    return confused ? ExitStatus::confused : ExitStatus::success;
}

}  // namespace tintwarden::cli
