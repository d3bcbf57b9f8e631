// tintwarden score: how much each filter helps each kind of viewer tell an
// input's colours apart, as a table or JSON.
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <tintwarden/sim/simulation.h>

#include "commands/commands.h"
#include "commands/weak_pairs.h"
#include "scoring/scoring.h"
#include "text/format.h"
#include "text/json.h"
#include "text/table.h"
#include "text/terminal_text.h"

namespace tintwarden::cli {

namespace {

// The text table lists this many of a viewer's pairs; --json and check
// list them all.
constexpr size_t kPairsInTable = 20;

// The adaptation outranks the library's filters: where it is recommended for this viewer, the
// viewer's own recommendation is not looked at. The viewer's enum value is the index into
// adaptation.recommended, so the two must stay in the same order.
std::string recommended_name(const sim::ViewerScore &viewer, const LibraryFilters &filters,
                             const AdaptationScore &adaptation) {
    if (adaptation.recommended[static_cast<size_t>(viewer.viewer)]) {
        return std::string(kAdaptationName);
    }
    return viewer.recommendation.filter ? filters.names()[*viewer.recommendation.filter] : "none";
}

// Adds a plain s for each count but 1, so 0 gives "0 colours"; what must be a word whose plural
// needs no more than that.
std::string plural(size_t n, const char *what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// The first line tells what was scored, the second which settings the figures rest on. The
// severity after "and" comes from a default ScoreSettings, not from options.
void print_input(FILE *out, const ScoreInput &input, const sim::Score &score, const Options &options) {
    (void)fprintf(out, "input: %s (", terminal_safe(input.name).c_str());
    if (input.is_image) {
        (void)fprintf(out, "%u x %u pixels, %s", input.width, input.height,
                      plural(input.palette.size(), "significant colour").c_str());
    } else {
        (void)fprintf(out, "%s", plural(input.palette.size(), "colour").c_str());
    }
    (void)fprintf(out, ", %s)\n", plural(score.distinct_pairs, "distinct pair").c_str());
    // A string_view need not end in a null byte, so the name is printed with its length, which
    // %.*s takes as an int.
    const std::string_view model = sim::name(options.model);
    (void)fprintf(out, "model: %.*s, severity %s and %s; distinct from ΔE %s in normal vision; confused below ΔE %s, "
                       "weak below ΔE %s as simulated\n",
                  static_cast<int>(model.size()), model.data(), shortest(options.severity).c_str(),
                  shortest(sim::ScoreSettings{}.anomalous_severity).c_str(), shortest(options.distinct).c_str(),
                  shortest(options.confused).c_str(), shortest(options.weak).c_str());
}

void print_colors(FILE *out, const ScoreInput &input) {
    (void)fputs(input.is_image ? "\ncolours, with their share of the pixels:\n" : "\ncolours:\n", out);
    // The letters stand for the columns, one each, so every row added must have as many cells as
    // there are letters.
    Table table("lr");
    for (const sim::PaletteColor &color : input.palette) {
        // A colour without a share still gets an empty second cell, which keeps the row as wide as
        // the table.
        table.add({hex(color.color), color.share ? share_text(*color.share) : ""});
    }
    table.print(out, "  ");
}

// Each viewer's figure of a filter, protan/deutan/tritan.
template <class Value>
std::string per_viewer_text(const sim::Score &score, Value &&value) {
    // The values keep the order of score.viewers and are parted by slashes: 2, 0 and 1 become
    // "2/0/1".
    std::string out;
    for (const sim::ViewerScore &viewer : score.viewers) {
        out += (out.empty() ? "" : "/") + value(viewer);
    }
    return out;
}

// One row for each filter of the library, then one for the reference and one for the adaptation.
// The viewers are taken by position, so score.viewers and adaptation.scores must both be in the
// order of the headings: protan, deutan, tritan.
void print_filters(FILE *out, const sim::Score &score, const LibraryFilters &filters,
                   const AdaptationScore &adaptation) {
    (void)fputc('\n', out);
    Table table("lrrrrlll");
    table.add({"filter", "code", "protan", "deutan", "tritan", "cost", "merged", "worsened"});
    const auto &viewers = score.viewers;
    // The index f means the same filter in names(), in filters() and in each viewer's filters; the
    // three lists must stay parallel.
    for (size_t f = 0; f < filters.names().size(); ++f) {
        // A filter's cost and merged pairs are the same for every viewer.
        const sim::FilterScore &common = viewers[0].filters[f];
        table.add({filters.names()[f], std::to_string(filters.filters()[f].code), gain_text(viewers[0].filters[f].gain),
                   gain_text(viewers[1].filters[f].gain), gain_text(viewers[2].filters[f].gain), cost_text(common.cost),
                   std::to_string(common.merged), per_viewer_text(score, [f](const sim::ViewerScore &viewer) {
                       // Worsened does differ by viewer, so this one cell carries a figure for
                       // each of them.
                       return std::to_string(viewer.filters[f].worsened);
                   })});
    }
    // Daltonization is made for each viewer: its cost and merged pairs are
    // each viewer's own.
    table.add({std::string(kReferenceName) + " (reference)", "-", gain_text(viewers[0].daltonization.gain),
               gain_text(viewers[1].daltonization.gain), gain_text(viewers[2].daltonization.gain),
               per_viewer_text(score, [](const sim::ViewerScore &viewer) { return two_decimals(viewer.daltonization.cost); }),
               per_viewer_text(score, [](const sim::ViewerScore &viewer) { return std::to_string(viewer.daltonization.merged); }),
               per_viewer_text(score,
                               [](const sim::ViewerScore &viewer) { return std::to_string(viewer.daltonization.worsened); })});
    // The adaptation is made for each viewer, like the reference.
    const auto adapted = [&adaptation](const auto &value) {
        // per_viewer_text hands its function a ViewerScore, but adaptation.scores holds bare
        // FilterScores, so the same joining with slashes is repeated here for them.
        std::string text;
        for (const sim::FilterScore &viewer : adaptation.scores) {
            text += (text.empty() ? "" : "/") + value(viewer);
        }
        return text;
    };
    // The dash fills the code column, as in the reference's row; without it the later cells would
    // slip one column to the left.
    table.add({std::string(kAdaptationName), "-", gain_text(adaptation.scores[0].gain),
               gain_text(adaptation.scores[1].gain), gain_text(adaptation.scores[2].gain),
               adapted([](const sim::FilterScore &viewer) { return two_decimals(viewer.cost); }),
               adapted([](const sim::FilterScore &viewer) { return std::to_string(viewer.merged); }),
               adapted([](const sim::FilterScore &viewer) { return std::to_string(viewer.worsened); })});
    table.print(out, "");
    (void)fputs("gain: of what a viewer finds confused (1) or weak (1/2), the part made clear; worsened, and adapt's "
                "and the reference's cost and merged: protan/deutan/tritan\n",
                out);
}

// Each viewer gets one row: its name, the choice recommended_name makes, and a reason. The reason
// and the score quoted with it must follow that same choice, so adapted is tested first here as
// well.
void print_recommendations(FILE *out, const sim::Score &score, const LibraryFilters &filters,
                           const AdaptationScore &adaptation) {
    (void)fputs("\nrecommended:\n", out);
    Table table("lll");
    for (const sim::ViewerScore &viewer : score.viewers) {
        const auto v = static_cast<size_t>(viewer.viewer);
        const bool adapted = adaptation.recommended[v];
        std::string reason = adapted ? adaptation.reason[v] : viewer.recommendation.reason;
        // With neither an adaptation nor a filter recommended there is no score to quote, and the
        // row keeps the bare reason.
        if (adapted || viewer.recommendation.filter) {
            // The filter is dereferenced only when adapted is false, and then the test above has
            // made sure that it has a value.
            const sim::FilterScore &chosen = adapted ? adaptation.scores[v] : viewer.filters[*viewer.recommendation.filter];
            const std::string anomalous = shortest(sim::ScoreSettings{}.anomalous_severity);
            // An absent gain means that there was nothing to improve at that severity and gets its
            // own words. A gain of 0 has a value and is still printed as a gain.
            reason += chosen.anomalous_gain ? " (" + gain_text(chosen.anomalous_gain) + " at severity " + anomalous + ")"
                                            : " (nothing confused or weak at severity " + anomalous + ")";
            reason += ", cost " + cost_text(chosen.cost);
        }
        table.add({std::string(sim::name(viewer.viewer)), recommended_name(viewer, filters, adaptation), reason});
    }
    table.print(out, "  ");
}

// The sections run from the input to its colours, the filters, the recommendations and last the
// pairs. The limit on pairs counts for each viewer on its own, not for the table as a whole.
void print_table(FILE *out, const ScoreInput &input, const sim::Score &score, const LibraryFilters &filters,
                 const AdaptationScore &adaptation, const Options &options) {
    print_input(out, input, score, options);
    print_colors(out, input);
    print_filters(out, score, filters, adaptation);
    print_recommendations(out, score, filters, adaptation);
    (void)fputs("\nconfused and weak pairs, worst first:\n", out);
    for (const sim::ViewerScore &viewer : score.viewers) {
        print_pairs(out, viewer, filters.names(), kPairsInTable);
    }
}

// A measure with decimals decimals, always with a point: 0.0, 42.87.
std::string json_number(double value, int decimals) {
    // JSON has no form for infinity or NaN, so both become null.
    return isfinite(value) ? fixed(value, decimals) : std::string("null");
}

// Null tells a reader that there was nothing to gain, which differs from a gain of zero.
std::string json_gain(std::optional<double> gain) { return gain ? json_number(*gain, 4) : std::string("null"); }

// Gives a complete object without cost and merged, which print_json adds where they belong.
// print_json also edits this text in place, so it must go on starting with the opening brace
// directly before the first key and ending with the closing brace.
std::string json_filter_score(const sim::FilterScore &score) {
    return "{\"gain\": " + json_gain(score.gain) + ", \"anomalous_gain\": " + json_gain(score.anomalous_gain) +
           ", \"improved\": " + std::to_string(score.improved) + ", \"worsened\": " + std::to_string(score.worsened) +
           "}";
}

std::string json_after(const sim::PairAfter &after) {
    return "{\"band\": " + json_string(sim::name(after.band)) + ", \"simulated\": " +
           json_number(after.simulated_delta_e, 2) + "}";
}

// The strings hold their own indentation for the place print_json puts them in. Both resolved_by
// and the positions in after are indices into filters.names().
std::string json_pair(const sim::WeakPair &pair, const LibraryFilters &filters) {
    std::string resolved;
    for (const size_t f : pair.resolved_by) {
        resolved += (resolved.empty() ? "" : ", ") + json_string(filters.names()[f]);
    }
    std::string json = "        {\"a\": " + json_string(hex(pair.first_color)) + ", \"b\": " +
                       json_string(hex(pair.second_color)) + ", \"normal\": " + json_number(pair.normal_delta_e, 2) +
                       ", \"simulated\": " + json_number(pair.simulated_delta_e, 2) + ", \"band\": " +
                       json_string(sim::name(pair.band)) + ", \"resolved_by\": [" + resolved + "],\n         \"after\": {";
    // Three filters share a line: f of 0, 3 and 6 start a new one. Each entry can end in a comma,
    // even the last, because the reference's entry follows the loop.
    for (size_t f = 0; f < pair.after.size(); ++f) {
        json += (f % 3 == 0 ? "\n           " : " ") + json_string(filters.names()[f]) + ": " + json_after(pair.after[f]) +
                ",";
    }
    // The first closing brace ends "after", the second the pair itself.
    return json + "\n           " + json_string(kReferenceName) + ": " + json_after(pair.after_daltonization) + "}}";
}

// Builds the whole document in one string and writes it at the end. Names and reasons go through
// json_string, while the layout and the commas are written by hand, so a new member needs its
// comma placed with care.
void print_json(FILE *out, const ScoreInput &input, const sim::Score &score, const LibraryFilters &filters,
                const AdaptationScore &adaptation, const Options &options) {
    // These are the settings score_settings derives from the options; min_share below is the one
    // threshold read from the options themselves.
    const sim::ScoreSettings settings = score_settings(options);
    std::string json = "{\n  \"version\": 2,\n";
    json += "  \"input\": " + json_string(input.name) + ",\n";
    json += "  \"model\": " + json_string(sim::name(options.model)) + ",\n";
    json += "  \"severity\": " + json_setting(settings.severity) + ", \"anomalous_severity\": " +
            json_setting(settings.anomalous_severity) + ",\n";
    json += "  \"distinct\": " + json_setting(settings.distinct) + ", \"confused\": " + json_setting(settings.confused) +
            ", \"weak\": " + json_setting(settings.weak) + ",\n";
    json += "  \"min_share\": " + json_setting(options.min_share) + ", \"min_gain\": " + json_setting(settings.min_gain) +
            ", \"max_cost\": " + json_setting(settings.max_cost) + ",\n";
    json += "  \"colors\": [";
    // The separator stands before each colour but the first, so there is no comma after the last,
    // which JSON would not allow. An empty palette still closes properly.
    for (size_t c = 0; c < input.palette.size(); ++c) {
        const sim::PaletteColor &color = input.palette[c];
        json += (c == 0 ? "\n    " : ",\n    ") + std::string("{\"color\": ") + json_string(hex(color.color)) +
                ", \"share\": " + (color.share ? json_number(*color.share, 6) : std::string("null")) + "}";
    }
    json += "\n  ],\n  \"distinct_pairs\": " + std::to_string(score.distinct_pairs) + ",\n";
    json += "  \"filters\": [\n";
    for (size_t f = 0; f < filters.names().size(); ++f) {
        // Cost and merged stand beside the filter's name, outside its "viewers" object, so the
        // first viewer's figures serve for all.
        const sim::FilterScore &common = score.viewers[0].filters[f];
        json += "    {\"name\": " + json_string(filters.names()[f]) +
                ", \"code\": " + std::to_string(filters.filters()[f].code) + ", \"cost\": " +
                json_number(common.cost, 2) + ", \"merged\": " + std::to_string(common.merged) + ", \"viewers\": {";
        for (size_t v = 0; v < score.viewers.size(); ++v) {
            const sim::ViewerScore &viewer = score.viewers[v];
            json += (v == 0 ? "\n      " : ",\n      ") + json_string(sim::name(viewer.viewer)) + ": " +
                    json_filter_score(viewer.filters[f]);
        }
        json += "}}";
        // Here the comma follows the item, so the last filter has to be told apart: with 5
        // filters, f of 4 gives 5 < 5, which is false, and only a newline is added.
        json += f + 1 < filters.names().size() ? ",\n" : "\n";
    }
    json += "  ],\n  \"reference\": {\"name\": " + json_string(kReferenceName) + ", \"viewers\": {";
    for (size_t v = 0; v < score.viewers.size(); ++v) {
        const sim::ViewerScore &viewer = score.viewers[v];
        const sim::FilterScore &reference = viewer.daltonization;
        std::string measures = json_filter_score(reference);
        // Position 1 is just behind the opening brace, so the object now starts with "cost" and
        // "merged" and goes on with "gain". The inserted text ends in a comma for that reason.
        measures.insert(1, "\"cost\": " + json_number(reference.cost, 2) + ", \"merged\": " +
                               std::to_string(reference.merged) + ", ");
        json += (v == 0 ? "\n    " : ",\n    ") + json_string(sim::name(viewer.viewer)) + ": " + measures;
    }
    json += "}},\n  \"adaptation\": {\"name\": " + json_string(kAdaptationName) + ", \"viewers\": {";
    // The adaptation's arrays are indexed by the viewer's enum value, not by a place in
    // score.viewers. As v == 0 also decides the separator, the viewer with value 0 must come first
    // in kViewers.
    for (const sim::Viewer viewer : sim::kViewers) {
        const auto v = static_cast<size_t>(viewer);
        const sim::FilterScore &adapted = adaptation.scores[v];
        std::string measures = json_filter_score(adapted);
        measures.insert(1, "\"cost\": " + json_number(adapted.cost, 2) + ", \"merged\": " +
                               std::to_string(adapted.merged) + ", ");
        // Takes off the closing brace so that more members can follow; the "]}" appended after the
        // colours puts it back.
        measures.pop_back();
        measures += ", \"recommended\": " + std::string(adaptation.recommended[v] ? "true" : "false") +
                    ", \"reason\": " + json_string(adaptation.reason[v]) + ",\n      \"colors\": [";
        // adaptation.colors[v] runs parallel to the palette: entry c is palette colour c as
        // adapted for viewer v, so it needs at least as many entries as the palette.
        for (size_t c = 0; c < input.palette.size(); ++c) {
            measures += std::string(c == 0 ? "" : ", ") + "{\"before\": " + json_string(hex(input.palette[c].color)) +
                        ", \"after\": " + json_string(hex(adaptation.colors[v][c])) + "}";
        }
        json += (v == 0 ? "\n    " : ",\n    ") + json_string(sim::name(viewer)) + ": " + measures + "]}";
    }
    json += "}},\n  \"viewers\": {\n";
    for (size_t v = 0; v < score.viewers.size(); ++v) {
        const sim::ViewerScore &viewer = score.viewers[v];
        // This is the choice among the library's filters alone, even where the adaptation is
        // recommended. The text table shows the adaptation in its place; here a reader finds that
        // under "adaptation".
        const sim::Recommendation &recommendation = viewer.recommendation;
        json += "    " + json_string(sim::name(viewer.viewer)) + ": {\n";
        json += "      \"recommendation\": {\"filter\": " +
                (recommendation.filter ? json_string(filters.names()[*recommendation.filter]) : std::string("null")) +
                ", \"reason\": " + json_string(recommendation.reason) + "},\n";
        json += "      \"confused_pairs\": " + std::to_string(viewer.confused_pairs) + ", \"weak_pairs\": " +
                std::to_string(viewer.weak_pairs) + ",\n      \"pairs\": [";
        // All pairs are listed, with no limit as in the table.
        for (size_t i = 0; i < viewer.pairs.size(); ++i) {
            json += (i == 0 ? "\n" : ",\n") + json_pair(viewer.pairs[i], filters);
        }
        // Without pairs the bracket closes on the same line, as "[]"; otherwise it goes on a line
        // of its own below the last pair.
        json += viewer.pairs.empty() ? "]\n    }" : "\n      ]\n    }";
        json += v + 1 < score.viewers.size() ? ",\n" : "\n";
    }
    json += "  }\n}\n";
    (void)fwrite(json.data(), 1, json.size(), out);
}

}  // namespace

// Reads and scores first, then prints in one of the two forms, so a failure in read_and_score
// leaves the output without a partial table or document.
ExitStatus run_score(const Options &options, const Console &console) {
    std::optional<ScoreInput> input;
    std::optional<LibraryFilters> filters;
    sim::Score score;
    AdaptationScore adaptation;
    // input and filters are dereferenced below without a further test, which relies on
    // read_and_score having filled both whenever it returns true.
    if (!read_and_score(options, console, input, filters, score, &adaptation)) {
        return ExitStatus::failure;
    }
    if (options.json) {
        print_json(console.out, *input, score, *filters, adaptation, options);
    } else {
        print_table(console.out, *input, score, *filters, adaptation, options);
    }
    return ExitStatus::success;
}

}  // namespace tintwarden::cli
