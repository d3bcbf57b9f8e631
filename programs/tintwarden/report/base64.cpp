/*
 * Encodes bytes as base64, three at a time into four digits, with one or two bytes left over
 * padded with "=".
 */
#include "report/base64.h"

#include <stddef.h>
#include <stdint.h>

namespace tintwarden::cli {

void append_base64(std::string_view bytes, std::string &out) {
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // char may be signed; without the unsigned cast a byte such as 0xFF would fill the higher
    // bits.
    const auto at = [&bytes](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) {
            out += kDigits[(group >> shift) & 63];
        }
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One byte "M" (77) gives digits 19 and 16: "TQ==".
        const uint32_t group = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 63];
        out += rest == 2 ? kDigits[(group >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace tintwarden::cli
