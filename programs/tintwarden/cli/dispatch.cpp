#include "cli/dispatch.h"

#include <tintwarden.h>

#include <errno.h>
#include <string.h>

#include <string>

#include "cli/help.h"
#include "text/terminal_text.h"
#include "commands/commands.h"

namespace tintwarden::cli {

ExitStatus run_command_line(std::span<const std::string_view> args, const Console &console) {
    const ParsedOptions parsed = parse_options(args);
    if (!parsed.error.empty()) {
        std::string help = "tintwarden";
        if (parsed.options.command != Command::none) {
            help += " " + std::string(command_name(parsed.options.command));
        }
        (void)fprintf(console.err, "tintwarden: %s\nTry '%s --help' for more information.\n",
                      terminal_safe(parsed.error).c_str(),
                      help.c_str());
        return ExitStatus::usage;
    }
    return run_command(parsed.options, console);
}

namespace {

// Text written to standard output counts only once it is out: a full disk
// or a closed pipe must not pass for success.
ExitStatus flush_text(const Console &console, ExitStatus status) {
    errno = 0;
    if (fflush(console.out) != 0 || ferror(console.out) != 0) {
        (void)fprintf(console.err, "tintwarden: standard output: %s\n", strerror(errno != 0 ? errno : EIO));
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
        case Command::score: return flush_text(console, run_score(options, console));
        case Command::check: return flush_text(console, run_check(options, console));
        case Command::report: return run_report(options, console);
    }
    return ExitStatus::usage;
}

}  // namespace tintwarden::cli
