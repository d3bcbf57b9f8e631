// The file name that stands for standard input or standard output.
#ifndef TINTWARDEN_IO_STANDARD_STREAM_H
#define TINTWARDEN_IO_STANDARD_STREAM_H

#include <string_view>

namespace tintwarden::cli {

inline constexpr std::string_view kStandardStream = "-";

inline bool is_standard_stream(std::string_view path) { return path == kStandardStream; }

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_STANDARD_STREAM_H
