/*
 * Makes text fit to print on a terminal by walking it one UTF-8 sequence at a time. Well-formed
 * printable sequences are copied whole; control characters and bytes that are not UTF-8 become
 * visible escapes.
 */
#include "terminal_text.h"

#include <stdio.h>

#include <algorithm>
#include <array>

namespace tintwarden::cli {

namespace {

// The bounds check lets multibyte_length probe past the end of a sequence cut short.
bool byte_in(std::string_view text, size_t at, unsigned low, unsigned high) {
    if (at >= text.size()) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at text[at], or 0 when none does (overlong forms, surrogates and
// code points above U+10FFFF are not UTF-8).
size_t multibyte_length(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0xC2 && lead <= 0xDF) {
        return byte_in(text, at + 1, 0x80, 0xBF) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The second byte's range narrows at the edges: ED 9F BF is U+D7FF, while ED A0 would
        // begin a surrogate.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return byte_in(text, at + 1, low, high) && byte_in(text, at + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return byte_in(text, at + 1, low, high) && byte_in(text, at + 2, 0x80, 0xBF) &&
                       byte_in(text, at + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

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
        const size_t length = byte < 0x80 ? 1 : multibyte_length(text, at);
        if (byte == '\\') {
            // Doubled, so that a backslash in the text cannot be mistaken for the start of an
            // escape.
            out += "\\\\";
        } else if (length == 0 || byte < 0x20 || byte == 0x7F) {
            append_escape(out, "\\x%02x", byte);
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            // After C2 the second byte equals the code point: C2 9B is U+009B, a control
            // character. It can be read without a check because length is 2 here.
            append_escape(out, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
        } else {
            out.append(text.substr(at, length));
        }
        // A malformed byte has length 0 but must still advance by one, or the loop would never
        // end.
        at += std::max<size_t>(length, 1);
    }
    return out;
}

}  // namespace tintwarden::cli
