// A viewer's confused and weak pairs as text, as score and check print them.
#ifndef TINTWARDEN_COMMANDS_WEAK_PAIRS_H
#define TINTWARDEN_COMMANDS_WEAK_PAIRS_H

#include <stddef.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <tintwarden/sim/score.h>

namespace tintwarden::cli {

// "protan: 1 confused pair, 2 weak pairs" or "protan: nothing confused or
// weak".
std::string pairs_heading(const sim::ViewerScore &viewer);

// The heading, then the viewer's pairs, the confused ones first, at most
// limit of them; filter_names name the filters of resolved_by.
void print_pairs(FILE *out, const sim::ViewerScore &viewer, const std::vector<std::string> &filter_names,
                 size_t limit);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_COMMANDS_WEAK_PAIRS_H
