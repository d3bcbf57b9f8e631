/*
 * Turns the report data into one HTML page held in a string, pictures and style sheet included.
 * render_report first has layout_of settle how many filters can be indexed, which to mark for each
 * viewer and what codes they carry, then passes one Page through the section writers, which append
 * to it in reading order. Page::raw adds markup as it stands, text escapes values and base64
 * embeds pictures. Some tags opened by one step are closed by a later one, so the order of calls
 * is part of the page's structure.
 */
#include "report/report_page.h"

#include <math.h>
#include <stdio.h>
#include <tintwarden.h>

#include <algorithm>
#include <string_view>

#include "report/base64.h"
#include "report/style.h"
#include "text/cost_scale.h"
#include "text/filter_names.h"
#include "text/format.h"
#include "text/utf8.h"

namespace tintwarden::cli {

namespace {

constexpr size_t kViewerCount = 3;
// Images narrower than this are drawn larger than they are, so their pixels
// are kept sharp rather than blurred.
constexpr uint32_t kPixelatedBelow = 320;

// Indexed by grid column: 0 is normal vision and viewer v sits at v + 1, hence the [v + 1] below.
// The order must match data.score.viewers, or figures land under the wrong viewer. The keys go
// into attributes through raw(), so they must hold no character that needs escaping.
constexpr std::array<std::string_view, kReportColumns> kColumnKeys{"normal", "protan", "deutan", "tritan"};
constexpr std::array<std::string_view, kReportColumns> kColumnTitles{"Normal vision", "Protan", "Deutan", "Tritan"};
// Indexed by viewer, not by column, so the grid reads it at c - 1.
constexpr std::array<std::string_view, kViewerCount> kConeNotes{"red (L) cones", "green (M) cones",
                                                                "blue (S) cones"};

constexpr std::string_view kReplacement = "\uFFFD";
constexpr std::string_view kMinus = "\u2212";
constexpr std::string_view kDash = "\u2014";
constexpr std::string_view kMark = "★ recommended";

// Characters HTML does not allow in text: the C0 controls but tab, line
// feed and carriage return, DEL, and the C1 controls (U+0080 to U+009F).
bool is_disallowed_control(std::string_view sequence) {
    // The sequence must not be empty. The cast matters where char is signed: a negative lead would
    // never equal 0xC2.
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) {
        return (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') || lead == 0x7F;
    }
    // In UTF-8 the C1 controls are 0xC2 followed by 0x80 to 0x9F; from 0xC2 0xA0, the no-break
    // space, characters are allowed again.
    return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// The page as it is written: text and attribute values always go through
// text(), which escapes them.
class Page {
public:
    // Appends markup unchanged. A value that may hold a character such as < or a quote has to go
    // through text() instead, or it would be read as part of the markup.
    Page &raw(std::string_view markup) {
        out_ += markup;
        return *this;
    }

    // Escapes the five characters that HTML gives meaning to, in text and
    // in quoted attribute values alike.  Bytes that are not UTF-8 and
    // control characters become U+FFFD, so that any file name makes a
    // well-formed page.
    Page &text(std::string_view value) {
        size_t i = 0;
        while (i < value.size()) {
            // A length of 0 marks a byte that starts no valid sequence. Just that byte is replaced
            // and decoding resumes at the next, so a stray byte between two letters costs one
            // U+FFFD and both letters survive.
            const size_t length = utf8_length(value.substr(i));
            if (length == 0) {
                out_ += kReplacement;
                ++i;
                continue;
            }
            const std::string_view sequence = value.substr(i, length);
            i += length;
            if (is_disallowed_control(sequence)) {
                out_ += kReplacement;
                continue;
            }
            // The first byte is enough to choose: the bytes of a longer UTF-8 sequence are all
            // 0x80 or above and match no case, so such a sequence is copied whole.
            switch (sequence[0]) {
                case '&': out_ += "&amp;"; break;
                case '<': out_ += "&lt;"; break;
                case '>': out_ += "&gt;"; break;
                case '"': out_ += "&quot;"; break;
                case '\'': out_ += "&#39;"; break;
                default: out_ += sequence; break;
            }
        }
        return *this;
    }

    // Base64 uses no character that HTML gives meaning to, so it goes in unescaped, even inside a
    // quoted attribute. Appending straight to out_ spares a second copy of each picture's text.
    Page &base64(std::string_view bytes) {
        append_base64(bytes, out_);
        return *this;
    }

    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// One decimal, a real minus sign below zero, and never "-0.0".
std::string decimal(double value) {
    if (isnan(value)) {
        return std::string(kDash);
    }
    // The sign is left off here and put back afterwards, because printf would write an ASCII
    // hyphen and keep it on a value that rounds to zero: -0.04 gives "0.0" and no sign, -0.06
    // gives "0.1" with one.
    std::string digits = formatted("%.1f", fabs(value));
    const bool negative = value < 0 && digits != "0.0";
    return negative ? std::string(kMinus) + digits : digits;
}

// A gain as a percentage, always signed but at zero; "—" when undefined,
// as when nothing is confused or weak.  A filter can do a thousand times
// more harm than good when the viewer had little to resolve; beyond -999%
// the figure says nothing more.
std::string gain_percent(std::optional<double> gain) {
    // A gain is a fraction, so -12.5 stands for -1250% and is cut to "< −999%". An empty gain
    // fails the first test and is left to gain_text.
    if (gain && *gain * 100 < -999.95) {
        return "< " + std::string(kMinus) + "999%";
    }
    return gain_text(gain, kMinus);
}

// Settings as given: 1, 0.6, 2.5.
std::string plain(double value) { return formatted("%g", value); }

std::string count(size_t n) { return std::to_string(n); }

std::string plural(size_t n, std::string_view one, std::string_view many) {
    return count(n) + " " + std::string(n == 1 ? one : many);
}

// A cost and what it looks like: "4.1 noticeable".
// Costs on the page have one decimal.
std::string page_cost(double cost) { return cost_text(cost, decimal(cost)); }


// Black or white, whichever is easier to read on color.
std::string_view text_on(sim::Rgb8 color) {
    // Undoes the sRGB transfer curve, since luminance is a weighted sum of linear light, not of
    // the stored values.
    const auto linear = [](uint8_t value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
    };
    // The two contrasts are compared multiplied out; black wins from a luminance of about 0.179.
    // Pure red, at 0.2126, gives 0.069 against 0.0525 and gets black text; pure blue, at 0.0722,
    // gives 0.015 and gets white.
    const double luminance = 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
    // Contrast with black, (L + 0.05) / 0.05, against contrast with white,
    // 1.05 / (L + 0.05).
    return (luminance + 0.05) * (luminance + 0.05) >= 0.05 * 1.05 ? "#000000" : "#ffffff";
}

// What the page needs from the data, worked out once: which filter is
// recommended for whom, and each filter's code.
struct Layout {
    // How many filters have both a name and a score for every viewer. An index below this is valid
    // in filter_names, in codes and in each viewer's filters.
    size_t filters = 0;
    // An index into the filters for each viewer; 0, the first filter
    // (none), when the score recommends nothing.
    std::array<std::optional<size_t>, kViewerCount> recommended;
    std::vector<std::optional<uint32_t>> codes;
    std::string reference_name = "daltonization";
};

// Reconciles lists that are filled in separately, so that the writers can share one index. The
// shortest list sets the limit: 9 names with 9, 9 and 8 scored filters leave 8.
Layout layout_of(const ReportData &data) {
    Layout layout;
    layout.filters = data.filter_names.size();
    for (size_t v = 0; v < kViewerCount; ++v) {
        const sim::ViewerScore &viewer = data.score.viewers[v];
        layout.filters = std::min(layout.filters, viewer.filters.size());
    }
    // With no filters the entries stay empty, which write_verdicts reports as nothing scored.
    // Otherwise each viewer gets an index below layout.filters; a recommendation beyond that range
    // falls back to 0 like a missing one.
    for (size_t v = 0; v < kViewerCount && layout.filters > 0; ++v) {
        const std::optional<size_t> chosen = data.score.viewers[v].recommendation.filter;
        layout.recommended[v] = chosen && *chosen < layout.filters ? *chosen : 0;
    }
    for (size_t f = 0; f < layout.filters; ++f) {
        const std::string &name = data.filter_names[f];
        // The grid row's own code comes first, so that the table and the grid show the same
        // number. Rows without a code, the original and the reference, are passed over.
        const auto row = std::ranges::find_if(data.rows, [&name](const ReportRow &r) { return r.code && r.name == name; });
        const auto *const known = std::ranges::find(kFilterNames, std::string_view(name), &FilterName::name);
        if (row != data.rows.end()) {
            layout.codes.push_back(row->code);
        } else {
            // build_rows makes no row for filter 0, so its code can only come from the table of
            // known names.
            layout.codes.push_back(known != kFilterNames.end() ? std::optional(known->code) : std::nullopt);
        }
    }
    for (const ReportRow &row : data.rows) {
        if (row.reference) {
            layout.reference_name = row.name;
        }
    }
    return layout;
}

// Writes everything up to the opening body tag, which render_report closes. The style sheet goes
// through raw() because HTML does not decode character references inside a style element: an
// escaped quote or > would break its rules.
void write_head(Page &page, const ReportData &data) {
    page.raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n")
        .raw("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n")
        // The page may load nothing at all: images are data URIs and the
        // style sheet is this one.
        .raw("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
             "style-src 'unsafe-inline'\">\n")
        .raw("<meta name=\"generator\" content=\"tintwarden " TINTWARDEN_VERSION_STRING "\">\n")
        .raw("<title>Filter report: ")
        .text(data.input.name)
        .raw("</title>\n<style>")
        .raw(kReportStyle)
        .raw("</style>\n</head>\n<body>\n");
}

// Both arguments are escaped here, so callers pass plain text, "<" included, and must not escape
// it first.
void write_fact(Page &page, std::string_view term, std::string_view value) {
    page.raw("<div><dt>").text(term).raw("</dt><dd>").text(value).raw("</dd></div>");
}

// States the input and the thresholds behind the scores. It leaves the main element open for the
// sections that follow.
void write_header(Page &page, const ReportData &data) {
    const ReportInput &input = data.input;
    page.raw("<header>\n<h1>Filter report <span class=\"name\"><bdi>")
        .text(input.name)
        .raw("</bdi></span></h1>\n<p class=\"lead\">How much each recolouring filter helps viewers with protan, "
             "deutan and tritan colour vision tell this input&#39;s colours apart, and how far it moves the "
             "colours for everyone else.</p>\n<dl class=\"facts\">");
    if (input.is_image) {
        write_fact(page, "Size", count(input.width) + " × " + count(input.height) + " pixels");
    } else {
        write_fact(page, "Size", plural(input.colours, "colour", "colours"));
    }
    write_fact(page, "Simulation model", input.model);
    write_fact(page, "Severity", plain(input.severity));
    write_fact(page, "Distinct", "ΔE2000 ≥ " + plain(input.distinct) + " in normal vision");
    write_fact(page, "Confused", "ΔE2000 < " + plain(input.confused) + " as simulated");
    write_fact(page, "Weak", "ΔE2000 < " + plain(input.weak) + " as simulated");
    write_fact(page, "Colours scored", input.is_image ? plural(data.palette.size(), "significant colour", "significant colours")
                                                      : plural(data.palette.size(), "colour", "colours"));
    write_fact(page, "Distinct pairs", count(data.score.distinct_pairs));
    page.raw("</dl>\n</header>\n<main>\n");
}

// Writes one line for each viewer, taking the first case that applies: the adaptation, when it is
// recommended for that viewer; "none" with a note, when there were no filters to score; otherwise
// the filter from the layout.
void write_verdicts(Page &page, const ReportData &data, const Layout &layout) {
    page.raw("<ul class=\"verdicts\">\n");
    for (size_t v = 0; v < kViewerCount; ++v) {
        const sim::ViewerScore &viewer = data.score.viewers[v];
        page.raw("<li data-verdict-for=\"").raw(kColumnKeys[v + 1]).raw("\"><strong>")
            .text(kColumnTitles[v + 1])
            .raw(" viewers:</strong> recommended ");
        // The adaptation goes before any filter, even when the score recommends one too; the
        // continue keeps a viewer from getting two verdicts.
        if (data.adaptation.recommended[v]) {
            const sim::FilterScore &score = data.adaptation.scores[v];
            page.raw("<strong>").text(kAdaptationName).raw("</strong> — ").text(data.adaptation.reason[v]);
            page.raw(" (gain ").text(gain_percent(score.gain)).raw(", cost ").text(page_cost(score.cost)).raw(")</li>\n");
            continue;
        }
        if (!layout.recommended[v]) {
            page.raw("<strong>none</strong> (no filters were scored)</li>\n");
            continue;
        }
        const size_t f = *layout.recommended[v];
        page.raw("<strong>").text(data.filter_names[f]).raw("</strong>");
        if (!viewer.recommendation.reason.empty()) {
            page.raw(" — ").text(viewer.recommendation.reason);
        }
        // Gain and cost are given only for a filter the score itself chose. With an empty
        // recommendation f is the fallback 0, the comparison with the empty optional is false, and
        // the line ends after the reason.
        if (viewer.recommendation.filter == f) {
            const sim::FilterScore &score = viewer.filters[f];
            page.raw(" (gain ").text(gain_percent(score.gain)).raw(", cost ").text(page_cost(score.cost)).raw(")");
        }
        page.raw("</li>\n");
    }
    page.raw("</ul>\n");
}

// A gain cell of the score table, marked when it is the recommendation.
void write_gain_cell(Page &page, const sim::FilterScore &score, size_t v,
                     bool recommended) {
    // Both branches write the same figure; the recommended cell adds a class, the viewer's key and
    // the mark in words, so the choice can be read without the styling.
    const std::string value = gain_percent(score.gain);
    if (recommended) {
        page.raw("<td class=\"rec\" data-label=\"").raw(kColumnTitles[v + 1]).raw("\" data-viewer=\"").raw(kColumnKeys[v + 1])
            .raw("\" data-recommended-for=\"")
            .raw(kColumnKeys[v + 1])
            .raw("\"><strong>")
            .text(value)
            .raw("</strong><span class=\"mark\">")
            .raw(kMark)
            .raw("</span></td>");
    } else {
        page.raw("<td data-label=\"").raw(kColumnTitles[v + 1]).raw("\" data-viewer=\"").raw(kColumnKeys[v + 1]).raw("\">")
            .text(value)
            .raw("</td>");
    }
}

// The legend of the cost words: each step, the ΔE2000 it starts at and
// what a difference that size looks like.
void write_cost_scale(Page &page) {
    page.raw("<figure class=\"cost-scale\" aria-labelledby=\"cost-scale-title\">\n"
             "<figcaption id=\"cost-scale-title\">How far a colour moves, in CIEDE2000 (ΔE)</figcaption>\n<ol>");
    // The scale holds only lower bounds, so each step ends where the next one starts and the last
    // is left open. Steps from 0, 1 and 2 would read "0–1", "1–2" and "2 and more".
    for (size_t i = 0; i < kCostScale.size(); ++i) {
        const CostStep &step = kCostScale[i];
        const std::string range = i + 1 < kCostScale.size()
                                      ? plain(step.from) + "–" + plain(kCostScale[i + 1].from)
                                      : plain(step.from) + " and more";
        page.raw("<li data-from=\"").text(plain(step.from)).raw("\"><b>").text(step.word).raw("</b><span>ΔE ")
            .text(range)
            .raw("</span><span>").text(step.meaning).raw("</span></li>");
    }
    page.raw("</ol>\n</figure>\n");
}

// Writes the verdicts, the table with a row per filter and one for daltonization, the glossary and
// the cost scale. The cells of each row must keep the order of the two header rows, where Gain
// spans the three viewers.
void write_scores(Page &page, const ReportData &data, const Layout &layout) {
    page.raw("<section id=\"scores\">\n<h2>Scores</h2>\n");
    write_verdicts(page, data, layout);
    page.raw("<div class=\"scroll\">\n<table class=\"scores\">\n<thead>\n"
             "<tr><th rowspan=\"2\" scope=\"col\">Filter</th>"
             "<th colspan=\"3\" scope=\"colgroup\" class=\"group\">Gain</th>"
             "<th rowspan=\"2\" scope=\"col\">Cost <small>(ΔE2000)</small></th>"
             "<th rowspan=\"2\" scope=\"col\">Merged pairs</th></tr>\n<tr>");
    for (size_t v = 0; v < kViewerCount; ++v) {
        page.raw("<th scope=\"col\">").text(kColumnTitles[v + 1]).raw("</th>");
    }
    page.raw("</tr>\n</thead>\n<tbody>\n");
    const auto &viewers = data.score.viewers;
    // Runs to layout.filters, not filter_names.size(), since a viewer's list of scores may be
    // shorter than the list of names.
    for (size_t f = 0; f < layout.filters; ++f) {
        page.raw("<tr data-row=\"").text(data.filter_names[f]).raw("\"><th scope=\"row\">");
        if (layout.codes[f]) {
            page.raw("<span class=\"code\">").text(count(*layout.codes[f])).raw("</span>");
        }
        page.text(data.filter_names[f]).raw("</th>");
        for (size_t v = 0; v < kViewerCount; ++v) {
            // When the score recommends nothing the layout holds 0, so the mark lands on the first
            // filter.
            write_gain_cell(page, viewers[v].filters[f], v, layout.recommended[v] == f);
        }
        // A filter's cost and merged pairs do not depend on the viewer.
        const sim::FilterScore &score = viewers[0].filters[f];
        page.raw("<td class=\"cost\" data-label=\"Cost\">").text(decimal(score.cost)).raw(" <span class=\"scale-word\">")
            .text(cost_word(score.cost))
            .raw("</span></td><td class=\"merged\" data-label=\"Merged pairs\">")
            .text(count(score.merged))
            .raw("</td></tr>\n");
    }
    page.raw("<tr class=\"reference\" data-row=\"").text(layout.reference_name).raw("\"><th scope=\"row\">")
        .text(layout.reference_name)
        .raw("<span class=\"note\">reference, not a recommendation</span></th>");
    for (size_t v = 0; v < kViewerCount; ++v) {
        write_gain_cell(page, viewers[v].daltonization, v, false);
    }
    // Daltonization is made for one viewer, so its cost and merged pairs
    // are each viewer's own.
    page.raw("<td class=\"cost\" data-label=\"Cost\">");
    // Three values share one cell, each labelled with its viewer's key, because this column is not
    // split by viewer as Gain is.
    for (size_t v = 0; v < kViewerCount; ++v) {
        page.raw("<span class=\"per-viewer\">").text(kColumnKeys[v + 1]).raw(" ")
            .text(decimal(viewers[v].daltonization.cost))
            .raw("</span>");
    }
    page.raw("</td><td class=\"merged\" data-label=\"Merged pairs\">");
    for (size_t v = 0; v < kViewerCount; ++v) {
        page.raw("<span class=\"per-viewer\">").text(kColumnKeys[v + 1]).raw(" ")
            .text(count(viewers[v].daltonization.merged))
            .raw("</span>");
    }
    page.raw("</td></tr>\n</tbody>\n</table>\n</div>\n");
    page.raw("<dl class=\"glossary\">\n"
             "<dt>Gain</dt><dd>How much of what the viewer finds confused (weight 1) or weak (weight ½) the "
             "filter makes clear, pairs it makes worse counting against it; below zero when it does more harm "
             "than good. “—” when nothing is confused or weak.</dd>\n"
             "<dt>Cost</dt><dd>How far the filter moves the colours for normal vision: the mean CIEDE2000 "
             "difference between each colour and its filtered colour, on the scale below.</dd>\n"
             "<dt>Merged pairs</dt><dd>Pairs of distinct colours that normal vision confuses after the "
             "filter. A filter that merges any is never recommended.</dd>\n"
             "<dt>")
        .raw(kMark)
        .raw("</dt><dd>For each viewer, of the filters that merge nothing, make no pair worse and keep a gain "
             "of at least the minimum at the severity asked and at 0.6, the lowest cost per pair improved; "
             "<code>none</code>, with the reason, when no filter qualifies.</dd>\n</dl>\n");
    write_cost_scale(page);
    page.raw("</section>\n");
}

void write_swatches(Page &page, const std::vector<sim::Rgb8> &colors, std::string_view label) {
    page.raw("<div class=\"strip\" role=\"img\" aria-label=\"").text(label).raw("\">");
    for (const sim::Rgb8 color : colors) {
        const std::string code = hex(color);
        page.raw("<span title=\"").text(code).raw("\" style=\"background-color:").text(code).raw("\"></span>");
    }
    page.raw("</div>");
}

// The caption under a picture: column 0 is normal vision, 1 to 3 the
// simulated viewers.
void write_caption(Page &page, const ReportRow &row, size_t column, bool recommended) {
    std::string gain;
    std::string cost;
    size_t merged = 0;
    if (column > 0) {
        const size_t v = column - 1;
        // The cost tells whether the row was measured at all. The original has none and gets no
        // gain either, while a measured row with an undefined gain still shows gain_percent's text
        // for it.
        if (row.cost[v]) {
            gain = gain_percent(row.gain[v]);
        }
        cost = row.cost[v] ? page_cost(*row.cost[v]) : "";
        merged = row.merged[v].value_or(0);
    } else {
        // Normal vision sees every viewer's cost, shown when they agree.
        cost = row.cost[0] ? page_cost(*row.cost[0]) : "";
        merged = row.merged[0].value_or(0);
        // Costs are compared as printed, so differences too small to show do not count. A filter
        // costs the same for every viewer and keeps its caption; daltonization is made per viewer,
        // and costs such as 4.1, 4.1 and 3.9 clear it. Merged counts are dropped to 0 on the same
        // terms.
        for (size_t v = 1; v < kViewerCount; ++v) {
            if (!row.cost[v] || page_cost(*row.cost[v]) != cost) {
                cost.clear();
            }
            if (row.merged[v].value_or(0) != merged) {
                merged = 0;
            }
        }
    }
    // The original has no measures, so it gets a caption only where it carries the mark. Returning
    // here avoids an empty figcaption.
    if (gain.empty() && cost.empty() && !recommended) {
        return;
    }
    page.raw("<figcaption>");
    if (recommended) {
        // A row with neither a code nor the reference flag is the original, so marking it means
        // that no filter is recommended.
        page.raw("<strong class=\"mark\">").raw(kMark).raw(row.code || row.reference ? "" : ": no filter").raw("</strong>");
    }
    if (!gain.empty()) {
        page.raw("<span>gain ").text(gain).raw("</span>");
    }
    if (!cost.empty()) {
        page.raw("<span>cost ").text(cost).raw("</span>");
    }
    if (merged > 0) {
        page.raw("<span>merges ").text(count(merged)).raw("</span>");
    }
    page.raw("</figcaption>");
}

// The grid row that shows filter f: the row of that name, or for none the
// original, which it leaves as it is.
std::optional<size_t> grid_row_of(const ReportData &data, size_t f) {
    // The reference row is skipped, so that a filter sharing its name could not put the mark
    // there.
    for (size_t r = 0; r < data.rows.size(); ++r) {
        if (!data.rows[r].reference && data.rows[r].name == data.filter_names[f]) {
            return r;
        }
    }
    // build_rows names row 0 "original", so the search by name does not find a first filter called
    // none, and this maps it there. The checks on code and reference make sure that row 0 is such
    // an original; any other unmatched filter has no row to mark.
    const bool is_none = f == 0 && !data.rows.empty() && !data.rows[0].code && !data.rows[0].reference;
    return is_none ? std::optional<size_t>(0) : std::nullopt;
}

void write_grid(Page &page, const ReportData &data, const Layout &layout) {
    page.raw("<section id=\"pictures\">\n<h2>What each viewer sees</h2>\n"
             "<p class=\"lead\">Each row is the input through one filter; each column, the result as seen with "
             "normal vision and as simulated for each viewer. Under each picture: the gain for that viewer and "
             "the cost. Select a picture to see it full size.</p>\n<div class=\"scroll\">\n<table class=\"grid\">\n<thead>\n<tr><th scope=\"col\">Filter</th>");
    for (size_t c = 0; c < kReportColumns; ++c) {
        page.raw("<th scope=\"col\" data-viewer=\"").raw(kColumnKeys[c]).raw("\">").text(kColumnTitles[c]);
        if (c > 0) {
            page.raw("<span class=\"note\">").text(kConeNotes[c - 1]).raw("</span>");
        }
        page.raw("</th>");
    }
    page.raw("</tr>\n</thead>\n<tbody>\n");
    // Recommendations are filter indices, while the grid counts rows, so they are translated once
    // before the loop.
    std::array<std::optional<size_t>, kViewerCount> marked_rows;
    for (size_t v = 0; v < kViewerCount; ++v) {
        if (layout.recommended[v]) {
            marked_rows[v] = grid_row_of(data, *layout.recommended[v]);
        }
    }
    const bool pixelated = data.input.is_image && data.input.width < kPixelatedBelow;
    for (size_t r = 0; r < data.rows.size(); ++r) {
        const ReportRow &row = data.rows[r];
        page.raw("<tr data-row=\"").text(row.name).raw("\"").raw(row.reference ? " class=\"reference\"" : "")
            .raw("><th scope=\"row\">");
        if (row.code) {
            page.raw("<span class=\"code\">").text(count(*row.code)).raw("</span>");
        }
        page.text(row.name);
        if (row.reference) {
            page.raw("<span class=\"note\">reference, not a recommendation</span>");
        } else if (!row.code) {
            page.raw("<span class=\"note\">as given</span>");
        }
        page.raw("</th>");
        for (size_t c = 0; c < kReportColumns; ++c) {
            // Column 0 is never marked, since recommendations are for the simulated viewers, and
            // testing c first keeps c - 1 from wrapping around. An empty marked_rows entry equals
            // no r.
            const bool recommended = c > 0 && marked_rows[c - 1] == r;
            page.raw("<td data-viewer=\"").raw(kColumnKeys[c]).raw("\"");
            if (recommended) {
                page.raw(" class=\"rec\" data-recommended-for=\"").raw(kColumnKeys[c]).raw("\"");
            }
            // Row and column make the ids unique on the page. The cell and the figure need one
            // each, as the picture's link targets the figure and the close link the cell: row 2,
            // column 1 gives "cell-2-1" and "picture-2-1".
            const std::string cell_id = "cell-" + count(r) + "-" + count(c);
            const std::string figure_id = "picture-" + count(r) + "-" + count(c);
            const ReportPicture &picture = row.pictures[c];
            const std::string label = row.name + ", " + std::string(c == 0 ? "normal vision" : kColumnKeys[c]);
            page.raw(" id=\"").raw(cell_id).raw("\"><figure");
            // No encoded file means a colour list, for which build_rows fills in swatches instead.
            // This figure gets no id, as it has no full-size view to link to.
            if (picture.file.empty()) {
                page.raw("><span class=\"viewer-label\">").text(kColumnTitles[c]).raw("</span>");
                write_swatches(page, picture.swatches, label);
            } else {
                // The link opens the figure full size (figure:target in the
                // style sheet); the close link goes back to its cell.
                page.raw(" id=\"").raw(figure_id).raw("\"><span class=\"viewer-label\">").text(kColumnTitles[c])
                    .raw("</span><p class=\"full-title\">").text(row.name).raw(" · ").text(kColumnTitles[c])
                    .raw(" <a class=\"close\" href=\"#").raw(cell_id).raw("\">Close</a></p><a class=\"open\" href=\"#")
                    .raw(figure_id).raw("\" title=\"Open full size\"><img")
                    .raw(pixelated ? " class=\"pixelated\"" : "")
                    .raw(" alt=\"").text(label)
                    .raw("\" src=\"data:").raw(picture.media_type).raw(";base64,")
                    .base64(picture.file)
                    .raw("\"></a>");
            }
            write_caption(page, row, c, recommended);
            page.raw("</figure></td>");
        }
        page.raw("</tr>\n");
    }
    page.raw("</tbody>\n</table>\n</div>\n</section>\n");
}

// Two colours side by side, each with its hex value.
void write_two(Page &page, const std::array<sim::Rgb8, 2> &colors) {
    page.raw("<div class=\"two\">");
    for (const sim::Rgb8 color : colors) {
        const std::string code = hex(color);
        page.raw("<div class=\"colour\"><span class=\"swatch\" style=\"background-color:").text(code)
            .raw("\"></span><code class=\"hex\">").text(code).raw("</code></div>");
    }
    page.raw("</div>");
}

// One of a pair's three views: its title, the colours, their ΔE and band.
void write_view(Page &page, std::string_view kind, std::string_view title, const std::array<sim::Rgb8, 2> &colors,
                double delta_e, std::optional<sim::Band> band) {
    // kind and title go in unescaped, so that a title can carry markup; a caller that puts a name
    // into one has to escape it first, as write_pair does.
    page.raw("<div class=\"view\" data-view=\"").raw(kind).raw("\"><p class=\"view-title\">").raw(title).raw("</p>");
    write_two(page, colors);
    page.raw("<p class=\"measure\">ΔE <b>").text(decimal(delta_e)).raw("</b>");
    if (band) {
        page.raw(" <span class=\"band band-").raw(sim::name(*band)).raw("\">").text(sim::name(*band)).raw("</span>");
    }
    page.raw("</p></div>");
}

// The filter a viewer's pairs are shown after: the recommended one, else
// the one that makes the most of them clear (of equals, the higher gain,
// then the first); none without filters.
struct ShownFilter {
    size_t filter = 0;
    bool recommended = false;
};

// A recommendation within range wins outright. Otherwise the filters are ranked by how many of the
// viewer's pairs they resolve, counting the pairs the page does not list too. If filters 1 to 3
// resolve 2, 5 and 5 pairs with gains of 0.6, 0.3 and 0.4, filter 3 wins the tie.
std::optional<ShownFilter> filter_shown(const ReportData &data, const Layout &layout, size_t v) {
    const sim::ViewerScore &viewer = data.score.viewers[v];
    // There may be fewer recoloured palettes than scored filters, and a shown filter needs both.
    const size_t filters = std::min(layout.filters, data.score.filtered.size());
    const std::optional<size_t> chosen = viewer.recommendation.filter;
    if (chosen && *chosen < filters) {
        return ShownFilter{*chosen, true};
    }
    std::vector<size_t> resolved(filters, 0);
    for (const sim::WeakPair &pair : viewer.pairs) {
        for (const size_t f : pair.resolved_by) {
            if (f < filters) {
                ++resolved[f];
            }
        }
    }
    std::optional<size_t> best;
    // Filter 0 leaves the colours as they are.
    for (size_t f = 1; f < filters; ++f) {
        // An undefined gain counts as minus infinity, so it loses a tie to a measured one. Both
        // comparisons are strict, which leaves full ties to the earlier filter.
        const double gain = viewer.filters[f].gain.value_or(-HUGE_VAL);
        if (!best || resolved[f] > resolved[*best] ||
            (resolved[f] == resolved[*best] && gain > viewer.filters[*best].gain.value_or(-HUGE_VAL))) {
            best = f;
        }
    }
    return best ? std::optional(ShownFilter{*best, false}) : std::nullopt;
}

// Writes one pair as normal vision and the viewer see it, then after the shown filter, then a
// sentence on what makes it clear. Views whose data is absent are left out, so shown may be empty;
// i must be below the number of the viewer's pairs.
void write_pair(Page &page, const ReportData &data, size_t v, size_t i, std::optional<ShownFilter> shown,
                const std::string &reference_name) {
    const sim::WeakPair &pair = data.score.viewers[v].pairs[i];
    page.raw("<li class=\"pair\"><p class=\"pair-head\"><span class=\"rank\">").text(count(i + 1))
        .raw(".</span> <span class=\"band band-").raw(sim::name(pair.band)).raw("\">").text(sim::name(pair.band))
        .raw("</span> for ").text(kColumnKeys[v + 1]).raw(" viewers</p><div class=\"views\">");
    write_view(page, "normal", "Normal vision", {pair.first_color, pair.second_color}, pair.normal_delta_e, std::nullopt);
    // see_pairs makes views for the first kMaxPairsShown pairs only, in the order of the pairs, so
    // the same i serves both lists.
    const bool seen = i < data.pairs_seen[v].size();
    if (seen) {
        const PairSeen &views = data.pairs_seen[v][i];
        write_view(page, "viewer", "As " + std::string(kColumnKeys[v + 1]) + " viewers see it", views.seen,
                   pair.simulated_delta_e, pair.band);
        if (shown && shown->filter < views.after.size() && shown->filter < pair.after.size()) {
            // A scratch page escapes the filter's name while keeping the bold tags as markup;
            // write_view then adds the result as it is.
            Page title;
            title.raw("After <b>").text(data.filter_names[shown->filter]).raw("</b>")
                .raw(shown->recommended ? ", recommended" : ", which clears the most; not recommended");
            const sim::PairAfter &after = pair.after[shown->filter];
            write_view(page, "after", title.take(), views.after[shown->filter], after.simulated_delta_e, after.band);
        }
    }
    page.raw("</div><p class=\"filters\">");
    // These are the filter's own output colours, not the viewer's simulation of them. pair.first
    // and pair.second are positions in the palette, which the filtered list follows colour for
    // colour.
    if (seen && shown && shown->filter < data.score.filtered.size()) {
        const std::vector<sim::Rgb8> &filtered = data.score.filtered[shown->filter];
        if (pair.first < filtered.size() && pair.second < filtered.size()) {
            page.raw("<span class=\"recoloured\">").text(data.filter_names[shown->filter]).raw(" recolours them to <code>")
                .text(hex(filtered[pair.first])).raw("</code> and <code>").text(hex(filtered[pair.second]))
                .raw("</code>.</span> ");
        }
    }
    // The sentence takes one of four forms. With filters that clear the pair it lists them, adding
    // "; also" and the reference when daltonization clears it too; with none it says so, adding ";
    // only" and the reference when daltonization does.
    const bool by_daltonization = pair.after_daltonization.band == sim::Band::clear;
    if (pair.resolved_by.empty()) {
        page.raw("No filter makes it clear");
        if (by_daltonization) {
            page.raw("; only ").text(reference_name).raw(" (reference) does");
        }
    } else {
        page.raw("Clear after: ");
        for (size_t f = 0; f < pair.resolved_by.size(); ++f) {
            page.raw(f > 0 ? ", <span>" : "<span>").text(data.filter_names[pair.resolved_by[f]]).raw("</span>");
        }
    }
    if (!pair.resolved_by.empty() && by_daltonization) {
        page.raw("; also ").text(reference_name).raw(" (reference)");
    }
    page.raw(".</p></li>\n");
}

// Writes a block for each viewer. The pairs keep the order the score gives them and are not sorted
// here, so "the worst first" in the text rests on that order.
void write_confused(Page &page, const ReportData &data, const Layout &layout) {
    page.raw("<section id=\"confused\">\n<h2>Confused and weak pairs</h2>\n<p class=\"lead\">Pairs that normal "
             "vision tells apart and a viewer finds confused (ΔE below ")
        .text(plain(data.input.confused))
        .raw(") or weak (below ")
        .text(plain(data.input.weak))
        .raw("), the worst first: as normal vision sees them, as the viewer sees them, and as the viewer sees "
             "them after the recommended filter or, with none recommended, the filter that clears the most.</p>\n");
    for (size_t v = 0; v < kViewerCount; ++v) {
        const std::vector<sim::WeakPair> &pairs = data.score.viewers[v].pairs;
        page.raw("<div data-confused-for=\"").raw(kColumnKeys[v + 1]).raw("\">\n<h3>")
            .text(kColumnTitles[v + 1])
            .raw(" viewers: ")
            .text(plural(pairs.size(), "pair", "pairs"))
            .raw("</h3>\n");
        if (pairs.empty()) {
            page.raw("<p class=\"none-confused\">No pair is confused or weak.</p>\n</div>\n");
            continue;
        }
        const std::optional<ShownFilter> shown = filter_shown(data, layout, v);
        page.raw("<ol class=\"pairs\">\n");
        // The same limit as in see_pairs, so that each listed pair has its views. The heading
        // gives the full count: were the limit 10, 14 pairs would be announced, 10 listed and "and
        // 4 more" added.
        const size_t listed = std::min(pairs.size(), kMaxPairsShown);
        for (size_t i = 0; i < listed; ++i) {
            write_pair(page, data, v, i, shown, layout.reference_name);
        }
        page.raw("</ol>\n");
        if (listed < pairs.size()) {
            page.raw("<p class=\"more\">and ").text(count(pairs.size() - listed)).raw(" more</p>\n");
        }
        page.raw("</div>\n");
    }
    page.raw("</section>\n");
}

// One palette: a chip for each colour, its hex value (and share) written on
// it in black or white, whichever reads better.
void write_chips(Page &page, const std::vector<sim::Rgb8> &colors, const std::vector<sim::PaletteColor> *shares) {
    page.raw("<ol class=\"chips\">");
    for (size_t i = 0; i < colors.size(); ++i) {
        const std::string code = hex(colors[i]);
        page.raw("<li style=\"background-color:").text(code).raw(";color:").raw(text_on(colors[i])).raw("\"><code>")
            .text(code).raw("</code>");
        // Shares are matched by position, so they must be in the same order as colors. A null
        // pointer, a shorter list or a colour without a share just leaves the figure out.
        if (shares != nullptr && i < shares->size() && (*shares)[i].share) {
            page.raw("<span class=\"share\">").text(share_text(*(*shares)[i].share)).raw("</span>");
        }
        page.raw("</li>");
    }
    page.raw("</ol>");
}

// The adaptation first: for each viewer, the palette before and after,
// with its gain and cost and whether it beats every filter.
void write_adaptation(Page &page, const ReportData &data) {
    const std::vector<sim::Rgb8> original = palette_colors(data.palette);
    page.raw("<section id=\"adaptation\">\n<h2>The adaptation</h2>\n<p class=\"lead\">A recolouring computed for "
             "these colours and each viewer (<code>tintwarden adapt</code>): the colours a viewer confuses move apart "
             "along what the viewer still sees, the others stay. Each palette before and after, as normal vision sees "
             "it.</p>\n");
    // Each viewer gets a block, recommended or not, so the adaptation's lists need an entry for
    // all three. An adaptation that is not recommended is shown with its reason, whereas
    // write_verdicts leaves it out.
    for (size_t v = 0; v < kViewerCount; ++v) {
        const sim::FilterScore &score = data.adaptation.scores[v];
        page.raw("<div class=\"palette\" data-adaptation-for=\"").raw(kColumnKeys[v + 1]).raw("\"><h3>")
            .text(kColumnTitles[v + 1])
            .raw(" viewers <span class=\"note\">gain ")
            .text(gain_percent(score.gain))
            .raw(", cost ")
            .text(page_cost(score.cost))
            .raw("; ")
            .text(data.adaptation.recommended[v] ? "recommended" : "not recommended: " + data.adaptation.reason[v])
            .raw("</span></h3>");
        page.raw("<p class=\"chips-label\">before</p>");
        write_chips(page, original, nullptr);
        page.raw("<p class=\"chips-label\">after</p>");
        write_chips(page, data.adaptation.colors[v], nullptr);
        page.raw("</div>\n");
    }
    page.raw("</section>\n");
}

// Shows the scored palette and then what each filter turns it into, position by position, so the
// third chip always stems from the same colour. No viewer is simulated here.
void write_palettes(Page &page, const ReportData &data, const Layout &layout) {
    const std::vector<sim::Rgb8> original = palette_colors(data.palette);
    page.raw("<section id=\"palettes\">\n<h2>The colours, and what each filter makes of them</h2>\n<p class=\"lead\">");
    if (data.input.is_image) {
        page.raw("The image&#39;s significant colours, each with its share of the pixels, the most first; then "
                 "each filter&#39;s recoloured palette, colour for colour, as normal vision sees it.");
    } else {
        page.raw("The colours as listed; then each filter&#39;s recoloured palette, colour for colour, as "
                 "normal vision sees it.");
    }
    page.raw("</p>\n<div class=\"palette\" data-palette=\"original\"><h3>original <span class=\"note\">")
        .text(plural(original.size(), "colour", "colours"))
        .raw("</span></h3>");
    write_chips(page, original, &data.palette);
    page.raw("</div>\n");
    // The first viewer's scores do for all, as a filter's cost is measured in normal vision.
    const auto &scores = data.score.viewers[0].filters;
    // Filter 0 would repeat the original palette, so the loop starts at 1.
    for (size_t f = 1; f < std::min(layout.filters, data.score.filtered.size()); ++f) {
        page.raw("<div class=\"palette\" data-palette=\"").text(data.filter_names[f]).raw("\"><h3>");
        if (layout.codes[f]) {
            page.raw("<span class=\"code\">").text(count(*layout.codes[f])).raw("</span>");
        }
        page.text(data.filter_names[f]);
        if (f < scores.size()) {
            page.raw(" <span class=\"note\">cost ").text(page_cost(scores[f].cost)).raw("</span>");
        }
        page.raw("</h3>");
        write_chips(page, data.score.filtered[f], nullptr);
        page.raw("</div>\n");
    }
    page.raw("</section>\n");
}

}  // namespace

// The order of the calls is the order on the page, and the tags depend on it: write_head leaves
// body open and write_header leaves main open, both closed by the footer markup. The layout is
// worked out first because the scores, pairs, grid and palettes all read it.
std::string render_report(const ReportData &data) {
    const Layout layout = layout_of(data);
    Page page;
    write_head(page, data);
    write_header(page, data);
    write_adaptation(page, data);
    write_scores(page, data, layout);
    write_confused(page, data, layout);
    write_grid(page, data, layout);
    write_palettes(page, data, layout);
    page.raw("</main>\n<footer>Made by tintwarden " TINTWARDEN_VERSION_STRING ". Viewers simulated with the ")
        .text(data.input.model)
        .raw(" model at severity ")
        .text(plain(data.input.severity))
        .raw("; colour differences in CIEDE2000.</footer>\n</body>\n</html>\n");
    return page.take();
}

}  // namespace tintwarden::cli
