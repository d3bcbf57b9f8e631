// tintwarden score and check in-process: answers known in advance on colour
// lists and small images of every kind, the JSON document (read by a strict
// reader) against the table, and check's exit statuses.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <tintwarden/sim/adapt.h>

#include "json_value.h"
#include "png_fixture.h"
#include "runner.h"

namespace {

// Red and a dark green: far apart in normal vision, alike to a protan
// viewer; the two hue shifts separate them.
const std::string kRedGreen = "#ff0000,#006400";
// Okabe and Ito's palette for colour-deficient viewers: nothing confused
// or weak.
const std::string kOkabeIto = "#e69f00,#56b4e9,#009e73,#f0e442,#0072b2,#d55e00,#cc79a7,#000000";
// kRedGreen with blue and purple, which saturate-blue makes alike to a
// protan viewer.
const std::string kWorse = "#ff0000,#006400,#0000ff,#800080";
// Reds and greens: 23 pairs confused by a protan viewer, more than the
// table shows.
const std::string kMany = "#ff0000,#ff3300,#ee2200,#dd0000,#cc3300,#ff5500,#006400,#336600,#5c6b00,#556b2f,#4d7a00,"
                          "#7a7a00,#008000";

// The order is part of the test: a filter's position here is its expected "code" and its row in
// the table, so "hue-shift-negative", last of the nine, must have code 8. Inserting or sorting
// names breaks both checks.
const std::vector<std::string> kFilterNames = {"none",           "saturate-red",     "saturate-green",
                                               "saturate-blue",  "desaturate-red",   "desaturate-green",
                                               "desaturate-blue", "hue-shift-positive", "hue-shift-negative"};
// The order of the gain columns and of the figures joined by slashes, so that "0/1/0" reads as
// protan, deutan, tritan. It is also the expected key order of the "viewers" objects.
const std::vector<std::string> kViewers = {"protan", "deutan", "tritan"};

// Takes the outcome of a run that should have succeeded: a nonzero status or a word on standard
// error is a failure here, which rules out a check that finds something and exits 3. The checks
// are EXPECTs, so a document that cannot be parsed is reported and a default JsonValue returned,
// and the calling test goes on to its own checks.
JsonValue json_of(const Outcome &run) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string error;
    std::optional<JsonValue> document = parse_json(run.out, error);
    EXPECT_TRUE(document) << error << "\n" << run.out;
    return document.value_or(JsonValue{});
}

// Puts "score" before the arguments and "--json" after them, so callers pass just an input or
// options. The vector is taken by value because it is changed here, and a caller can use the same
// list again for the table.
JsonValue score_json(std::vector<std::string> args, const std::string &input = "") {
    args.insert(args.begin(), "score");
    args.emplace_back("--json");
    return json_of(run_in_process(args, input));
}

// Searches by name, so callers need not know a filter's code. The result refers into the document,
// which has to outlive it: keep the document in a variable and do not pass a temporary if the
// reference is kept.
const JsonValue &filter_named(const JsonValue &document, const std::string &name) {
    const std::vector<JsonValue> &filters = document["filters"].items;
    const auto found = std::ranges::find_if(filters, [&name](const JsonValue &filter) { return filter["name"].string == name; });
    if (found != filters.end()) {
        return *found;
    }
    ADD_FAILURE() << "no filter " << name;
    // Static, because the function returns a reference: a local value would be gone by the time
    // the caller looks at it. The failure is already recorded above.
    static const JsonValue none;
    return none;
}

// Items of another kind are reported as failures but still added, so the result has as many
// entries as the array.
std::vector<std::string> strings_of(const JsonValue &array) {
    std::vector<std::string> out;
    for (const JsonValue &item : array.items) {
        EXPECT_EQ(item.kind, JsonValue::Kind::string);
        out.push_back(item.string);
    }
    return out;
}

// Splits at runs of white space, so the padding that lines up the table's columns does not matter,
// and a line of blanks gives no words. A cell of two words counts as two, which the callers allow
// for in their indices.
std::vector<std::string> words_of(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Empty lines inside the text are kept, since callers step through the output by line number, but
// the newline that ends the last line does not add an empty one: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// strtod stops at the percent sign, so "12.5%" gives 12.5, not 0.125; callers scale it to compare
// with a fraction. The word must not be empty, which holds for what words_of returns.
double percent_of(const std::string &word) {
    EXPECT_EQ(word.back(), '%') << word;
    return strtod(word.c_str(), nullptr);
}

// A gain of the table: a percentage, or "—" where the document has null.
void expect_gain(const std::string &word, const JsonValue &gain) {
    // A null gain means there was no pair to gain on, which differs from a gain of zero, so the
    // table has to show a dash and not 0%.
    if (gain.kind == JsonValue::Kind::null) {
        EXPECT_EQ(word, "\u2014");
    } else {
        // The tolerance is half a unit of the first decimal of the percentage, with a little slack
        // for the arithmetic: for a gain of 0.33333, "33.3%" is 0.033 away and passes, while
        // "33.2%" is 0.133 away and fails.
        EXPECT_NEAR(percent_of(word), 100 * gain.number, 0.051) << word;
    }
}

// Every figure of the table against the JSON document for the same input.
void expect_table_matches_json(const std::string &table, const JsonValue &document) {
    const std::vector<std::string> lines = lines_of(table);
    // A cursor shared by the whole function that moves forward alone, so the sections have to come
    // in the order they are looked for: colours, filters, recommendations, then the pairs of each
    // viewer.
    size_t at = 0;
    // Stops at the first line from the cursor on that begins with the given text and leaves the
    // cursor on it, so callers use ++at to reach the line after. When nothing matches it returns
    // false, and the ASSERT around the call ends the comparison before a line past the end is
    // read.
    const auto find_line = [&](const std::string &start) {
        while (at < lines.size() && lines[at].rfind(start, 0) != 0) {
            ++at;
        }
        EXPECT_LT(at, lines.size()) << "no line starting '" << start << "'";
        return at < lines.size();
    };
    ASSERT_TRUE(find_line("colours"));
    for (const JsonValue &color : document["colors"].items) {
        const std::vector<std::string> words = words_of(lines[++at]);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words[0], color["color"].string);
        // Colours given as a list have no share of an image, so their line holds the colour alone;
        // an image's colours have a percentage as a second word.
        if (color["share"].kind == JsonValue::Kind::null) {
            EXPECT_EQ(words.size(), 1U) << lines[at];
        } else {
            ASSERT_EQ(words.size(), 2U) << lines[at];
            const double shown = percent_of(words[1]) / 100;
            // The allowance follows the decimals shown: half of 0.1% for ordinary shares and half
            // of 0.01% for those below 1%. A share of 0.125 shown as "12.5%" is exact, while a
            // share of 0.0025 shown as "0.3%" would be off by 0.0005 and fail.
            EXPECT_NEAR(shown, color["share"].number, shown < 0.01 ? 0.00005 : 0.0005) << lines[at];
        }
    }
    // The blank line has to follow the last colour directly, which shows that the table lists no
    // more colours than the document does.
    EXPECT_EQ(lines[++at], "");
    ASSERT_TRUE(find_line("filter "));
    EXPECT_EQ(words_of(lines[at]),
              (std::vector<std::string>{"filter", "code", "protan", "deutan", "tritan", "cost", "merged", "worsened"}));
    for (size_t f = 0; f < kFilterNames.size(); ++f) {
        // The cost is followed by one or two words of what it looks like.
        const std::vector<std::string> words = words_of(lines[++at]);
        // Name, code, three gains and cost make six words, then come one or two words of
        // description, then merged and worsened: nine or ten in all. That is why the last two
        // figures are counted from the end of the row and the others from its start.
        ASSERT_GE(words.size(), 9U) << lines[at];
        const JsonValue &filter = document["filters"][f];
        EXPECT_EQ(words[0], filter["name"].string);
        EXPECT_EQ(words[1], std::to_string(static_cast<int>(filter["code"].number)));
        for (size_t v = 0; v < 3; ++v) {
            expect_gain(words[2 + v], filter["viewers"][kViewers[v]]["gain"]);
        }
        // strtod reads the figure at the front of the word. The tolerance is half a unit of the
        // second decimal plus slack, as for the differences of the pairs below.
        EXPECT_NEAR(strtod(words[5].c_str(), nullptr), filter["cost"].number, 0.0051) << lines[at];
        EXPECT_EQ(words[words.size() - 2], std::to_string(static_cast<int>(filter["merged"].number)));
        std::string worsened;
        for (size_t v = 0; v < 3; ++v) {
            // Builds the cell as the table shows it, with a slash before the second and third
            // figures, such as "0/1/0", so that it can be compared as text.
            worsened += (v > 0 ? "/" : "") +
                        std::to_string(static_cast<int>(filter["viewers"][kViewers[v]]["worsened"].number));
        }
        EXPECT_EQ(words.back(), worsened);
    }
    // The reference row follows the last filter directly. Its second word is the mark
    // "(reference)" in place of a code, which puts the gains at words 3 to 5, one further right
    // than in a filter's row.
    const std::vector<std::string> reference = words_of(lines[++at]);
    ASSERT_EQ(reference.size(), 9U) << lines[at];
    EXPECT_EQ(reference[0], document["reference"]["name"].string);
    EXPECT_EQ(reference[1], "(reference)");
    std::string costs;
    std::string merged;
    std::string worsened;
    for (size_t v = 0; v < 3; ++v) {
        worsened += (v > 0 ? "/" : "") +
                    std::to_string(static_cast<int>(document["reference"]["viewers"][kViewers[v]]["worsened"].number));
        expect_gain(reference[3 + v], document["reference"]["viewers"][kViewers[v]]["gain"]);
        // The cost is formatted to two decimals and compared as text, not within a tolerance,
        // because the three costs share one cell separated by slashes. The reference has a cost
        // and a merged count for each viewer, where a filter has one of each.
        std::array<char, 32> cost{};
        (void)snprintf(cost.data(), cost.size(), "%.2f", document["reference"]["viewers"][kViewers[v]]["cost"].number);
        costs += (v > 0 ? "/" : "") + std::string(cost.data());
        merged += (v > 0 ? "/" : "") + std::to_string(static_cast<int>(document["reference"]["viewers"][kViewers[v]]["merged"].number));
    }
    EXPECT_EQ(reference[6], costs);
    EXPECT_EQ(reference[7], merged);
    EXPECT_EQ(reference[8], worsened);
    // The adaptation's row: its figures for each viewer, as the reference's.
    const std::vector<std::string> adapt_row = words_of(lines[++at]);
    // The name, one word that is not compared, three gains, and then cost, merged and worsened as
    // three cells of three figures: eight words.
    ASSERT_EQ(adapt_row.size(), 8U) << lines[at];
    const JsonValue &adaptation = document["adaptation"];
    EXPECT_EQ(adapt_row[0], adaptation["name"].string);
    // The cells for cost, merged and worsened, in that order, each growing by one figure per pass
    // of the viewer loop.
    std::array<std::string, 3> adapted_figures;
    for (size_t v = 0; v < 3; ++v) {
        const JsonValue &figures = adaptation["viewers"][kViewers[v]];
        expect_gain(adapt_row[2 + v], figures["gain"]);
        std::array<char, 32> cost{};
        (void)snprintf(cost.data(), cost.size(), "%.2f", figures["cost"].number);
        // Pairs the index of a cell with this viewer's figure as text, so that one line below adds
        // to all three cells with the same rule for the slash.
        for (const auto &[i, text] : {std::pair<size_t, std::string>{0, cost.data()},
                                      {1, std::to_string(static_cast<int>(figures["merged"].number))},
                                      {2, std::to_string(static_cast<int>(figures["worsened"].number))}}) {
            adapted_figures[i] += (v > 0 ? "/" : "") + text;
        }
        // The adaptation gives one entry for each input colour, in the input's order: the counts
        // must agree, and the first entry's "before" must be the document's first colour.
        ASSERT_EQ(figures["colors"].items.size(), document["colors"].items.size());
        EXPECT_EQ(figures["colors"][0]["before"].string, document["colors"][0]["color"].string);
    }
    EXPECT_EQ(std::vector<std::string>(adapt_row.begin() + 5, adapt_row.end()),
              std::vector<std::string>(adapted_figures.begin(), adapted_figures.end()));

    ASSERT_TRUE(find_line("recommended:"));
    // The lines directly after the heading are one per viewer: the viewer, the name of what is
    // recommended, then the reason as free text, hence at least three words.
    for (const std::string &viewer : kViewers) {
        const std::vector<std::string> words = words_of(lines[++at]);
        ASSERT_GE(words.size(), 3U) << lines[at];
        EXPECT_EQ(words[0], viewer);
        // The adaptation when it beats every filter, else the filter.
        const JsonValue &adapted = document["adaptation"]["viewers"][viewer];
        const JsonValue &recommendation = document["viewers"][viewer]["recommendation"];
        // The adaptation has its own "recommended" flag, and the filter's recommendation stays in
        // the document beside it, so the flag has to be asked first. With neither, the table says
        // "none". The reason below is chosen by the same flag.
        const std::string name = adapted["recommended"].boolean ? "adapt"
                                 : recommendation["filter"].kind == JsonValue::Kind::null
                                     ? "none"
                                     : recommendation["filter"].string;
        const std::string reason =
            adapted["recommended"].boolean ? adapted["reason"].string : recommendation["reason"].string;
        EXPECT_EQ(words[1], name);
        // The reason holds spaces, so it is compared as a piece of the line and not word by word.
        // Its first word is searched for after the end of the name: with "none" and the reason "no
        // filter helps", a search from the start of the line would find "no" inside "none".
        EXPECT_EQ(lines[at].substr(lines[at].find(words[2], lines[at].find(words[1]) + words[1].size()), reason.size()),
                  reason);
    }
    // The colon in the search text tells the heading of a viewer's pairs from the recommendation
    // rows, which begin with the same name but without a colon.
    for (const std::string &viewer : kViewers) {
        ASSERT_TRUE(find_line(viewer + ": "));
        const std::vector<JsonValue> &pairs = document["viewers"][viewer]["pairs"].items;
        if (pairs.empty()) {
            EXPECT_EQ(lines[at], viewer + ": nothing confused or weak");
            continue;
        }
        // Words a count as the heading does: nothing for 0, "1 weak pair" for 1, "23 confused
        // pairs" for 23. The empty string for 0 is what leaves that part out of the heading.
        const auto counted = [](const JsonValue &count, const std::string &what) {
            const auto n = static_cast<size_t>(count.number);
            return n == 0 ? std::string() : std::to_string(n) + " " + what + (n == 1 ? " pair" : " pairs");
        };
        const std::string confused = counted(document["viewers"][viewer]["confused_pairs"], "confused");
        const std::string weak = counted(document["viewers"][viewer]["weak_pairs"], "weak");
        std::string expected = viewer + ": ";
        expected += confused;
        // The comma belongs between two counts, so it appears when neither is empty: "23 confused
        // pairs, 1 weak pair", but "1 weak pair" alone.
        expected += confused.empty() || weak.empty() ? "" : ", ";
        expected += weak;
        EXPECT_EQ(lines[at], expected);
        ++at;  // the column headings
        // The table stops at 20 pairs for a viewer while the document has them all. With 23 pairs,
        // 20 rows are compared and the line after them must say that 3 more follow.
        const size_t shown = std::min<size_t>(pairs.size(), 20);
        for (size_t i = 0; i < shown; ++i) {
            const std::string &line = lines[++at];
            const std::vector<std::string> words = words_of(line);
            // Two colours, the two differences and the band are one word each; the last column is
            // a list of filter names or "no filter", so it has at least one word and may have
            // more.
            ASSERT_GE(words.size(), 6U) << line;
            EXPECT_EQ(words[0], pairs[i]["a"].string);
            EXPECT_EQ(words[1], pairs[i]["b"].string);
            EXPECT_NEAR(strtod(words[2].c_str(), nullptr), pairs[i]["normal"].number, 0.0051);
            EXPECT_NEAR(strtod(words[3].c_str(), nullptr), pairs[i]["simulated"].number, 0.0051);
            EXPECT_EQ(words[4], pairs[i]["band"].string);
            // Joins the names as the last column does, with a comma and a space. The column is
            // then compared up to the end of the line, so a filter the document does not name
            // would fail here.
            std::string separated;
            for (const std::string &name : strings_of(pairs[i]["resolved_by"])) {
                separated += (separated.empty() ? "" : ", ") + name;
            }
            // The last column starts at its first word, searched for after the band, so that the
            // same letters earlier in the line cannot be taken for it.
            EXPECT_EQ(line.substr(line.find(words[5], line.find(words[4]) + words[4].size())),
                      separated.empty() ? "no filter" : separated);
        }
        if (shown < pairs.size()) {
            // Just the start of the line is compared, up to "more"; what the line says after that
            // is free to change.
            EXPECT_EQ(lines[++at].rfind("  and " + std::to_string(pairs.size() - shown) + " more", 0), 0U) << lines[at];
        }
    }
}

// An image of blocks of colour, a block a row of width pixels each.
fixture::Image blocks(const std::vector<std::array<uint16_t, 3>> &colors, const std::vector<uint32_t> &rows,
                      uint32_t width) {
    // Samples are stored row by row, three for each pixel. The two lists run in parallel, so rows
    // needs an entry for each colour. A colour's share is its rows over the sum of rows whatever
    // the width: rows {4, 2, 1, 1} give 4/8, 2/8, 1/8 and 1/8.
    fixture::Image image;
    image.width = width;
    for (size_t c = 0; c < colors.size(); ++c) {
        // The height is raised together with the row counter, so it agrees with the number of rows
        // of samples added below.
        for (uint32_t y = 0; y < rows[c]; ++y, ++image.height) {
            for (uint32_t x = 0; x < width; ++x) {
                image.samples.insert(image.samples.end(), colors[c].begin(), colors[c].end());
            }
        }
    }
    return image;
}

// Covers one pair from end to end: its two differences and band, the filters that resolve it, the
// choice between those, and the cost limit that decides whether the choice is offered.
TEST(Score, RedAndDarkGreenAreConfusedByProtanViewersAndSeparatedByAHueShift) {
    // A hue shift repaints the pair (red becomes blue): only with a cost
    // allowed that high is it recommended.
    const JsonValue document = score_json({"--colors", kRedGreen, "--max-cost", "60"});
    const JsonValue &protan = document["viewers"]["protan"];
    ASSERT_EQ(protan["pairs"].items.size(), 1U);
    const JsonValue &pair = protan["pairs"][0];
    EXPECT_EQ(pair["a"].string, "#ff0000");
    EXPECT_EQ(pair["b"].string, "#006400");
    // The same pair has to be far apart without a deficiency and close when simulated. Two colours
    // that are alike in normal vision as well are not what the tool looks for.
    EXPECT_GT(pair["normal"].number, 10);
    EXPECT_LT(pair["simulated"].number, 5);
    EXPECT_EQ(pair["band"].string, "confused");
    EXPECT_EQ(strings_of(pair["resolved_by"]), (std::vector<std::string>{"hue-shift-positive", "hue-shift-negative"}));
    // Both shifts separate the pair; the negative one moves the colours less.
    EXPECT_EQ(filter_named(document, "hue-shift-positive")["viewers"]["protan"]["gain"].number, 1.0);
    EXPECT_EQ(filter_named(document, "hue-shift-negative")["viewers"]["protan"]["gain"].number, 1.0);
    EXPECT_LT(filter_named(document, "hue-shift-negative")["cost"].number,
              filter_named(document, "hue-shift-positive")["cost"].number);
    EXPECT_EQ(protan["recommendation"]["filter"].string, "hue-shift-negative");
    // The same filter is found with and without the option, but its cost of 55.4 lies below the 60
    // allowed above and over the default of 15. The recommendation is then null and the reason
    // names the filter and both figures.
    const JsonValue by_default = score_json({"--colors", kRedGreen})["viewers"]["protan"]["recommendation"];
    EXPECT_EQ(by_default["filter"].kind, JsonValue::Kind::null);
    EXPECT_EQ(by_default["reason"].string, "the least costly filter that helps, hue-shift-negative, moves the colours "
                                           "by 55.4 on average, more than the 15 allowed");
    EXPECT_EQ(document["reference"]["viewers"]["protan"]["gain"].number, 1.0);
    // The confusion belongs to the protan viewer: for the other two the pair stays clear, so it is
    // not listed and there is nothing to recommend.
    for (const std::string viewer : {"deutan", "tritan"}) {
        EXPECT_EQ(document["viewers"][viewer]["recommendation"]["filter"].kind, JsonValue::Kind::null);
        EXPECT_TRUE(document["viewers"][viewer]["pairs"].items.empty());
    }
}

// With no pair to resolve, a gain has nothing to be measured against, so it must be null for each
// filter and for the reference. A zero would read as a filter that was tried and did not help.
TEST(Score, NothingConfusedOrWeakMeansNoGainAndNoRecommendation) {
    const JsonValue document = score_json({"--colors", kOkabeIto});
    for (const std::string &viewer : kViewers) {
        EXPECT_EQ(document["viewers"][viewer]["recommendation"]["filter"].kind, JsonValue::Kind::null);
        EXPECT_EQ(document["viewers"][viewer]["recommendation"]["reason"].string, "nothing is confused or weak");
        EXPECT_TRUE(document["viewers"][viewer]["pairs"].items.empty());
        EXPECT_EQ(document["reference"]["viewers"][viewer]["gain"].kind, JsonValue::Kind::null);
        for (const JsonValue &filter : document["filters"].items) {
            EXPECT_EQ(filter["viewers"][viewer]["gain"].kind, JsonValue::Kind::null) << filter["name"].string;
        }
    }
    // The filters still move the colours, but for none.
    EXPECT_EQ(filter_named(document, "none")["cost"].number, 0.0);
    // The cost measures how far a filter moves the colours, whether or not there is a pair to
    // help, so it is a number here although the gains are null.
    EXPECT_GT(filter_named(document, "hue-shift-positive")["cost"].number, 10);
}

// A gain is not cut off at zero. The merged count stays 0 all the same: blue and purple becoming
// alike to a protan viewer lowers that viewer's gain but does not count as merging colours.
TEST(Score, AFilterThatConfusesMoreThanItSeparatesHasANegativeGain) {
    const JsonValue document = score_json({"--colors", kWorse, "--max-cost", "60"});
    EXPECT_EQ(filter_named(document, "saturate-blue")["viewers"]["protan"]["gain"].number, -1.0);
    EXPECT_EQ(filter_named(document, "saturate-blue")["merged"].number, 0);
    EXPECT_EQ(document["viewers"]["protan"]["recommendation"]["filter"].string, "hue-shift-negative");
}

TEST(Score, TheJsonDocumentHasTheDocumentedShape) {
    const JsonValue document =
        score_json({"--colors", kWorse, "--model", "brettel", "--severity", "0.95", "--distinct", "12.5", "--confused", "6",
                    "--weak", "11", "--min-share", "1%", "--min-gain", "0.75", "--max-cost", "20"});
    // The vectors are compared in order, so this fixes the sequence of the members as well as
    // their names. A new member, or one that moves, needs a change here, and other tests cut the
    // output at "model" and "viewers" and rely on the sequence too.
    EXPECT_EQ(document.keys(),
              (std::vector<std::string>{"version", "input", "model", "severity", "anomalous_severity", "distinct",
                                        "confused", "weak", "min_share", "min_gain", "max_cost", "colors", "distinct_pairs", "filters",
                                        "reference", "adaptation", "viewers"}));
    EXPECT_EQ(document["version"].number, 2);
    EXPECT_EQ(document["input"].string, kWorse);
    EXPECT_EQ(document["model"].string, "brettel");
    // The settings given as options have to come back in the document, with 1% as the fraction
    // 0.01. They are compared for equality, so the document must write them with enough digits to
    // read back as the same double. anomalous_severity is not given above and is expected at 0.6.
    for (const auto &[key, value] : std::vector<std::pair<std::string, double>>{{"severity", 0.95},
                                                                                {"anomalous_severity", 0.6},
                                                                                {"distinct", 12.5},
                                                                                {"confused", 6},
                                                                                {"weak", 11},
                                                                                {"min_share", 0.01},
                                                                                {"min_gain", 0.75},
                                                                                {"max_cost", 20}}) {
        EXPECT_EQ(document[key].number, value) << key;
    }
    ASSERT_EQ(document["colors"].items.size(), 4U);
    for (const JsonValue &color : document["colors"].items) {
        EXPECT_EQ(color.keys(), (std::vector<std::string>{"color", "share"}));
        // The share is present but null for listed colours, so a reader finds the same members
        // whichever kind of input was scored.
        EXPECT_EQ(color["share"].kind, JsonValue::Kind::null);
    }
    const std::vector<std::string> measures = {"gain", "anomalous_gain", "improved", "worsened"};
    ASSERT_EQ(document["filters"].items.size(), kFilterNames.size());
    for (size_t f = 0; f < kFilterNames.size(); ++f) {
        const JsonValue &filter = document["filters"][f];
        // A filter changes the colours in the same way whoever looks, so its cost and merged count
        // stand beside its name. The reference below has them inside each viewer instead.
        EXPECT_EQ(filter.keys(), (std::vector<std::string>{"name", "code", "cost", "merged", "viewers"}));
        EXPECT_EQ(filter["name"].string, kFilterNames[f]);
        EXPECT_EQ(filter["code"].number, static_cast<double>(f));
        EXPECT_EQ(filter["viewers"].keys(), kViewers);
        for (const std::string &viewer : kViewers) {
            EXPECT_EQ(filter["viewers"][viewer].keys(), measures);
        }
    }
    const JsonValue &reference = document["reference"];
    EXPECT_EQ(reference.keys(), (std::vector<std::string>{"name", "viewers"}));
    EXPECT_EQ(reference["name"].string, "daltonize");
    EXPECT_EQ(reference["viewers"].keys(), kViewers);
    for (const std::string &viewer : kViewers) {
        EXPECT_EQ(reference["viewers"][viewer].keys(),
                  (std::vector<std::string>{"cost", "merged", "gain", "anomalous_gain", "improved", "worsened"}));
    }
    EXPECT_EQ(document["viewers"].keys(), kViewers);
    // A pair's "after" has an entry for each filter and one for the reference, in that order, but
    // none for the adaptation.
    std::vector<std::string> after = kFilterNames;
    after.emplace_back("daltonize");
    size_t pairs = 0;
    for (const std::string &viewer : kViewers) {
        const JsonValue &scored = document["viewers"][viewer];
        EXPECT_EQ(scored.keys(), (std::vector<std::string>{"recommendation", "confused_pairs", "weak_pairs", "pairs"}));
        EXPECT_EQ(scored["recommendation"].keys(), (std::vector<std::string>{"filter", "reason"}));
        // The pairs listed are the confused and the weak ones together; a clear pair is not
        // listed, so the two counts must add up to the length of the list.
        EXPECT_EQ(scored["pairs"].items.size(),
                  static_cast<size_t>(scored["confused_pairs"].number + scored["weak_pairs"].number));
        for (const JsonValue &pair : scored["pairs"].items) {
            ++pairs;
            EXPECT_EQ(pair.keys(),
                      (std::vector<std::string>{"a", "b", "normal", "simulated", "band", "resolved_by", "after"}));
            EXPECT_EQ(pair["after"].keys(), after);
            // Clear after exactly the filters that resolve it.
            std::vector<std::string> clear;
            for (const std::string &name : kFilterNames) {
                EXPECT_EQ(pair["after"][name].keys(), (std::vector<std::string>{"band", "simulated"}));
                if (pair["after"][name]["band"].string == "clear") {
                    clear.push_back(name);
                }
            }
            EXPECT_EQ(strings_of(pair["resolved_by"]), clear);
            // "none" leaves the colours as they are, so the band after it has to be the pair's
            // own. As listed pairs are confused or weak, "none" can then not be among the filters
            // that resolve one.
            EXPECT_EQ(pair["after"]["none"]["band"].string, pair["band"].string);
        }
    }
    // Without a listed pair the checks in the loop above would not run at all and the test would
    // pass having looked at nothing.
    EXPECT_GT(pairs, 0U);
}

TEST(Score, TheTableShowsWhatTheJsonSays) {
    const TempDir dir;
    // Red, dark green, blue and purple in shares of 1/2, 1/4, 1/8, 1/8.
    ASSERT_TRUE(fixture::write_png(dir.path("chart.png"),
                                   blocks({{255, 0, 0}, {0, 100, 0}, {0, 0, 255}, {128, 0, 128}}, {4, 2, 1, 1}, 3)));
    // The inputs take the comparison through its branches: one pair, no pairs at all, a filter
    // with a negative gain, more than 20 pairs so that the closing "more" line appears, and an
    // image, whose colours have shares.
    for (const std::vector<std::string> &input : {std::vector<std::string>{"--colors", kRedGreen},
                                                  {"--colors", kOkabeIto},
                                                  {"--colors", kWorse},
                                                  {"--colors", kMany},
                                                  {dir.path("chart.png")}}) {
        SCOPED_TRACE(input.back());
        std::vector<std::string> args = input;
        args.insert(args.begin(), "score");
        const Outcome table = run_in_process(args);
        EXPECT_EQ(table.status, 0);
        EXPECT_EQ(table.err, "");
        // The input is scored a second time with --json, and the table is held against that
        // document. The figures themselves are tested elsewhere; this test is about the two forms
        // agreeing.
        expect_table_matches_json(table.out, score_json(input));
    }
}

// Red covers half the image and purple an eighth, yet the result must equal that of the plain
// list: shares do not weight the gains or the costs.
TEST(Score, AnImagesColoursCountOnceEachAsListedColoursDo) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("chart.png"),
                                   blocks({{255, 0, 0}, {0, 100, 0}, {0, 0, 255}, {128, 0, 128}}, {4, 2, 1, 1}, 3)));
    const Outcome image = run_in_process({"score", "--json", dir.path("chart.png")});
    // The texts are compared from the first "viewers" on, which is the one inside the first
    // filter. The comparison thus takes in the costs and merged counts of the later filters, the
    // reference, the adaptation and the pairs, and leaves out the input's name and the shares,
    // which do differ.
    const Outcome listed = run_in_process({"score", "--json", "--colors", kWorse});
    EXPECT_EQ(json_of(image)["input"].string, dir.path("chart.png"));
    // The documents from the viewers on.
    EXPECT_EQ(image.out.substr(image.out.find("\"viewers\"")), listed.out.substr(listed.out.find("\"viewers\"")));
}

// The chart in other colour types, bit depths and layouts: the same
// colours in the same shares score the same.
TEST(Score, ImagesOfEveryKindScoreAsTheirColours) {
    const std::vector<std::array<uint16_t, 3>> colors = {{255, 0, 0}, {0, 100, 0}, {0, 0, 255}, {128, 0, 128}};
    const std::vector<uint32_t> rows = {4, 2, 1, 1};
    const fixture::Image rgb = blocks(colors, rows, 3);
    std::vector<std::pair<std::string, fixture::Image>> kinds;

    // Multiplying by 257 repeats the byte in both halves of a 16-bit sample and so keeps the
    // fraction of full scale: 255 becomes 65535 and 100 becomes 25700, which is 100/255 of 65535.
    fixture::Image deep = rgb;
    deep.bit_depth = 16;
    std::ranges::transform(deep.samples, deep.samples.begin(),
                           [](uint16_t sample) { return static_cast<uint16_t>(sample * 257); });
    kinds.emplace_back("rgb16", deep);

    // The samples stay in plain row order and just the flag changes, so the decoded picture has to
    // be the same as the one stored without interlacing.
    fixture::Image interlaced = rgb;
    interlaced.interlaced = true;
    kinds.emplace_back("rgb8 interlaced", interlaced);

    // Palette indices of 4 bits, and an unused transparent entry.
    fixture::Image palette;
    palette.width = rgb.width;
    palette.height = rgb.height;
    palette.color_type = fixture::kPalette;
    palette.bit_depth = 4;
    // Five entries of three bytes, the first four in the order of colors, so that an index into
    // one is an index into the other. The fifth, yellow, is given alpha 0 below and no pixel
    // refers to it; it must not turn up as a colour of the image.
    palette.palette = {255, 0, 0, 0, 100, 0, 0, 0, 255, 128, 0, 128, 255, 255, 0};
    palette.palette_alpha = {255, 255, 255, 255, 0};
    // Turns each RGB triple into its palette index. The four colours differ from one another, so a
    // pixel matches one of them and adds exactly one sample, which keeps the number of samples at
    // width times height.
    for (size_t i = 0; i < rgb.samples.size(); i += 3) {
        for (size_t c = 0; c < colors.size(); ++c) {
            if (std::equal(colors[c].begin(), colors[c].end(), rgb.samples.begin() + static_cast<long>(i))) {
                palette.samples.push_back(static_cast<uint16_t>(c));
            }
        }
    }
    kinds.emplace_back("palette4", palette);

    // Extra rows of transparent yellow, which count for nothing.
    fixture::Image rgba = blocks({{255, 0, 0}, {0, 100, 0}, {0, 0, 255}, {128, 0, 128}, {255, 255, 0}}, {4, 2, 1, 1, 3}, 3);
    rgba.color_type = fixture::kRgba;
    std::vector<uint16_t> with_alpha;
    for (size_t i = 0; i < rgba.samples.size(); i += 3) {
        with_alpha.insert(with_alpha.end(), rgba.samples.begin() + static_cast<long>(i),
                          rgba.samples.begin() + static_cast<long>(i) + 3);
        // i / 3 is the number of the pixel. The first 8 rows of 3 pixels, numbers 0 to 23, are
        // opaque, and the 9 pixels of yellow after them are transparent. If those counted, red's
        // share would be 12/33 and not 12/24.
        with_alpha.push_back(i / 3 < size_t{8} * 3 ? 255 : 0);
    }
    rgba.samples = with_alpha;
    kinds.emplace_back("rgba8 with transparent pixels", rgba);

    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("rgb.png"), rgb));
    const Outcome reference = run_in_process({"score", "--json", dir.path("rgb.png")});
    // Makes sure there is something to compare: two documents without a pair could agree although
    // the colours were read wrongly.
    ASSERT_EQ(json_of(reference)["viewers"]["protan"]["pairs"].items.size(), 1U);
    for (const auto &[name, image] : kinds) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fixture::write_png(dir.path("kind.png"), image));
        // From "model" on the documents include the colours and their shares, so the text
        // comparison below demands the same colours in the same proportions, not just the same
        // pairs. The file name comes earlier in the document and is left out.
        const Outcome run = run_in_process({"score", "--json", dir.path("kind.png")});
        EXPECT_EQ(run.status, 0) << run.err;
        // The documents but for their first member, the input.
        EXPECT_EQ(run.out.substr(run.out.find("\"model\"")), reference.out.substr(reference.out.find("\"model\"")));
    }
}

// Uses one pair whose green is the known dark green only after conversion. The same two rows are
// written once as RGB samples and once as palette entries, since a file's colours can be stored
// either way.
TEST(Score, ColoursThatSayTheyAreNotSrgbAreConvertedFirst) {
    const TempDir dir;
    // Linear samples (gAMA 1.0): 32 is the dark green #006400 in sRGB.
    const fixture::Chunk gamma{"gAMA", std::string("\x00\x01\x86\xa0", 4), fixture::Place::before_palette};
    fixture::Image linear = blocks({{255, 0, 0}, {0, 32, 0}}, {1, 1}, 2);
    // The chunk's data above is built with an explicit length because it begins with a zero byte,
    // at which a plain C string would end.
    linear.chunks.push_back(gamma);
    // The same as a palette image, whose palette is converted.
    fixture::Image palette;
    palette.width = 2;
    palette.height = 2;
    palette.color_type = fixture::kPalette;
    palette.palette = {255, 0, 0, 0, 32, 0};
    // Two pixels of entry 0 and then two of entry 1: the same two rows of red and green as in the
    // RGB image.
    palette.samples = {0, 0, 1, 1};
    palette.chunks.push_back(gamma);
    for (const fixture::Image *image : {&linear, &palette}) {
        ASSERT_TRUE(fixture::write_png(dir.path("linear.png"), *image));
        const JsonValue document = score_json({dir.path("linear.png")});
        const JsonValue &pairs = document["viewers"]["protan"]["pairs"];
        ASSERT_EQ(pairs.items.size(), 1U);
        // Equal shares come in the order of their bins, green's first.
        EXPECT_EQ(pairs[0]["b"].string, "#ff0000");
        const std::string green = pairs[0]["a"].string;
        // Cuts the two green digits out of "#rrggbb" and leaves red and blue, which must both be
        // 00. The green digits are tested on the next line with some room.
        EXPECT_EQ(green.substr(0, 3) + green.substr(5), "#0000") << green;
        // A linear 32/255 is about 0.125, which the sRGB curve takes to about 0.389, or 99.3 of
        // 255. So 99 and 100 are both fair results, hence the tolerance of 1. Left unconverted the
        // value would be 32.
        EXPECT_NEAR(static_cast<double>(strtol(green.substr(3, 2).c_str(), nullptr, 16)), 100, 1) << green;
    }

    // A profile that cannot be read makes the colours unknown.
    fixture::Image damaged = blocks({{255, 0, 0}}, {1}, 1);
    // The length 13 keeps the two zero bytes in the data: 3 for the name, 1 that ends it, 1 for
    // the compression method, and 8 that are not a zlib stream.
    damaged.chunks.push_back({"iCCP", std::string("icc\0\0not zlib", 13), fixture::Place::before_palette});
    ASSERT_TRUE(fixture::write_png(dir.path("damaged.png"), damaged));
    // Colours of unknown meaning are not scored as if they were sRGB: the run fails with status 1,
    // prints no result and names the file in its message.
    const Outcome run = run_in_process({"score", dir.path("damaged.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("tintwarden: " + dir.path("damaged.png") + ": ", 0), 0U) << run.err;
}

TEST(Score, ModelAndSeverityChangeWhatIsConfused) {
    // At severity 0 every viewer sees as normal vision does.
    const JsonValue normal = score_json({"--colors", kRedGreen, "--severity", "0"});
    EXPECT_TRUE(normal["viewers"]["protan"]["pairs"].items.empty());
    EXPECT_EQ(normal["severity"].number, 0.0);
    const JsonValue brettel = score_json({"--colors", kRedGreen, "--model", "brettel"});
    const JsonValue machado = score_json({"--colors", kRedGreen});
    // Compares the simulated differences and not the bands, because two models can put a pair in
    // the same band with different figures.
    EXPECT_NE(brettel["viewers"]["protan"]["pairs"][0]["simulated"].number,
              machado["viewers"]["protan"]["pairs"][0]["simulated"].number);
    // A pair is confused below --confused: just above its simulated
    // difference it is, just below it is not.
    const double simulated = machado["viewers"]["protan"]["pairs"][0]["simulated"].number;
    // Writes a threshold with two decimals, which moves it by at most 0.005. The steps of 0.01
    // used below are larger than that, so the threshold stays on the intended side: for a
    // difference of 3.456, plus 0.01 gives "3.47" and minus 0.01 gives "3.45".
    const auto at = [](double value) {
        std::array<char, 32> text{};
        (void)snprintf(text.data(), text.size(), "%.2f", value);
        return std::string(text.data());
    };
    EXPECT_EQ(score_json({"--colors", kRedGreen, "--confused", at(simulated + 0.01)})["viewers"]["protan"]["pairs"][0]
                  ["band"].string,
              "confused");
    // Weak from --confused on and below --weak, clear from --weak on.
    EXPECT_EQ(score_json({"--colors", kRedGreen, "--confused", at(simulated - 0.01)})["viewers"]["protan"]["pairs"][0]
                  ["band"].string,
              "weak");
    // Both thresholds now lie below the pair's difference, so it is clear and no longer listed.
    // They are kept 0.01 apart with --confused the lower, since a --confused above --weak is
    // refused with status 2.
    EXPECT_TRUE(score_json({"--colors", kRedGreen, "--confused", at(simulated - 0.02), "--weak", at(simulated - 0.01)})
                    ["viewers"]["protan"]["pairs"]
                        .items.empty());
}

TEST(Score, NamesAreEscapedIntoValidJson) {
    const TempDir dir;
    // Holds characters that JSON requires to be escaped, a quote, a backslash and a tab, and the
    // byte 0xff, which cannot occur in UTF-8.
    const std::string name = dir.path("a \"quoted\"\\ name\t\xff.png");
    ASSERT_TRUE(fixture::write_png(name, blocks({{255, 0, 0}, {0, 100, 0}}, {1, 1}, 1)));
    const JsonValue document = score_json({name});
    // The first three come back as they were. The byte 0xff has no valid form in JSON text, so it
    // is replaced by U+FFFD, the bytes EF BF BD, while the file itself is still opened under its
    // real name.
    EXPECT_EQ(document["input"].string, dir.path("a \"quoted\"\\ name\t\xEF\xBF\xBD.png"));
}

TEST(ColorsFile, ReadsAnyNumberOfColoursALine) {
    const TempDir dir;
    // Mixes the ways to write and separate colours: spaces inside rgb() that must not split it, an
    // empty line, bare numbers with commas, and a comma followed by blanks.
    fixture::write_file(dir.path("palette.txt"), "#ff0000 rgb(0, 100, 0)\n\n0,0,255,  #800080\n");
    const JsonValue from_file = score_json({"--colors-file", dir.path("palette.txt")});
    EXPECT_EQ(from_file["input"].string, dir.path("palette.txt"));
    const JsonValue listed = score_json({"--colors", kWorse});
    // The last line has no newline at its end and must still be read.
    const JsonValue from_stdin = score_json({"--colors-file", "-"}, "#ff0000,#006400\n#0000ff\n#800080");
    EXPECT_EQ(from_stdin["input"].string, "-");
    // The same four by their CSS names.
    const JsonValue named = score_json({"--colors", "Red,darkgreen BLUE purple"});
    // The inputs have different names and cannot match as whole documents, so the gains and costs
    // are compared for each filter. An equal result shows that the same colours were read.
    for (const JsonValue *document : {&from_file, &from_stdin, &named}) {
        for (size_t f = 0; f < kFilterNames.size(); ++f) {
            EXPECT_EQ((*document)["filters"][f]["viewers"]["protan"]["gain"].number, listed["filters"][f]["viewers"]["protan"]["gain"].number);
            EXPECT_EQ((*document)["filters"][f]["cost"].number, listed["filters"][f]["cost"].number);
        }
    }
}

// One row of the table of failures. The rows are built before a test has made its folder, so paths
// carry the marker DIR, which with_dir replaces when the test runs.
struct FailureCase {
    // Becomes the end of the test's name, for which googletest accepts letters, digits and
    // underscores but no spaces or dashes.
    std::string name;
    std::vector<std::string> args;  // DIR stands for the test's folder
    std::string input;
    std::string message;  // after "tintwarden: "; DIR as above
};

// googletest finds this by its name and argument type and prints a case by its name; without it,
// it would print the bytes of the struct.
void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

class InputFailures : public ::testing::TestWithParam<FailureCase> {};

// Used for the arguments and for the expected message alike, so both name the same folder.
std::string with_dir(std::string text, const TempDir &dir) {
    for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
        text.replace(at, 3, dir.root());
    }
    return text;
}

// Each failure is tried with the three commands that read an input and has to give the same
// message for each. Messages are compared whole, including the newline that ends them.
TEST_P(InputFailures, ExitOneWithAMessageAndNoOutput) {
    const TempDir dir;
    fixture::write_file(dir.path("notes.txt"), "not a PNG");
    fixture::write_file(dir.path("bad.txt"), "#ff0000\n#006400 tealish\n");
    fixture::write_file(dir.path("deep.txt"), "65535,0,0 #000000\n");
    fixture::write_file(dir.path("empty.txt"), "\n \n");
    std::string many;
    // Gives 1025 different colours, one more than can be scored, by counting in red and green: 255
    // gives "0,255,0", 256 gives "1,0,0" and the last, 1024, gives "4,0,0". They have to differ,
    // as the limit is on distinct colours.
    for (int i = 0; i < 1025; ++i) {
        many += std::to_string(i / 256) + "," + std::to_string(i % 256) + ",0\n";
    }
    fixture::write_file(dir.path("many.txt"), many);
    const FailureCase &row = GetParam();
    for (const std::string command : {"score", "check", "report"}) {
        std::vector<std::string> args = {command};
        std::ranges::transform(row.args, std::back_inserter(args), [&dir](const std::string &arg) { return with_dir(arg, dir); });
        // report is given a file to write to, in the same folder as the inputs, so that the
        // listing below can show whether it was made.
        if (command == "report") {
            args.insert(args.end(), {"-o", dir.path("page.html")});
        }
        const Outcome run = run_in_process(args, row.input);
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_EQ(run.err, "tintwarden: " + with_dir(row.message, dir) + "\n") << command;
    }
    // The folder may hold just the inputs written above. A page.html here would mean that report
    // had left a file behind although it failed.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.txt", "deep.txt", "empty.txt", "many.txt", "notes.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputFailures,
    ::testing::Values(FailureCase{"missing", {"DIR/missing.png"}, "", "DIR/missing.png: No such file or directory"},
                      FailureCase{"not_png", {"DIR/notes.txt"}, "", "DIR/notes.txt: a text file; tintwarden reads PNG, JPEG and WebP files"},
                      FailureCase{"empty_stdin", {"-"}, "", "standard input: empty file"},
                      FailureCase{"bad_word", {"--colors-file", "DIR/bad.txt"}, "",
                                  "DIR/bad.txt: line 2: 'tealish' is not a colour"},
                      FailureCase{"too_deep", {"--colors-file", "DIR/deep.txt"}, "",
                                  "DIR/deep.txt: line 1: '65535,0,0' has a channel above 255"},
                      FailureCase{"no_colours", {"--colors-file", "DIR/empty.txt"}, "", "DIR/empty.txt: no colours given"},
                      FailureCase{"too_many", {"--colors-file", "DIR/many.txt"}, "",
                                  "DIR/many.txt: 1025 distinct colours are more than the 1024 that can be scored"},
                      FailureCase{"stdin_bad_word", {"--colors-file", "-"}, "#fff\nrgb(1,2)\n",
                                  "standard input: line 2: 'rgb(1,2)' is not a colour"}),
    [](const auto &test) { return test.param.name; });

// Status colours: red and green, far apart in normal vision, that a deutan
// viewer tells apart only with effort.
const std::string kTailwindStatus = "#ef4444,#22c55e";
// Red and green stand first and last, with amber between them, because the test takes the expected
// pair from the first and the last seven characters of the list.
const std::string kTrafficLight = "#ff0000,#ffbf00,#00c000";

// The same findings get two answers: status 0 by default, where weak pairs do not fail, and status
// 3 once weak is named as the level to fail on.
TEST(Check, StatusPalettesAreWeakForDeutanViewersAndFailOnlyWithFailOnWeak) {
    for (const std::string &palette : {kTailwindStatus, kTrafficLight}) {
        SCOPED_TRACE(palette);
        const JsonValue document = score_json({"--colors", palette});
        const JsonValue &deutan = document["viewers"]["deutan"];
        EXPECT_EQ(deutan["confused_pairs"].number, 0);
        EXPECT_EQ(deutan["weak_pairs"].number, 1);
        // There is exactly one weak pair and none confused, so the first entry is the one meant.
        const JsonValue &pair = deutan["pairs"][0];
        EXPECT_EQ(pair["band"].string, "weak");
        // The red and the green.
        EXPECT_EQ(pair["a"].string, palette.substr(0, 7));
        EXPECT_EQ(pair["b"].string, palette.substr(palette.size() - 7));
        EXPECT_GT(pair["normal"].number, 70);
        // From 5 up to but not including 10: the simulated difference is past confused and not yet
        // clear, although in normal vision the two are more than 70 apart.
        EXPECT_GE(pair["simulated"].number, 5);
        EXPECT_LT(pair["simulated"].number, 10);

        const Outcome plain = run_in_process({"check", "--colors", palette});
        EXPECT_EQ(plain.status, 0);
        EXPECT_NE(plain.out.find("deutan: 1 weak pair\n"), std::string::npos) << plain.out;
        const Outcome strict = run_in_process({"check", "--fail-on", "weak", "--colors", palette});
        EXPECT_EQ(strict.status, 3);
        // --fail-on changes the status alone; what is printed about the pairs must stay the same.
        EXPECT_EQ(strict.out, plain.out);
    }
}

TEST(Check, ExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The rows show four answers: 0 when nothing reaches the level to fail on, 3 when something
    // does, 2 for arguments that are refused and 1 for an input that cannot be read. Each row runs
    // by itself, so they can be put in any order.
    const std::vector<Case> cases = {
        {{"--colors", kRedGreen}, 3},                               // confused
        {{"--colors", kRedGreen, "--fail-on", "weak"}, 3},          // confused is worse than weak
        {{"--colors", kRedGreen, "--fail-on", "confused"}, 3},
        {{"--colors", kRedGreen, "--severity", "0"}, 0},            // normal vision
        {{"--colors", kTailwindStatus}, 0},                         // weak only
        {{"--colors", kTailwindStatus, "--fail-on", "weak"}, 3},
        {{"--colors", kTailwindStatus, "--weak", "7", "--fail-on", "weak"}, 0},  // now clear
        {{"--colors", kOkabeIto, "--fail-on", "weak"}, 0},          // nothing confused or weak
        {{"--colors", "#123456"}, 0},                               // no pair at all
        {{"--colors", "#12345"}, 2},
        {{"--colors", kRedGreen, "--fail-on", "clear"}, 2},
        {{"--colors", kRedGreen, "--confused", "12"}, 2},           // above --weak
        {{"--colors", kRedGreen, "--min-share", "101%"}, 2},
        {{"--colors", kRedGreen, "--min-gain", "1.5"}, 2},
        {{}, 2},                                                    // check needs an input
        {{"DIR/missing.png"}, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"check"};
        std::ranges::transform(c.args, std::back_inserter(args), [](const std::string &arg) {
            // No folder is made for this test, so the marked argument is replaced as a whole by a
            // path that does not exist.
            return arg == "DIR/missing.png" ? std::string("/nonexistent/missing.png") : arg;
        });
        std::string shown;
        for (const std::string &arg : args) {
            shown += " " + arg;
        }
        const Outcome run = run_in_process(args);
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        // Both 0 and 3 are answers about the palette, so the findings are on standard output and
        // standard error is empty. With 1 and 2 there is no answer, and nothing may be printed
        // that could be taken for one.
        if (c.status == 0 || c.status == 3) {
            EXPECT_EQ(run.err, "") << shown;
            // The first line is about protan viewers even when there is no pair, as with the
            // single colour #123456.
            EXPECT_EQ(lines_of(run.out).front().rfind("protan: ", 0), 0U) << shown;
        } else {
            EXPECT_EQ(run.out, "") << shown;
        }
    }
    EXPECT_EQ(run_in_process({"check", "--colors", kOkabeIto}).out,
              "protan: nothing confused or weak\ndeutan: nothing confused or weak\ntritan: nothing confused or weak\n");
    // --fail-on is check's alone.
    EXPECT_EQ(run_in_process({"score", "--colors", kRedGreen, "--fail-on", "weak"}).status, 2);
}

// The built-in sample, scored without an input, has something confused for
// every red-green viewer and weak for tritan viewers, and no filter that
// helps without making another pair worse.
TEST(Score, TheSamplesRecommendations) {
    // score falls back to the sample when it gets no input, unlike check, which refuses to run
    // without one.
    const JsonValue document = score_json({});
    EXPECT_EQ(document["input"].string, "sample");
    EXPECT_GT(document["colors"].items.size(), 20U);
    for (const JsonValue &color : document["colors"].items) {
        // A fraction, so 0.002 is 0.2% of the sample; colours with a smaller share are not in the
        // list.
        EXPECT_GE(color["share"].number, 0.002);
    }
    // Three viewers but two different reasons: either no filter helps at all, or some do and each
    // of those makes another pair worse.
    const std::map<std::string, std::string> reasons = {
        {"protan", "no filter helps"},
        {"deutan", "every filter that helps makes another pair worse"},
        {"tritan", "every filter that helps makes another pair worse"},
    };
    for (const auto &[viewer, reason] : reasons) {
        const JsonValue &recommendation = document["viewers"][viewer]["recommendation"];
        EXPECT_EQ(recommendation["filter"].kind, JsonValue::Kind::null) << viewer;
        EXPECT_EQ(recommendation["reason"].string, reason) << viewer;
    }
    EXPECT_GT(document["viewers"]["deutan"]["confused_pairs"].number, 0);
    EXPECT_EQ(document["viewers"]["tritan"]["confused_pairs"].number, 0);
    EXPECT_GT(document["viewers"]["tritan"]["weak_pairs"].number, 0);
}

// Where a filter is recommended, it meets every rule the manual gives.
TEST(Score, ARecommendedFilterMergesNothingWorsensNothingAndHoldsAtSeverityPointSix) {
    const std::string kTab10 = "#1f77b4,#ff7f0e,#2ca02c,#d62728,#9467bd,#8c564b,#e377c2,#7f7f7f,#bcbd22,#17becf";
    // Counts the recommendations that were tested. The loop skips viewers without one, so without
    // the minimum of 3 at the end the test could pass while testing nothing.
    size_t recommended = 0;
    for (const std::string &palette : {kRedGreen, kWorse, kMany, kTab10, kTailwindStatus, kTrafficLight}) {
        const JsonValue document = score_json({"--colors", palette});
        for (const std::string &viewer : kViewers) {
            const JsonValue &recommendation = document["viewers"][viewer]["recommendation"];
            if (recommendation["filter"].kind == JsonValue::Kind::null) {
                continue;
            }
            ++recommended;
            std::string trace = palette;
            trace += " for ";
            trace += viewer;
            SCOPED_TRACE(trace);
            const JsonValue &filter = filter_named(document, recommendation["filter"].string);
            const JsonValue &scored = filter["viewers"][viewer];
            // These are the default limits, as the run above sets none: no colours merged, no pair
            // made worse for this viewer, a gain of at least 0.5 and a cost of at most 15.
            EXPECT_EQ(filter["merged"].number, 0);
            EXPECT_EQ(scored["worsened"].number, 0);
            EXPECT_GE(scored["gain"].number, 0.5);
            EXPECT_LE(filter["cost"].number, 15);
            // The gain at the milder severity can be null although the one at full severity is a
            // number; there is then nothing to hold against the limit.
            if (scored["anomalous_gain"].kind != JsonValue::Kind::null) {
                EXPECT_GE(scored["anomalous_gain"].number, 0.5);
            }
            EXPECT_EQ(recommendation["reason"].string.rfind("resolves ", 0), 0U);
        }
    }
    EXPECT_GE(recommended, 3U);
}

// The adaptation beats every filter only where one passes the rules and
// costs less at no less gain: red and green for deutan viewers, where
// saturate-green also resolves the pair at a cost of 6.97.
TEST(Score, TheAdaptationIsRecommendedWhenItBeatsEveryFilter) {
    const JsonValue document = score_json({"--colors", "#ef4444,#22c55e"});
    const JsonValue &deutan = document["adaptation"]["viewers"]["deutan"];
    // The filter recommended for the viewer is still reported when the adaptation beats it, so
    // that a reader who can use only filters has an answer. The table is where one of the two is
    // chosen.
    EXPECT_EQ(document["viewers"]["deutan"]["recommendation"]["filter"].string, "saturate-green");
    EXPECT_TRUE(deutan["recommended"].boolean);
    EXPECT_EQ(deutan["merged"].number, 0);
    EXPECT_EQ(deutan["worsened"].number, 0);
    // To beat the filter the adaptation has to gain no less and cost strictly less; either
    // condition failing would leave the filter as the recommendation.
    EXPECT_GE(deutan["gain"].number, filter_named(document, "saturate-green")["viewers"]["deutan"]["gain"].number);
    EXPECT_LT(deutan["cost"].number, filter_named(document, "saturate-green")["cost"].number);
    EXPECT_FALSE(document["adaptation"]["viewers"]["protan"]["recommended"].boolean);
    EXPECT_EQ(document["adaptation"]["viewers"]["protan"]["reason"].string, "nothing is confused or weak");
    // A maximum cost below the adaptation's leaves it out, with the reason.
    const JsonValue strict = score_json({"--colors", "#ef4444,#22c55e", "--max-cost", "1"});
    EXPECT_FALSE(strict["adaptation"]["viewers"]["deutan"]["recommended"].boolean);
    EXPECT_NE(strict["adaptation"]["viewers"]["deutan"]["reason"].string.find("more than the 1 allowed"), std::string::npos)
        << strict["adaptation"]["viewers"]["deutan"]["reason"].string;
}

// Seven characters and the terminating zero fill the eight bytes. Digits are lower case and padded
// to two, as the commands print colours: a channel of 5 gives "05".
std::string hex(tintwarden::sim::Rgb8 color) {
    std::array<char, 8> text{};
    (void)snprintf(text.data(), text.size(), "#%02x%02x%02x", color.r, color.g, color.b);
    return text.data();
}

// After the pairs, the palette adapted for all three viewers at once.
TEST(Check, FixPrintsThePaletteAdaptedForEveryViewer) {
    // The two colours of the command line below as numbers, so that the library is called directly
    // with the same palette and its result can be compared with what the command prints.
    const std::vector<tintwarden::sim::Rgb8> before = {{0xef, 0x44, 0x44}, {0x22, 0xc5, 0x5e}};
    const tintwarden::sim::Adaptation adaptation =
        tintwarden::sim::adapt(before, tintwarden::sim::kViewers, tintwarden::sim::AdaptSettings{});
    const Outcome plain = run_in_process({"check", "--colors", "#ef4444,#22c55e"});
    const Outcome fixed = run_in_process({"check", "--colors", "#ef4444,#22c55e", "--fix"});
    // --fix adds to the output and leaves the status as it was, and the text printed without it
    // must come first and unchanged.
    EXPECT_EQ(fixed.status, plain.status);
    ASSERT_EQ(fixed.out.rfind(plain.out, 0), 0U) << fixed.out;
    // The list of adapted colours must be the same text that the adapt command prints for "all".
    // After it comes one more line with the new colours joined by a comma, the form that --colors
    // reads.
    const std::string listed = run_in_process({"adapt", "all", "--colors", "#ef4444,#22c55e"}).out;
    EXPECT_EQ(fixed.out.substr(plain.out.size()), "\nadapted for protan, deutan and tritan viewers at once:\n" + listed +
                                                      hex(adaptation.colors[0]) + "," + hex(adaptation.colors[1]) + "\n");
}

TEST(Check, ListsEveryPairWhereTheTableStopsAtTwenty) {
    const JsonValue document = score_json({"--colors", kMany});
    const std::vector<JsonValue> &pairs = document["viewers"]["protan"]["pairs"].items;
    // With 20 pairs or fewer, check and the table would print the same number, and the test could
    // not tell them apart.
    ASSERT_GT(pairs.size(), 20U);
    const Outcome run = run_in_process({"check", "--colors", kMany});
    EXPECT_EQ(run.status, 3);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GT(lines.size(), pairs.size() + 1);
    EXPECT_EQ(lines[0].rfind("protan: ", 0), 0U);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const std::vector<std::string> words = words_of(lines[i + 2]);
        EXPECT_EQ(words[0] + " " + words[1], pairs[i]["a"].string + " " + pairs[i]["b"].string);
    }
    EXPECT_EQ(lines[pairs.size() + 2].rfind("deutan: ", 0), 0U);
}

// The palette has a confused pair, for which check would exit 3. As the findings could not be
// written, the status has to be 1, so that a caller does not rely on an answer that was lost.
TEST(Check, AnOutputFailureOutranksTheAnswer) {
    BinaryOptions options;
    // On Linux each write to this device fails for lack of space. The program is run as a binary
    // so that its real standard output can be pointed there.
    options.stdout_path = "/dev/full";
    const Outcome run = run_binary({"check", "--colors", kRedGreen}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tintwarden: standard output: No space left on device\n");
}

}  // namespace
