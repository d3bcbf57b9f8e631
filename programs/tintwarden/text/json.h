// Text as JSON strings.
#ifndef TINTWARDEN_TEXT_JSON_H
#define TINTWARDEN_TEXT_JSON_H

#include <string>
#include <string_view>

namespace tintwarden::cli {

// A JSON string: quotes, backslashes and control characters escaped, and
// bytes that are not UTF-8 (a file name may hold any) as U+FFFD.
std::string json_string(std::string_view text);

// A setting as given, always with a point: 1.0, 0.6, 10.0.
std::string json_setting(double value);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_TEXT_JSON_H
