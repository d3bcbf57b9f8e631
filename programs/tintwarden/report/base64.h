// Base64 (RFC 4648, with padding), as data URIs hold the report's pictures.
#ifndef TINTWARDEN_REPORT_BASE64_H
#define TINTWARDEN_REPORT_BASE64_H

#include <string>
#include <string_view>

namespace tintwarden::cli {

// Appends bytes in base64 to out.
void append_base64(std::string_view bytes, std::string &out);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_REPORT_BASE64_H
