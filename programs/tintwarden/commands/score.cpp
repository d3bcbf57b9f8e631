// tintwarden score: how much each filter helps each kind of viewer tell an
// input's colours apart, as a table or JSON.
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <tintwarden/sim/simulation.h>

#include "commands/commands.h"
#include "commands/confused_pairs.h"
#include "scoring/scoring.h"
#include "text/format.h"
#include "text/json.h"
#include "text/table.h"
#include "text/terminal_text.h"

namespace tintwarden::cli {

namespace {

// The text table lists this many of a viewer's confused pairs; --json and
// check list them all.
constexpr size_t kPairsInTable = 20;

std::string recommended_name(const sim::ViewerScore &viewer, const LibraryFilters &filters) {
    return viewer.recommended ? filters.names()[*viewer.recommended] : "none";
}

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
        costs += (costs.empty() ? "" : "/") + two_decimals(viewer.daltonization.cost);
        merged += (merged.empty() ? "" : "/") + std::to_string(viewer.daltonization.merged);
    }
    table.add({std::string(kReferenceName) + " (reference)", "-", percent(viewers[0].daltonization.gain),
               percent(viewers[1].daltonization.gain), percent(viewers[2].daltonization.gain), costs, merged});
    table.print(out, "");

    (void)fputs("\nrecommended:\n", out);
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

// A measure with decimals decimals, always with a point: 0.0, 42.87.
std::string json_number(double value, int decimals) {
    return isfinite(value) ? fixed(value, decimals) : std::string("null");
}

std::string json_weight(double weight) {
    std::string text = weight_text(weight);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

template <class Value>
std::string per_viewer(const sim::Score &score, Value &&value) {
    std::string out = "{";
    for (const sim::ViewerScore &viewer : score.viewers) {
        out += out.size() > 1 ? ", " : "";
        out += json_string(sim::name(viewer.viewer)) + ": " + value(viewer);
    }
    return out + "}";
}

void print_json(FILE *out, const ScoreInput &input, const sim::Score &score, const LibraryFilters &filters,
                const Options &options) {
    std::string json = "{\n";
    json += "  \"input\": " + json_string(input.name) + ",\n";
    json += "  \"model\": " + json_string(sim::name(options.model)) + ",\n";
    std::string severity = shortest(options.severity);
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
            json += i == 0 ? "\n" : ",\n";
            json += "      {\"a\": " + json_string(hex(pair.first_color)) + ", \"b\": " +
                    json_string(hex(pair.second_color)) + ", \"normal\": " + json_number(pair.normal_delta_e, 2) +
                    ", \"simulated\": " + json_number(pair.simulated_delta_e, 2) + ", \"weight\": " +
                    json_weight(pair.weight) + ", \"separated_by\": [" + separated + "]}";
        }
        json += viewer.confused.empty() ? "]}" : "\n    ]}";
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
    json += "  ],\n  \"reference\": {\"name\": " + json_string(kReferenceName) + ", \"cost\": " +
            per_viewer(score, [](const sim::ViewerScore &viewer) { return json_number(viewer.daltonization.cost, 2); }) +
            ", \"merged\": " +
            per_viewer(score, [](const sim::ViewerScore &viewer) { return std::to_string(viewer.daltonization.merged); }) +
            ", \"gain\": " +
            per_viewer(score, [](const sim::ViewerScore &viewer) { return json_number(viewer.daltonization.gain, 4); }) +
            "}\n}\n";
    (void)fwrite(json.data(), 1, json.size(), out);
}

}  // namespace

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

}  // namespace tintwarden::cli
