/*
 * Splits lines into colour words and reads or writes single colours. split_color_words only finds
 * where words end, so a word it returns may still be no colour; parse_color decides that by trying
 * the notations in a fixed order, and not_a_color words the refusal. Channels are 16 bits wide
 * here, so a caller wanting 8-bit colours has to check the range itself.
 */
#include "text/color_text.h"

#include <stdio.h>

#include <algorithm>
#include <array>

#include "text/css_colors.h"

namespace tintwarden::cli {

namespace {

constexpr size_t kMaxDecimalDigits = 5;  // 65535

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_separator(char c) { return is_space(c) || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // No digit has this value, so all_hex can test for it.
    return -1;
}

bool all_hex(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return hex_value(c) >= 0; });
}

bool is_short_decimal(std::string_view word) {
    if (word.empty() || word.size() > kMaxDecimalDigits) {
        return false;
    }
    return std::ranges::all_of(word, is_digit);
}

bool starts_with_rgb_call(std::string_view text) {
    return text.size() >= 4 && (text[0] == 'r' || text[0] == 'R') && (text[1] == 'g' || text[1] == 'G') &&
           (text[2] == 'b' || text[2] == 'B') && text[3] == '(';
}

// Six hexadecimal digits as rr, gg, bb; three as r, g, b with each digit
// doubled.
std::optional<Rgb> parse_hex(std::string_view digits) {
    // all_hex is true for empty text, so the length check is what refuses a lone "#".
    if (!all_hex(digits) || (digits.size() != 6 && digits.size() != 3)) {
        return std::nullopt;
    }
    std::array<uint16_t, 3> channels{};
    // One or two digits a channel. With one, high and low are the same digit: "f80" gives 15 * 16
    // + 15 = 255, then 136, then 0.
    const size_t width = digits.size() / 3;
    for (size_t i = 0; i < 3; ++i) {
        const int high = hex_value(digits[i * width]);
        const int low = hex_value(digits[i * width + width - 1]);
        channels[i] = static_cast<uint16_t>(high * 16 + low);
    }
    return Rgb{channels[0], channels[1], channels[2]};
}

// Reads text as exactly three decimal numbers from 0 to 65535, separated by
// commas (spaces allowed around them) or, when spaces_separate, by spaces
// alone.
std::optional<Rgb> parse_decimal_triple(std::string_view text, bool spaces_separate) {
    std::array<uint16_t, 3> channels{};
    size_t pos = 0;
    auto skip_spaces = [&] {
        while (pos < text.size() && is_space(text[pos])) {
            ++pos;
        }
    };
    for (size_t i = 0; i < 3; ++i) {
        skip_spaces();
        if (i > 0) {
            // Without a comma, the number must follow a space, and only where spaces_separate
            // allows it.
            const bool comma = pos < text.size() && text[pos] == ',';
            if (comma) {
                ++pos;
                skip_spaces();
            } else if (!spaces_separate || pos == 0 || !is_space(text[pos - 1])) {
                return std::nullopt;
            }
        }
        const size_t start = pos;
        uint32_t value = 0;
        // Stopping after five digits keeps value at 99999 or less, so it cannot overflow. A sixth
        // digit is then refused below, as is a value such as 70000.
        while (pos < text.size() && is_digit(text[pos]) && pos - start < kMaxDecimalDigits) {
            value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
            ++pos;
        }
        if (pos == start || value > UINT16_MAX || (pos < text.size() && is_digit(text[pos]))) {
            return std::nullopt;
        }
        channels[i] = static_cast<uint16_t>(value);
    }
    skip_spaces();
    // Anything left over, such as a fourth number, makes the whole text invalid.
    if (pos != text.size()) {
        return std::nullopt;
    }
    return Rgb{channels[0], channels[1], channels[2]};
}

}  // namespace

std::optional<Rgb> parse_color(std::string_view word) {
    // After "#" only hexadecimal is tried; a bad one does not fall through to the other notations.
    if (!word.empty() && word[0] == '#') {
        return parse_hex(word.substr(1));
    }
    // A failure here is not final, as other notations can be six characters long too: "1,2,30"
    // goes on to the decimal triple.
    if (word.size() == 6) {
        if (auto color = parse_hex(word)) {
            return color;
        }
    }
    if (starts_with_rgb_call(word)) {
        // This also refuses a bare "rgb(", so the word has at least five characters and size() - 5
        // cannot wrap. For "rgb(1 2 3)" the substring is "1 2 3".
        if (word.back() != ')') {
            return std::nullopt;
        }
        return parse_decimal_triple(word.substr(4, word.size() - 5), true);
    }
    if (auto color = parse_decimal_triple(word, false)) {
        return color;
    }
    if (const std::optional<uint32_t> named = find_css_color(word)) {
        // Unpacks 0xrrggbb: 0x008080 gives 0, 128, 128.
        return Rgb{static_cast<uint16_t>(*named >> 16), static_cast<uint16_t>(*named >> 8 & 0xFF),
                   static_cast<uint16_t>(*named & 0xFF)};
    }
    return std::nullopt;
}

std::string not_a_color(std::string_view word) {
    const std::string quoted = "'" + std::string(word) + "'";
    if (is_css_transparent(word)) {
        return quoted + " names no colour, only full transparency";
    }
    return quoted + " is not a colour";
}

// The returned words are views into line, so the text behind it must outlive them.
std::vector<std::string_view> split_color_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    auto word_end = [&](size_t from) {
        while (from < line.size() && !is_separator(line[from])) {
            ++from;
        }
        return from;
    };
    while (true) {
        while (pos < line.size() && is_separator(line[pos])) {
            ++pos;
        }
        // Checked after skipping separators, so leading, trailing or repeated ones never make an
        // empty word.
        if (pos == line.size()) {
            return words;
        }
        const size_t start = pos;
        if (starts_with_rgb_call(line.substr(pos))) {
            const size_t close = line.find(')', pos);
            // Without a closing parenthesis the word takes the rest of the line, which parse_color
            // then refuses.
            pos = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            pos = word_end(pos);
            // Join up to two more decimal numbers that follow after a comma.
            const bool decimal = is_short_decimal(line.substr(start, pos - start));
            // "1, 2,3,4,5" gives "1, 2,3" and then "4,5": joined counts the numbers in the word
            // and stops at three.
            for (int joined = 1; decimal && joined < 3;) {
                // Looks ahead with a separate position, so pos moves only once another number is
                // confirmed. In "12,red" it stays after "12", and "red" becomes the next word.
                size_t next = pos;
                while (next < line.size() && is_space(line[next])) {
                    ++next;
                }
                if (next == line.size() || line[next] != ',') {
                    break;
                }
                ++next;
                while (next < line.size() && is_space(line[next])) {
                    ++next;
                }
                const size_t next_end = word_end(next);
                if (!is_short_decimal(line.substr(next, next_end - next))) {
                    break;
                }
                pos = next_end;
                ++joined;
            }
        }
        words.push_back(line.substr(start, pos - start));
    }
}

std::string format_color(const Rgb &color) {
    std::array<char, 24> text{};
    // One channel above 255 puts all three in decimal. The longest result, "65535,65535,65535", is
    // 17 characters and fits the buffer.
    if (color.red <= 255 && color.green <= 255 && color.blue <= 255) {
        (void)snprintf(text.data(), text.size(), "#%02x%02x%02x", color.red, color.green, color.blue);
    } else {
        (void)snprintf(text.data(), text.size(), "%u,%u,%u", color.red, color.green, color.blue);
    }
    return text.data();
}

}  // namespace tintwarden::cli
