// The commands: each a function from the options to an exit status,
// talking to the world only through the streams it is given.
#ifndef TINTWARDEN_COMMANDS_H
#define TINTWARDEN_COMMANDS_H

#include <stdio.h>

#include <span>
#include <string_view>

#include "exit_status.h"
#include "options.h"

namespace tintwarden::cli {

// Standard input, output and error, or whatever a test puts in their place.
struct Console {
    FILE *in;
    FILE *out;
    FILE *err;
};

// Reads the arguments after the program's name and runs what they ask for;
// a usage error prints one line and a hint to --help.
ExitStatus run_command_line(std::span<const std::string_view> args, const Console &console);

// Runs a command (or prints its help or the version) from good options.
ExitStatus run_command(const Options &options, const Console &console);

ExitStatus run_filters(const Options &options, const Console &console);
ExitStatus run_color(const Options &options, const Console &console);
ExitStatus run_image(const Options &options, const Console &console);
ExitStatus run_sample(const Options &options, const Console &console);
ExitStatus run_simulate(const Options &options, const Console &console);
ExitStatus run_score(const Options &options, const Console &console);
ExitStatus run_check(const Options &options, const Console &console);
ExitStatus run_report(const Options &options, const Console &console);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_COMMANDS_H
