// The tintwarden command: reads its arguments, runs the command they name
// and exits with its status.
#include <malloc.h>
#include <signal.h>
#include <stdio.h>

#include <new>
#include <string_view>
#include <vector>

#include "cli/dispatch.h"
#include "io/output_file.h"

int main(int argc, char **argv) {
    using namespace tintwarden::cli;
    // glibc gives each thread that allocates a malloc arena of its own,
    // reserving 64 MiB of address space each; the workers of image -j need
    // a few buffers a file, and with one arena many of them still fit
    // under a ulimit -v.
    (void)mallopt(M_ARENA_MAX, 1);
    // Past ulimit -f a write then fails with EFBIG: that output fails, the
    // others are still written.
    (void)signal(SIGXFSZ, SIG_IGN);
    remove_temporary_files_on_signals();
    try {
        const std::vector<std::string_view> args(argv + 1, argv + argc);
        return static_cast<int>(run_command_line(args, Console{stdin, stdout, stderr}));
    } catch (const std::bad_alloc &) {
        (void)fputs("tintwarden: out of memory\n", stderr);
        return static_cast<int>(ExitStatus::failure);
    }
}
