// The commands: each a function from the options to an exit status,
// talking to the world only through the streams it is given.
#ifndef TINTWARDEN_COMMANDS_COMMANDS_H
#define TINTWARDEN_COMMANDS_COMMANDS_H

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/options.h"

namespace tintwarden::cli {

ExitStatus run_filters(const Options &options, const Console &console);
ExitStatus run_color(const Options &options, const Console &console);
ExitStatus run_image(const Options &options, const Console &console);
ExitStatus run_sample(const Options &options, const Console &console);
ExitStatus run_simulate(const Options &options, const Console &console);
ExitStatus run_adapt(const Options &options, const Console &console);
ExitStatus run_score(const Options &options, const Console &console);
ExitStatus run_check(const Options &options, const Console &console);
ExitStatus run_report(const Options &options, const Console &console);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_COMMANDS_COMMANDS_H
