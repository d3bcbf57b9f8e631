#include "text/json.h"

#include <stdio.h>

#include <array>

namespace tintwarden::cli {

// A JSON string: quotes, backslashes and control characters escaped, and
// bytes that are not UTF-8 (a file name may hold any) as U+FFFD.
std::string json_string(std::string_view text) {
    std::string quoted = "\"";
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '"' || byte == '\\') {
                quoted += '\\';
                quoted += static_cast<char>(byte);
            } else if (byte < 0x20 || byte == 0x7F) {
                std::array<char, 8> escape{};
                (void)snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(byte));
                quoted += escape.data();
            } else {
                quoted += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, 0 if none.
        const auto continues = [&](size_t at, unsigned low, unsigned high) {
            return at < text.size() && static_cast<unsigned char>(text[at]) >= low &&
                   static_cast<unsigned char>(text[at]) <= high;
        };
        size_t length = 0;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = continues(i + 1, 0x80, 0xBF) ? 2 : 0;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            const unsigned low = byte == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = byte == 0xED ? 0x9F : 0xBF;
            length = continues(i + 1, low, high) && continues(i + 2, 0x80, 0xBF) ? 3 : 0;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            const unsigned low = byte == 0xF0 ? 0x90 : 0x80;
            const unsigned high = byte == 0xF4 ? 0x8F : 0xBF;
            length = continues(i + 1, low, high) && continues(i + 2, 0x80, 0xBF) && continues(i + 3, 0x80, 0xBF) ? 4 : 0;
        }
        if (length == 0) {
            quoted += "\\ufffd";
            ++i;
        } else {
            quoted.append(text.substr(i, length));
            i += length;
        }
    }
    return quoted + "\"";
}

}  // namespace tintwarden::cli
