// The report page as text: what it shows of a hand-made score, how it
// escapes names, encodes pictures and marks recommendations.  How it looks
// and behaves in a browser is for tests/browser/check_report.mjs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "report/report_page.h"

namespace {

using tintwarden::cli::render_report;
using tintwarden::cli::ReportData;
using tintwarden::cli::ReportRow;
using tintwarden::sim::Rgb8;

// The position of a name here is its filter's code in these tests: example() gives the row for
// position f the code f, and the tests write plain numbers, such as 4 for desaturate-red and 8 for
// hue-shift-negative, the last valid one. Reordering the list would break those numbers.
const std::vector<std::string> kFilters = {"none",           "saturate-red",       "saturate-green",
                                           "saturate-blue",  "desaturate-red",     "desaturate-green",
                                           "desaturate-blue", "hue-shift-positive", "hue-shift-negative"};

// A gain is a fraction, so 0.5 is shown as +50.0%; an empty gain means there was nothing to
// improve and is shown as a dash.
tintwarden::sim::FilterScore scored(std::optional<double> gain, double cost, size_t merged) {
    tintwarden::sim::FilterScore score;
    score.gain = gain;
    score.cost = cost;
    score.merged = merged;
    return score;
}

// A confused pair that the filters resolved_by make clear, and the
// daltonization too when by_daltonization.
tintwarden::sim::WeakPair confused_pair(size_t first, Rgb8 first_color, Rgb8 second_color, double normal,
                                        double simulated, std::vector<size_t> resolved_by, bool by_daltonization) {
    // The two indices are neighbours by construction, and the colours are passed separately, so a
    // test can choose colours without filling in a palette to match.
    tintwarden::sim::WeakPair pair;
    pair.first = first;
    pair.second = first + 1;
    pair.first_color = first_color;
    pair.second_color = second_color;
    pair.normal_delta_e = normal;
    pair.simulated_delta_e = simulated;
    pair.band = tintwarden::sim::Band::confused;
    pair.resolved_by = std::move(resolved_by);
    // The band alone decides here whether daltonization counts as making the pair clear; the other
    // values after daltonization keep their defaults.
    pair.after_daltonization.band = by_daltonization ? tintwarden::sim::Band::clear : tintwarden::sim::Band::confused;
    return pair;
}

// A colour list of two colours: every viewer confuses them, every filter
// scores the same but for the gains given.
ReportData example() {
    ReportData data;
    // Filled by position: after the image flag come width and height, which stay 0 for a list,
    // then the number of colours, which the page shows as "2 colours".
    data.input = {"list.txt", false, 0, 0, 2, "machado", 1.0, 10.0, 5.0};
    data.filter_names = kFilters;
    data.score.distinct_pairs = 1;
    for (size_t v = 0; v < 3; ++v) {
        tintwarden::sim::ViewerScore &viewer = data.score.viewers[v];
        viewer.viewer = static_cast<tintwarden::sim::Viewer>(v);
        viewer.before = 1;
        // One score for each name, with position 0 standing for no filter, so that a filter's code
        // indexes this vector and kFilters alike.
        viewer.filters.assign(kFilters.size(), scored(0.0, 0, 0));
        // The values differ by viewer, costs 3, 4 and 5 and merged pairs 0, 1 and 2, so that a
        // page mixing up the viewers would not pass the check of the reference row.
        viewer.daltonization = scored(0.5, 3.0 + static_cast<double>(v), v);
    }
    // In hexadecimal these are #ff0000 and #008000, the titles the picture test looks for.
    const std::vector<Rgb8> colours = {{255, 0, 0}, {0, 128, 0}};
    ReportRow original;
    original.name = "original";
    for (auto &picture : original.pictures) {
        picture.swatches = colours;
    }
    data.rows.push_back(original);
    // Starts at 1 because the original's row already stands for no filter. Row i therefore shows
    // filter i for 1 to 8, and row 9 is daltonization; tests that write to data.rows[3] rely on
    // this.
    for (size_t f = 1; f < kFilters.size(); ++f) {
        ReportRow row = original;
        row.name = kFilters[f];
        row.code = static_cast<uint32_t>(f);
        data.rows.push_back(row);
    }
    ReportRow reference = original;
    reference.name = "daltonization";
    reference.reference = true;
    data.rows.push_back(reference);
    return data;
}

// The text from the first from to the next to after it, or "" without one.
std::string between(const std::string &page, std::string_view from, std::string_view to, size_t start = 0) {
    const size_t begin = page.find(from, start);
    if (begin == std::string::npos) {
        return "";
    }
    // The search for the end starts behind the opening marker, so an end marker that overlaps it
    // is not taken.
    const size_t end = page.find(to, begin + from.size());
    // The result includes both markers. If the end marker is not found, the result runs to the end
    // of the text, so a later part of the page may then be in it.
    return page.substr(begin, end == std::string::npos ? std::string::npos : end + to.size() - begin);
}

// Like grid(), this keeps a search inside one table: both tables have rows with the same data-row
// names, so a search of the whole page could match in the wrong one.
std::string score_table(const std::string &page) { return between(page, "<table class=\"scores\">", "</table>"); }
std::string grid(const std::string &page) { return between(page, "<table class=\"grid\">", "</table>"); }

// The name must be given as the page writes it, already escaped. The quotes on both sides make the
// match exact: asking for saturate-red does not find desaturate-red. A row with another attribute
// ahead of data-row, such as the reference in the score table, is not found this way.
std::string table_row(const std::string &table, const std::string &name) {
    return between(table, "<tr data-row=\"" + name + "\"", "</tr>");
}

// Counts without overlap, since each search resumes behind the last match. The part must not be
// empty, or the search would stay in place and the loop would not end.
size_t occurrences(const std::string &text, std::string_view part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// Checks the page independently of the code that wrote it. Beyond the pattern of lead and
// continuation bytes, it refuses overlong forms, surrogates and values above U+10FFFF; an empty
// text is valid.
bool valid_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length. 0x80 to 0xC1 and 0xF5 to 0xFF get 0 and are refused:
        // they are continuation bytes, could only start an overlong form, or lie beyond the last
        // code point.
        size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        // Four lead bytes allow a narrower range for the second byte: 0xE0 and 0xF0 would
        // otherwise admit overlong forms, 0xED surrogates, and 0xF4 values above U+10FFFF. Reading
        // text[i + 1] is in bounds because the length was checked just before; for a single byte,
        // 0x80 is a filler that no condition below looks at.
        const auto second = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0x80);
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F)) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Puts each name in three places, the input, a row and a filter, and renders the page a second
// time with a harmless name. Comparing the two pages shows whether a name brought in markup,
// without needing to know how many tags a page has.
TEST(ReportHtml, EscapesNamesEverywhereAndKeepsThePageUtf8) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // Each byte that is not part of a valid sequence becomes one U+FFFD (EF BF BD): the stray byte
    // gives one, the overlong slash two, the surrogate three and the cut sequence two. A valid but
    // disallowed control gives one for the whole character, so C2 85 becomes a single U+FFFD. The
    // literals are split before "del" and "c1" because d and c are hexadecimal digits and would be
    // read as part of the escape in front of them.
    const std::vector<Case> cases = {
        {"a<b>&\"c\"'d'.png", "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;.png"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA8.png", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA8.png"},
        // A stray byte, an overlong slash, a surrogate, a cut sequence.
        {"x\xFFy\xC0\xAFz\xED\xA0\x80w\xE2\x82", "x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDw\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Controls HTML does not allow in text, C0 and C1.
        {std::string("bell\x07nul", 8) + std::string(1, '\0') + "del\x7F" + "c1\xC2\x85.png",
         "bell\xEF\xBF\xBDnul\xEF\xBF\xBD" "del\xEF\xBF\xBD" "c1\xEF\xBF\xBD.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        ReportData data = example();
        data.input.name = c.name;
        data.rows[3].name = c.name;  // a row's name, in attributes as well
        // The names of rows and filters are separate fields. The pair added below is resolved by
        // filter 2, which is how this name reaches the "clear after" list.
        data.filter_names[2] = c.name;
        data.score.viewers[0].pairs.push_back(confused_pair(0, {1, 2, 3}, {4, 5, 6}, 20, 2, {2}, false));
        const std::string page = render_report(data);
        EXPECT_TRUE(valid_utf8(page));
        // The name in valid UTF-8 without special characters is shown unchanged, so it has to be
        // on the page; the others must not appear in their raw form.
        if (c.name != c.shown) {
            EXPECT_EQ(page.find(c.name), std::string::npos);
        }
        ReportData plain = data;
        plain.input.name = plain.rows[3].name = plain.filter_names[2] = "name";
        const std::string plain_page = render_report(plain);
        EXPECT_NE(page.find("<title>Filter report: " + c.shown + "</title>"), std::string::npos);
        EXPECT_NE(page.find("<tr data-row=\"" + c.shown + "\""), std::string::npos);
        EXPECT_NE(page.find("aria-label=\"" + c.shown + ", protan\""), std::string::npos);
        EXPECT_NE(page.find("clear after: <span>" + c.shown + "</span>"), std::string::npos);
        // The names add no markup: the page has as many of each character
        // HTML gives meaning to as with a plain name.
        for (const char special : {'<', '>', '"', '\''}) {
            EXPECT_EQ(std::count(page.begin(), page.end(), special),
                      std::count(plain_page.begin(), plain_page.end(), special))
                << special;
        }
    }
}

// The inputs of one to six bytes cover each padding: "f" ends in two equal signs, "fo" in one,
// "foo" in none. FF FE FD splits into the six-bit values 63, 63, 59 and 61, which are "//79". The
// last input has an explicit length because its first byte is zero, which would otherwise end the
// string at once.
TEST(ReportHtml, EmbedsPicturesAsBase64DataUris) {
    // RFC 4648's vectors, and high bytes, which must not sign-extend.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"f", "Zg=="},           {"fo", "Zm8="},        {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},   {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"},
        {std::string("\x00\x80\xFF", 3), "AID/"},
    };
    ReportData data = example();
    data.input.is_image = true;
    for (size_t i = 0; i < cases.size(); ++i) {
        data.rows[i].pictures[1].png = cases[i].first;
    }
    const std::string page = render_report(data);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].second);
        const std::string row = table_row(grid(page), data.rows[i].name);
        EXPECT_NE(row.find(" alt=\"" + data.rows[i].name + ", protan\" src=\"data:image/png;base64," + cases[i].second +
                           "\">"),
                  std::string::npos)
            << row;
        // The other columns are swatches, titled with their colours.
        EXPECT_EQ(occurrences(row, "<img"), 1U);
        // A row has four columns, normal vision and three viewers. With one of them a picture,
        // three remain as swatches, and each shows each colour once.
        EXPECT_EQ(occurrences(row, "title=\"#ff0000\""), 3U);
        EXPECT_EQ(occurrences(row, "title=\"#008000\""), 3U);
    }
}

TEST(ReportHtml, ShowsGainsSignedCostsToOneDecimalAndADashWhenNothingIsConfused) {
    ReportData data = example();
    // A filter's row has a gain cell for each viewer but a single cost cell, so filter 4 gets a
    // different gain for each viewer and the same cost for all: 2/3 is to read +66.7%, -0.12 is to
    // read 12.0% with a minus sign, and an empty gain a dash.
    data.score.viewers[0].filters[4] = scored(2.0 / 3.0, 12.34, 0);
    data.score.viewers[1].filters[4] = scored(-0.12, 12.34, 0);
    data.score.viewers[2].before = 0;  // tritan viewers: nothing confused or weak, no gain
    data.score.viewers[2].filters[4] = scored(std::nullopt, 12.34, 0);
    data.score.viewers[0].filters[5] = scored(-0.00004, 0.04, 2);  // rounds to zero: no sign
    const std::string table = score_table(render_report(data));

    const std::string filter = table_row(table, "desaturate-red");
    EXPECT_NE(filter.find(">+66.7%<"), std::string::npos) << filter;
    EXPECT_NE(filter.find(">\xE2\x88\x92" "12.0%<"), std::string::npos) << filter;  // U+2212
    EXPECT_NE(filter.find("data-viewer=\"tritan\">\xE2\x80\x94<"), std::string::npos) << filter;
    EXPECT_NE(filter.find("<td class=\"cost\" data-label=\"Cost\">12.3</td><td class=\"merged\" data-label=\"Merged pairs\">0</td>"), std::string::npos) << filter;
    EXPECT_NE(filter.find("<span class=\"code\">4</span>"), std::string::npos) << filter;

    // The 2 merged pairs were set for protan viewers alone, the others having 0, and still have to
    // appear in the row's one merged cell.
    const std::string merging = table_row(table, "desaturate-green");
    EXPECT_NE(merging.find("data-viewer=\"protan\">0.0%<"), std::string::npos) << merging;
    EXPECT_NE(merging.find("<td class=\"cost\" data-label=\"Cost\">0.0</td><td class=\"merged\" data-label=\"Merged pairs\">2</td>"), std::string::npos) << merging;

    // The reference is last, its cost and merged pairs per viewer.
    const std::string reference = between(table, "data-row=\"daltonization\"", "</tr>");
    // The last row start in the table must be the reference's own. Its class comes ahead of
    // data-row, which is why the row was cut out with between() and not with table_row().
    EXPECT_EQ(table.rfind("<tr"), table.find("<tr class=\"reference\" data-row=\"daltonization\""));
    EXPECT_NE(reference.find("reference, not a recommendation"), std::string::npos);
    for (const char *part : {"protan 3.0", "deutan 4.0", "tritan 5.0", "protan 0", "deutan 1", "tritan 2"}) {
        // The angle brackets make the match whole: "protan 0" must not be satisfied by a longer
        // value such as "protan 0.5".
        EXPECT_NE(reference.find(std::string(">") + part + "<"), std::string::npos) << part;
    }
    EXPECT_EQ(occurrences(reference, "data-recommended-for"), 0U);
}

// Counting a viewer's mark once in the whole table and then finding it in the expected row proves
// that no other row has it. The same is done for the grid, down to the viewer's own cell.
TEST(ReportHtml, MarksOneRecommendationPerViewerAndNoneWhenThereIsNone) {
    struct Case {
        std::array<std::optional<size_t>, 3> recommended;
        std::array<const char *, 3> rows;
    };
    const std::vector<Case> cases = {
        {{4, 2, 7}, {"desaturate-red", "saturate-green", "hue-shift-positive"}},
        {{std::nullopt, 4, std::nullopt}, {"none", "desaturate-red", "none"}},
        // Out of range, as from filters the names do not cover: none.
        {{99, 8, 9}, {"none", "hue-shift-negative", "none"}},
    };
    const std::array<const char *, 3> viewers = {"protan", "deutan", "tritan"};
    for (const Case &c : cases) {
        ReportData data = example();
        for (size_t v = 0; v < 3; ++v) {
            data.score.viewers[v].recommendation.filter = c.recommended[v];
            // The guard keeps 99 and 9 from writing beyond the nine scores. For a valid filter,
            // the gain of 0.5 and the cost of 1.24 are what the verdict shows as "+50.0%, cost
            // 1.2".
            if (c.recommended[v] && *c.recommended[v] < kFilters.size()) {
                data.score.viewers[v].filters[*c.recommended[v]] = scored(0.5, 1.24, 0);
            }
        }
        const std::string page = render_report(data);
        const std::string table = score_table(page);
        for (size_t v = 0; v < 3; ++v) {
            SCOPED_TRACE(std::string(viewers[v]) + " " + c.rows[v]);
            const std::string mark = std::string("data-recommended-for=\"") + viewers[v] + "\"";
            EXPECT_EQ(occurrences(table, mark), 1U);
            EXPECT_NE(table_row(table, c.rows[v]).find(mark), std::string::npos);
            EXPECT_NE(table_row(table, c.rows[v]).find("\xE2\x98\x85 recommended"), std::string::npos);
            // The grid marks the same filter's picture; none is the original.
            const std::string grid_row = std::string(c.rows[v]) == "none" ? "original" : c.rows[v];
            EXPECT_EQ(occurrences(grid(page), mark), 1U);
            EXPECT_NE(between(table_row(grid(page), grid_row), "<td data-viewer=\"" + std::string(viewers[v]) + "\"",
                              "</td>")
                          .find(mark),
                      std::string::npos);
            const std::string verdict = between(page, std::string("<li data-verdict-for=\"") + viewers[v], "</li>");
            EXPECT_NE(verdict.find(std::string("recommended <strong>") +
                                   (std::string(c.rows[v]) == "none" ? "none" : c.rows[v]) + "</strong>"),
                      std::string::npos)
                << verdict;
            if (std::string(c.rows[v]) != "none") {
                EXPECT_NE(verdict.find("(gain +50.0%, cost 1.2)"), std::string::npos) << verdict;
            }
        }
    }
}

// Protan viewers get 25 pairs, to pass the limit of twenty, deutan viewers one, for the singular
// wording, and tritan viewers none, for the message that nothing is confused.
TEST(ReportHtml, ListsConfusedPairsUpToTwentyAViewer) {
    ReportData data = example();
    for (size_t i = 0; i < 25; ++i) {
        // The shade makes each pair's first colour unique and tells its position: pair 19, the
        // twentieth, is #130000 and pair 20 is #140000. The second colours have their shade in
        // green, so they cannot match those strings.
        const auto shade = static_cast<uint8_t>(i);
        data.score.viewers[0].pairs.push_back(confused_pair(i, {shade, 0, 0}, {0, shade, 0}, 30, 1.5,
                                                            i == 0 ? std::vector<size_t>{} : std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8},
                                                            i == 0));
    }
    data.score.viewers[1].pairs.push_back(confused_pair(0, {0, 0, 0}, {255, 255, 255}, 99.5, 4.24, {1, 8}, true));
    const std::string page = render_report(data);

    // The section is cut where a closing div is followed by a new one on the next line, so a
    // closing div followed by anything else does not end it early. The tritan section below is cut
    // at the first closing div.
    const std::string protan = between(page, "<div data-confused-for=\"protan\">", "</div>\n<div");
    EXPECT_NE(protan.find("Protan viewers: 25 pairs"), std::string::npos);
    EXPECT_EQ(occurrences(protan, "<li class=\"pair\">"), 20U);
    EXPECT_NE(protan.find("<p class=\"more\">and 5 more</p>"), std::string::npos);
    EXPECT_NE(protan.find("#130000"), std::string::npos);  // the twentieth
    EXPECT_EQ(protan.find("#140000"), std::string::npos);  // the twenty-first
    EXPECT_NE(protan.find("no filter makes it clear; only daltonization (reference) does"), std::string::npos);

    const std::string deutan = between(page, "<div data-confused-for=\"deutan\">", "</div>\n<div");
    // The "<" after "1 pair" rules out the plural. 4.24 must be rounded to 4.2, and filters 1 and
    // 8 must be listed by name in that order.
    for (const char *part : {"Deutan viewers: 1 pair<", "<code class=\"hex\">#000000</code>", "<code class=\"hex\">#ffffff</code>",
                             "normal <b>99.5</b>", "simulated <b>4.2</b>", "<span class=\"band\">confused</span>",
                             "clear after: <span>saturate-red</span>, <span>hue-shift-negative</span>; also daltonization"}) {
        EXPECT_NE(deutan.find(part), std::string::npos) << part << "\n" << deutan;
    }
    EXPECT_EQ(deutan.find("class=\"more\""), std::string::npos);

    const std::string tritan = between(page, "<div data-confused-for=\"tritan\">", "</div>");
    EXPECT_NE(tritan.find("No pair is confused or weak."), std::string::npos);
}

TEST(ReportHtml, DescribesTheInputAndLoadsNothing) {
    ReportData image = example();
    image.input = {"photo.png", true, 640, 480, 0, "brettel", 0.6, 12.5, 4.0};
    const std::string page = render_report(image);
    // The thresholds are shown without needless decimals: 12.5 stays as it is, but 4.0 reads 4.
    // The escaped bytes are the multiplication sign and the greater-or-equal sign.
    for (const char *part : {"640 \xC3\x97 480 pixels", ">brettel<", ">0.6<", "\xE2\x89\xA5 12.5 ", "&lt; 4 as simulated",
                             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
                             "<meta charset=\"utf-8\">", "default-src 'none'"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    EXPECT_NE(render_report(example()).find(">2 colours<"), std::string::npos);
    // These are the usual ways for a page to run a script or fetch something from elsewhere; the
    // policy checked above also forbids loading by default.
    for (const char *absent : {"<script", "http:", "https:", "<link", "@import", "url("}) {
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    }
}

}  // namespace
