/*
 * Writes a viewer's confused and weak pairs as a heading with their counts and a table.
 * print_pairs starts with the line from pairs_heading and stops there when the viewer has no
 * pairs. Otherwise it takes the pairs in the order they come, up to the limit, and says how many
 * it left out.
 */
#include "commands/weak_pairs.h"

#include <algorithm>
#include <string_view>

#include <tintwarden/sim/simulation.h>

#include "text/format.h"
#include "text/table.h"

namespace tintwarden::cli {

namespace {

std::string counted(size_t n, std::string_view what) {
    return std::to_string(n) + " " + std::string(what) + (n == 1 ? " pair" : " pairs");
}

}  // namespace

std::string pairs_heading(const sim::ViewerScore &viewer) {
    std::string heading(sim::name(viewer.viewer));
    if (viewer.pairs.empty()) {
        return heading + ": nothing confused or weak";
    }
    heading += ": ";
    if (viewer.confused_pairs > 0) {
        heading += counted(viewer.confused_pairs, "confused");
    }
    // A kind with no pairs is left out, and its comma with it: 0 confused and 2 weak give "protan:
    // 2 weak pairs".
    if (viewer.weak_pairs > 0) {
        heading += (viewer.confused_pairs > 0 ? ", " : "") + counted(viewer.weak_pairs, "weak");
    }
    return heading;
}

void print_pairs(FILE *out, const sim::ViewerScore &viewer, const std::vector<std::string> &filter_names,
                 size_t limit) {
    (void)fprintf(out, "%s\n", pairs_heading(viewer).c_str());
    if (viewer.pairs.empty()) {
        return;
    }
    Table table("llrrll");
    table.add({"colour", "colour", "ΔE normal", "ΔE seen", "band", "clear after"});
    const size_t shown = std::min(viewer.pairs.size(), limit);
    for (size_t i = 0; i < shown; ++i) {
        const sim::WeakPair &pair = viewer.pairs[i];
        std::vector<std::string> resolved_by(pair.resolved_by.size());
        // resolved_by holds indices, so filter_names must be the list that the score was made
        // with, in the same order.
        std::ranges::transform(pair.resolved_by, resolved_by.begin(), [&](size_t f) { return filter_names[f]; });
        table.add({hex(pair.first_color), hex(pair.second_color), two_decimals(pair.normal_delta_e),
                   two_decimals(pair.simulated_delta_e), std::string(sim::name(pair.band)),
                   resolved_by.empty() ? "no filter" : joined(resolved_by, ", ")});
    }
    table.print(out, "  ");
    if (shown < viewer.pairs.size()) {
        (void)fprintf(out, "  and %zu more (--json and 'tintwarden check' list them all)\n", viewer.pairs.size() - shown);
    }
}

}  // namespace tintwarden::cli
