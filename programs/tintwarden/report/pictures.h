// The report's rows: the input through every filter and the daltonization,
// each as normal vision and each simulated viewer sees it, with the
// measures of the score.
#ifndef TINTWARDEN_REPORT_PICTURES_H
#define TINTWARDEN_REPORT_PICTURES_H

#include <string>

#include "cli/options.h"
#include "cli/timings.h"
#include "report/report_page.h"
#include "scoring/library_filters.h"
#include "scoring/score_input.h"

namespace tintwarden::cli {

// What the page says about the input and the settings.
ReportInput report_input(const ScoreInput &input, const Options &options);

// Fills data.rows (data.score already measured): the original, the filters
// with codes 1 to 8, and the daltonization; their pictures made on several
// threads, a row at a time.  False with the reason in error when a picture
// could not be made.
bool build_rows(const ScoreInput &input, const LibraryFilters &filters, const Options &options, Timings &timings,
                ReportData &data, std::string &error);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_REPORT_PICTURES_H
