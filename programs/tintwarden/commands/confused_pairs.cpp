/*
 * Prints a count line for one viewer, then a table of the leading pairs in the order they are
 * stored, then how many were left out. The pairs are not sorted here, so the caller's order
 * decides which ones a limit cuts off.
 */
#include "commands/confused_pairs.h"

#include <algorithm>
#include <string>
#include <vector>

#include <tintwarden/sim/simulation.h>

#include "text/format.h"
#include "text/table.h"

namespace tintwarden::cli {

void print_pairs(FILE *out, const sim::ViewerScore &viewer, size_t limit) {
    const std::vector<sim::ConfusedPair> &pairs = viewer.confused;
    const std::string_view name = sim::name(viewer.viewer);
    if (pairs.empty()) {
        (void)fprintf(out, "%.*s: no confused pairs\n", static_cast<int>(name.size()), name.data());
        return;
    }
    (void)fprintf(out, "%.*s: %zu confused pair%s\n", static_cast<int>(name.size()), name.data(), pairs.size(),
                  pairs.size() == 1 ? "" : "s");
    Table table("llrrrl");
    table.add({"colour", "colour", "ΔE normal", "ΔE simulated", "weight", "separated by"});
    // With 12 pairs and a limit of 5, five rows are printed and the last line says 7 more; a limit
    // of pairs.size() or above leaves that line out.
    const size_t shown = std::min(pairs.size(), limit);
    for (size_t i = 0; i < shown; ++i) {
        const sim::ConfusedPair &pair = pairs[i];
        table.add({hex(pair.first_color), hex(pair.second_color), two_decimals(pair.normal_delta_e),
                   two_decimals(pair.simulated_delta_e), weight_text(pair.weight),
                   pair.separated_by.empty() ? "no filter" : joined(pair.separated_by, ", ")});
    }
    table.print(out, "  ");
    if (shown < pairs.size()) {
        (void)fprintf(out, "  and %zu more (--json and 'tintwarden check' list them all)\n", pairs.size() - shown);
    }
}

}  // namespace tintwarden::cli
