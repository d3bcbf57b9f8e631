/*
 * Renders numbers, colours and lists of texts as the strings the command shows. Most functions
 * print through snprintf into a small stack buffer and then mend the resulting text rather than
 * the number, so that questions of sign and zero are settled by what is shown after rounding.
 * two_decimals supplies the figure for cost_text, and percent does the work of gain_text.
 */
#include "text/format.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "text/cost_scale.h"

namespace tintwarden::cli {

// A result longer than 63 characters is cut there, since snprintf keeps the last place for the
// null.
std::string formatted(const char *pattern, double value) {
    std::array<char, 64> buffer{};
    (void)snprintf(buffer.data(), buffer.size(), pattern, value);
    return buffer.data();
}

// value with up to decimals decimals, trailing zeros dropped but one, and
// never "-0.0".
std::string fixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    (void)snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    std::string text = buffer.data();
    if (const size_t point = text.find('.'); point != std::string::npos) {
        const size_t last = text.find_last_not_of('0');
        // The digit after the point stays even if it is 0: "2.500" becomes "2.5" and "3.000"
        // becomes "3.0".
        text.erase(std::max(last, point + 1) + 1);
    }
    return text == "-0.0" ? "0.0" : text;
}

// The shortest text that reads back as value: 10, 2.5.
std::string shortest(double value) {
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

// value with two decimals, as the table shows colour differences.
std::string two_decimals(double value) {
    const std::string text = formatted("%.2f", value);
    return text == "-0.00" ? "0.00" : text;
}

std::string percent(double gain, std::string_view minus) {
    const std::string digits = formatted("%.1f", fabs(gain * 100));
    // Tests the rounded digits, so a gain of -0.0004 gives "0.0%" without a sign.
    if (digits == "0.0") {
        return "0.0%";
    }
    return std::string(gain < 0 ? minus : "+") + digits + "%";
}

std::string share_text(double share) {
    const double percentage = share * 100;
    // An exact zero fails this test and prints as "0.00%".
    if (percentage > 0 && percentage < 0.01) {
        return "< 0.01%";
    }
    return formatted(percentage < 1 ? "%.2f%%" : "%.1f%%", percentage);
}

std::string cost_text(double cost, const std::string &figure) {
    // Judges the figure, not the cost: 0.004 shown as "0.00" reads "none".
    const bool no_move = figure.find_first_not_of("0.") == std::string::npos;
    return figure + " " + (no_move ? std::string("none") : std::string(cost_word(cost)));
}

std::string cost_text(double cost) { return cost_text(cost, two_decimals(cost)); }

std::string hex(sim::Rgb8 color) {
    std::array<char, 8> buffer{};
    (void)snprintf(buffer.data(), buffer.size(), "#%02x%02x%02x", color.r, color.g, color.b);
    return buffer.data();
}

std::string gain_text(std::optional<double> gain, std::string_view minus) {
    return gain ? percent(*gain, minus) : std::string("\u2014");
}

std::string joined(const std::vector<std::string> &texts, std::string_view separator) {
    std::string out;
    for (const std::string &text : texts) {
        out += out.empty() ? "" : std::string(separator);
        out += text;
    }
    return out;
}

}  // namespace tintwarden::cli
