/*
 * Escapes text for display in one pass, with utf8_length deciding how many bytes each step takes;
 * print_failure sends both of its parts through the same escaping.
 */
#include "text/terminal_text.h"

#include <stdio.h>

#include <algorithm>
#include <array>

#include "text/utf8.h"

namespace tintwarden::cli {

namespace {

void append_escape(std::string &out, const char *pattern, unsigned value) {
    std::array<char, 8> escape{};
    (void)snprintf(escape.data(), escape.size(), pattern, value);
    out += escape.data();
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const size_t length = utf8_length(text.substr(at));
        if (byte == '\\') {
            out += "\\\\";
        } else if (length == 0 || byte < 0x20 || byte == 0x7F) {
            // Malformed input ends in this branch, so the next one can rely on a C2 lead having
            // its second byte at at + 1.
            append_escape(out, "\\x%02x", byte);
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            append_escape(out, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
        } else {
            out.append(text.substr(at, length));
        }
        // A malformed byte has length 0 and must still advance the loop.
        at += std::max<size_t>(length, 1);
    }
    return out;
}

void print_failure(FILE *err, std::string_view name, std::string_view reason) {
    (void)fprintf(err, "tintwarden: %s: %s\n", terminal_safe(name).c_str(), terminal_safe(reason).c_str());
}

}  // namespace tintwarden::cli
