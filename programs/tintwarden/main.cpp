// The tintwarden command: reads its arguments, runs the command they name
// and exits with its status.
#include <stdio.h>

#include <new>
#include <string_view>
#include <vector>

#include "commands.h"

int main(int argc, char **argv) {
    using namespace tintwarden::cli;
    try {
        const std::vector<std::string_view> args(argv + 1, argv + argc);
        return static_cast<int>(run_command_line(args, Console{stdin, stdout, stderr}));
    } catch (const std::bad_alloc &) {
        (void)fputs("tintwarden: out of memory\n", stderr);
        return static_cast<int>(ExitStatus::failure);
    }
}
