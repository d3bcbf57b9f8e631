// The report page's style sheet.
#ifndef TINTWARDEN_REPORT_STYLE_H
#define TINTWARDEN_REPORT_STYLE_H

#include <string_view>

namespace tintwarden::cli {

// The CSS of the page's <style> element.
extern const std::string_view kReportStyle;

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_REPORT_STYLE_H
