// What --help prints.
#ifndef TINTWARDEN_CLI_HELP_H
#define TINTWARDEN_CLI_HELP_H

#include <string>

#include "cli/options.h"

namespace tintwarden::cli {

// The text of --help for a command (or for none, the overview).
std::string help_text(Command command);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CLI_HELP_H
