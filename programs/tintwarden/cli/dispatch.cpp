/*
 * Turns an argument list into one command run and one exit status. run_command_line parses the
 * arguments, refuses image data bound for a terminal, and passes good options on to run_command; a
 * message from either check ends with usage status before any command starts. run_command answers
 * --version first, then --help, then the command itself. Statuses of commands that write text to
 * standard output go through flush_text, so a failed write can still change them.
 */
#include "cli/dispatch.h"

#include <tintwarden.h>

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "cli/help.h"
#include "text/terminal_text.h"
#include "commands/commands.h"
#include "io/standard_stream.h"

namespace tintwarden::cli {

namespace {

// PNG data would only garble a terminal.
bool writes_image_to_a_terminal(const Options &options, const Console &console) {
    // adapt has an output name only when it writes an image; with --colors, or with --cube and a
    // lone input, the output stays empty.
    const bool writes_image =
        options.command == Command::image || options.command == Command::simulate || options.command == Command::sample ||
        (options.command == Command::adapt && !options.output.empty());
    return writes_image && !options.help && !options.version && options.output_dir.empty() && is_standard_stream(options.output) &&
           isatty(fileno(console.out)) != 0;
}

}  // namespace

ExitStatus run_command_line(std::span<const std::string_view> args, const Console &console) {
    const ParsedOptions parsed = parse_options(args);
    const std::string error =
        parsed.error.empty() && writes_image_to_a_terminal(parsed.options, console)
            ? "standard output is a terminal, not a place for PNG data; redirect it to a file or a pipe"
            : parsed.error;
    if (!error.empty()) {
        std::string help = "tintwarden";
        // The command can be known although parsing failed, because the parser returns what it had
        // read so far. The hint is then 'tintwarden image --help' rather than 'tintwarden --help'.
        if (parsed.options.command != Command::none) {
            help += " " + std::string(command_name(parsed.options.command));
        }
        (void)fprintf(console.err, "tintwarden: %s\nTry '%s --help' for more information.\n",
                      terminal_safe(error).c_str(),
                      help.c_str());
        return ExitStatus::usage;
    }
    return run_command(parsed.options, console);
}

namespace {

// Text written to standard output counts only once it is out: a full disk
// or a closed pipe must not pass for success.
ExitStatus flush_text(const Console &console, ExitStatus status) {
    // Cleared so that an older error is not reported as this one. If an earlier write failed but
    // this flush succeeds, errno stays 0 and the message falls back to EIO.
    errno = 0;
    if (fflush(console.out) != 0 || ferror(console.out) != 0) {
        (void)fprintf(console.err, "tintwarden: standard output: %s\n", strerror(errno != 0 ? errno : EIO));
        // A write failure turns check's confused (3) into failure (1), since rank puts failure
        // higher.
        return worse(status, ExitStatus::failure);
    }
    return status;
}

}  // namespace

ExitStatus run_command(const Options &options, const Console &console) {
    if (options.version) {
        (void)fputs("tintwarden " TINTWARDEN_VERSION_STRING "\n", console.out);
        return flush_text(console, ExitStatus::success);
    }
    if (options.help) {
        const std::string text = help_text(options.command);
        (void)fwrite(text.data(), 1, text.size(), console.out);
        return flush_text(console, ExitStatus::success);
    }
    switch (options.command) {
        case Command::none: break;
        case Command::filters: return flush_text(console, run_filters(options, console));
        case Command::color: return flush_text(console, run_color(options, console));
        case Command::image: return run_image(options, console);
        case Command::sample: return run_sample(options, console);
        case Command::simulate: return run_simulate(options, console);
        case Command::adapt: return flush_text(console, run_adapt(options, console));
        case Command::score: return flush_text(console, run_score(options, console));
        case Command::check: return flush_text(console, run_check(options, console));
        case Command::report: return run_report(options, console);
    }
    return ExitStatus::usage;
}

}  // namespace tintwarden::cli
