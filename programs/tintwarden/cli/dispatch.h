// From the command line to the command it names.
#ifndef TINTWARDEN_CLI_DISPATCH_H
#define TINTWARDEN_CLI_DISPATCH_H

#include <span>
#include <string_view>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/options.h"

namespace tintwarden::cli {

// Reads the arguments after the program's name and runs what they ask for;
// a usage error prints one line and a hint to --help.
ExitStatus run_command_line(std::span<const std::string_view> args, const Console &console);

// Runs a command (or prints its help or the version) from good options.
ExitStatus run_command(const Options &options, const Console &console);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CLI_DISPATCH_H
