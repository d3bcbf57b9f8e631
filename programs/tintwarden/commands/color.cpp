// tintwarden color: colours given as text, recoloured one by one.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include "text/color_text.h"
#include "commands/commands.h"
#include "text/json.h"
#include "io/recolor.h"
#include "text/terminal_text.h"

namespace tintwarden::cli {

namespace {

// Each word is parsed, filtered and printed before the next is looked at, so results come out in
// input order and a bad word does not stop those after it. The handle and the console are
// borrowed, so both must outlive the printer.
class ColorPrinter {
public:
    ColorPrinter(const tintwarden_context *handle, bool json, const Console &console)
        : handle_(handle), json_(json), console_(console) {}

    // Recolours every colour word of text; where names the text in
    // messages.  An argument must hold a colour, a line need not.
    void recolor_words(std::string_view text, const char *where, size_t number, bool needs_a_colour) {
        const std::vector<std::string_view> words = split_color_words(text);
        if (words.empty() && needs_a_colour) {
            not_a_colour(text, where, number);
        }
        for (std::string_view word : words) {
            const std::optional<Rgb> color = parse_color(word);
            if (!color) {
                not_a_colour(word, where, number);
                continue;
            }
            // The filter writes its result into this record, which is why the parsed colour stays
            // apart in color for the comparison below.
            tintwarden_color record{0, color->red, color->green, color->blue, 0};
            const bool applied = tintwarden_filter(handle_, &record) != 0;
            const Rgb result{record.red, record.green, record.blue};
            // A filter that ran but gave back the same colour counts as unchanged: 10, 20, 30 in
            // and out prints "unchanged" even with applied true.
            print(word, result, applied && result != *color);
        }
    }

    bool all_colours() const { return all_colours_; }

private:
    void not_a_colour(std::string_view word, const char *where, size_t number) {
        (void)fprintf(console_.err, "tintwarden: %s %zu: %s\n", where, number, terminal_safe(not_a_color(word)).c_str());
        all_colours_ = false;
    }

    void print(std::string_view word, const Rgb &result, bool changed) const {
        const char *status = changed ? "applied" : "unchanged";
        // One JSON object a line with no array around them, so each result is complete as soon as
        // it is printed.
        if (json_) {
            (void)fprintf(console_.out,
                          "{\"input\": %s, \"result\": \"%s\", \"red\": %u, \"green\": %u, \"blue\": %u, "
                          "\"status\": \"%s\"}\n",
                          json_string(word).c_str(), format_color(result).c_str(), result.red, result.green,
                          result.blue, status);
        } else {
            (void)fprintf(console_.out, "%s\t%s\t%s\n", terminal_safe(word).c_str(), format_color(result).c_str(),
                          status);
        }
    }

    const tintwarden_context *handle_;
    bool json_;
    const Console &console_;
    // Goes false at the first bad word and is not set back, so one bad word fails the run although
    // the good ones are printed.
    bool all_colours_ = true;
};

}  // namespace

// Standard input is read only when there are no operands; the two are not combined.
ExitStatus run_color(const Options &options, const Console &console) {
    const Handle handle = make_handle(options.filter);
    if (!handle) {
        (void)fprintf(console.err, "tintwarden: out of memory\n");
        return ExitStatus::failure;
    }
    ColorPrinter printer(handle.get(), options.json, console);
    for (size_t i = 0; i < options.operands.size(); ++i) {
        printer.recolor_words(options.operands[i], "argument", i + 1, true);
    }
    bool input_read = true;
    if (options.operands.empty()) {
        // Someone at a terminal would otherwise see nothing happen.
        if (isatty(fileno(console.in)) != 0) {
            (void)fputs("tintwarden: reading colours from standard input, one or more a line; end with Ctrl-D\n",
                        console.err);
        }
        // A null line with capacity 0 lets getline allocate the buffer, which it then reuses and
        // grows from line to line, so one free after the loop is enough.
        char *line = nullptr;
        size_t capacity = 0;
        ssize_t length = 0;
        for (size_t number = 1; (length = getline(&line, &capacity, console.in)) >= 0; ++number) {
            printer.recolor_words(std::string_view(line, static_cast<size_t>(length)), "line", number, false);
        }
        free(line);
        // getline returns -1 both at the end of the input and on a read error; only the stream's
        // error flag tells them apart.
        if (ferror(console.in) != 0) {
            (void)fprintf(console.err, "tintwarden: standard input: %s\n", strerror(errno));
            input_read = false;
        }
    }
    return printer.all_colours() && input_read ? ExitStatus::success : ExitStatus::failure;
}

}  // namespace tintwarden::cli
