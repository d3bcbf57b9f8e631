#include "report/report_page.h"

#include <math.h>
#include <stdio.h>
#include <tintwarden.h>

#include <algorithm>
#include <string_view>

#include "report/base64.h"
#include "report/style.h"
#include "text/filter_names.h"
#include "text/format.h"
#include "text/utf8.h"

namespace tintwarden::cli {

namespace {

constexpr size_t kViewerCount = 3;
// Past this many, a viewer's confused pairs are only counted.
constexpr size_t kMaxPairsShown = 20;
// Images narrower than this are drawn larger than they are, so their pixels
// are kept sharp rather than blurred.
constexpr uint32_t kPixelatedBelow = 320;

constexpr std::array<std::string_view, kReportColumns> kColumnKeys{"normal", "protan", "deutan", "tritan"};
constexpr std::array<std::string_view, kReportColumns> kColumnTitles{"Normal vision", "Protan", "Deutan", "Tritan"};
constexpr std::array<std::string_view, kViewerCount> kConeNotes{"red (L) cones", "green (M) cones",
                                                                "blue (S) cones"};

constexpr std::string_view kReplacement = "\uFFFD";
constexpr std::string_view kMinus = "\u2212";
constexpr std::string_view kDash = "\u2014";
constexpr std::string_view kMark = "★ recommended";

// Characters HTML does not allow in text: the C0 controls but tab, line
// feed and carriage return, DEL, and the C1 controls (U+0080 to U+009F).
bool is_disallowed_control(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) {
        return (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') || lead == 0x7F;
    }
    return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// The page as it is written: text and attribute values always go through
// text(), which escapes them.
class Page {
public:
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
    std::string digits = formatted("%.1f", fabs(value));
    const bool negative = value < 0 && digits != "0.0";
    return negative ? std::string(kMinus) + digits : digits;
}

// A gain as a percentage, always signed but at zero; "—" when undefined,
// as when nothing is confused or weak.  A filter can do a thousand times
// more harm than good when the viewer had little to resolve; beyond -999%
// the figure says nothing more.
std::string gain_percent(std::optional<double> gain) {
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

// What the page needs from the data, worked out once: which filter is
// recommended for whom, and each filter's code.
struct Layout {
    size_t filters = 0;
    // An index into the filters for each viewer; 0, the first filter
    // (none), when the score recommends nothing.
    std::array<std::optional<size_t>, kViewerCount> recommended;
    std::vector<std::optional<uint32_t>> codes;
    std::string reference_name = "daltonization";
};

Layout layout_of(const ReportData &data) {
    Layout layout;
    layout.filters = data.filter_names.size();
    for (size_t v = 0; v < kViewerCount; ++v) {
        const sim::ViewerScore &viewer = data.score.viewers[v];
        layout.filters = std::min(layout.filters, viewer.filters.size());
    }
    for (size_t v = 0; v < kViewerCount && layout.filters > 0; ++v) {
        const std::optional<size_t> chosen = data.score.viewers[v].recommendation.filter;
        layout.recommended[v] = chosen && *chosen < layout.filters ? *chosen : 0;
    }
    for (size_t f = 0; f < layout.filters; ++f) {
        const std::string &name = data.filter_names[f];
        const auto row = std::ranges::find_if(data.rows, [&name](const ReportRow &r) { return r.code && r.name == name; });
        const auto *const known = std::ranges::find(kFilterNames, std::string_view(name), &FilterName::name);
        if (row != data.rows.end()) {
            layout.codes.push_back(row->code);
        } else {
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

void write_fact(Page &page, std::string_view term, std::string_view value) {
    page.raw("<div><dt>").text(term).raw("</dt><dd>").text(value).raw("</dd></div>");
}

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
    write_fact(page, "Distinct pairs", count(data.score.distinct_pairs));
    page.raw("</dl>\n</header>\n<main>\n");
}

void write_verdicts(Page &page, const ReportData &data, const Layout &layout) {
    page.raw("<ul class=\"verdicts\">\n");
    for (size_t v = 0; v < kViewerCount; ++v) {
        const sim::ViewerScore &viewer = data.score.viewers[v];
        page.raw("<li data-verdict-for=\"").raw(kColumnKeys[v + 1]).raw("\"><strong>")
            .text(kColumnTitles[v + 1])
            .raw(" viewers:</strong> recommended ");
        if (!layout.recommended[v]) {
            page.raw("<strong>none</strong> (no filters were scored)</li>\n");
            continue;
        }
        const size_t f = *layout.recommended[v];
        page.raw("<strong>").text(data.filter_names[f]).raw("</strong>");
        if (viewer.recommendation.filter == f) {
            const sim::FilterScore &score = viewer.filters[f];
            page.raw(" (gain ").text(gain_percent(score.gain)).raw(", cost ").text(decimal(score.cost)).raw(")");
        } else {
            page.raw(": ").text(viewer.recommendation.reason);
        }
        page.raw("</li>\n");
    }
    page.raw("</ul>\n");
}

// A gain cell of the score table, marked when it is the recommendation.
void write_gain_cell(Page &page, const sim::FilterScore &score, size_t v,
                     bool recommended) {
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
    for (size_t f = 0; f < layout.filters; ++f) {
        page.raw("<tr data-row=\"").text(data.filter_names[f]).raw("\"><th scope=\"row\">");
        if (layout.codes[f]) {
            page.raw("<span class=\"code\">").text(count(*layout.codes[f])).raw("</span>");
        }
        page.text(data.filter_names[f]).raw("</th>");
        for (size_t v = 0; v < kViewerCount; ++v) {
            write_gain_cell(page, viewers[v].filters[f], v, layout.recommended[v] == f);
        }
        // A filter's cost and merged pairs do not depend on the viewer.
        const sim::FilterScore &score = viewers[0].filters[f];
        page.raw("<td class=\"cost\" data-label=\"Cost\">").text(decimal(score.cost)).raw("</td><td class=\"merged\" data-label=\"Merged pairs\">")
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
             "difference between each colour and its filtered colour. About 2 is just noticeable side by side, "
             "10 clearly another colour, 25 and more another hue.</dd>\n"
             "<dt>Merged pairs</dt><dd>Pairs of distinct colours that normal vision confuses after the "
             "filter. A filter that merges any is never recommended.</dd>\n"
             "<dt>")
        .raw(kMark)
        .raw("</dt><dd>For each viewer, of the filters that merge nothing, make no pair worse and keep a gain "
             "of at least the minimum at the severity asked and at 0.6, the lowest cost per pair improved; "
             "<code>none</code>, with the reason, when no filter qualifies.</dd>\n</dl>\n</section>\n");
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
        if (row.cost[v]) {
            gain = gain_percent(row.gain[v]);
        }
        cost = row.cost[v] ? decimal(*row.cost[v]) : "";
        merged = row.merged[v].value_or(0);
    } else {
        // Normal vision sees every viewer's cost, shown when they agree.
        cost = row.cost[0] ? decimal(*row.cost[0]) : "";
        merged = row.merged[0].value_or(0);
        for (size_t v = 1; v < kViewerCount; ++v) {
            if (!row.cost[v] || decimal(*row.cost[v]) != cost) {
                cost.clear();
            }
            if (row.merged[v].value_or(0) != merged) {
                merged = 0;
            }
        }
    }
    if (gain.empty() && cost.empty() && !recommended) {
        return;
    }
    page.raw("<figcaption>");
    if (recommended) {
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
    for (size_t r = 0; r < data.rows.size(); ++r) {
        if (!data.rows[r].reference && data.rows[r].name == data.filter_names[f]) {
            return r;
        }
    }
    const bool is_none = f == 0 && !data.rows.empty() && !data.rows[0].code && !data.rows[0].reference;
    return is_none ? std::optional<size_t>(0) : std::nullopt;
}

void write_grid(Page &page, const ReportData &data, const Layout &layout) {
    page.raw("<section id=\"pictures\">\n<h2>What each viewer sees</h2>\n"
             "<p class=\"lead\">Each row is the input through one filter; each column, the result as seen with "
             "normal vision and as simulated for each viewer. Under each picture: the gain for that viewer and "
             "the cost.</p>\n<div class=\"scroll\">\n<table class=\"grid\">\n<thead>\n<tr><th scope=\"col\">Filter</th>");
    for (size_t c = 0; c < kReportColumns; ++c) {
        page.raw("<th scope=\"col\" data-viewer=\"").raw(kColumnKeys[c]).raw("\">").text(kColumnTitles[c]);
        if (c > 0) {
            page.raw("<span class=\"note\">").text(kConeNotes[c - 1]).raw("</span>");
        }
        page.raw("</th>");
    }
    page.raw("</tr>\n</thead>\n<tbody>\n");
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
            const bool recommended = c > 0 && marked_rows[c - 1] == r;
            page.raw("<td data-viewer=\"").raw(kColumnKeys[c]).raw("\"");
            if (recommended) {
                page.raw(" class=\"rec\" data-recommended-for=\"").raw(kColumnKeys[c]).raw("\"");
            }
            page.raw("><figure><span class=\"viewer-label\">").text(kColumnTitles[c]).raw("</span>");
            const ReportPicture &picture = row.pictures[c];
            const std::string label = row.name + ", " + std::string(c == 0 ? "normal vision" : kColumnKeys[c]);
            if (!picture.png.empty()) {
                page.raw("<img").raw(pixelated ? " class=\"pixelated\"" : "").raw(" alt=\"").text(label)
                    .raw("\" src=\"data:image/png;base64,")
                    .base64(picture.png)
                    .raw("\">");
            } else {
                write_swatches(page, picture.swatches, label);
            }
            write_caption(page, row, c, recommended);
            page.raw("</figure></td>");
        }
        page.raw("</tr>\n");
    }
    page.raw("</tbody>\n</table>\n</div>\n</section>\n");
}

void write_pair(Page &page, const sim::WeakPair &pair, size_t rank, const ReportData &data,
                const std::string &reference_name) {
    page.raw("<li class=\"pair\"><div class=\"colours\">");
    for (const sim::Rgb8 color : {pair.first_color, pair.second_color}) {
        const std::string code = hex(color);
        page.raw("<div class=\"colour\"><span title=\"").text(code).raw("\" style=\"background-color:").text(code)
            .raw("\"></span><code class=\"hex\">").text(code).raw("</code></div>");
    }
    page.raw("</div><div class=\"details\"><div class=\"numbers\"><span class=\"rank\">").text(count(rank))
        .raw(".</span><span>ΔE normal <b>").text(decimal(pair.normal_delta_e))
        .raw("</b></span><span>simulated <b>").text(decimal(pair.simulated_delta_e))
        .raw("</b></span><span class=\"band\">").text(sim::name(pair.band))
        .raw("</span></div><div class=\"filters\">");
    const bool by_daltonization = pair.after_daltonization.band == sim::Band::clear;
    if (pair.resolved_by.empty()) {
        page.raw("no filter makes it clear");
        if (by_daltonization) {
            page.raw("; only ").text(reference_name).raw(" (reference) does");
        }
    } else {
        page.raw("clear after: ");
        for (size_t i = 0; i < pair.resolved_by.size(); ++i) {
            page.raw(i > 0 ? ", <span>" : "<span>").text(data.filter_names[pair.resolved_by[i]]).raw("</span>");
        }
    }
    if (!pair.resolved_by.empty() && by_daltonization) {
        page.raw("; also ").text(reference_name).raw(" (reference)");
    }
    page.raw("</div></div></li>\n");
}

void write_confused(Page &page, const ReportData &data, const Layout &layout) {
    page.raw("<section id=\"confused\">\n<h2>Confused and weak pairs</h2>\n<p class=\"lead\">Pairs of colours "
             "that normal vision tells apart and each viewer finds confused or weak: the confused first, then "
             "the weak, the closest as simulated first.</p>\n");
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
        page.raw("<ol class=\"pairs\">\n");
        const size_t shown = std::min(pairs.size(), kMaxPairsShown);
        for (size_t i = 0; i < shown; ++i) {
            write_pair(page, pairs[i], i + 1, data, layout.reference_name);
        }
        page.raw("</ol>\n");
        if (shown < pairs.size()) {
            page.raw("<p class=\"more\">and ").text(count(pairs.size() - shown)).raw(" more</p>\n");
        }
        page.raw("</div>\n");
    }
    page.raw("</section>\n");
}

}  // namespace

std::string render_report(const ReportData &data) {
    const Layout layout = layout_of(data);
    Page page;
    write_head(page, data);
    write_header(page, data);
    write_scores(page, data, layout);
    write_grid(page, data, layout);
    write_confused(page, data, layout);
    page.raw("</main>\n<footer>Made by tintwarden " TINTWARDEN_VERSION_STRING ". Viewers simulated with the ")
        .text(data.input.model)
        .raw(" model at severity ")
        .text(plain(data.input.severity))
        .raw("; colour differences in CIEDE2000.</footer>\n</body>\n</html>\n");
    return page.take();
}

}  // namespace tintwarden::cli
