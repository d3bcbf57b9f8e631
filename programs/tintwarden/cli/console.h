// Standard input, output and error, as every command is given them.
#ifndef TINTWARDEN_CLI_CONSOLE_H
#define TINTWARDEN_CLI_CONSOLE_H

#include <stdio.h>

namespace tintwarden::cli {

// Standard input, output and error, or whatever a test puts in their place.
struct Console {
    FILE *in;
    FILE *out;
    FILE *err;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CLI_CONSOLE_H
