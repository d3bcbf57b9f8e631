// A viewer's confused pairs as text, as score and check print them.
#ifndef TINTWARDEN_COMMANDS_CONFUSED_PAIRS_H
#define TINTWARDEN_COMMANDS_CONFUSED_PAIRS_H

#include <stddef.h>
#include <stdio.h>

#include <tintwarden/sim/score.h>

namespace tintwarden::cli {

// The viewer's confused pairs, worst first, at most limit of them.
void print_pairs(FILE *out, const sim::ViewerScore &viewer, size_t limit);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_COMMANDS_CONFUSED_PAIRS_H
