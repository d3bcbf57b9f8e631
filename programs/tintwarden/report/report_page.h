// The report page: one self-contained HTML file that shows what each filter
// does for each kind of viewer.  report_page.cpp is the only code that
// knows HTML; it takes everything already measured and encoded.
#ifndef TINTWARDEN_REPORT_REPORT_PAGE_H
#define TINTWARDEN_REPORT_REPORT_PAGE_H

#include <stdint.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tintwarden/sim/color.h>
#include <tintwarden/sim/palette.h>
#include <tintwarden/sim/score.h>

#include "scoring/adaptation.h"

namespace tintwarden::cli {

// Normal vision, then the three simulated viewer types in sim::Viewer order.
inline constexpr size_t kReportColumns = 4;

// One picture of the grid: for an image, a PNG or JPEG file's bytes
// (embedded as a data URI); for a colour list, the colours as a strip of
// swatches.
struct ReportPicture {
    std::string file;
    // "image/png" or "image/jpeg", with a file.
    std::string_view media_type;
    std::vector<sim::Rgb8> swatches;
};

// A confused or weak pair as its viewer sees it: the two colours as
// simulated, and as simulated after each filter (in the score's order).
struct PairSeen {
    std::array<sim::Rgb8, 2> seen;
    std::vector<std::array<sim::Rgb8, 2>> after;
};

// One row of the grid: the original, a filter or the daltonization
// reference.
struct ReportRow {
    std::string name;
    // The filter's code; none for the original and the reference.
    std::optional<uint32_t> code;
    bool reference = false;
    // Normal vision first, then protan, deutan and tritan.
    std::array<ReportPicture, kReportColumns> pictures;
    // Under each simulated viewer's picture: the row's gain for that
    // viewer, and under every picture its cost (absent for the original).
    std::array<std::optional<double>, 3> gain;
    std::array<std::optional<double>, 3> cost;
    std::array<std::optional<size_t>, 3> merged;
};

struct ReportInput {
    // The input as the user named it ("sample" for the built-in one).
    std::string name;
    // Width and height for an image; for a colour list, the colour count.
    bool is_image = true;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t colours = 0;
    std::string model;
    double severity = 1.0;
    double distinct = 10.0;
    double confused = 5.0;
    double weak = 10.0;
};

struct ReportData {
    ReportInput input;
    // The original first, then every filter in code order, then the
    // daltonization reference: ten rows.
    std::vector<ReportRow> rows;
    // The score the rows were measured from, for the score table and the
    // confused pairs; filter_names[i] names score.viewers[v].filters[i].
    sim::Score score;
    std::vector<std::string> filter_names;
    // The colours scored, as score.filtered has them after each filter.
    std::vector<sim::PaletteColor> palette;
    // sim's adaptation for each viewer, scored like a filter.
    AdaptationScore adaptation;
    // For each viewer, its first pairs (up to kMaxPairsShown of
    // score.viewers[v].pairs) as it sees them.
    std::array<std::vector<PairSeen>, 3> pairs_seen;
};

// Past this many, a viewer's confused and weak pairs are only counted.
inline constexpr size_t kMaxPairsShown = 20;

// The whole page, UTF-8.
std::string render_report(const ReportData &data);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_REPORT_REPORT_PAGE_H
