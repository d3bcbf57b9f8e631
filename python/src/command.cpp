// The command's own parsers and its whole command line, so that Python reads
// colour words and filter names exactly as the command does, and runs its
// commands (python3 -m tintwarden, tintwarden.batch) in this process.
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "cli/dispatch.h"
#include "text/color_text.h"
#include "text/filter_names.h"

namespace py = pybind11;

namespace tintwarden::python {

namespace {

// Releases the GIL for the whole command, so other Python threads can go on meanwhile; the
// destructor of unlocked takes it back on return or on an exception. The views point into args,
// which must therefore outlive the call.
cli::ExitStatus run(const std::vector<std::string> &args, const cli::Console &console) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    py::gil_scoped_release unlocked;
    return cli::run_command_line(views, console);
}

// The command line with this process's standard streams.
int run_main(const std::vector<std::string> &args) {
    // These are the C library's streams, with buffers apart from those of Python's sys.stdout.
    // They are flushed before returning because the process lives on, and text left in them could
    // otherwise appear after what Python prints next.
    const cli::ExitStatus status = run(args, cli::Console{stdin, stdout, stderr});
    (void)fflush(stdout);
    (void)fflush(stderr);
    return static_cast<int>(status);
}

// The command line with an empty standard input and both outputs caught.
std::tuple<int, py::bytes, py::bytes> run_captured(const std::vector<std::string> &args) {
    // A command that reads its input meets the end of the file at once instead of waiting on the
    // process's own stdin.
    const File nothing(fopen("/dev/null", "r"));
    if (!nothing) {
        throw py::value_error("cannot open /dev/null");
    }
    MemoryStream out;
    MemoryStream err;
    const cli::ExitStatus status = run(args, cli::Console{nothing.get(), out.file(), err.file()});
    // take() closes its stream before reading, which makes the buffer and size final. It also
    // creates Python bytes, so it has to come after run has taken the GIL back.
    return {static_cast<int>(status), out.take(), err.take()};
}

std::optional<std::tuple<int, int, int>> parse_color(std::string_view word) {
    const std::optional<cli::Rgb> color = cli::parse_color(word);
    if (!color) {
        return std::nullopt;
    }
    return std::tuple<int, int, int>{color->red, color->green, color->blue};
}

std::vector<std::string> split_color_words(std::string_view line) {
    const std::vector<std::string_view> words = cli::split_color_words(line);
    // Copies each view into a string of its own, so the result does not depend on the memory
    // behind line.
    return {words.begin(), words.end()};
}

std::vector<std::tuple<uint32_t, std::string, std::string>> filter_names() {
    std::vector<std::tuple<uint32_t, std::string, std::string>> names;
    names.reserve(cli::kFilterNames.size());
    for (const cli::FilterName &entry : cli::kFilterNames) {
        names.emplace_back(entry.code, entry.name, entry.summary);
    }
    return names;
}

}  // namespace

// run_main and run_captured are bound without a call guard, since run releases the GIL itself once
// the arguments are converted.
void add_command_functions(py::module_ &module) {
    module.def("run_main", &run_main, py::arg("args"),
               "Runs the command line (without the program's name) on this process's standard streams; "
               "returns the exit status.");
    module.def("run_captured", &run_captured, py::arg("args"),
               "Runs the command line with an empty standard input; returns (status, stdout, stderr).");
    module.def("parse_color", &parse_color, py::arg("word"),
               "(red, green, blue) of one colour word as the command reads it (0 to 65535), or None.");
    module.def("split_color_words", &split_color_words, py::arg("line"),
               "The colour words of a line, split as the command splits them.");
    module.def("parse_filter", &cli::parse_filter, py::arg("text"),
               "The code of a filter given by name or decimal code, or None.");
    module.def("filter_names", &filter_names, "(code, name, summary) of every filter.");
}

}  // namespace tintwarden::python
