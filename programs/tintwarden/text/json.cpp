/*
 * Writes text and numbers as JSON literals. json_string walks its input once, using utf8_length to
 * copy each well-formed multi-byte sequence whole.
 */
#include "text/json.h"

#include <stdio.h>

#include <array>

#include "text/format.h"
#include "text/utf8.h"

namespace tintwarden::cli {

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
        const size_t length = utf8_length(text.substr(i));
        if (length == 0) {
            // One U+FFFD stands for one bad byte, and reading resumes at the very next byte, so
            // what follows a broken sequence is kept.
            quoted += "\\ufffd";
            ++i;
        } else {
            quoted.append(text.substr(i, length));
            i += length;
        }
    }
    return quoted + "\"";
}

std::string json_setting(double value) {
    std::string text = shortest(value);
    // An exponent already marks a floating-point number: 10 becomes "10.0", but "1e+20" stays.
    return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
}

}  // namespace tintwarden::cli
