// The command's exit statuses: every command and every error path returns
// one of these, and main hands it to the system unchanged.
#ifndef TINTWARDEN_CLI_EXIT_STATUS_H
#define TINTWARDEN_CLI_EXIT_STATUS_H

namespace tintwarden::cli {

enum class ExitStatus : int {
    // Everything asked for was done.
    success = 0,
    // An input could not be read or an output not written (missing,
    // unreadable, not a PNG, truncated, damaged, too large, disk full), or a
    // colour word was not a colour; the message names it, and the rest of
    // the work was still done.
    failure = 1,
    // The command line was wrong: unknown command, filter or option, a
    // missing or bad argument.  Nothing was done.
    usage = 2,
    // check: a viewer finds a pair of the input's colours confused (or weak,
    // with --fail-on weak), and they were listed.  An answer rather than an error: failure and usage outrank it.
    confused = 3,
};

// How bad a status is, from success up.
constexpr int rank(ExitStatus status) {
    switch (status) {
        case ExitStatus::success: return 0;
        case ExitStatus::confused: return 1;
        case ExitStatus::failure: return 2;
        case ExitStatus::usage: return 3;
    }
    return 3;
}

// The worse of two statuses, so that one failure among many is not lost.
constexpr ExitStatus worse(ExitStatus a, ExitStatus b) { return rank(a) >= rank(b) ? a : b; }

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CLI_EXIT_STATUS_H
