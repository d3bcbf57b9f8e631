// tintwarden check: the pairs of an input's colours that each kind of
// viewer confuses, and a status that says whether there are any; with
// --fix, the palette adapted for all three viewers.
#include <algorithm>

#include "commands/commands.h"
#include "commands/weak_pairs.h"
#include "scoring/adaptation.h"
#include "scoring/scoring.h"
#include "text/format.h"

namespace tintwarden::cli {

namespace {

void print_fix(FILE *out, const ScoreInput &input, const Options &options) {
    const std::vector<sim::Rgb8> before = palette_colors(input.palette);
    const sim::Adaptation adaptation = sim::adapt(before, sim::kViewers, adapt_settings(options));
    const std::optional<sim::ColorDifference> difference = sim::ColorDifference::create();
    std::vector<std::string> pasted(adaptation.colors.size());
    std::ranges::transform(adaptation.colors, pasted.begin(), [](sim::Rgb8 color) { return hex(color); });
    const std::string text = "\nadapted for protan, deutan and tritan viewers at once:\n" +
                             palette_moves(before, adaptation.colors, *difference) + joined(pasted, ",") + "\n";
    (void)fwrite(text.data(), 1, text.size(), out);
}

}  // namespace

ExitStatus run_check(const Options &options, const Console &console) {
    std::optional<ScoreInput> input;
    std::optional<LibraryFilters> filters;
    sim::Score score;
    if (!read_and_score(options, console, input, filters, score, nullptr)) {
        return ExitStatus::failure;
    }
    bool failed = false;
    for (const sim::ViewerScore &viewer : score.viewers) {
        print_pairs(console.out, viewer, filters->names(), viewer.pairs.size());
        failed = failed || viewer.confused_pairs > 0 ||
                 (options.fail_on == sim::Band::weak && viewer.weak_pairs > 0);
    }
    if (options.fix) {
        print_fix(console.out, *input, options);
    }
    return failed ? ExitStatus::confused : ExitStatus::success;
}

}  // namespace tintwarden::cli
