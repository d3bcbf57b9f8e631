// tintwarden check: the pairs of an input's colours that each kind of
// viewer confuses, and a status that says whether there are any.
#include "commands/commands.h"
#include "commands/weak_pairs.h"
#include "scoring/scoring.h"

namespace tintwarden::cli {

ExitStatus run_check(const Options &options, const Console &console) {
    std::optional<ScoreInput> input;
    std::optional<LibraryFilters> filters;
    sim::Score score;
    if (!read_and_score(options, console, input, filters, score)) {
        return ExitStatus::failure;
    }
    bool failed = false;
    for (const sim::ViewerScore &viewer : score.viewers) {
        print_pairs(console.out, viewer, filters->names(), viewer.pairs.size());
        failed = failed || viewer.confused_pairs > 0 ||
                 (options.fail_on == sim::Band::weak && viewer.weak_pairs > 0);
    }
    return failed ? ExitStatus::confused : ExitStatus::success;
}

}  // namespace tintwarden::cli
