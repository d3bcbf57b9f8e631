// tintwarden report: one HTML page that shows the input through every
// filter as each kind of viewer sees it, with the scores.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "commands/commands.h"
#include "io/output_file.h"
#include "io/standard_stream.h"
#include "report/pictures.h"
#include "report/report_page.h"
#include "scoring/scoring.h"
#include "text/terminal_text.h"

namespace tintwarden::cli {

namespace {

// The page's path for the user: absolute, as the current folder makes it.
std::string shown_path(const std::string &path) {
    std::error_code error;
    // With an error code given, a path that cannot be made absolute sets error instead of
    // throwing, and the path is then shown as typed. Normalising works on the text alone:
    // "a/../page.html" in /work becomes /work/page.html, with no symbolic link followed.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

// Reads, scores, builds the rows and renders the page in memory before the output is opened, so a
// failure in any of those steps leaves the output unopened.
ExitStatus run_report(const Options &options, const Console &console) {
    Timings timings;
    const std::optional<ScoreInput> input = read_score_input(options, console, true, timings);
    if (!input) {
        return ExitStatus::failure;
    }
    const std::optional<LibraryFilters> filters = LibraryFilters::create();
    if (!filters) {
        (void)fprintf(console.err, "tintwarden: out of memory\n");
        return ExitStatus::failure;
    }
    ReportData data;
    if (!timings.time(Phase::score, [&] { return score_palette(*input, *filters, options, console, data.score, &data.adaptation); })) {
        return ExitStatus::failure;
    }
    data.input = report_input(*input, options);
    data.filter_names = filters->names();
    std::string error;
    // Comes after the scoring because data, with its score and adaptation already filled in, is
    // handed over to receive the rows.
    if (!build_rows(*input, *filters, options, timings, data, error)) {
        print_failure(console.err, input->name, error);
        return ExitStatus::failure;
    }
    const std::string page = timings.time(Phase::page, [&] { return render_report(data); });

    OutputFile output(options.output, console.out);
    const bool written = timings.time(Phase::write, [&] {
        if (!output.open()) {
            error = output.error();
            return false;
        }
        // errno is turned into text straight after the short write, before another call can change
        // it.
        if (fwrite(page.data(), 1, page.size(), output.file()) != page.size()) {
            error = write_failure(errno);
            return false;
        }
        // Success is judged by an empty error, so each way out of this lambda has to set it to
        // match.
        error = output.commit() ? "" : output.error();
        return error.empty();
    });
    if (!written) {
        print_failure(console.err, output.name(), error);
        return ExitStatus::failure;
    }
    // Goes to the error stream, so the timings cannot mix with a page written to standard output.
    timings.print(console.err);
    // With the page on standard output, nothing else may go there.
    if (!is_standard_stream(options.output)) {
        (void)fprintf(console.out, "report: %s\n", terminal_safe(shown_path(options.output)).c_str());
        for (const sim::ViewerScore &viewer : data.score.viewers) {
            const std::string_view name = sim::name(viewer.viewer);
            // The adaptation comes first where it is recommended for this viewer, then the
            // recommended filter's name, then "none". The viewer's enum value is the index into
            // recommended.
            const std::string recommended =
                data.adaptation.recommended[static_cast<size_t>(viewer.viewer)] ? std::string(kAdaptationName)
                : viewer.recommendation.filter                                  ? data.filter_names[*viewer.recommendation.filter]
                                                                                : "none";
            (void)fprintf(console.out, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), recommended.c_str());
        }
        // The page is in place either way; the failure to say so counts.
        errno = 0;
        // The flush brings out errors that buffering had held back, and ferror catches a print
        // that failed earlier. In that second case errno may still be 0, and EIO stands in so that
        // the message does not report success.
        if (fflush(console.out) != 0 || ferror(console.out) != 0) {
            (void)fprintf(console.err, "tintwarden: standard output: %s\n", strerror(errno != 0 ? errno : EIO));
            return ExitStatus::failure;
        }
    }
    return ExitStatus::success;
}

}  // namespace tintwarden::cli
