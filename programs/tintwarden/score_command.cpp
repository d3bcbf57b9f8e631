// tintwarden score and check: how much each filter helps each kind of
// viewer tell an input's colours apart, as a table or JSON, and the pairs
// of colours each viewer confuses.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include <tintwarden/sim/simulation.h>

#include "commands.h"
#include "filter_names.h"
#include "score_input.h"
#include "terminal_text.h"

namespace tintwarden::cli {

namespace {

// The text table lists this many of a viewer's confused pairs; --json and
// check list them all.
constexpr size_t kPairsInTable = 20;

// pattern must hold exactly one conversion, and that for a double. Text past 63 characters is cut,
// as snprintf keeps the last byte for the terminator.
std::string printed(const char *pattern, double value) {
    std::array<char, 64> buffer{};
    (void)snprintf(buffer.data(), buffer.size(), pattern, value);
    return buffer.data();
}

// value with up to decimals decimals, trailing zeros dropped but one, and
// never "-0.0".
std::string fixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    (void)snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    std::string text = buffer.data();
    // A text without a point, as decimals of 0 gives, is left whole, so the zeros of 100 stay.
    if (const size_t point = text.find('.'); point != std::string::npos) {
        const size_t last = text.find_last_not_of('0');
        // The max keeps one digit after the point. In 10.00 the last character that is not a zero
        // is the point at index 2, so the cut falls at max(2, 3) + 1 = 4 and leaves 10.0; in 42.87
        // it falls at 5, the end, and removes nothing.
        text.erase(std::max(last, point + 1) + 1);
    }
    // Tested after the trimming, so one comparison serves every number of decimals: -0.00 and
    // -0.0000 are both -0.0 by now.
    return text == "-0.0" ? "0.0" : text;
}

// The shortest text that reads back as value: 10, 2.5.
std::string shortest(double value) {
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminator, so the string is built from the range that ends at end.
    return error == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

// value with two decimals, as the table shows colour differences.
std::string two_decimals(double value) {
    const std::string text = printed("%.2f", value);
    // A value such as -0.004 rounds to -0.00, which is shown without its sign.
    return text == "-0.00" ? "0.00" : text;
}

// A gain as a signed percentage: +12.5%, -3.0%, 0.0%.
std::string percent(double gain) {
    // The sign is dropped before rounding and put back last, so the zero test has one spelling to
    // know: a gain of -0.0004 is 0.04 percent, rounds to 0.0 and gets no sign.
    const std::string digits = printed("%.1f", fabs(gain * 100));
    if (digits == "0.0") {
        return "0.0%";
    }
    return (gain < 0 ? "-" : "+") + digits + "%";
}

// Writes #rrggbb in lower case; its seven characters and the terminator just fill the buffer.
std::string hex(sim::Rgb8 color) {
    std::array<char, 8> buffer{};
    (void)snprintf(buffer.data(), buffer.size(), "#%02x%02x%02x", color.r, color.g, color.b);
    return buffer.data();
}

std::string weight_text(double weight) { return printed("%.3g", weight); }

std::string joined(const std::vector<std::string> &names, std::string_view separator) {
    std::string out;
    for (const std::string &name : names) {
        out += out.empty() ? "" : std::string(separator);
        out += name;
    }
    return out;
}

// recommended is an index into the list of filters that was scored, so filters must be that same
// list in the same order. It is empty when no filter is recommended.
std::string recommended_name(const sim::ViewerScore &viewer, const LibraryFilters &filters) {
    return viewer.recommended ? filters.names()[*viewer.recommended] : "none";
}

// The columns a terminal shows: UTF-8 continuation bytes take none.
size_t display_width(std::string_view text) {
    // Counts the bytes whose top two bits are not 10. Δ is the two bytes CE 94, of which only CE
    // counts, so "ΔE normal" takes 9 columns though it has 10 bytes.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Rows of cells printed in aligned columns, two spaces apart; a column is
// aligned left or right, and the last cell of a row is never padded.
class Table {
public:
    // One letter a column: r aligns right, anything else left. The number of letters also sets how
    // many columns are measured and padded.
    explicit Table(std::string_view alignment) : right_(alignment.begin(), alignment.end()) {}

    void add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

    // Works in two passes, as a column's width depends on all the rows: the first finds each
    // column's widest cell, the second pads to it and prints.
    void print(FILE *out, std::string_view indent) const {
        std::vector<size_t> widths(right_.size(), 0);
        for (const auto &row : rows_) {
            for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
                widths[c] = std::max(widths[c], display_width(row[c]));
            }
        }
        for (const auto &row : rows_) {
            std::string line(indent);
            for (size_t c = 0; c < row.size(); ++c) {
                // The width is the maximum over these same rows, so the subtraction cannot go
                // below zero. A cell beyond the alignment letters gets no padding.
                const size_t padding = c < widths.size() ? widths[c] - display_width(row[c]) : 0;
                const bool right = c < right_.size() && right_[c] == 'r';
                line += c > 0 ? "  " : "";
                if (right) {
                    line.append(padding, ' ');
                }
                line += row[c];
                // Padding after the last cell would only leave blanks at the end of the line. A
                // right-aligned last cell still gets its padding in front.
                if (!right && c + 1 < row.size()) {
                    line.append(padding, ' ');
                }
            }
            (void)fprintf(out, "%s\n", line.c_str());
        }
    }

private:
    std::vector<char> right_;
    std::vector<std::vector<std::string>> rows_;
};

// The heading gives the full count whatever the limit. The viewer's name is a string_view, which
// need not end in a terminator, so it is printed with an explicit length.
void print_pairs(FILE *out, const sim::ViewerScore &viewer, size_t limit) {
    const std::vector<sim::ConfusedPair> &pairs = viewer.confused;
    const std::string_view name = sim::name(viewer.viewer);
    if (pairs.empty()) {
        (void)fprintf(out, "%.*s: no confused pairs\n", static_cast<int>(name.size()), name.data());
        return;
    }
    (void)fprintf(out, "%.*s: %zu confused pair%s\n", static_cast<int>(name.size()), name.data(), pairs.size(),
                  pairs.size() == 1 ? "" : "s");
    Table table("llrrrl");
    table.add({"colour", "colour", "ΔE normal", "ΔE simulated", "weight", "separated by"});
    // With 57 pairs and a limit of 20, 20 rows are printed and the closing line counts the other
    // 37. A limit of pairs.size() leaves that line out.
    const size_t shown = std::min(pairs.size(), limit);
    for (size_t i = 0; i < shown; ++i) {
        const sim::ConfusedPair &pair = pairs[i];
        table.add({hex(pair.first_color), hex(pair.second_color), two_decimals(pair.normal_delta_e),
                   two_decimals(pair.simulated_delta_e), weight_text(pair.weight),
                   pair.separated_by.empty() ? "no filter" : joined(pair.separated_by, ", ")});
    }
    table.print(out, "  ");
    if (shown < pairs.size()) {
        (void)fprintf(out, "  and %zu more (--json and 'tintwarden check' list them all)\n", pairs.size() - shown);
    }
}

// The input's name may be a file name with control characters in it, so it goes through
// terminal_safe before it is printed. The size in pixels is shown for images only, as a list of
// colours has none.
void print_input(FILE *out, const ScoreInput &input, const sim::Score &score, const Options &options) {
    (void)fprintf(out, "input: %s (", terminal_safe(input.name).c_str());
    if (input.is_image) {
        (void)fprintf(out, "%u x %u pixels, ", input.width, input.height);
    }
    const std::string_view model = sim::name(options.model);
    (void)fprintf(out, "%zu colour%s, %zu distinct pair%s)\n", input.palette.size(), input.palette.size() == 1 ? "" : "s",
                  score.distinct_pairs, score.distinct_pairs == 1 ? "" : "s");
    (void)fprintf(out, "model: %.*s, severity %s; distinct from ΔE %s in normal vision, confused below ΔE %s\n",
                  static_cast<int>(model.size()), model.data(), shortest(options.severity).c_str(),
                  shortest(options.distinct).c_str(), shortest(options.confused).c_str());
}

// viewers[0], [1] and [2] are printed under protan, deutan and tritan, so the order of
// score.viewers must match those headings. Each viewer's filters must likewise run parallel to
// filters.names() and filters.filters(), as one index reads them all.
void print_table(FILE *out, const ScoreInput &input, const sim::Score &score, const LibraryFilters &filters,
                 const Options &options) {
    print_input(out, input, score, options);
    (void)fputc('\n', out);
    Table table("lrrrrrr");
    table.add({"filter", "code", "protan", "deutan", "tritan", "cost", "merged"});
    const auto &viewers = score.viewers;
    for (size_t f = 0; f < filters.names().size(); ++f) {
        // A filter's cost and merged pairs are the same for every viewer.
        const sim::FilterScore &common = viewers[0].filters[f];
        table.add({filters.names()[f], std::to_string(filters.filters()[f].code), percent(viewers[0].filters[f].gain),
                   percent(viewers[1].filters[f].gain), percent(viewers[2].filters[f].gain), two_decimals(common.cost),
                   std::to_string(common.merged)});
    }
    // Daltonization is made for each viewer: its cost and merged pairs are
    // each viewer's own, protan/deutan/tritan.
    std::string costs;
    std::string merged;
    for (const sim::ViewerScore &viewer : viewers) {
        // Costs of 4.1, 3.92 and 5 share one cell as 4.10/3.92/5.00.
        costs += (costs.empty() ? "" : "/") + two_decimals(viewer.daltonization.cost);
        merged += (merged.empty() ? "" : "/") + std::to_string(viewer.daltonization.merged);
    }
    table.add({std::string(kReferenceName) + " (reference)", "-", percent(viewers[0].daltonization.gain),
               percent(viewers[1].daltonization.gain), percent(viewers[2].daltonization.gain), costs, merged});
    table.print(out, "");

    (void)fputs("\nrecommended:\n", out);
    // A table of its own, so that the viewers' names are not padded to the width of the filter
    // column.
    Table recommended("ll");
    for (const sim::ViewerScore &viewer : viewers) {
        recommended.add({std::string(sim::name(viewer.viewer)), recommended_name(viewer, filters)});
    }
    recommended.print(out, "  ");

    (void)fputs("\nconfused pairs, worst first:\n", out);
    for (const sim::ViewerScore &viewer : viewers) {
        print_pairs(out, viewer, kPairsInTable);
    }
}

// A JSON string: quotes, backslashes and control characters escaped, and
// bytes that are not UTF-8 (a file name may hold any) as U+FFFD.
std::string json_string(std::string_view text) {
    // ASCII is handled a byte at a time; any higher byte must begin a well-formed UTF-8 sequence,
    // which is copied whole. The quotes are part of the result, so callers add none.
    std::string quoted = "\"";
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '"' || byte == '\\') {
                quoted += '\\';
                quoted += static_cast<char>(byte);
            } else if (byte < 0x20 || byte == 0x7F) {
                std::array<char, 8> escape{};
                (void)snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(byte));
                quoted += escape.data();
            } else {
                quoted += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, 0 if none.
        const auto continues = [&](size_t at, unsigned low, unsigned high) {
            // The bounds test comes first, so a sequence cut off by the end of text is rejected
            // without reading past it.
            return at < text.size() && static_cast<unsigned char>(text[at]) >= low &&
                   static_cast<unsigned char>(text[at]) <= high;
        };
        size_t length = 0;
        // 80 to BF only continue a sequence, and C0 and C1 could only begin overlong forms, so for
        // these length stays 0.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = continues(i + 1, 0x80, 0xBF) ? 2 : 0;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            // Two lead bytes narrow the range of the second byte: after E0 anything below A0 would
            // be an overlong form, and after ED anything above 9F a surrogate.
            const unsigned low = byte == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = byte == 0xED ? 0x9F : 0xBF;
            length = continues(i + 1, low, high) && continues(i + 2, 0x80, 0xBF) ? 3 : 0;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
            // U+10FFFF, the last code point.
            const unsigned low = byte == 0xF0 ? 0x90 : 0x80;
            const unsigned high = byte == 0xF4 ? 0x8F : 0xBF;
            length = continues(i + 1, low, high) && continues(i + 2, 0x80, 0xBF) && continues(i + 3, 0x80, 0xBF) ? 4 : 0;
        }
        if (length == 0) {
            // Just one byte is skipped, and the scan resumes at the next: E2 82 41 gives two
            // replacement characters and then A.
            quoted += "\\ufffd";
            ++i;
        } else {
            quoted.append(text.substr(i, length));
            i += length;
        }
    }
    return quoted + "\"";
}

// A measure with decimals decimals, always with a point: 0.0, 42.87.
std::string json_number(double value, int decimals) {
    // JSON has no way to write infinity or NaN, so these become null.
    return isfinite(value) ? fixed(value, decimals) : std::string("null");
}

// Rounds as the table does, then adds .0 where the text has neither a point nor an exponent: 3
// becomes 3.0, while 0.25 and 1e+03 stay as they are.
std::string json_weight(double weight) {
    std::string text = weight_text(weight);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// Makes a JSON object with one entry per viewer, keyed by the viewer's name. value must return
// finished JSON, as its text is inserted unquoted.
template <class Value>
std::string per_viewer(const sim::Score &score, Value &&value) {
    std::string out = "{";
    for (const sim::ViewerScore &viewer : score.viewers) {
        // out starts as a single brace, so a size above 1 means that an entry is already there and
        // a comma is due.
        out += out.size() > 1 ? ", " : "";
        out += json_string(sim::name(viewer.viewer)) + ": " + value(viewer);
    }
    return out + "}";
}

// The document is put together by hand in one string and written at the end. Text has to pass
// through json_string, and a measure that may not be finite through json_number, or the output
// could stop being valid JSON.
void print_json(FILE *out, const ScoreInput &input, const sim::Score &score, const LibraryFilters &filters,
                const Options &options) {
    std::string json = "{\n";
    json += "  \"input\": " + json_string(input.name) + ",\n";
    json += "  \"model\": " + json_string(sim::name(options.model)) + ",\n";
    std::string severity = shortest(options.severity);
    // A severity of 1 is written as 1.0. The two limits below go out just as shortest gives them,
    // so 10 stays 10.
    if (severity.find_first_of(".e") == std::string::npos) {
        severity += ".0";
    }
    json += "  \"severity\": " + severity + ",\n";
    json += "  \"distinct\": " + shortest(options.distinct) + ",\n";
    json += "  \"confused\": " + shortest(options.confused) + ",\n";
    json += "  \"viewers\": {\n";
    for (size_t v = 0; v < score.viewers.size(); ++v) {
        const sim::ViewerScore &viewer = score.viewers[v];
        json += "    " + json_string(sim::name(viewer.viewer)) + ": {\"recommended\": " +
                json_string(recommended_name(viewer, filters)) + ", \"confused_pairs\": [";
        for (size_t i = 0; i < viewer.confused.size(); ++i) {
            const sim::ConfusedPair &pair = viewer.confused[i];
            std::string separated;
            for (const std::string &name : pair.separated_by) {
                separated += (separated.empty() ? "" : ", ") + json_string(name);
            }
            // The first pair starts a new line after the bracket, later ones need a comma before
            // it. Without pairs neither is written, and the list closes on the same line as [].
            json += i == 0 ? "\n" : ",\n";
            json += "      {\"a\": " + json_string(hex(pair.first_color)) + ", \"b\": " +
                    json_string(hex(pair.second_color)) + ", \"normal\": " + json_number(pair.normal_delta_e, 2) +
                    ", \"simulated\": " + json_number(pair.simulated_delta_e, 2) + ", \"weight\": " +
                    json_weight(pair.weight) + ", \"separated_by\": [" + separated + "]}";
        }
        json += viewer.confused.empty() ? "]}" : "\n    ]}";
        // JSON allows no comma after the last member, so the last viewer gets the line end alone.
        json += v + 1 < score.viewers.size() ? ",\n" : "\n";
    }
    json += "  },\n  \"filters\": [\n";
    for (size_t f = 0; f < filters.names().size(); ++f) {
        const sim::FilterScore &common = score.viewers[0].filters[f];
        json += "    {\"name\": " + json_string(filters.names()[f]) +
                ", \"code\": " + std::to_string(filters.filters()[f].code) + ", \"cost\": " +
                json_number(common.cost, 2) + ", \"merged\": " + std::to_string(common.merged) + ", \"gain\": " +
                per_viewer(score, [f](const sim::ViewerScore &viewer) { return json_number(viewer.filters[f].gain, 4); }) +
                "}";
        json += f + 1 < filters.names().size() ? ",\n" : "\n";
    }
    // Here cost and merged are objects keyed by viewer, where the entries of filters hold single
    // numbers, so a program reading the JSON must treat the two differently.
    json += "  ],\n  \"reference\": {\"name\": " + json_string(kReferenceName) + ", \"cost\": " +
            per_viewer(score, [](const sim::ViewerScore &viewer) { return json_number(viewer.daltonization.cost, 2); }) +
            ", \"merged\": " +
            per_viewer(score, [](const sim::ViewerScore &viewer) { return std::to_string(viewer.daltonization.merged); }) +
            ", \"gain\": " +
            per_viewer(score, [](const sim::ViewerScore &viewer) { return json_number(viewer.daltonization.gain, 4); }) +
            "}\n}\n";
    (void)fwrite(json.data(), 1, json.size(), out);
}

// Reads the input and scores it; false when a message has been printed.
bool read_and_score(const Options &options, const Console &console, std::optional<ScoreInput> &input,
                    std::optional<LibraryFilters> &filters, sim::Score &score) {
    Timings timings;
    // The false asks for no pictures, as only the palette is scored. The reason for an empty
    // result has already been printed.
    input = read_score_input(options, console, false, timings);
    if (!input) {
        return false;
    }
    filters = LibraryFilters::create();
    if (!filters) {
        (void)fprintf(console.err, "tintwarden: out of memory\n");
        return false;
    }
    if (!timings.time(Phase::score, [&] { return score_input(*input, *filters, options, console, score); })) {
        return false;
    }
    // Goes to the error stream, so it never mixes with the table or JSON, and is reached only when
    // scoring succeeded.
    timings.print(console.err);
    return true;
}

}  // namespace

// input and filters may be dereferenced only once read_and_score has returned true, which means
// that both are filled. Confused pairs do not change the exit status here, as they do in
// run_check.
ExitStatus run_score(const Options &options, const Console &console) {
    std::optional<ScoreInput> input;
    std::optional<LibraryFilters> filters;
    sim::Score score;
    if (!read_and_score(options, console, input, filters, score)) {
        return ExitStatus::failure;
    }
    if (options.json) {
        print_json(console.out, *input, score, *filters, options);
    } else {
        print_table(console.out, *input, score, *filters, options);
    }
    return ExitStatus::success;
}

// Lists the pairs of every viewer and reports through the exit status whether there were any, so a
// script can tell confused colours from a failure to read or score the input.
ExitStatus run_check(const Options &options, const Console &console) {
    std::optional<ScoreInput> input;
    std::optional<LibraryFilters> filters;
    sim::Score score;
    if (!read_and_score(options, console, input, filters, score)) {
        return ExitStatus::failure;
    }
    bool confused = false;
    for (const sim::ViewerScore &viewer : score.viewers) {
        // Printing does not depend on confused, so finding pairs for one viewer does not keep the
        // later ones from being listed.
        print_pairs(console.out, viewer, viewer.confused.size());
        confused = confused || !viewer.confused.empty();
    }
    return confused ? ExitStatus::confused : ExitStatus::success;
}

}  // namespace tintwarden::cli
